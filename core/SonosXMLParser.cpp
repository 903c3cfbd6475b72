// SPDX-License-Identifier: GPL-3.0-or-later
#include "SonosXMLParser.h"

#include "SsdpDiscovery.h"
#include "TextCollation.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <limits>
#include <new>

namespace SonosXMLParser {

namespace {

// Turns the XML text of speaker answers into typed values such as groups, track data, volume and
// transport state. Single values go through firstTagValue, which tries a plain text search before
// a full XML read. Topology and track metadata arrive as XML escaped inside an answer, so
// firstTagValue unescapes them first and they are then parsed as documents of their own.
// isAcceptable must pass a document before an XML reader gets it. Reads run inside guarded, so a
// failure shows up as none, an empty result or a default. The flag below is the only state shared
// between calls; while set, it makes guarded reads fail.
std::atomic<bool> readsFail { false };

// Runs one read; any failure inside it, memory running out included, is the read's default.
template <typename Read, typename Result = std::invoke_result_t<Read>>
Result guarded(Read read, Result fallback = {}) noexcept
{
    try {
        // Thrown inside the try, so a simulated failure takes the same path as a real one. Relaxed
        // order is enough because the flag publishes no other data.
        if (readsFail.load(std::memory_order_relaxed)) throw std::bad_alloc(); // as when memory runs out
        return read();
    } catch (...) {
        return fallback;
    }
}

// Speakers write prefixes as they like ("u:CurrentVolume"); values are matched by local name.
QStringView localName(QStringView qualified)
{
    // Walks back over empty parts, so a trailing colon does not hide the name: for "a:" the part
    // after the colon is empty, `end` moves to 1 and the next round returns "a".
    qsizetype end = qualified.size();
    while (end > 0) {
        const qsizetype colon = qualified.lastIndexOf(u':', end - 1);
        const QStringView part = qualified.sliced(colon + 1, end - colon - 1);
        if (!part.isEmpty()) return part;
        if (colon < 0) break;
        end = colon;
    }
    return qualified; // only colons: used whole
}

// The reader decodes entities and never fetches anything external. Namespace processing
// stays off so that names arrive as written, prefix included, declared or not.
void prepare(QXmlStreamReader &reader)
{
    reader.setNamespaceProcessing(false);
}

// The text of an element that holds only characters and the five predefined entities (an
// escaped document such as the topology), decoded in one pass; the reader takes a few hundred
// instructions a character for it. `from` is just after the start tag. None for anything the
// reader might read otherwise: references by number, markup, line ends it normalises,
// characters it rejects, an end tag not written exactly as `</qualifiedName>`.
std::optional<QString> plainTextUpToEndTag(QStringView document, qsizetype from, QStringView qualifiedName)
{
    // The first bound keeps document[from - 2] inside the text. After `<T/>` the reader also
    // stands behind a '>', but there is no end tag to look for.
    if (from < 2 || from > document.size() || document[from - 1] != u'>' || document[from - 2] == u'/')
        return std::nullopt; // a self-closing tag, or not where the reader stands
    static constexpr std::pair<QStringView, char16_t> entities[]
        = { { u"&lt;", u'<' }, { u"&gt;", u'>' }, { u"&amp;", u'&' }, { u"&quot;", u'"' }, { u"&apos;", u'\'' } };
    QString out;
    qsizetype run = from;
    for (qsizetype i = from; i < document.size();) {
        const char16_t c = document[i].unicode();
        if (c == u'<') {
            const QStringView rest = document.sliced(i);
            // The size test comes before the index, so a document that breaks off right after the
            // name is not read past its end.
            if (!rest.startsWith(u"</") || !rest.sliced(2).startsWith(qualifiedName)
                || rest.size() < qualifiedName.size() + 3 || rest[qualifiedName.size() + 2] != u'>')
                return std::nullopt;
            out += document.sliced(run, i - run);
            return out;
        }
        if (c == u'&') {
            const QStringView rest = document.sliced(i);
            const auto *entity = std::find_if(
                std::begin(entities), std::end(entities), [&](const auto &e) { return rest.startsWith(e.first); });
            if (entity == std::end(entities)) return std::nullopt;
            // `out` is empty only before the first entity, so space is reserved once and not at
            // all for text without entities. Decoding only shortens text, so the rest of the
            // document is an upper bound.
            if (out.isEmpty()) out.reserve(document.size() - from);
            out += document.sliced(run, i - run);
            out += QChar(entity->second);
            // Jumps over the whole entity and never looks at decoded output again, so each call
            // removes exactly one level of escaping: "&amp;lt;" becomes "&lt;", not "<".
            i += entity->first.size();
            run = i;
            continue;
        }
        // Carriage returns, surrogates and "]]>" are left to the reader, which normalises,
        // combines or rejects them.
        if ((c < 0x20 && c != u'\t' && c != u'\n') || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE
            || (c == u']' && document.sliced(i).startsWith(u"]]>")))
            return std::nullopt;
        ++i;
    }
    return std::nullopt;
}

// Returns the text of the first element whose local name is `target`, or none when the document
// ends or breaks before its end tag. Once the start tag is found, the fast decoder gets the first
// try; only if it declines does the reader go on and collect the characters.
std::optional<QString> fullParseValue(const QString &target, const QString &document)
{
    QXmlStreamReader reader(document);
    prepare(reader);
    std::optional<QString> value;
    bool capturing = false;
    QString buffer;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!value && localName(reader.qualifiedName()) == target) {
                if (std::optional<QString> text
                    = plainTextUpToEndTag(document, reader.characterOffset(), reader.qualifiedName()))
                    return text;
                capturing = true;
                buffer.clear();
            }
            break;
        case QXmlStreamReader::Characters:
            // Characters inside child elements count too: `<T>a<b>c</b></T>` gives "ac".
            if (capturing) buffer += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (capturing && localName(reader.qualifiedName()) == target) {
                value = buffer;
                capturing = false;
                // Later matches are ignored, so nothing more can change the result.
                return value;
            }
            break;
        default:
            break;
        }
    }
    return value;
}

