// SPDX-License-Identifier: GPL-3.0-or-later
#include "LastChangeParser.h"

#include "SonosXMLParser.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

namespace LastChangeParser {

namespace {

// Turns the XML body of an event into a HouseholdEvent, or into nothing when a layer of it is
// malformed. parse() decodes the body, readProperties() lifts out the escaped text, and that text
// is then read as a document of its own: by readLastChange() for sound and playback, by
// SonosXMLParser for topology. Track metadata inside a LastChange is one more such document. Each
// layer must pass walk() before its values are used, and what was gathered is dropped if the walk
// fails. Tags are compared without their prefix, so "e:property" reads as "property".
QStringView localName(QStringView qualified)
{
    const qsizetype colon = qualified.lastIndexOf(u':');
    return colon < 0 ? qualified : qualified.sliced(colon + 1);
}

// Walks a whole document, handing each token to `visit`; false when it has a DOCTYPE, too
// many elements, or is not well-formed, so that a hostile document changes nothing.
bool walk(const QString &document, const std::function<void(QXmlStreamReader &)> &visit)
{
    // The replies' own gate first: declarations and element or attribute counts.
    if (!SonosXMLParser::isAcceptable(document)) return false;
    QXmlStreamReader reader(document);
    // Names then keep their prefix for localName() to strip, and an undeclared prefix is not an
    // error.
    reader.setNamespaceProcessing(false);
    int elements = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD) return false;
        // Exactly maxElements start tags pass; the next one ends the walk.
        if (token == QXmlStreamReader::StartElement && ++elements > maxElements) return false;
        if (token == QXmlStreamReader::Invalid) break;
        visit(reader);
    }
    // Tokens before an error have already been visited, so a caller must discard what it gathered
    // when this is false.
    return !reader.hasError();
}

// Runs the checks of walk() alone, ahead of a SonosXMLParser call on the same text.
bool acceptable(const QString &document)
{
    return walk(document, [](QXmlStreamReader &) {});
}

struct Properties {
    std::optional<QString> lastChange;
    std::optional<QString> zoneGroupState;
};

// The text of the first <LastChange> and <ZoneGroupState> of the property set.
std::optional<Properties> readProperties(const QString &body)
{
    Properties found;
    // The field whose element is open, or null while text is to be skipped.
    std::optional<QString> *capturing = nullptr;
    QString buffer;
    const bool ok = walk(body, [&](QXmlStreamReader &reader) {
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = localName(reader.qualifiedName());
            // A child element ends the capture, so a LastChange that holds real markup instead of
            // escaped text stays unset.
            capturing = nullptr;
            if (name == u"LastChange" && !found.lastChange) capturing = &found.lastChange;
            if (name == u"ZoneGroupState" && !found.zoneGroupState) capturing = &found.zoneGroupState;
            buffer.clear();
            break;
        }
        case QXmlStreamReader::Characters:
            // One element's text can come as several tokens, so it is joined here and stored at
            // the end tag.
            if (capturing) buffer += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (capturing) *capturing = buffer;
            capturing = nullptr;
            break;
        default:
            break;
        }
    });
    if (!ok) return std::nullopt;
    return found;
}

// Raw attribute texts; an unset one was not in the document, which differs from one sent empty.
struct Variables {
    std::optional<QString> volume, mute, nightMode, dialogLevel;
    std::optional<QString> transportState, currentTrackURI, currentTrackMetaData, avTransportURI;
};

// The `val` attributes of instance 0; the Master channel only for volume and mute.
std::optional<Variables> readLastChange(const QString &document)
{
    Variables v;
    int instanceDepth = 0; // inside <InstanceID val="0"> when > 0
    int depth = 0;
    const bool ok = walk(document, [&](QXmlStreamReader &reader) {
        if (reader.tokenType() == QXmlStreamReader::EndElement) {
            // Compared before depth drops: with InstanceID at depth 2, closing a Volume at 3
            // leaves the instance open, and closing depth 2 resets it to 0.
            if (instanceDepth == depth) instanceDepth = 0;
            --depth;
            return;
        }
        if (reader.tokenType() != QXmlStreamReader::StartElement) return;
        ++depth;
        const QStringView name = localName(reader.qualifiedName());
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == u"InstanceID") {
            if (attributes.value(QLatin1StringView("val")) == u"0") instanceDepth = depth;
            return;
        }
        if (instanceDepth == 0 || !attributes.hasAttribute(QLatin1StringView("val"))) return;
        const QString value = attributes.value(QLatin1StringView("val")).toString();
        const bool master = attributes.value(QLatin1StringView("channel")) == u"Master";
        // The first occurrence wins; later ones of the same variable are ignored.
        auto take = [&](std::optional<QString> &slot) {
            if (!slot) slot = value;
        };
        if (name == u"Volume" && master)
            take(v.volume);
        else if (name == u"Mute" && master)
            take(v.mute);
        else if (name == u"NightMode")
            take(v.nightMode);
        else if (name == u"DialogLevel")
            take(v.dialogLevel);
        else if (name == u"TransportState")
            take(v.transportState);
        else if (name == u"CurrentTrackURI")
            take(v.currentTrackURI);
        else if (name == u"CurrentTrackMetaData")
            take(v.currentTrackMetaData);
        else if (name == u"AVTransportURI")
            take(v.avTransportURI);
    });
    if (!ok) return std::nullopt;
    return v;
}

