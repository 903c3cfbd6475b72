// SPDX-License-Identifier: GPL-3.0-or-later
// Parse time of hostile answers: bodies at the client's 8 MiB cap built to cost the most while
// staying inside the reader's limits (these pass the checks and are parsed in full), the
// ones that the checks refuse, and the attacks that once took tens of seconds.
#include "SonosUPnPClient.h"
#include "SonosXMLParser.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr qsizetype capChars = SonosUPnPClient::maxBodyBytes; // ASCII: one byte per character

QString envelope(const QString &action, const QString &inner)
{
    return QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                          "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:")
        + action + QStringLiteral("Response xmlns:u=\"urn:schemas-upnp-org:service:RenderingControl:1\">") + inner
        + QStringLiteral("</u:") + action + QStringLiteral("Response></s:Body></s:Envelope>");
}

// A volume answer whose value holds `unit` repeated until the body reaches the cap (at most
// `limit` times), so the fast path cannot take it.
QString volumeFilledWith(const QString &unit, qsizetype limit = -1)
{
    const QString head = QStringLiteral("<CurrentVolume>");
    const QString tail = QStringLiteral("14</CurrentVolume>");
    const qsizetype room = capChars - envelope(QStringLiteral("GetVolume"), head + tail).size();
    qsizetype times = room / unit.size();
    if (limit >= 0) times = std::min(times, limit);
    return envelope(QStringLiteral("GetVolume"), head + unit.repeated(times) + tail);
}

QString attributes(int count)
{
    QString out;
    for (int i = 0; i < count; ++i)
        out += QStringLiteral(" a%1=\"\"").arg(i);
    return out;
}

// Just inside the limits: elements with the most attributes allowed, as many as the total
// allows, the rest of the cap in text.
QString attributesAtLimit()
{
    const QString element
        = u'<' + QStringLiteral("p") + attributes(SonosXMLParser::maxAttributesPerElement) + QStringLiteral("/>");
    const qsizetype count = SonosXMLParser::maxAttributesPerDocument / SonosXMLParser::maxAttributesPerElement;
    const QString elements = element.repeated(count);
    return volumeFilledWith(elements + QString(capChars - elements.size() - 512, u'x'), 1);
}

// Just inside the limits: as many elements as allowed, nested, the rest text to decode.
QString nestedAtLimit()
{
    const qsizetype depth = SonosXMLParser::maxElementsPerDocument - 4;
    QString inner = QStringLiteral("<a>").repeated(depth);
    const qsizetype room = capChars - envelope(QStringLiteral("GetVolume"), QString()).size() - 8 * depth - 64;
    inner += QStringLiteral("&amp;").repeated(room / 5) + QStringLiteral("</a>").repeated(depth);
    return envelope(
        QStringLiteral("GetVolume"), QStringLiteral("<CurrentVolume>") + inner + QStringLiteral("</CurrentVolume>"));
}

// A topology at the cap: as many members as the limits allow, with long names, far more
// than are taken.
QString topologyAtLimit()
{
    const QString name = QString(300, u'n');
    QString inner
        = QStringLiteral("<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_0\" ID=\"RINCON_0:1\">");
    qsizetype escapedSize = inner.toHtmlEscaped().size();
    for (int i = 0; i < SonosXMLParser::maxElementsPerDocument - 8; ++i) {
        const QString member
            = QStringLiteral("<ZoneGroupMember UUID=\"RINCON_%1\" Location=\"http://10.0.%2.%3:1400/x\" "
                             "ZoneName=\"%4\"/>")
                  .arg(i)
                  .arg(i / 250 % 256)
                  .arg(i % 250 + 1)
                  .arg(name);
        escapedSize += member.toHtmlEscaped().size();
        if (escapedSize > capChars - 4096) break;
        inner += member;
    }
    inner += QStringLiteral("</ZoneGroup></ZoneGroups></ZoneGroupState>");
    return envelope(QStringLiteral("GetZoneGroupState"),
        QStringLiteral("<ZoneGroupState>") + inner.toHtmlEscaped() + QStringLiteral("</ZoneGroupState>"));
}

// Refused: a declaration at the very end of a body at the cap, found only after a full scan.
QString doctypeAtEnd()
{
    const QString body = volumeFilledWith(QStringLiteral("x"));
    return body.left(body.size() - 32) + QStringLiteral("<!DOCTYPE a>");
}

// Refused: one element with attributes up to the cap.
QString attributesOverLimit()
{
    return volumeFilledWith(QStringLiteral("<p") + attributes(700000) + QStringLiteral("/>"), 1);
}

// The attacks as first found (750 KB of references to a 4000-character entity; a volume
// answer with 100,000 attributes; a topology of 20,000 rooms).
QString doctypeEntities()
{
    return QStringLiteral("<!DOCTYPE s:Envelope [<!ENTITY e \"") + QString(4000, u'x') + QStringLiteral("\">]>")
        + envelope(QStringLiteral("GetVolume"),
            QStringLiteral("<CurrentVolume>") + QStringLiteral("&e;").repeated(250000)
                + QStringLiteral("</CurrentVolume>"));
}

QString attributes100k()
{
    return envelope(QStringLiteral("GetVolume"),
        QStringLiteral("<CurrentVolume") + attributes(100000) + QStringLiteral(">14</CurrentVolume>"));
}

QString topology20k()
{
    QString inner = QStringLiteral("<ZoneGroupState><ZoneGroups>");
    for (int i = 0; i < 20000; ++i)
        inner += QStringLiteral("<ZoneGroup Coordinator=\"RINCON_%1\"><ZoneGroupMember UUID=\"RINCON_%1\" "
                                "Location=\"http://10.1.%2.%3:1400/x\" ZoneName=\"Room %1\"/></ZoneGroup>")
                     .arg(i)
                     .arg(i / 250 % 256)
                     .arg(i % 250 + 1);
    inner += QStringLiteral("</ZoneGroups></ZoneGroupState>");
    return envelope(QStringLiteral("GetZoneGroupState"),
        QStringLiteral("<ZoneGroupState>") + inner.toHtmlEscaped() + QStringLiteral("</ZoneGroupState>"));
}

void readVolume(benchmark::State &state, const std::function<QString()> &make)
{
    const QString body = make();
    for (auto _ : state)
        benchmark::DoNotOptimize(SonosXMLParser::parseVolume(body));
    state.SetLabel(std::to_string(body.size() / 1024) + " KiB");
}

void readTopology(benchmark::State &state, const std::function<QString()> &make)
{
    const QString body = make();
    for (auto _ : state)
        benchmark::DoNotOptimize(SonosXMLParser::parseZoneGroupState(body));
    state.SetLabel(std::to_string(body.size() / 1024) + " KiB");
}

// The address list of a poisoned cache rewrite (105,000 entries took 9 s when quadratic).
void deduplicateAddresses(benchmark::State &state)
{
    QStringList ips;
    for (int i = 0; i < 105000; ++i)
        ips << QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
    for (auto _ : state)
        benchmark::DoNotOptimize(SonosUPnPClient::deduplicated(ips));
}
BENCHMARK(deduplicateAddresses)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(readVolume, attributesAtLimit, attributesAtLimit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readVolume, nestedAtLimit, nestedAtLimit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readTopology, topologyAtLimit, topologyAtLimit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readVolume, doctypeAtEnd, doctypeAtEnd)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readVolume, attributesOverLimit, attributesOverLimit)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readVolume, doctypeEntities, doctypeEntities)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readVolume, attributes100k, attributes100k)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readTopology, topology20k, topology20k)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
