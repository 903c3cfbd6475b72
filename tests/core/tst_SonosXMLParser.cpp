// SPDX-License-Identifier: GPL-3.0-or-later
#include "SonosXMLParser.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace SonosXMLParser;

// Checks the SonosXMLParser functions against small hand-built documents and against recorded
// speaker responses. Except for memberFields, tests come in pairs: an X_data() slot fills a table
// and X() fetches one row, calls the parser and compares. The helpers build markup from the inside
// out, member into group into wrapped, and soapResponse and positionInfo then escape the result,
// because the payload travels as text inside the SOAP reply and has to be parsed a second time.
// describe() flattens parsed groups into one string, so topology rows can state their expectation
// as text. The optionals are declared as metatypes because they are used as table columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// "Name@ip" per member (with "+ht", "+sub"), members joined by ", ", groups by " | ".
QString describe(const QList<TopologyGroup> &groups)
{
    QStringList out;
    for (const TopologyGroup &g : groups) {
        QStringList members;
        for (const TopologyMember &m : g.members) {
            QString text = m.zoneName + u'@' + m.ip;
            if (m.isHomeTheater) text += u"+ht"_qs;
            if (m.hasBondedSub) text += u"+sub"_qs;
            // No expected string contains this suffix. It is here so that an invisible member
            // which slips through the parser shows up as a mismatch instead of looking like an
            // ordinary one.
            if (m.isInvisible) text += u"+invisible"_qs;
            members.append(text);
        }
        out.append(members.join(u", "_qs));
    }
    return out.join(u" | "_qs);
}

// Turns a whole document into the text content of an outer element. An entity already in the input
// gains a second level, "&amp;" becoming "&amp;amp;", so decoding once gives back the inner
// document exactly.
QString escaped(const QString &xml)
{
    return xml.toHtmlEscaped();
}

// The name is inserted as it stands and must already be escaped for an attribute, as memberFields
// does with "Living &amp; Dining". extra is a ready-made attribute list; the separating space is
// added only when it is not empty.
QString member(const QString &uuid, const QString &name, const QString &ip, const QString &extra = {})
{
    // One arg() call with all values substitutes in a single pass, so a percent sign inside a
    // value is not taken for a placeholder.
    return u"<ZoneGroupMember UUID=\"%1\" Location=\"http://%2:1400/xml/device_description.xml\" ZoneName=\"%3\"%4/>"_qs
        .arg(uuid, ip, name, extra.isEmpty() ? QString() : u' ' + extra);
}

// members is raw markup, normally the joined results of member(). The coordinator has to match the
// UUID of one of them for the coordinator-first ordering to show; for RINCON_K the ID becomes
// "RINCON_K:7".
QString group(const QString &coordinator, const QString &members)
{
    return u"<ZoneGroup Coordinator=\"%1\" ID=\"%1:7\">%2</ZoneGroup>"_qs.arg(coordinator, members);
}

// Builds the layout in which the groups sit below ZoneGroupState beside a VanishedDevices element.
// Rows for the bare layout start at ZoneGroups and do not use this.
QString wrapped(const QString &groups)
{
    return u"<ZoneGroupState><ZoneGroups>"_qs + groups + u"</ZoneGroups><VanishedDevices/></ZoneGroupState>"_qs;
}

// Once a wrapped document is put in here, ZoneGroupState occurs twice: the outer one as real
// markup, the inner one only as escaped text. The parser has to read the text of the outer element
// and parse that as a document of its own.
QString soapResponse(const QString &inner)
{
    return u"<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
           "<u:GetZoneGroupStateResponse xmlns:u=\"urn:schemas-upnp-org:service:ZoneGroupTopology:1\">"
           "<ZoneGroupState>"_qs
        + escaped(inner) + u"</ZoneGroupState></u:GetZoneGroupStateResponse></s:Body></s:Envelope>"_qs;
}

// Both arguments are passed unescaped and are escaped here. Without that, a URI such as
// "x-sonos-http:a?sid=9&flags=8224" would put a bare ampersand into the envelope and make it
// malformed.
QString positionInfo(const QString &uri, const QString &metadataText)
{
    return u"<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
           "<u:GetPositionInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
           "<Track>1</Track><TrackMetaData>"_qs
        + escaped(metadataText) + u"</TrackMetaData><TrackURI>"_qs + escaped(uri)
        + u"</TrackURI></u:GetPositionInfoResponse></s:Body></s:Envelope>"_qs;
}

// Declares the dc, upnp and r prefixes, so an item body can use them without declarations of its
// own. The body is inserted as raw markup.
QString didl(const QString &itemBody)
{
    return u"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
           "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\" "
           "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"><item id=\"-1\" parentID=\"-1\">"_qs
        + itemBody + u"</item></DIDL-Lite>"_qs;
}

// The environment variable takes precedence over the directory fixed at build time. A variable
// that is set but empty counts as unset.
QString capturesDir()
{
    const QByteArray fromEnvironment = qgetenv("SONOS_CAPTURES_DIR");
    // QStringLiteral accepts only a string literal, so the build has to define the macro with its
    // quotes included.
    return fromEnvironment.isEmpty() ? QStringLiteral(HALVANE_CAPTURES_DIR) : QString::fromLocal8Bit(fromEnvironment);
}

} // namespace