// Looks for the start tag exactly as `<name>`, so a prefixed tag or one with attributes goes to
// the full parse. For `<CurrentVolume>25</CurrentVolume>` the slice between the tags is "25" and
// no XML reader is created.
std::optional<QString> plainOrParsedValue(const QString &name, const QString &document)
{
    const QString open = u'<' + name + u'>';
    const QString close = QStringLiteral("</") + name + u'>';
    const qsizetype start = document.indexOf(open);
    if (start >= 0) {
        const qsizetype from = start + open.size();
        const qsizetype end = document.indexOf(close, from);
        if (end >= 0) {
            const QStringView inner = QStringView(document).sliced(from, end - from);
            // An '&' or '<' means entities, CDATA or child elements, which a raw slice would
            // return undecoded.
            if (!inner.contains(u'&') && !inner.contains(u'<')) return inner.toString();
        }
    }
    return fullParseValue(name, document);
}

// Sort order within a group: the coordinator first, the others by room name.
bool memberBefore(const TopologyMember &a, const TopologyMember &b, const QString &coordinatorID)
{
    // Two entries that both carry the coordinator's id compare as equal. Returning true here would
    // put each before the other, which breaks the strict ordering std::stable_sort requires.
    if (a.uuid == coordinatorID) return b.uuid != coordinatorID;
    if (b.uuid == coordinatorID) return false;
    return TextCollation::lessThan(a.zoneName, b.zoneName);
}

} // namespace

