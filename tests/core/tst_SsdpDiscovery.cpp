// SPDX-License-Identifier: GPL-3.0-or-later
#include "SsdpDiscovery.h"

#include <QFile>
#include <QTest>

namespace {

// Gives the directory that capturedReplies() reads from. The environment variable wins at run time
// over the path fixed at build time, so the same binary can be pointed at another set of captures.
QString capturesDir()
{
    // qgetenv() gives an empty array both for an unset variable and for one set to nothing, so
    // either case falls back to the built-in path.
    const QByteArray fromEnv = qgetenv("SONOS_CAPTURES_DIR");
    return fromEnv.isEmpty() ? QStringLiteral(HALVANE_CAPTURES_DIR) : QString::fromLocal8Bit(fromEnv);
}

// One reply shaped like a zone player's, with the given location line in the middle.
QByteArray reply(const QByteArray &locationLine)
{
    // The line end after the location line is added here, so callers pass it without one. A caller
    // may still put several headers in by writing CRLF between them, as the look-alike row does.
    return "HTTP/1.1 200 OK\r\n"
           "CACHE-CONTROL: max-age = 1800\r\n"
           "EXT:\r\n"
        + locationLine
        + "\r\n"
          "SERVER: Linux UPnP/1.0 Sonos/85.0-64200 (ZPS29)\r\n"
          "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
          "USN: uuid:RINCON_000E58A0000001400::urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
          "\r\n";
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, so the two must
// stay paired by name. The tables hold the parsing rules, while the slots only fetch a row and
// compare.
class TestSsdpDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchMessageIsExact()
    {
        // The comparison is byte for byte, so header order, the quotes around ssdp:discover and
        // the closing blank line, which ends the header block, all count.
        const QByteArray expected = "M-SEARCH * HTTP/1.1\r\n"
                                    "HOST: 239.255.255.250:1900\r\n"
                                    "MAN: \"ssdp:discover\"\r\n"
                                    "MX: 1\r\n"
                                    "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
                                    "\r\n";
        QCOMPARE(SsdpDiscovery::searchMessage(), expected);
    }

    void locationHosts_data()
    {
        // Rows must stream their values in the order and with the types of these columns, and
        // QFETCH looks them up by the same names.
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<QStringList>("hosts");
        const QStringList one { QStringLiteral("192.168.1.20") };
        QTest::newRow("upper case, space")
            << reply("LOCATION: http://192.168.1.20:1400/xml/device_description.xml") << one;
        QTest::newRow("lower case, no space")
            << reply("location:http://192.168.1.20:1400/xml/device_description.xml") << one;
        // White space is dropped on both sides of the value: the tab and space after .xml must not
        // count as white space inside the URL, which a later row rejects.
        QTest::newRow("mixed case, tabs and spaces")
            << reply("LoCaTiOn: \t http://192.168.1.20:1400/xml/device_description.xml \t") << one;
        QTest::newRow("user info and no port") << reply("LOCATION: http://admin@192.168.1.20/") << one;
        QTest::newRow("other scheme keeps the host") << reply("LOCATION: https://192.168.1.20:1443/x.xml") << one;
        QTest::newRow("first of two, repeats dropped")
            << QByteArray("LOCATION: http://10.0.0.7:1400/a\r\nLOCATION: http://10.0.0.9:1400/b\r\n"
                          "Location: http://10.0.0.7:1400/c\r\n\r\n")
            << QStringList { QStringLiteral("10.0.0.7"), QStringLiteral("10.0.0.9") };
        // The stray \xc3 would start a two-byte UTF-8 sequence and stands right before the line
        // end, yet the location on the next line must still be found.
        QTest::newRow("invalid UTF-8 elsewhere")
            << reply("X-JUNK: \xff\xfe\xc3\r\nLOCATION: http://192.168.1.20:1400/") << one;
        QTest::newRow("first line of the datagram") << QByteArray("LOCATION: http://192.168.1.20:1400/\r\n") << one;
        QTest::newRow("last line without line end") << QByteArray("EXT:\r\nLOCATION: http://192.168.1.20:1400/") << one;

        QTest::newRow("no location line")
            << QByteArray("HTTP/1.1 200 OK\r\nST: upnp:rootdevice\r\n\r\n") << QStringList {};
        // The header name has to match as a whole, so finding "LOCATION:" somewhere in a line is
        // not enough.
        QTest::newRow("header that only ends in location")
            << reply("X-LOCATION: http://192.168.1.20:1400/") << QStringList {};
        QTest::newRow("look-alike headers")
            << reply("LOCATION.SMARTSPEAKER.AUDIO: lc_4e8119cfb08d4c5083b6e0c75e47fe50\r\n"
                     "SECURELOCATION.UPNP.ORG: https://192.168.1.20:1443/xml/device_description.xml")
            << QStringList {};
        QTest::newRow("empty value") << reply("LOCATION:") << QStringList {};
        QTest::newRow("no scheme") << reply("LOCATION: 192.168.1.20:1400") << QStringList {};
        QTest::newRow("white space inside the URL")
            << reply("LOCATION: http://192.168.1.20:1400/a b") << QStringList {};
        // The only CRLF is at the very end, so everything before it is one line that starts with
        // HTTP/1.1, and the location inside it is not seen.
        QTest::newRow("lines ending in bare LF")
            << QByteArray("HTTP/1.1 200 OK\nLOCATION: http://192.168.1.20:1400/\nEXT:\n\r\n") << QStringList {};
        // Only addresses stated outright: no names to resolve, no forms that QUrl would rewrite.
        QTest::newRow("host name") << reply("LOCATION: http://sonos-kitchen.local:1400/") << QStringList {};
        QTest::newRow("name that starts like an address")
            << reply("LOCATION: http://192.168.1.20.example.org/") << QStringList {};
        QTest::newRow("short form") << reply("LOCATION: http://127.1:1400/") << QStringList {};
        QTest::newRow("hexadecimal") << reply("LOCATION: http://0x7f.1:1400/") << QStringList {};
        QTest::newRow("one number") << reply("LOCATION: http://2130706433:1400/") << QStringList {};
        QTest::newRow("leading zero (octal elsewhere)") << reply("LOCATION: http://010.0.0.1:1400/") << QStringList {};
        QTest::newRow("octet above 255") << reply("LOCATION: http://192.168.1.256:1400/") << QStringList {};
        QTest::newRow("IPv6") << reply("LOCATION: http://[fe80::1]:1400/") << QStringList {};
        QTest::newRow("IPv4 inside IPv6") << reply("LOCATION: http://[::ffff:192.168.1.20]:1400/") << QStringList {};
    }
    void locationHosts()
    {
        QFETCH(QByteArray, datagram);
        QFETCH(QStringList, hosts);
        // List equality includes order, so a result with the right hosts in another order fails.
        QCOMPARE(SsdpDiscovery::locationHosts(datagram), hosts);
    }

    void dottedIPv4_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dotted");
        QTest::newRow("loopback") << QStringLiteral("127.0.40.1") << true;
        QTest::newRow("zeros") << QStringLiteral("0.0.0.0") << true;
        QTest::newRow("top") << QStringLiteral("255.255.255.255") << true;
        QTest::newRow("three parts") << QStringLiteral("10.0.1") << false;
        QTest::newRow("five parts") << QStringLiteral("10.0.0.1.2") << false;
        QTest::newRow("empty part") << QStringLiteral("10..0.1") << false;
        QTest::newRow("trailing dot") << QStringLiteral("10.0.0.1.") << false;
        QTest::newRow("leading zero") << QStringLiteral("10.0.0.01") << false;
        QTest::newRow("four digits") << QStringLiteral("10.0.0.1000") << false;
        QTest::newRow("sign") << QStringLiteral("10.0.0.+1") << false;
        QTest::newRow("white space") << QStringLiteral("10.0.0.1 ") << false;
        // U+0661 is the Arabic-Indic digit one, which QChar::isDigit() accepts, so a check built
        // on that alone would fail this row.
        QTest::newRow("non-ASCII digit") << QStringLiteral("10.0.0.\u0661") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void dottedIPv4()
    {
        QFETCH(QString, text);
        QFETCH(bool, dotted);
        QCOMPARE(SsdpDiscovery::isDottedIPv4(text), dotted);
    }

    // Whole replies from real speakers (and the neighbours a search also hears).
    void capturedReplies_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("restoreCrlf");
        QTest::addColumn<QStringList>("hosts");
        // One file holds several replies back to back and goes through the parser as a single
        // datagram. The hosts are expected in file order, hence .105 before .103.
        QTest::newRow("two PLAY:1") << QStringLiteral("ssdp-msearch-responses-s1-fw40-zps1.http") << false
                                    << QStringList { QStringLiteral("192.168.7.105"), QStringLiteral("192.168.7.103") };
        // The Belkin replies end their lines in bare LF, so their locations never form a line.
        QTest::newRow("Sonos among Belkin")
            << QStringLiteral("ssdp-msearch-responses-s1-fw39-with-belkin-lf-lines.http") << false
            << QStringList { QStringLiteral("192.168.11.5"), QStringLiteral("192.168.11.77") };
        // Stored with LF only; the speaker sent CRLF.
        QTest::newRow("S2 root device") << QStringLiteral("ssdp-msearch-response-s2-fw85-zps29-rootdevice-lf.txt")
                                        << true << QStringList { QStringLiteral("192.168.0.84") };
    }
    void capturedReplies()
    {
        QFETCH(QString, file);
        QFETCH(bool, restoreCrlf);
        QFETCH(QStringList, hosts);
        QFile capture(capturesDir() + u'/' + file);
        // Without the captures each row is skipped, not failed, so the rest of the test still runs
        // on a machine that lacks them.
        if (!capture.open(QIODevice::ReadOnly))
            QSKIP(qPrintable(u"speaker captures not found at "_qs + capture.fileName()));
        QByteArray datagram = capture.readAll();
        // Only right for a file without any CR: an existing CRLF would turn into CR CR LF. The
        // flag is therefore set per row.
        if (restoreCrlf) datagram.replace("\n", "\r\n");
        QCOMPARE(SsdpDiscovery::locationHosts(datagram), hosts);
    }
};

// Needs no display, as this main creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestSsdpDiscovery)
#include "tst_SsdpDiscovery.moc"
