// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"

#include <QJsonObject>
#include <QString>

// One visible speaker (room). `id` is its identity ("RINCON_…") and is not changed after
// construction.
struct SonosSpeaker {
    QString id;
    QString name;
    QString ip; // dotted IPv4, no port
    int volume = 0; // 0…100; only the constructor clamps
    bool isMuted = false;
    bool isHomeTheater = false; // heads a home-theatre set-up
    bool hasBondedSub = false;
    bool isResponding = true; // false once its reads failed on two polls in a row

    SonosSpeaker() = default;
    SonosSpeaker(QString id, QString name, QString ip, qint64 volume, bool isMuted = false, bool isHomeTheater = false,
        bool hasBondedSub = false);

    QJsonObject toJson() const;
    // Reads `volume` as stored, without clamping.
    static Result<SonosSpeaker> fromJson(const QJsonObject &object);

    bool operator==(const SonosSpeaker &) const = default;
};