// One linear scan over the raw text that counts elements and attributes against fixed limits,
// without building anything. It does not check that the XML is well formed; that is left to the
// reader. A count equal to a limit still passes, one more is refused.
bool isAcceptable(QStringView document)
{
    const qsizetype size = document.size();
    qsizetype elements = 0;
    qsizetype allAttributes = 0;
    qsizetype i = 0;
    // Skips to just after `terminator`, or to the end: the reader stops at an open comment too.
    const auto skipPast = [&](QStringView terminator) {
        const qsizetype end = document.indexOf(terminator, i);
        i = end < 0 ? size : end + terminator.size();
    };
    while ((i = document.indexOf(u'<', i)) >= 0) {
        const QStringView rest = document.sliced(i);
        // Comments and CDATA must be tested before the general "<!" case, which would otherwise
        // refuse them. Their contents are skipped, so a '<' in them is not counted as an element.
        if (rest.startsWith(u"<!--")) {
            i += 4;
            skipPast(u"-->");
        } else if (rest.startsWith(u"<![CDATA[")) {
            i += 9;
            skipPast(u"]]>");
        } else if (rest.startsWith(u"<?")) {
            i += 2;
            skipPast(u"?>");
        } else if (rest.startsWith(u"<!")) {
            return false; // DOCTYPE, ENTITY, …: no speaker answer declares anything
        } else if (rest.startsWith(u"</")) {
            i += 2;
        } else {
            if (++elements > maxElementsPerDocument) return false;
            // Counts the '=' of attributes up to the end of the tag, quoted values skipped.
            qsizetype attributes = 0;
            // Inside quotes only the same quote character ends the value, so in `a="x>y=z"`
            // neither '>' nor the second '=' has any effect and one attribute is counted.
            char16_t quote = 0;
            for (++i; i < size; ++i) {
                const char16_t c = document[i].unicode();
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == u'"' || c == u'\'') {
                    quote = c;
                } else if (c == u'=') {
                    if (++attributes > maxAttributesPerElement || ++allAttributes > maxAttributesPerDocument)
                        return false;
                } else if (c == u'>' || c == u'<') {
                    break;
                }
            }
        }
    }
    return true;
}

void setReadsFailForTesting(bool fail)
{
    readsFail.store(fail);
}

// None covers a refused document, a missing element and a failed read alike, and callers cannot
// tell them apart. An element that is present but empty gives an empty text instead.
std::optional<QString> firstTagValue(const QString &name, const QString &document)
{
    return guarded([&]() -> std::optional<QString> {
        if (!isAcceptable(document)) return std::nullopt;
        return plainOrParsedValue(name, document);
    });
}

// Two steps, since the topology is an escaped document inside the answer. Both are checked by
// isAcceptable on their own: in the outer one the escaped tags have no '<' and are not counted, so
// the inner document gets the full limits.
QList<TopologyGroup> parseZoneGroupState(const QString &soap, const EachGroup &eachGroup)
{
    const std::optional<QString> inner = firstTagValue(QStringLiteral("ZoneGroupState"), soap);
    if (!inner || inner->isEmpty()) return {};
    return parseZoneGroupStateInner(*inner, eachGroup);
}