// None for absent or non-numeric text, so unknown stays apart from off: "0" gives false, "2" gives
// true.
std::optional<bool> positive(const std::optional<QString> &text)
{
    if (!text) return std::nullopt;
    const std::optional<qint64> number = SonosXMLParser::parseInteger(text->trimmed());
    if (!number) return std::nullopt;
    return *number > 0;
}

// The same value GetPositionInfo gives: the television input by its URI, else DIDL-Lite.
std::optional<NowPlaying> nowPlaying(const Variables &v)
{
    // None is kept for unacceptable metadata, which voids the whole event; having no track
    // variables is not a failure.
    if (!v.currentTrackURI && !v.currentTrackMetaData && !v.avTransportURI) return NowPlaying();
    // The transport URI stands in only when the track URI is absent, not when it is present but
    // empty.
    const QString trackURI = v.currentTrackURI.value_or(v.avTransportURI.value_or(QString()));
    const QString metadata = v.currentTrackMetaData.value_or(QString());
    const auto tv = QLatin1StringView("x-sonos-htastream:");
    if (trackURI.contains(tv) || v.avTransportURI.value_or(QString()).contains(tv))
        return NowPlaying(QStringLiteral("TV Audio"), QString(), QString(), trackURI, true);
    if (metadata.isEmpty() || metadata == u"NOT_IMPLEMENTED")
        return NowPlaying(QString(), QString(), QString(), trackURI, false);
    // The metadata was escaped inside the LastChange, so the walk over that document saw it only
    // as an attribute value.
    if (!acceptable(metadata)) return std::nullopt;
    const SonosXMLParser::TrackFields fields = SonosXMLParser::parseDIDLLite(metadata);
    NowPlaying playing(fields.title, fields.artist, fields.album, trackURI, false);
    playing.albumArtURI = fields.albumArtURI; // else an event would take the cover away
    return playing;
}

bool fillFromLastChange(HouseholdEvent &event, const Variables &v)
{
    if (event.service == EventService::renderingControl) {
        if (v.volume) {
            const std::optional<qint64> number = SonosXMLParser::parseInteger(*v.volume);
            // Clamped while still 64 bits wide, so the cast to int cannot overflow: "130" becomes
            // 100 and "-5" becomes 0.
            if (number) event.volume = static_cast<int>(std::clamp<qint64>(*number, 0, 100));
        }
        if (v.mute) event.muted = *v.mute == u"1";
        event.nightSound = positive(v.nightMode);
        event.speechEnhancement = positive(v.dialogLevel);
        return true;
    }
    if (v.transportState) event.transportState = TransportStates::fromUPnP(*v.transportState);
    const std::optional<NowPlaying> playing = nowPlaying(v);
    // The transport state may already be set in the event; parse() throws the event away on false.
    if (!playing) return false;
    // A document with only a TransportState must leave nowPlaying unset, or it would report an
    // empty track.
    if (v.currentTrackURI || v.currentTrackMetaData || v.avTransportURI) event.nowPlaying = playing;
    return true;
}

// Tests presence, not value: a nightSound known to be false still counts.
bool carriesSomething(const HouseholdEvent &e)
{
    return e.volume || e.muted || e.nightSound || e.speechEnhancement || e.transportState || e.nowPlaying || e.topology;
}

} // namespace

std::optional<HouseholdEvent> parse(EventService service, const QByteArray &body)
{
    if (body.size() > maxBodyBytes) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() works lazily, and the conversion to QString is what runs it, so hasError() means
    // something only afterwards.
    const QString text = decoder.decode(body);
    if (decoder.hasError()) return std::nullopt;

    const std::optional<Properties> properties = readProperties(text);
    if (!properties) return std::nullopt;
    HouseholdEvent event;
    event.service = service;
    if (service == EventService::zoneGroupTopology) {
        // The state text is checked as a document of its own before the topology parser sees it.
        if (!properties->zoneGroupState || !acceptable(*properties->zoneGroupState)) return std::nullopt;
        QList<TopologyGroup> groups = SonosXMLParser::parseZoneGroupStateInner(*properties->zoneGroupState);
        if (groups.isEmpty()) return std::nullopt;
        event.topology = std::move(groups);
    } else {
        // Every service other than zoneGroupTopology needs a LastChange.
        if (!properties->lastChange) return std::nullopt;
        const std::optional<Variables> variables = readLastChange(*properties->lastChange);
        if (!variables || !fillFromLastChange(event, *variables)) return std::nullopt;
    }
    if (!carriesSomething(event)) return std::nullopt;
    return event;
}

} // namespace LastChangeParser
