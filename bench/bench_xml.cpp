// SPDX-License-Identifier: GPL-3.0-or-later
// The parser's hot paths: single values (fast path and full parse) and the zone-group state.
#include "SonosXMLParser.h"

#include <benchmark/benchmark.h>

namespace {

// Builds SOAP answers in memory and times SonosXMLParser on them. Each body goes through
// envelope(), which wraps an inner fragment in a response element named after the action. The
// fragment is inserted as it stands, so a caller that embeds a whole XML document as text must
// escape it first. The benchmarks prepare their input before the timing loop, so only the parser
// call is measured, and DoNotOptimize keeps the compiler from dropping the unused result.
QString envelope(const QString &action, const QString &inner)
{
    return QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:")
        + action + QStringLiteral("Response xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\">") + inner
        + QStringLiteral("</u:") + action + QStringLiteral("Response></s:Body></s:Envelope>");
}

// A member with the attribute set of current firmware, so the parse does realistic work.
QString member(int index)
{
    // The index is padded to six digits, so index 7 gives RINCON_5CAAFD0000071400 and the ids stay
    // unique and equally long for the sizes used here.
    const QString id = QStringLiteral("RINCON_5CAAFD%1%2").arg(index, 6, 10, QLatin1Char('0')).arg(1400);
    // The last address byte stays within 1 to 250: index 249 gives 250 and index 250 starts again
    // at 1. Room numbers run downwards, from "Room 100" for index 0 to "Room 1" for index 99, so
    // the names do not arrive in ascending order.
    return QStringLiteral(
        "<ZoneGroupMember UUID=\"%1\" Location=\"http://192.168.1.%2:1400/xml/device_description.xml\" "
        "ZoneName=\"Room %3\" Icon=\"\" Configuration=\"1\" SoftwareVersion=\"85.0-64200\" "
        "SWGen=\"2\" MinCompatibleVersion=\"84.0-00000\" LegacyCompatibleVersion=\"58.0-00000\" "
        "BootSeq=\"42\" TVConfigurationError=\"0\" HdmiCecAvailable=\"0\" WirelessMode=\"1\" "
        "WirelessLeafOnly=\"0\" ChannelFreq=\"5180\" BehindWifiExtender=\"0\" WifiEnabled=\"1\" "
        "EthLink=\"0\" Orientation=\"0\" RoomCalibrationState=\"4\" SecureRegState=\"3\" "
        "VoiceConfigState=\"0\" MicEnabled=\"1\" AirPlayEnabled=\"1\" IdleState=\"1\" "
        "MoreInfo=\"\" SSLPort=\"1443\" HHSSLPort=\"1843\"/>")
        .arg(id)
        .arg(index % 250 + 1)
        .arg(100 - index);
}

// N members in groups of up to four, escaped inside a GetZoneGroupState answer.
QString zoneGroupStateResponse(int members)
{
    QString inner = QStringLiteral("<ZoneGroupState><ZoneGroups>");
    // Ten members give groups starting at 0, 4 and 8 with 4, 4 and 2 members; the std::min cuts
    // the last one short.
    for (int first = 0; first < members; first += 4) {
        // Must build the same text as the id in member(), so that the coordinator is the UUID of
        // the group's first member.
        const QString coordinator = QStringLiteral("RINCON_5CAAFD%1%2").arg(first, 6, 10, QLatin1Char('0')).arg(1400);
        inner += QStringLiteral("<ZoneGroup Coordinator=\"%1\" ID=\"%1:12\">").arg(coordinator);
        for (int i = first; i < std::min(members, first + 4); ++i)
            inner += member(i);
        inner += QStringLiteral("</ZoneGroup>");
    }
    inner += QStringLiteral("</ZoneGroups><VanishedDevices></VanishedDevices></ZoneGroupState>");
    // The state travels as text inside an element of the same name, so a parser has to unescape it
    // before it can read the groups.
    return envelope(QStringLiteral("GetZoneGroupState"),
        QStringLiteral("<ZoneGroupState>") + inner.toHtmlEscaped() + QStringLiteral("</ZoneGroupState>"));
}

void firstTagValueFastPath(benchmark::State &state)
{
    const QString body = envelope(QStringLiteral("GetVolume"), QStringLiteral("<CurrentVolume>14</CurrentVolume>"));
    const QString name = QStringLiteral("CurrentVolume");
    for (auto _ : state)
        benchmark::DoNotOptimize(SonosXMLParser::firstTagValue(name, body));
}
BENCHMARK(firstTagValueFastPath);

void firstTagValueFullParse(benchmark::State &state)
{
    const QString didl = QStringLiteral(
        "<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\" "
        "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\">"
        "<item id=\"-1\" parentID=\"-1\" restricted=\"true\"><res protocolInfo=\"x-file-cifs:*:audio/mpeg:*\" "
        "duration=\"0:03:30\">x-file-cifs://nas/Music/a.mp3</res><r:streamContent></r:streamContent>"
        "<dc:title>Rock &amp; Roll</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        "<dc:creator>The Simulators</dc:creator><upnp:album>Loopback</upnp:album></item></DIDL-Lite>");
    // Escaping the metadata a second time turns the title's "&amp;" into "&amp;amp;". Undoing one
    // level therefore yields well-formed XML again, still holding "Rock &amp; Roll".
    const QString body = envelope(QStringLiteral("GetPositionInfo"),
        QStringLiteral("<Track>1</Track><TrackDuration>0:03:30</TrackDuration><TrackMetaData>") + didl.toHtmlEscaped()
            + QStringLiteral("</TrackMetaData><TrackURI>x-file-cifs://nas/Music/a.mp3</TrackURI>"
                             "<RelTime>0:01:00</RelTime>"));
    const QString name = QStringLiteral("TrackMetaData");
    for (auto _ : state)
        benchmark::DoNotOptimize(SonosXMLParser::firstTagValue(name, body));
}
BENCHMARK(firstTagValueFullParse);

void zoneGroupState(benchmark::State &state)
{
    // range(0) is the Arg() value of the run: 4, 32 and 100 members make 1, 8 and 25 groups.
    const QString body = zoneGroupStateResponse(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SonosXMLParser::parseZoneGroupState(body));
    // QString::size() counts UTF-16 units, hence "chars" and not bytes.
    state.SetLabel(std::to_string(body.size()) + " chars");
}
BENCHMARK(zoneGroupState)->Arg(4)->Arg(32)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