namespace {

// Collects members between a ZoneGroup's start and end tag and closes the group at the end tag. If
// the reader stops at malformed XML, the groups completed until then are still returned.
QList<TopologyGroup> readZoneGroups(const QString &document, const EachGroup &eachGroup)
{
    QList<TopologyGroup> groups;
    std::optional<QString> currentCoordinator;
    QList<TopologyMember> currentMembers;
    // Counts across the whole document, not per group. Past the limit members are skipped, and a
    // group left with none is dropped.
    qsizetype membersTaken = 0;

    QXmlStreamReader reader(document);
    prepare(reader);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView element = reader.qualifiedName();
            const QXmlStreamAttributes attributes = reader.attributes();
            if (element == u"ZoneGroup") {
                currentCoordinator.reset();
                if (attributes.hasAttribute(QLatin1StringView("Coordinator")))
                    currentCoordinator = attributes.value(QLatin1StringView("Coordinator")).toString();
                currentMembers.clear();
            } else if (element == u"ZoneGroupMember") {
                // Only this element's own attributes count; <Satellite> children and other
                // nested elements describe bonded parts of the room, not rooms.
                if (!attributes.hasAttribute(QLatin1StringView("UUID"))
                    || !attributes.hasAttribute(QLatin1StringView("ZoneName"))
                    || !attributes.hasAttribute(QLatin1StringView("Location")))
                    continue;
                const std::optional<QString> ip = extractIP(attributes.value(QLatin1StringView("Location")).toString());
                if (!ip) continue;
                // Hidden members are dropped before the counter, so they use up none of the limit.
                if (attributes.value(QLatin1StringView("Invisible")) == u"1") continue;
                if (membersTaken == maxTopologyMembers) continue;
                ++membersTaken;
                const QStringView channelMap = attributes.value(QLatin1StringView("HTSatChanMapSet"));
                TopologyMember member;
                member.uuid = attributes.value(QLatin1StringView("UUID")).toString();
                member.zoneName = attributes.value(QLatin1StringView("ZoneName")).toString();
                member.ip = *ip;
                member.isHomeTheater = !channelMap.isEmpty();
                // The sub's channel must directly follow the colon: "A:LF,RF;B:SW" sets both
                // flags, "A:LF,RF" only isHomeTheater.
                member.hasBondedSub = channelMap.contains(u":SW");
                currentMembers.append(std::move(member));
            }
        } else if (token == QXmlStreamReader::EndElement && reader.qualifiedName() == u"ZoneGroup") {
            // A group without a Coordinator attribute or without a usable member is left out. The
            // coordinator itself need not be among the members taken.
            if (currentCoordinator && !currentMembers.isEmpty()) {
                const QString coordinatorID = *currentCoordinator;
                // Stable, so members that compare as equal keep their document order.
                std::stable_sort(currentMembers.begin(), currentMembers.end(),
                    [&](const TopologyMember &a, const TopologyMember &b) {
                        return memberBefore(a, b, coordinatorID);
                    });
                groups.append(TopologyGroup { coordinatorID, currentMembers });
                // Called before the rest is parsed, so a callback may already have received groups
                // when a later failure makes the guarded caller return an empty list. Later
                // appends can move the elements of `groups`, so a reference to this one must not
                // be kept.
                if (eachGroup) eachGroup(groups.constLast());
            }
            currentCoordinator.reset();
            currentMembers.clear();
        }
    }
    return groups;
}

// Names are compared with their prefix, unlike in firstTagValue. For each field the first
// non-empty value in document order stays.
TrackFields readDIDLLite(const QString &didl)
{
    TrackFields fields;
    std::optional<QString> activeElement;
    QString buffer;

    QXmlStreamReader reader(didl);
    prepare(reader);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.qualifiedName();
            if (name == u"dc:title" || name == u"dc:creator" || name == u"upnp:album" || name == u"r:streamContent"
                || name == u"upnp:albumArtURI") {
                // Copied, because the view into the reader does not stay valid over the next
                // readNext.
                activeElement = name.toString();
                buffer.clear();
            } else {
                // Any other start tag ends the capture, so a field with a child element inside it
                // is dropped rather than stored in part.
                activeElement.reset();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (activeElement) buffer += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (activeElement && *activeElement == reader.qualifiedName()) {
                const QString value = buffer.trimmed();
                if (*activeElement == u"dc:title") {
                    if (fields.title.isEmpty()) fields.title = value;
                } else if (*activeElement == u"dc:creator") {
                    if (fields.artist.isEmpty()) fields.artist = value;
                } else if (*activeElement == u"upnp:album") {
                    if (fields.album.isEmpty()) fields.album = value;
                } else if (*activeElement == u"upnp:albumArtURI") {
                    if (fields.albumArtURI.isEmpty()) fields.albumArtURI = value;
                } else if (fields.title.isEmpty() && !value.isEmpty()) { // r:streamContent
                    fields.title = value;
                }
                activeElement.reset();
                buffer.clear();
            }
            break;
        default:
            break;
        }
    }
    return fields;
}

} // namespace

QList<TopologyGroup> parseZoneGroupStateInner(const QString &document, const EachGroup &eachGroup)
{
    return guarded(
        [&] { return isAcceptable(document) ? readZoneGroups(document, eachGroup) : QList<TopologyGroup> {}; });
}

