// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace SonosSim {

// One item a speaker can play: a queue entry, a radio stream or the television input.
struct Track {
    QString uri; // what GetPositionInfo reports as TrackURI
    QString title; // dc:title
    QString artist; // dc:creator
    QString album; // upnp:album
    QString streamContent; // a radio stream's current programme (r:streamContent)
    QString duration = QStringLiteral("0:03:30");
    // Sent as TrackMetaData instead of the generated DIDL-Lite (escaped like any text), for
    // answers such as "NOT_IMPLEMENTED" or deliberately broken metadata.
    std::optional<QString> metadata;
    // upnp:albumArtURI as sent; none: a queue track gets the speaker's own "/getaa?…" address.
    std::optional<QString> albumArtURI;

    // What the DIDL-Lite names as album art ("" for none).
    QString artURI() const;

    // A file of the household's share, for a queue: x-file-cifs://nas/<title>.mp3.
    static Track onShare(const QString &title, QString artist = {}, QString album = {})
    {
        Track t;
        t.uri = QStringLiteral("x-file-cifs://nas/") + title + QStringLiteral(".mp3");
        t.title = title;
        t.artist = std::move(artist);
        t.album = std::move(album);
        return t;
    }

    bool operator==(const Track &) const = default;
};

} // namespace SonosSim
