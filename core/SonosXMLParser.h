// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NowPlaying.h"
#include "TopologyGroup.h"
#include "TransportState.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Value extraction from speaker responses. Pure functions; every parse has its own state,
// so they may run anywhere. Malformed XML yields what was complete before the error.
// Answers are hostile until read: a document with a DOCTYPE (or any other declaration), or
// one over the limits below, is refused whole and reads as absent, and nothing here throws;
// a failure inside the reader, memory running out included, is a failed read.
namespace SonosXMLParser {

// Far above any real answer: a topology of 32 rooms is ~60 KB, ~150 elements, up to 32
// attributes on one element and ~2,000 in all. Qt's reader compares the attributes of one
// element pairwise, so both their count per element and their total stay small.
constexpr qsizetype maxAttributesPerElement = 128;
constexpr qsizetype maxAttributesPerDocument = 50000;
constexpr qsizetype maxElementsPerDocument = 20000;
// Members taken from one topology; later ones are ignored (each costs requests).
constexpr qsizetype maxTopologyMembers = 200;

// False for a document that is refused before any parse: a declaration ("<!DOCTYPE",
// "<!ENTITY", …) outside comments and CDATA, or more elements or attributes than allowed.
// One pass over the text, without building anything.
bool isAcceptable(QStringView document);

// Tests: while set, every read fails inside the reader as if memory had run out.
void setReadsFailForTesting(bool fail);

// Text of the first element with this name. Plain values (no markup, no entities, written
// without prefix or attributes) come from two text searches; anything else takes a full
// parse that matches by local name and decodes entities.
std::optional<QString> firstTagValue(const QString &name, const QString &document);

// Called with each group of a topology as soon as it is read, in the order of the result;
// the result is what it was given, unless the parse then fails as a whole (and yields nothing).
using EachGroup = std::function<void(const TopologyGroup &)>;

// A "GetZoneGroupState" response body (or an event carrying "ZoneGroupState").
QList<TopologyGroup> parseZoneGroupState(const QString &soap, const EachGroup &eachGroup = {});
// The unescaped zone-group-state document, either "<ZoneGroups>…" or
// "<ZoneGroupState><ZoneGroups>…</ZoneGroups>…</ZoneGroupState>".
QList<TopologyGroup> parseZoneGroupStateInner(const QString &document, const EachGroup &eachGroup = {});

// Host of a device-description location, or none unless it is a URL whose host is written
// as canonical dotted IPv4 ("2130706531" or "0x7f.0.0.99" are none, as in SSDP replies).
std::optional<QString> extractIP(const QString &location);

struct TrackFields {
    QString title;
    QString artist;
    QString album;
    QString albumArtURI = QString(); // upnp:albumArtURI as written: relative to the speaker, or absolute
    bool operator==(const TrackFields &) const = default;
};

// Title, artist and album of a DIDL-Lite document; each takes its first non-empty value,
// and a radio stream's current content stands in for a missing title.
TrackFields parseDIDLLite(const QString &didl);
// A "GetPositionInfo" response; the television input is recognised by its track URI.
NowPlaying parseNowPlaying(const QString &positionInfoSOAP);
// A "GetEQ" response: true when "CurrentValue" is a number above 0; none when unreadable.
std::optional<bool> parseEQBool(const QString &soap);

// The reads of a snapshot, each with its default for an absent response (none).
// Volume: "CurrentVolume" as a strict integer clamped to 0…100, else 0.
int parseVolume(const std::optional<QString> &soap);
// Mute: "CurrentMute" is exactly "1".
bool parseMute(const std::optional<QString> &soap);
// Transport state: "CurrentTransportState" in any letter case; "STOPPED" when absent.
TransportState parseTransportState(const std::optional<QString> &soap);

// Optional sign and ASCII decimal digits, nothing else (no trimming); none on overflow.
std::optional<qint64> parseInteger(const QString &text);

} // namespace SonosXMLParser