std::optional<QString> extractIP(const QString &location)
{
    return SsdpDiscovery::dottedIPv4Host(location);
}

// Has a guard of its own, so when it fails inside parseNowPlaying only the track fields are empty
// and the track URI is kept.
TrackFields parseDIDLLite(const QString &didl)
{
    return guarded([&] { return isAcceptable(didl) ? readDIDLLite(didl) : TrackFields {}; });
}

NowPlaying parseNowPlaying(const QString &positionInfoSOAP)
{
    return guarded([&] {
        const QString trackURI = firstTagValue(QStringLiteral("TrackURI"), positionInfoSOAP).value_or(QString());
        const QString metadata = firstTagValue(QStringLiteral("TrackMetaData"), positionInfoSOAP).value_or(QString());
        // Decided by the URI alone; for TV input the metadata is ignored and a fixed title is
        // used.
        const bool isTVInput = trackURI.contains(u"x-sonos-htastream:");
        if (isTVInput) return NowPlaying(QStringLiteral("TV Audio"), QString(), QString(), trackURI, true);
        if (metadata.isEmpty() || metadata == u"NOT_IMPLEMENTED")
            return NowPlaying(QString(), QString(), QString(), trackURI, false);
        const TrackFields fields = parseDIDLLite(metadata);
        NowPlaying playing(fields.title, fields.artist, fields.album, trackURI, false);
        playing.albumArtURI = fields.albumArtURI;
        return playing;
    });
}

// None means the setting could not be read, which is different from off. "1" gives true, "0" and
// negative numbers give false.
std::optional<bool> parseEQBool(const QString &soap)
{
    return guarded([&]() -> std::optional<bool> {
        const std::optional<QString> text = firstTagValue(QStringLiteral("CurrentValue"), soap);
        if (!text) return std::nullopt;
        const QString trimmed = text->trimmed();
        if (trimmed.isEmpty()) return std::nullopt;
        const std::optional<qint64> number = parseInteger(trimmed);
        if (!number) return std::nullopt;
        return *number > 0;
    });
}

int parseVolume(const std::optional<QString> &soap)
{
    if (!soap) return 0;
    const std::optional<QString> text = firstTagValue(QStringLiteral("CurrentVolume"), *soap);
    const std::optional<qint64> number = text ? parseInteger(*text) : std::nullopt;
    // Clamped while still 64 bits wide, so "4294967297" becomes 100 and is not cut down to 1 by
    // the cast. A missing or unreadable number gives 0.
    return static_cast<int>(std::clamp<qint64>(number.value_or(0), 0, 100));
}

bool parseMute(const std::optional<QString> &soap)
{
    // Only the exact text "1" counts as muted; no answer, a missing element and any other text
    // give false.
    return soap && firstTagValue(QStringLiteral("CurrentMute"), *soap) == u"1";
}

TransportState parseTransportState(const std::optional<QString> &soap)
{
    return guarded(
        [&] {
            std::optional<QString> text;
            if (soap) text = firstTagValue(QStringLiteral("CurrentTransportState"), *soap);
            return TransportStates::fromUPnP(text.value_or(QStringLiteral("STOPPED")));
        },
        TransportState::stopped);
}

// Accepts an optional sign followed by ASCII digits and nothing else: no spaces, no empty text, no
// lone sign. "-42" runs through 0, -4 and -42; for "42" the sign is turned at the end.
std::optional<qint64> parseInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate towards the negative side, which holds one more value than the positive.
    qint64 value = 0;
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c - u'0';
        // Tests before multiplying, since signed overflow is undefined. Division rounds towards
        // zero, which gives the smallest value that still fits: with -922337203685477580 so far, a
        // digit 8 reaches the minimum exactly and a 9 is refused.
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart, so "9223372036854775808" is refused while the
        // same digits with a minus are valid.
        if (value == lowest) return std::nullopt;
        value = -value;
    }
    return value;
}

} // namespace SonosXMLParser
