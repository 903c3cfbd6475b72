// SPDX-License-Identifier: GPL-3.0-or-later
// Event bodies into model values: our own small fixtures, and the real captures when present.
#include "LastChangeParser.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Makes markup fit for an attribute value or element text. Each call adds one layer: "&lt;"
// becomes "&amp;lt;" the second time.
QByteArray escaped(const QString &text)
{
    return text.toHtmlEscaped().replace(u'"', u"&quot;"_qs).toUtf8();
}

// Builds a whole event body; ns completes the inner namespace, "RCS" for rendering control and
// "AVT" for transport.
QByteArray lastChange(const QString &inner, const QString &ns = u"RCS"_qs)
{
    // The inner Event document is escaped, so the outer XML carries it as plain text and the
    // parser has to parse a second time to reach it.
    return "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><LastChange>"
        + escaped(u"<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/"_qs + ns + u"/\">"_qs + inner + u"</Event>"_qs)
        + "</LastChange></e:property></e:propertyset>";
}

QString capturesDir()
{
    // The environment variable overrides the path compiled in; set but empty counts as unset.
    const QString fromEnv = qEnvironmentVariable("SONOS_CAPTURES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(HALVANE_CAPTURES_DIR) : fromEnv;
}

} // namespace

// Wraps small event fragments in a full body with lastChange(), hands them to
// LastChangeParser::parse together with the service they belong to, and compares the fields of the
// result. A refused body yields no event at all, whereas a value that is merely absent or unusable
// leaves its own field empty. The captures test does the same with recorded files and is skipped
// where they cannot be opened.
class TestLastChangeParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rendering_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<std::optional<int>>("volume");
        QTest::addColumn<std::optional<bool>>("muted");
        QTest::addColumn<std::optional<bool>>("night");
        // The LF channel comes first with 100, so taking the first Volume element or ignoring the
        // channel would not give 31.
        QTest::newRow("master only") << u"<InstanceID val=\"0\"><Volume channel=\"LF\" val=\"100\"/>"
                                        "<Volume channel=\"Master\" val=\"31\"/><Mute channel=\"Master\" val=\"1\"/>"
                                        "<NightMode val=\"1\"/></InstanceID>"_qs
                                     << std::optional<int>(31) << std::optional<bool>(true)
                                     << std::optional<bool>(true);
        // 140 is limited to 100, but " x" is no integer and leaves night sound empty instead of
        // false. Mute is not mentioned and stays empty too.
        QTest::newRow("clamped, strict integers")
            << u"<InstanceID val=\"0\"><Volume channel=\"Master\" val=\"140\"/>"
               "<NightMode val=\" x\"/></InstanceID>"_qs
            << std::optional<int>(100) << std::optional<bool>() << std::optional<bool>();
        // Volume 5 belongs to instance 1 and must not leak into the result; instance 0 is still
        // read although it comes second.
        QTest::newRow("other instance ignored")
            << u"<InstanceID val=\"1\"><Volume channel=\"Master\" val=\"5\"/>"
               "</InstanceID><InstanceID val=\"0\"><Mute channel=\"Master\" "
               "val=\"0\"/></InstanceID>"_qs
            << std::optional<int>() << std::optional<bool>(false) << std::optional<bool>();
    }

    void rendering()
    {
        QFETCH(QString, inner);
        QFETCH(std::optional<int>, volume);
        QFETCH(std::optional<bool>, muted);
        QFETCH(std::optional<bool>, night);
        const auto event = LastChangeParser::parse(EventService::renderingControl, lastChange(inner));
        // Ends the test when parsing was refused, before the optional is dereferenced below.
        QVERIFY(event);
        QCOMPARE(event->volume, volume);
        QCOMPARE(event->muted, muted);
        QCOMPARE(event->nightSound, night);
    }

    // The same now-playing value GetPositionInfo gives.
    void transport_data()
    {
        QTest::addColumn<QString>("inner");
        QTest::addColumn<NowPlaying>("nowPlaying");
        // The title's ampersand is escaped here, again as an attribute value and a third time by
        // lastChange(): "&amp;" ends up as "&amp;amp;amp;". The expected value has a plain "&", so
        // each layer must be undone exactly once.
        const QString didl = u"<DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                             "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"><item><dc:title>Rock &amp; Roll"
                             "</dc:title><dc:creator>Band</dc:creator><upnp:album>LP</upnp:album>"
                             "<upnp:albumArtURI>/getaa?s=1&amp;u=a</upnp:albumArtURI></item></DIDL-Lite>"_qs;
        NowPlaying queued(u"Rock & Roll"_qs, u"Band"_qs, u"LP"_qs, u"x-file-cifs://nas/a.mp3"_qs, false);
        queued.albumArtURI = u"/getaa?s=1&u=a"_qs; // an event must not take the cover away
        QTest::newRow("queue") << u"<InstanceID val=\"0\"><TransportState val=\"PLAYING\"/>"
                                  "<CurrentTrackURI val=\"x-file-cifs://nas/a.mp3\"/><CurrentTrackMetaData val=\""_qs
                + QString::fromUtf8(escaped(didl)) + u"\"/></InstanceID>"_qs
                               << queued;
        // The metadata holds no DIDL, so the title "TV Audio" cannot have been read from it.
        QTest::newRow("TV input") << u"<InstanceID val=\"0\"><TransportState val=\"PLAYING\"/><CurrentTrackURI "
                                     "val=\"x-sonos-htastream:RINCON_A:spdif\"/><CurrentTrackMetaData "
                                     "val=\"NOT_IMPLEMENTED\"/></InstanceID>"_qs
                                  << NowPlaying(u"TV Audio"_qs, {}, {}, u"x-sonos-htastream:RINCON_A:spdif"_qs, true);
    }

    void transport()
    {
        QFETCH(QString, inner);
        QFETCH(NowPlaying, nowPlaying);
        const auto event = LastChangeParser::parse(EventService::avTransport, lastChange(inner, u"AVT"_qs));
        QVERIFY(event);
        QCOMPARE(event->transportState, TransportState::playing);
        QCOMPARE(event->nowPlaying, nowPlaying);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray good
            = lastChange(u"<InstanceID val=\"0\"><Volume channel=\"Master\" val=\"3\"/></InstanceID>"_qs);
        QTest::newRow("good") << good; // the control row: accepted
        QTest::newRow("DOCTYPE") << "<!DOCTYPE x>" + good;
        // The declaration is escaped, so the outer document sees only text; it has to be refused
        // when the inner one is parsed.
        QTest::newRow("DOCTYPE in LastChange")
            << lastChange(u"<InstanceID val=\"0\"><Volume channel=\"Master\" val=\"3\"/></InstanceID>"_qs)
                   .replace("<LastChange>", "<LastChange>&lt;!DOCTYPE Event [&lt;!ENTITY a &quot;b&quot;&gt;]&gt;");
        // Works on a copy because replace() changes the array in place. Only the inner closing tag
        // goes; the outer XML stays well-formed.
        QTest::newRow("malformed LastChange") << QByteArray(good).replace("&lt;/Event&gt;", "");
        QTest::newRow("truncated") << good.left(good.size() / 2);
        // Well-formed, but an event without a single value of interest counts as refused.
        QTest::newRow("nothing we use") << lastChange(u"<InstanceID val=\"0\"><Bass val=\"1\"/></InstanceID>"_qs);
        // Spaces after the root element are legal XML, so only the size can be the reason for
        // refusal.
        QTest::newRow("oversize") << good + QByteArray(LastChangeParser::maxBodyBytes, ' ');
    }

    void refused()
    {
        QFETCH(QByteArray, body);
        const bool accepted = LastChangeParser::parse(EventService::renderingControl, body).has_value();
        // The row name decides what is expected: only "good" may be accepted, so renaming that row
        // breaks the test.
        QCOMPARE(accepted, QByteArray(QTest::currentDataTag()) == "good");
    }

    void captures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<EventService>("service");
        QTest::newRow("AV transport, line-in")
            << u"event-avtransport-lastchange-linein-x-rincon-stream.xml"_qs << EventService::avTransport;
        QTest::newRow("topology S2") << u"zgs-event-s2-fw85-hometheater-surrounds-satellites.xml"_qs
                                     << EventService::zoneGroupTopology;
        QTest::newRow("topology S1 old form")
            << u"zgs-event-s1-fw31-oldformat-boost-playbar-sub.xml"_qs << EventService::zoneGroupTopology;
    }

    void captures()
    {
        QFETCH(QString, file);
        QFETCH(EventService, service);
        QFile f(QDir(capturesDir()).filePath(file));
        // The captures are optional; without them the row is reported as skipped, not failed.
        if (!f.open(QIODevice::ReadOnly)) QSKIP("real captures not available");
        const auto event = LastChangeParser::parse(service, f.readAll());
        QVERIFY(event);
        if (service == EventService::avTransport) {
            QCOMPARE(event->transportState, TransportState::playing);
            QCOMPARE(event->nowPlaying->title, u"Audio Component"_qs);
        } else {
            // Covers both the missing and the empty topology, since the old and the new form must
            // each yield content.
            QVERIFY(event->topology && !event->topology->isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestLastChangeParser)
#include "tst_LastChangeParser.moc"
