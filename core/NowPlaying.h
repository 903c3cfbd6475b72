// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The current item of a group. The default value is the empty now-playing value.
struct NowPlaying {
    QString title; // track title, or a stream's current content
    QString artist;
    QString album;
    QString trackURI; // the coordinator's transport URI of the current track
    bool isTVInput = false;
    QString albumArtURI; // as the speaker sent it: untrusted, relative to the speaker or absolute

    NowPlaying() = default;
    NowPlaying(QString title, QString artist, QString album, QString trackURI, bool isTVInput);

    // "TV Audio", "Title", "Title — Artist", or none when there is no title.
    std::optional<QString> summaryLine() const;

    QJsonObject toJson() const;
    static Result<NowPlaying> fromJson(const QJsonObject &object);

    bool operator==(const NowPlaying &) const = default;
};
