// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HomeTheaterAudio.h"
#include "NowPlaying.h"
#include "Result.h"
#include "SonosSpeaker.h"
#include "TransportState.h"

#include <QJsonObject>
#include <QList>

#include <optional>

// One group of speakers playing together; identified by its coordinator's id.
struct SonosGroup {
    QString coordinatorID;
    QList<SonosSpeaker> members; // coordinator first
    TransportState transportState = TransportState::unknown;
    NowPlaying nowPlaying;
    std::optional<HomeTheaterAudio> homeTheaterAudio; // only while a TV room plays its TV input

    SonosGroup() = default;
    SonosGroup(QString coordinatorID, QList<SonosSpeaker> members, TransportState transportState, NowPlaying nowPlaying,
        std::optional<HomeTheaterAudio> homeTheaterAudio = std::nullopt);

    const QString &id() const { return coordinatorID; }
    bool isMultiSpeaker() const { return members.size() > 1; }
    // The member named by coordinatorID, else the first member, else none.
    const SonosSpeaker *coordinator() const;
    // "Group", "Kitchen", or "Kitchen + 2".
    QString displayName() const;

    QJsonObject toJson() const;
    static Result<SonosGroup> fromJson(const QJsonObject &object);

    bool operator==(const SonosGroup &) const = default;
};

namespace SonosGroups {
QJsonArray toJson(const QList<SonosGroup> &groups);
Result<QList<SonosGroup>> fromJson(const QJsonArray &array);
} // namespace SonosGroups
