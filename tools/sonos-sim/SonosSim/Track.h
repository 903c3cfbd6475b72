#pragma once

#include <QString>

#include <optional>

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

    bool operator==(const Track &) const = default;
};

} // namespace SonosSim