// Qt Test runs the private slots as tests and calls a slot named X_data before X to fill its
// table. The two names have to be changed together, otherwise X runs without its rows and QFETCH
// fails. There are no init or cleanup slots and no members, so rows share no state.
class TestSonosXMLParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An empty optional means that no value could be read; an optional holding "" means that the
    // element is there but has no text. The callers' fallbacks depend on this difference, as the
    // transportState rows show.
    void firstTagValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("document");
        QTest::addColumn<std::optional<QString>>("expected");

        // some(u"") yields an optional that holds an empty string, which does not compare equal to
        // std::optional<QString>().
        const auto some = [](const char16_t *s) { return std::optional<QString>(QString::fromUtf16(s)); };
        QTest::newRow("plain value") << u"CurrentMute"_qs
                                     << u"<u:GetMuteResponse><CurrentMute>1</CurrentMute></u:GetMuteResponse>"_qs
                                     << some(u"1");
        QTest::newRow("entity decoded") << u"Title"_qs << u"<r><Title>Rock &amp; Roll</Title></r>"_qs
                                        << some(u"Rock & Roll");
        // The decimal and the hexadecimal form name the same character: 233 is E9 in hexadecimal,
        // so both references decode to U+00E9.
        QTest::newRow("numeric entity") << u"Title"_qs << u"<r><Title>&#233;t&#xE9;</Title></r>"_qs
                                        << some(u"\u00e9t\u00e9");
        QTest::newRow("absent") << u"CurrentVolume"_qs << u"<r><CurrentMute>1</CurrentMute></r>"_qs
                                << std::optional<QString>();
        QTest::newRow("absent from plain text") << u"A"_qs << u"no markup at all"_qs << std::optional<QString>();
        // Surrounding white space is part of the value. A function that wants to tolerate padding
        // has to trim for itself, which is why padded input gives different results in the eqFlag,
        // volume and mute tables.
        QTest::newRow("not trimmed") << u"CurrentVolume"_qs << u"<r><CurrentVolume> 25\n</CurrentVolume></r>"_qs
                                     << some(u" 25\n");
        QTest::newRow("empty element") << u"A"_qs << u"<r><A></A></r>"_qs << some(u"");
        QTest::newRow("self-closing element") << u"A"_qs << u"<r><A/></r>"_qs << some(u"");
        // A prefix on the element is ignored when the requested name has none, and the next row
        // shows that the prefix need not even be declared.
        QTest::newRow("prefixed element by local name")
            << u"CurrentVolume"_qs << u"<r xmlns:u=\"x\"><u:CurrentVolume>14</u:CurrentVolume></r>"_qs << some(u"14");
        QTest::newRow("undeclared prefix")
            << u"CurrentVolume"_qs << u"<r><u:CurrentVolume>9</u:CurrentVolume></r>"_qs << some(u"9");
        QTest::newRow("attributes") << u"CurrentVolume"_qs
                                    << u"<r><CurrentVolume channel=\"Master\">7</CurrentVolume></r>"_qs << some(u"7");
        // Text inside child elements is joined to the text around them, "x" + "y" + "z". The
        // didlLite table expects the opposite for its fields, where a nested element spoils the
        // value.
        QTest::newRow("nested text joined") << u"A"_qs << u"<r><A>x<b>y</b>z</A></r>"_qs << some(u"xyz");
        QTest::newRow("cdata") << u"A"_qs << u"<r><A><![CDATA[a<b]]></A></r>"_qs << some(u"a<b");
        QTest::newRow("first of two") << u"A"_qs << u"<r><A>one</A><A>two</A></r>"_qs << some(u"one");
        QTest::newRow("first of two, full parse") << u"A"_qs << u"<r><A>o&amp;ne</A><A>two</A></r>"_qs << some(u"o&ne");
        // Document order alone does not decide here: the prefixed element comes first and would
        // match if it stood alone, yet the exact tag "<A>" is preferred when the document contains
        // one.
        QTest::newRow("fast path only sees the exact tag")
            << u"A"_qs << u"<r xmlns:p=\"x\"><p:A>prefixed</p:A><A>plain</A></r>"_qs << some(u"plain");
        // Text that has been read so far is not returned when the end tag is missing; the result
        // is the same as for an absent element.
        QTest::newRow("never closed") << u"A"_qs << u"<r><A>text"_qs << std::optional<QString>();
        // The value is complete at its end tag, so an error further on no longer matters. In the
        // next row the error comes before the element, and nothing can be read.
        QTest::newRow("malformed after the value") << u"A"_qs << u"<r><A>x&amp;y</A><broken"_qs << some(u"x&y");
        QTest::newRow("malformed before the value")
            << u"A"_qs << u"<r><<A>x&amp;y</A></r>"_qs << std::optional<QString>();
        // An escaped document is decoded in one pass; these are what the reader makes of the
        // cases next to it, which the pass must leave to the reader.
        const std::optional<QString> none;
        // Rows expecting none hold something XML forbids inside the value, such as an unknown
        // entity, a bare ampersand, U+0001, U+FFFE or "]]>" in text, and the whole value is
        // dropped although "a" was readable. The others pin down decoding: just one level of
        // escaping is removed, so "&amp;amp;" gives "&amp;", and CR LF as well as a lone CR become
        // LF. Where a self-closing A comes first, its empty value wins over the later text.
        const struct {
            const char *row;
            const char16_t *document;
            std::optional<QString> expected;
        } escapedText[] = {
            { "escaped markup", u"<r><A>&lt;b c=&quot;d&quot;&gt;x&amp;amp;y&lt;/b&gt;</A></r>",
                some(u"<b c=\"d\">x&amp;y</b>") },
            { "apostrophe", u"<r><A>it&apos;s</A></r>", some(u"it's") },
            { "tab and line feed kept", u"<r><A>a&amp;\tb\n</A></r>", some(u"a&\tb\n") },
            { "beyond the basic plane", u"<r><A>&amp;\U0001F600</A></r>", some(u"&\U0001F600") },
            { "prefixed", u"<r><u:A>a&amp;b</u:A></r>", some(u"a&b") },
            { "start tag with attributes", u"<r><A x=\"1\">a&amp;b</A></r>", some(u"a&b") },
            { "end tag with a space", u"<r><A>a&amp;b</A ></r>", some(u"a&b") },
            { "self-closing first", u"<r><A/><A>x&amp;y</A></r>", some(u"") },
            { "line ends normalised", u"<r><A>a&amp;\r\nb\rc</A></r>", some(u"a&\nb\nc") },
            { "numeric references", u"<r><A>&lt;&#65;&#x42;</A></r>", some(u"<AB") },
            { "nested element", u"<r><A>a&amp;<b>c</b>d</A></r>", some(u"a&cd") },
            { "cdata", u"<r><A>a&amp;<![CDATA[<x>]]></A></r>", some(u"a&<x>") },
            { "comment", u"<r><A>a&amp;<!--c-->b</A></r>", some(u"a&b") },
            { "undeclared entity", u"<r><A>a&amp;&nbsp;b</A></r>", none },
            { "bare ampersand", u"<r><A>a & b</A></r>", none },
            { "entity without semicolon", u"<r><A>a&amp b</A></r>", none },
            { "reference to NUL", u"<r><A>a&amp;b&#0;</A></r>", none },
            { "control character", u"<r><A>a&amp;\u0001b</A></r>", none },
            { "noncharacter", u"<r><A>a&amp;\uFFFEb</A></r>", none },
            { "cdata end in text", u"<r><A>a&amp;]]>b</A></r>", none },
            { "other end tag", u"<r><A>a&amp;b</B></r>", none },
            { "never closed, escaped", u"<r><A>a&amp;b", none },
        };
        // All these documents are searched for the element A. fromUtf16 without a length stops at
        // the first zero unit, so a raw NUL cannot be written into the literals; the table uses
        // the reference "&#0;".
        for (const auto &c : escapedText)
            QTest::newRow(c.row) << u"A"_qs << QString::fromUtf16(c.document) << c.expected;
    }
    void firstTagValue()
    {
        QFETCH(QString, name);
        QFETCH(QString, document);
        QFETCH(std::optional<QString>, expected);
        // The call has to be qualified: inside the class the slot of the same name hides the
        // parser function, and the using directive at the top does not help. The extractIP test
        // needs the same.
        QCOMPARE(SonosXMLParser::firstTagValue(name, document), expected);
    }

    // The inner column holds the document unescaped; zoneGroupState() adds the envelope itself for
    // its second pass. The expected column uses the notation of describe().
    void zoneGroupState_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<QString>("expected");

        const QString kitchen = member(u"RINCON_K"_qs, u"Kitchen"_qs, u"10.0.0.1"_qs);
        const QString patio = member(u"RINCON_P"_qs, u"Patio"_qs, u"10.0.0.2"_qs);
        // The second group consists only of an invisible member. When that member is removed, the
        // group has nobody left and must disappear too, not remain as an empty entry.
        const QString twoGroups = group(u"RINCON_K"_qs, kitchen + patio)
            + group(u"RINCON_B"_qs, member(u"RINCON_B"_qs, u"Bridge"_qs, u"10.0.0.9"_qs, u"Invisible=\"1\""_qs));
        QTest::newRow("wrapped: invisible-only group vanishes")
            << wrapped(twoGroups) << u"Kitchen@10.0.0.1, Patio@10.0.0.2"_qs;
        // The same groups with ZoneGroups as the root element must give the same result as the
        // wrapped form.
        QTest::newRow("bare ZoneGroups") << u"<ZoneGroups>"_qs + twoGroups + u"</ZoneGroups>"_qs
                                         << u"Kitchen@10.0.0.1, Patio@10.0.0.2"_qs;
        // Only the exact value "1" hides a member. "true" does not, so the attribute must not be
        // read as a general boolean.
        QTest::newRow("invisible other than 1 stays") << wrapped(group(u"RINCON_K"_qs,
            member(u"RINCON_K"_qs, u"Kitchen"_qs, u"10.0.0.1"_qs, u"Invisible=\"0\""_qs)
                + member(u"RINCON_P"_qs, u"Patio"_qs, u"10.0.0.2"_qs, u"Invisible=\"true\""_qs)))
                                                      << u"Kitchen@10.0.0.1, Patio@10.0.0.2"_qs;
        // The home theatre and sub flags come from HTSatChanMapSet alone. A map with an SW channel
        // gives both, a map with only LR and RR satellites gives "+ht", and an empty attribute
        // gives neither. An SW entry in ChannelMapSet has no effect, as the member "Plain" shows.
        QTest::newRow("channel maps") << wrapped(
            group(u"RINCON_T"_qs,
                member(u"RINCON_T"_qs, u"TV"_qs, u"10.0.0.3"_qs, u"HTSatChanMapSet=\"RINCON_T:LF,RF;RINCON_S:SW\""_qs))
            + group(u"RINCON_D"_qs,
                member(u"RINCON_D"_qs, u"Den"_qs, u"10.0.0.4"_qs,
                    u"HTSatChanMapSet=\"RINCON_D:LF,RF;RINCON_L:LR;RINCON_R:RR\""_qs))
            + group(u"RINCON_E"_qs, member(u"RINCON_E"_qs, u"Empty"_qs, u"10.0.0.5"_qs, u"HTSatChanMapSet=\"\""_qs))
            + group(u"RINCON_C"_qs,
                member(u"RINCON_C"_qs, u"Plain"_qs, u"10.0.0.6"_qs,
                    u"ChannelMapSet=\"RINCON_C:LF,LF;RINCON_X:SW,SW\""_qs)))
                                      << u"TV@10.0.0.3+ht+sub | Den@10.0.0.4+ht | Empty@10.0.0.5 | Plain@10.0.0.6"_qs;
        // Zulu leads because its UUID is the group's coordinator, although it stands last in the
        // markup. The rest are sorted by name, so A-room overtakes b-room, which precedes it in
        // the document.
        QTest::newRow("coordinator first, then names ignoring case") << wrapped(group(u"RINCON_Z"_qs,
            member(u"RINCON_B"_qs, u"b-room"_qs, u"10.0.0.2"_qs) + member(u"RINCON_A"_qs, u"A-room"_qs, u"10.0.0.1"_qs)
                + member(u"RINCON_Z"_qs, u"Zulu"_qs,
                    u"10.0.0.3"_qs))) << u"Zulu@10.0.0.3, A-room@10.0.0.1, b-room@10.0.0.2"_qs;
        // "Office" and "office" are equal once case is ignored, so their order has to come from
        // the document. That requires a stable sort.
        QTest::newRow("equal names keep document order") << wrapped(group(u"RINCON_C"_qs,
            member(u"RINCON_1"_qs, u"Office"_qs, u"10.0.0.1"_qs) + member(u"RINCON_2"_qs, u"office"_qs, u"10.0.0.2"_qs)
                + member(u"RINCON_C"_qs, u"Attic"_qs, u"10.0.0.3"_qs)))
                                                         << u"Attic@10.0.0.3, Office@10.0.0.1, office@10.0.0.2"_qs;
        // The three extra members fail for different reasons: one has no Location, one has a
        // Location without a host, and the last has a good address but no ZoneName. A missing name
        // therefore drops a member as well.
        QTest::newRow("members without a usable address are skipped") << wrapped(group(u"RINCON_K"_qs,
            kitchen + u"<ZoneGroupMember UUID=\"RINCON_N\" ZoneName=\"No location\"/>"_qs
                + u"<ZoneGroupMember UUID=\"RINCON_H\" ZoneName=\"No host\" Location=\"/xml/d.xml\"/>"_qs
                + u"<ZoneGroupMember UUID=\"RINCON_U\" Location=\"http://10.0.0.8:1400/\"/>"_qs))
                                                                      << u"Kitchen@10.0.0.1"_qs;
        // Kitchen is a valid member, but it goes with its group: without the Coordinator attribute
        // the whole group is skipped, and reading continues with the next one.
        QTest::newRow("group without coordinator attribute vanishes")
            << wrapped(u"<ZoneGroup ID=\"x\">"_qs + kitchen + u"</ZoneGroup>"_qs + group(u"RINCON_P"_qs, patio))
            << u"Patio@10.0.0.2"_qs;
        // Satellite elements are nested in the member and are not listed, not even the one without
        // an Invisible attribute. The "+ht+sub" comes from the member's own channel map, not from
        // its children.
        QTest::newRow("satellites contribute nothing") << wrapped(group(u"RINCON_T"_qs,
            u"<ZoneGroupMember UUID=\"RINCON_T\" Location=\"http://10.0.0.3:1400/x\" ZoneName=\"TV\" "
            "HTSatChanMapSet=\"RINCON_T:LF,RF;RINCON_S:SW\">"
            "<Satellite UUID=\"RINCON_S\" Location=\"http://10.0.0.7:1400/x\" ZoneName=\"Sub\" "
            "Invisible=\"1\"/>"
            "<Satellite UUID=\"RINCON_V\" Location=\"http://10.0.0.8:1400/x\" ZoneName=\"Visible\"/>"
            "</ZoneGroupMember>"_qs)) << u"TV@10.0.0.3+ht+sub"_qs;
        // A group counts only once its end tag has been read. Patio is complete as a member, but
        // the error comes before its group is closed, so only the Kitchen group is kept.
        QTest::newRow("broken after complete groups keeps them") << u"<ZoneGroupState><ZoneGroups>"_qs
                + group(u"RINCON_K"_qs, kitchen) + u"<ZoneGroup Coordinator=\"RINCON_P\">"_qs + patio
                + u"<oops"_qs << u"Kitchen@10.0.0.1"_qs;
        QTest::newRow("broken before the first group") << u"<ZoneGroups><ZoneGroup Coordinator="_qs << QString();
        QTest::newRow("no groups") << wrapped(QString()) << QString();
    }
    void zoneGroupState()
    {
        QFETCH(QString, inner);
        QFETCH(QString, expected);
        // The same document is parsed twice, once directly and once escaped inside a SOAP reply.
        // Both ways must agree, also for the truncated rows, where the envelope is intact and only
        // its text is broken.
        QCOMPARE(describe(parseZoneGroupStateInner(inner)), expected);
        // Each group is handed over as it is read: the same groups, in the same order.
        QList<TopologyGroup> handed;
        const QList<TopologyGroup> parsed
            = parseZoneGroupState(soapResponse(inner), [&](const TopologyGroup &g) { handed.append(g); });
        QCOMPARE(describe(parsed), expected);
        // This compares the structures themselves and so also covers what describe() leaves out,
        // such as the UUIDs.
        QCOMPARE(handed, parsed);
    }

    void zoneGroupStateWithoutState_data()
    {
        QTest::addColumn<QString>("soap");
        QTest::newRow("no element") << u"<s:Envelope><s:Body/></s:Envelope>"_qs;
        QTest::newRow("empty element") << u"<r><ZoneGroupState></ZoneGroupState></r>"_qs;
        QTest::newRow("empty body") << QString();
        // The state is present here as child elements instead of escaped text. The outer element
        // then has no text of its own to parse, so no group comes out of it.
        QTest::newRow("not escaped: markup is not text") << u"<r><ZoneGroupState>"_qs
                + wrapped(group(u"RINCON_K"_qs, member(u"RINCON_K"_qs, u"K"_qs, u"10.0.0.1"_qs)))
                + u"</ZoneGroupState></r>"_qs;
    }
    void zoneGroupStateWithoutState()
    {
        QFETCH(QString, soap);
        // An empty return value alone would not show that the callback stayed silent, so calls are
        // recorded separately.
        bool handed = false;
        QVERIFY(parseZoneGroupState(soap, [&](const TopologyGroup &) { handed = true; }).isEmpty());
        QVERIFY(!handed);
    }

    // Looks at the parsed fields one by one, including the UUIDs, which the strings from
    // describe() do not show.
    void memberFields()
    {
        const QList<TopologyGroup> groups = parseZoneGroupStateInner(wrapped(group(u"RINCON_T"_qs,
            member(u"RINCON_T"_qs, u"Living &amp; Dining"_qs, u"10.0.0.3"_qs,
                u"HTSatChanMapSet=\"RINCON_T:LF,RF;RINCON_S:SW\" Invisible=\"0\""_qs))));
        // The values are positional, so reordering the struct's fields would change their meaning
        // here. The false is the invisible flag from Invisible="0"; the two true values follow
        // from the channel map with its SW entry. The name is expected with its entity decoded.
        const TopologyGroup expected { u"RINCON_T"_qs,
            { TopologyMember { u"RINCON_T"_qs, u"Living & Dining"_qs, u"10.0.0.3"_qs, false, true, true } } };
        QCOMPARE(groups, QList<TopologyGroup> { expected });
    }

    void extractIP_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("device description")
            << u"http://192.168.1.20:1400/xml/device_description.xml"_qs << std::optional<QString>(u"192.168.1.20"_qs);
        QTest::newRow("no port") << u"http://10.0.0.1/x"_qs << std::optional<QString>(u"10.0.0.1"_qs);
        // Only canonical dotted IPv4, as in SSDP replies: nothing a resolver would read as an address.
        QTest::newRow("host name") << u"http://speaker.local:1400/x"_qs << std::optional<QString>();
        QTest::newRow("one number") << u"http://2130706531:1400/x"_qs << std::optional<QString>();
        QTest::newRow("hex parts") << u"http://0x7f.0.0.99:1400/x"_qs << std::optional<QString>();
        // "010" can be read as decimal 10 or as octal 8, so a part with a leading zero is refused
        // instead of interpreted.
        QTest::newRow("leading zero") << u"http://127.0.0.010:1400/x"_qs << std::optional<QString>();
        QTest::newRow("short form") << u"http://127.1:1400/x"_qs << std::optional<QString>();
        QTest::newRow("IPv6") << u"http://[::1]:1400/x"_qs << std::optional<QString>();
        QTest::newRow("no host") << u"/xml/device_description.xml"_qs << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
        // The space makes the host invalid, so the address in front of it must not be picked out
        // of the string.
        QTest::newRow("not a URL") << u"http://1.2.3.4 /x"_qs << std::optional<QString>();
    }
    void extractIP()
    {
        QFETCH(QString, location);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(SonosXMLParser::extractIP(location), expected);
    }

    // A field that is missing is expected as an empty string; there is no separate "absent" state
    // as with firstTagValue.
    void didlLite_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QString>("album");
        QTest::newRow("track") << didl(u"<dc:title>Song</dc:title><dc:creator>Band</dc:creator>"
                                       "<upnp:album>Record</upnp:album>"_qs)
                               << u"Song"_qs << u"Band"_qs << u"Record"_qs;
        // Unlike firstTagValue, these fields are trimmed on both sides, line breaks included.
        QTest::newRow("values trimmed") << didl(u"<dc:title>\n  Song \n</dc:title><dc:creator> Band</dc:creator>"_qs)
                                        << u"Song"_qs << u"Band"_qs << QString();
        // Title and stream content fill the same field, and the first of them with text in it
        // wins. This row and the next three go through the combinations: an empty element leaves
        // the field open, while a filled one closes it for whatever follows.
        QTest::newRow("empty title then stream content")
            << didl(u"<dc:title></dc:title><r:streamContent>Live Show</r:streamContent>"_qs) << u"Live Show"_qs
            << QString() << QString();
        QTest::newRow("stream content before the title wins")
            << didl(u"<r:streamContent>Now On Air</r:streamContent><dc:title>stream.mp3</dc:title>"_qs)
            << u"Now On Air"_qs << QString() << QString();
        QTest::newRow("title ignores later stream content")
            << didl(u"<dc:title>Station</dc:title><r:streamContent>Show</r:streamContent>"_qs) << u"Station"_qs
            << QString() << QString();
        QTest::newRow("empty stream content leaves the title open")
            << didl(u"<r:streamContent></r:streamContent><dc:title>Station</dc:title>"_qs) << u"Station"_qs << QString()
            << QString();
        // The rule for duplicates is the same: the empty creator is passed over, "Second" is taken
        // and "Third" is ignored.
        QTest::newRow("first non-empty occurrence")
            << didl(u"<dc:creator></dc:creator><dc:creator>Second</dc:creator><dc:creator>Third</dc:creator>"_qs)
            << QString() << u"Second"_qs << QString();
        // Here the prefix is part of the name, in contrast to firstTagValue. Only dc:title,
        // dc:creator and upnp:album fill the fields; a bare title or an upnp:artist does not.
        QTest::newRow("names compared with their prefix")
            << didl(u"<title>no</title><upnp:artist>no</upnp:artist><album>no</album>"_qs) << QString() << QString()
            << QString();
        // A title with a child element yields nothing at all, neither "A" nor "ABC". Reading goes
        // on after it, so the creator is still found.
        QTest::newRow("nested element interrupts a value")
            << didl(u"<dc:title>A<b>B</b>C</dc:title><dc:creator>Band</dc:creator>"_qs) << QString() << u"Band"_qs
            << QString();
        QTest::newRow("entities decoded") << didl(u"<dc:title>Ex&apos;s &amp; Oh&apos;s</dc:title>"_qs)
                                          << u"Ex's & Oh's"_qs << QString() << QString();
        // The title was closed before the input broke off and is kept. "Ba" has no end tag, so the
        // artist stays empty instead of being cut short.
        QTest::newRow("malformed keeps complete fields")
            << u"<DIDL-Lite><item><dc:title>Song</dc:title><dc:creator>Ba"_qs << u"Song"_qs << QString() << QString();
        QTest::newRow("not XML") << u"NOT_IMPLEMENTED"_qs << QString() << QString() << QString();
    }
    void didlLite()
    {
        QFETCH(QString, document);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QString, album);
        // The extra parentheses are needed because QCOMPARE is a macro: the preprocessor would
        // split the braced list at its commas.
        QCOMPARE(parseDIDLLite(document), (TrackFields { title, artist, album }));
    }

    void nowPlaying_data()
    {
        QTest::addColumn<QString>("soap");
        QTest::addColumn<NowPlaying>("expected");
        // Used by the rows with complete metadata, and also by the television row, to show that
        // good metadata is ignored there.
        const QString track = didl(u"<dc:title>Song</dc:title><dc:creator>Band</dc:creator>"
                                   "<upnp:album>Record</upnp:album>"_qs);
        QTest::newRow("track") << positionInfo(u"x-file-cifs://nas/a.mp3"_qs,
            track) << NowPlaying(u"Song"_qs, u"Band"_qs, u"Record"_qs, u"x-file-cifs://nas/a.mp3"_qs, false);
        // The URI alone marks the television input. The title is then the fixed text "TV Audio",
        // and artist and album are empty although the metadata names both.
        QTest::newRow("television input ignores metadata") << positionInfo(u"x-sonos-htastream:RINCON_T:spdif"_qs,
            track) << NowPlaying(u"TV Audio"_qs, QString(), QString(), u"x-sonos-htastream:RINCON_T:spdif"_qs, true);
        // The literal text NOT_IMPLEMENTED takes the place of metadata here. It is not XML, so the
        // fields stay empty, but the URI must still be reported.
        QTest::newRow("not implemented") << positionInfo(u"x-rincon-stream:RINCON_L"_qs, u"NOT_IMPLEMENTED"_qs)
                                         << NowPlaying(
                                                QString(), QString(), QString(), u"x-rincon-stream:RINCON_L"_qs, false);
        QTest::newRow("no metadata") << positionInfo(u"x-rincon-queue:RINCON_K#0"_qs,
            QString()) << NowPlaying(QString(), QString(), QString(), u"x-rincon-queue:RINCON_K#0"_qs, false);
        // Without any of the expected elements the result has to equal a default-constructed
        // NowPlaying.
        QTest::newRow("nothing at all") << u"<s:Envelope/>"_qs << NowPlaying();
        QTest::newRow("escaped URI") << positionInfo(u"x-sonos-http:a?sid=9&flags=8224"_qs,
            track) << NowPlaying(u"Song"_qs, u"Band"_qs, u"Record"_qs, u"x-sonos-http:a?sid=9&flags=8224"_qs, false);
    }
    void nowPlaying()
    {
        QFETCH(QString, soap);
        QFETCH(NowPlaying, expected);
        QCOMPARE(parseNowPlaying(soap), expected);
    }

    // The value is trimmed, read as an integer and is true when greater than zero: 3 gives true,
    // -1 gives false. Text that is no number gives an empty optional, so "unknown" stays distinct
    // from "off".
    void eqFlag_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("1") << u"<CurrentValue>1</CurrentValue>"_qs << std::optional<bool>(true);
        QTest::newRow("0") << u"<CurrentValue>0</CurrentValue>"_qs << std::optional<bool>(false);
        QTest::newRow("3") << u"<CurrentValue>3</CurrentValue>"_qs << std::optional<bool>(true);
        QTest::newRow("-1") << u"<CurrentValue>-1</CurrentValue>"_qs << std::optional<bool>(false);
        QTest::newRow("trimmed") << u"<CurrentValue>\n 1 \n</CurrentValue>"_qs << std::optional<bool>(true);
        QTest::newRow("empty") << u"<CurrentValue></CurrentValue>"_qs << std::optional<bool>();
        QTest::newRow("blank") << u"<CurrentValue>  </CurrentValue>"_qs << std::optional<bool>();
        QTest::newRow("word") << u"<CurrentValue>on</CurrentValue>"_qs << std::optional<bool>();
        QTest::newRow("absent") << u"<Other>1</Other>"_qs << std::optional<bool>();
    }
    void eqFlag()
    {
        QFETCH(QString, value);
        QFETCH(std::optional<bool>, expected);
        // The s and u prefixes are not declared in this envelope, so parseEQBool has to get by
        // without namespace processing.
        QCOMPARE(parseEQBool(u"<s:Envelope><s:Body><u:GetEQResponse>"_qs + value
                     + u"</u:GetEQResponse></s:Body></s:Envelope>"_qs),
            expected);
    }

    // The result is a plain int, so failures have no value of their own: what cannot be read as an
    // integer becomes 0, the same as a real volume of 0. Numbers outside 0 to 100 are clamped.
    void volume_data()
    {
        QTest::addColumn<std::optional<QString>>("response");
        QTest::addColumn<int>("expected");
        const auto v = [](const char16_t *text) {
            return std::optional<QString>(u"<u:GetVolumeResponse><CurrentVolume>"_qs + QString::fromUtf16(text)
                + u"</CurrentVolume></u:GetVolumeResponse>"_qs);
        };
        QTest::newRow("25") << v(u"25") << 25;
        QTest::newRow("above range") << v(u"120") << 100;
        QTest::newRow("below range") << v(u"-3") << 0;
        QTest::newRow("plus sign") << v(u"+7") << 7;
        // No trimming takes place, so " 25" is not a number here, whereas parseEQBool accepts a
        // padded value.
        QTest::newRow("leading space") << v(u" 25") << 0;
        QTest::newRow("fraction") << v(u"2.5") << 0;
        QTest::newRow("empty") << v(u"") << 0;
        QTest::newRow("sign only") << v(u"-") << 0;
        // A number too large for the integer type counts as unreadable and gives 0. It is not
        // clamped to 100 like the 120 above.
        QTest::newRow("overflow") << v(u"99999999999999999999") << 0;
        QTest::newRow("no element") << std::optional<QString>(u"<u:GetVolumeResponse/>"_qs) << 0;
        // An empty optional stands for a request that brought no response at all; it is treated
        // like a response without the element.
        QTest::newRow("no response") << std::optional<QString>() << 0;
    }
    void volume()
    {
        QFETCH(std::optional<QString>, response);
        QFETCH(int, expected);
        QCOMPARE(parseVolume(response), expected);
    }

    // Only the exact text "1" means muted. "true", a padded " 1", a missing element and a missing
    // response all give false.
    void mute_data()
    {
        QTest::addColumn<std::optional<QString>>("response");
        QTest::addColumn<bool>("expected");
        QTest::newRow("1") << std::optional<QString>(u"<CurrentMute>1</CurrentMute>"_qs) << true;
        QTest::newRow("0") << std::optional<QString>(u"<CurrentMute>0</CurrentMute>"_qs) << false;
        QTest::newRow("true is not 1") << std::optional<QString>(u"<CurrentMute>true</CurrentMute>"_qs) << false;
        QTest::newRow("padded") << std::optional<QString>(u"<CurrentMute> 1</CurrentMute>"_qs) << false;
        QTest::newRow("no element") << std::optional<QString>(u"<r/>"_qs) << false;
        QTest::newRow("no response") << std::optional<QString>() << false;
    }
    void mute()
    {
        QFETCH(std::optional<QString>, response);
        QFETCH(bool, expected);
        QCOMPARE(parseMute(response), expected);
    }

    // There are two different fallbacks. A state that is present but not recognised is unknown,
    // and that includes an empty element; a missing element or a missing response is stopped.
    void transportState_data()
    {
        QTest::addColumn<std::optional<QString>>("response");
        QTest::addColumn<TransportState>("expected");
        const auto s = [](const char16_t *text) {
            return std::optional<QString>(
                u"<CurrentTransportState>"_qs + QString::fromUtf16(text) + u"</CurrentTransportState>"_qs);
        };
        QTest::newRow("paused") << s(u"PAUSED_PLAYBACK") << TransportState::paused;
        // The names are matched without regard to case.
        QTest::newRow("lower case") << s(u"playing") << TransportState::playing;
        QTest::newRow("transitioning") << s(u"TRANSITIONING") << TransportState::transitioning;
        QTest::newRow("unlisted") << s(u"BUFFERING") << TransportState::unknown;
        QTest::newRow("empty") << s(u"") << TransportState::unknown;
        QTest::newRow("no element") << std::optional<QString>(u"<r/>"_qs) << TransportState::stopped;
        QTest::newRow("no response") << std::optional<QString>() << TransportState::stopped;
    }
    void transportState()
    {
        QFETCH(std::optional<QString>, response);
        QFETCH(TransportState, expected);
        QCOMPARE(parseTransportState(response), expected);
    }

    // Real speaker payloads through the parsers. Expectations were read off the files.
    void captures_data()
    {
        // The kind selects the parser in captures() and with it the form of the expected text, so
        // a row with a new kind needs a branch there.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");

        // Zone-group state: "soap" files hold the escaped <ZoneGroupState> element (SOAP
        // answers and NOTIFY bodies); "inner" files the unescaped document itself.
        QTest::newRow("fw24 bare, bridge, home theatre")
            << u"zgs-s1-fw24-oldformat-bridge-hometheater-sub-surrounds.xml"_qs << u"inner"_qs
            << u"Living Room@192.168.1.101, Kitchen@192.168.1.102 | Home Theatre@192.168.1.103+ht+sub"_qs;
        QTest::newRow("fw49 wrapped, three groups")
            << u"zgs-s1-fw49-newformat-vanisheddevices-three-groups.xml"_qs << u"inner"_qs
            << u"Kitchen@192.168.1.101, Living Room@192.168.1.31 | Stue@192.168.1.173 | Kontor@192.168.1.197"_qs;
        // Both groups report the same address and both must be kept: neither groups nor members
        // are merged by IP.
        QTest::newRow("fw70 unescaped") << u"zgs-s2-fw70-two-single-groups-unescaped.xml"_qs << u"inner"_qs
                                        << u"Living Room@192.168.4.2 | Bedroom@192.168.4.2"_qs;
        QTest::newRow("fw55 escaped, line-wrapped")
            << u"zgs-s1-fw55-newformat-two-groups.xml"_qs << u"soap"_qs
            << u"Keuken@192.168.1.20, Eetkamer@192.168.1.22, TV@192.168.1.21"_qs;
        QTest::newRow("fw60 two members") << u"zgs-s2-fw60-single-group-two-members.xml"_qs << u"soap"_qs
                                          << u"Kitchen@192.168.1.21, Living Room@192.168.1.22"_qs;
        QTest::newRow("fw60 stereo pair, invisible first")
            << u"zgs-s2-fw60-stereopair-invisible.xml"_qs << u"soap"_qs << u"Office@192.168.1.21"_qs;
        QTest::newRow("fw69 home theatre with satellites")
            << u"zgs-s2-fw69-hometheater-sub-surrounds.xml"_qs << u"soap"_qs
            << u"Downstairs@192.168.4.2+ht+sub | Upstairs@192.168.4.6"_qs;
        // The satellites are surrounds without a sub, so "+ht" stands without "+sub".
        QTest::newRow("fw85 event, surrounds only") << u"zgs-event-s2-fw85-hometheater-surrounds-satellites.xml"_qs
                                                    << u"soap"_qs << u"Basement@192.168.4.40+ht"_qs;
        // Every member carries the coordinator's (anonymised) UUID, so all tie: document order.
        QTest::newRow("fw31 event, anonymised uuids")
            << u"zgs-event-s1-fw31-oldformat-boost-playbar-sub.xml"_qs << u"soap"_qs
            << u"Kitchen@192.168.1.151, Bedroom@192.168.1.153, TV Room@192.168.1.154, Bathroom@192.168.1.157, "
               "Office@192.168.1.156"_qs;
        // Line breaks inside the escaped markup ("<\n ZoneGroup") make it malformed from the start.
        QTest::newRow("event with broken markup")
            << u"zgs-event-s1-oldformat-bridge-invisible.xml"_qs << u"soap"_qs << QString();

        // Now playing: title / artist / album / TV flag.
        QTest::newRow("spotify body") << u"positioninfo-spotify.body.xml"_qs << u"position"_qs
                                      << u"Before I Die / Papa Roach / The Connection / false"_qs;
        QTest::newRow("spotify envelope, double escaped")
            << u"positioninfo-spotify-envelope-s1-prettyprinted.xml"_qs << u"position"_qs
            << u"Ex's & Oh's / Elle King / Love Stuff / false"_qs;
        QTest::newRow("library track") << u"positioninfo-local-library-cifs.body.xml"_qs << u"position"_qs
                                       << u"Perfect / Ed Sheeran / Divide / false"_qs;
        // The stream content goes into the title whole; it is not split into artist and title at
        // the dash. The two empty fields leave " /  / " in the joined text.
        QTest::newRow("radio stream content") << u"positioninfo-radio-mp3radio-streamcontent.body.xml"_qs
                                              << u"position"_qs << u"DUA LIPA - IDGAF /  /  / false"_qs;
        QTest::newRow("tv input") << u"positioninfo-tv-htastream-notimplemented.body.xml"_qs << u"position"_qs
                                  << u"TV Audio /  /  / true"_qs;
        // Stream content made of key and value pairs is passed on unchanged as the title. Rows of
        // the "didl" kind have three fields and no television flag, so the text ends after the
        // empty album.
        QTest::newRow("tunein metadata") << u"positioninfo-tunein-hls-radio-streamcontent.json"_qs << u"didl"_qs
                                         << u"TYPE=SNG|TITLE text=\"Spot Block End\" amgTrackId=\"1234567\"|ARTIST "
                                            "|ALBUM greatest - hits /  / "_qs;
        QTest::newRow("bbc metadata") << u"positioninfo-bbc-hls-radio.json"_qs << u"didl"_qs
                                      << u"bbc_radio_two.m3u8 /  / "_qs;
        QTest::newRow("sonos radio metadata")
            << u"positioninfo-sonos-radio.json"_qs << u"didl"_qs << u"I'm Not In Love / 10cc / "_qs;
        QTest::newRow("pandora metadata")
            << u"positioninfo-pandora.json"_qs << u"didl"_qs << u"Hit the Road Jack / Ray Charles / True Genius"_qs;

        // Single values.
        QTest::newRow("volume 14") << u"volume-14-envelope-s1-fw63-zps1.xml"_qs << u"volume"_qs << u"14"_qs;
        QTest::newRow("mute 1") << u"mute-1-envelope.xml"_qs << u"mute"_qs << u"true"_qs;
        QTest::newRow("night mode 1") << u"eq-nightmode-1-envelope.xml"_qs << u"eq"_qs << u"true"_qs;
        QTest::newRow("dialogue level 0") << u"eq-dialoglevel-0-envelope.xml"_qs << u"eq"_qs << u"false"_qs;
        QTest::newRow("paused") << u"transportinfo-paused-playback.body.xml"_qs << u"transport"_qs
                                << u"PAUSED_PLAYBACK"_qs;
        QTest::newRow("playing") << u"transportinfo-playing-envelope.xml"_qs << u"transport"_qs << u"PLAYING"_qs;
        QTest::newRow("transitioning") << u"transportinfo-transitioning-envelope.xml"_qs << u"transport"_qs
                                       << u"TRANSITIONING"_qs;
        // A fault reply has no volume element and so ends at the fallback 0, like the row "no
        // element" in the volume table.
        QTest::newRow("fault is no value") << u"fault-701-http500-s1-fw62-zps9.xml"_qs << u"volume"_qs << u"0"_qs;
    }
    void captures()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        QFETCH(QString, expected);

        const QDir dir(capturesDir());
        // A missing directory skips the row, so the suite can run without the recordings. Once the
        // directory exists, a file that cannot be opened is a failure.
        if (!dir.exists())
            QSKIP(qPrintable(u"speaker captures not found at "_qs + dir.path() + u" (set SONOS_CAPTURES_DIR)"_qs));
        QFile f(dir.filePath(file));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        QString text = QString::fromUtf8(f.readAll());
        // "*.body.xml" files hold only the children of the action's response element, as the
        // source stored them; a speaker sends them inside the envelope.
        if (file.contains(u".body."))
            text = u"<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
                   "<u:Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"_qs
                + text + u"</u:Response></s:Body></s:Envelope>"_qs;

        // Stays empty if no branch matches the kind.
        QString actual;
        if (kind == u"inner") {
            actual = describe(parseZoneGroupStateInner(text));
        } else if (kind == u"soap") {
            // The callback argument is left out here; only the returned list is compared.
            actual = describe(parseZoneGroupState(text));
        } else if (kind == u"position") {
            // The URI is not part of the compared text. It is covered by the nowPlaying table.
            const NowPlaying np = parseNowPlaying(text);
            actual = QStringList { np.title, np.artist, np.album, np.isTVInput ? u"true"_qs : u"false"_qs }.join(
                u" / "_qs);
        } else if (kind == u"didl") {
            // These recordings are JSON, with the DIDL document as a string under
            // input.TrackMetaData. A missing key yields an empty object or string instead of an
            // error, so a wrongly structured file shows up as empty fields in the comparison.
            const QJsonObject input = QJsonDocument::fromJson(text.toUtf8()).object().value(u"input").toObject();
            const TrackFields fields = parseDIDLLite(input.value(u"TrackMetaData").toString());
            actual = QStringList { fields.title, fields.artist, fields.album }.join(u" / "_qs);
        } else if (kind == u"volume") {
            actual = QString::number(parseVolume(text));
        } else if (kind == u"mute") {
            actual = parseMute(text) ? u"true"_qs : u"false"_qs;
        } else if (kind == u"eq") {
            const std::optional<bool> flag = parseEQBool(text);
            // An unreadable flag is written as "none", so that it cannot be mistaken for "false".
            actual = flag ? (*flag ? u"true"_qs : u"false"_qs) : u"none"_qs;
        } else if (kind == u"transport") {
            // The state is turned back into its protocol name, so these rows check the way from
            // text to enum value and back.
            actual = TransportStates::rawValue(parseTransportState(text));
        }
        QCOMPARE(actual, expected);
    }
};

// The guiless variant creates a QCoreApplication, so the tests run without a display. The moc file
// has to be included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(TestSonosXMLParser)
#include "tst_SonosXMLParser.moc"
