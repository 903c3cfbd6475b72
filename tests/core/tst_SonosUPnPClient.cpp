// SPDX-License-Identifier: GPL-3.0-or-later
// The network client against the simulated household, over real HTTP on loopback.
// Addresses: 127.0.11.x to 127.0.19.x, one third octet per concern.
#include "AwaitTask.h"
#include "SonosClientError.h"
#include "SonosUPnPClient.h"
#include "UserSettings.h"
#include "VirtualClock.h"

#include <SonosSim/Household.h>

#include <QFile>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Speakers of tests/fixtures/households/probe-report.json (last octets as in the file).
const QString livingRoom = u"RINCON_5CAAFD0C000101400"_qs; // TV room, bonded sub, 127.0.x.1
const QString kitchen = u"RINCON_5CAAFD0C000301400"_qs; // coordinator of three, 127.0.x.3
const QString dining = u"RINCON_5CAAFD0C000501400"_qs; // muted member, 127.0.x.5
const QString office = u"RINCON_5CAAFD0C000601400"_qs; // paused radio, 127.0.x.6
const QString bedroom = u"RINCON_5CAAFD0C000701400"_qs; // idle, 127.0.x.7

// What one address search was asked, in order, and what it answers.
struct SearchLog {
    // One entry per search, made of its name and its time limit in milliseconds, such as "ssdp
    // 1500". Comparing the whole list therefore checks which searches ran, in what order and with
    // what limits.
    QStringList calls;
    // Both answers start out empty, so a test that sets neither has searches that find nothing at
    // once.
    QStringList ssdpAnswer;
    QStringList mdnsAnswer;
};

// The log and the name are taken by value because this is a coroutine: its frame then holds its
// own share of the log and its own string, whatever happens to the lambda that called it.
QCoro::Task<QStringList> recordSearch(std::shared_ptr<SearchLog> log, QString name, std::chrono::milliseconds time)
{
    log->calls.append(name + u' ' + QString::number(time.count()));
    // Only "ssdp" is told apart, and any other name gets the mDNS answer. The answer comes at
    // once, so the time limit is recorded but not waited out.
    co_return name == u"ssdp" ? log->ssdpAnswer : log->mdnsAnswer;
}

// Every client here searches through the log: multicast must not leave this machine.
std::unique_ptr<SonosUPnPClient> makeClient(std::shared_ptr<SearchLog> log, QStringList seeds = {},
    std::chrono::milliseconds idle = 4s, std::chrono::milliseconds total = 6s, Clock &clock = Clock::system())
{
    // The client's constructor merges the stored addresses into the seeds, so a test that wants a
    // filled cache must write it to UserSettings before it calls this helper.
    auto client = std::make_unique<SonosUPnPClient>(std::move(seeds), idle, total, clock);
    // Both searches are replaced before the client is handed out, so no caller can start a read
    // that would still use the real ones. The lambdas share the log with the test, which may set
    // its answers before or after this call.
    client->setAddressSearches([log](std::chrono::milliseconds t) { return recordSearch(log, u"ssdp"_qs, t); },
        [log](std::chrono::milliseconds t) { return recordSearch(log, u"mdns"_qs, t); });
    return client;
}

// Loads the shared household and starts it under the given first three octets. A failure is
// printed and returned as false, which callers pass to QVERIFY so that the test stops before it
// talks to a household that is not there.
bool loadFixture(SonosSim::Household &household, const QString &subnet)
{
    QString error;
    // The macro must expand to a string literal, since the compiler joins it with the path that
    // follows before QStringLiteral sees it.
    if (!household.loadFile(QStringLiteral(HALVANE_TEST_FIXTURES "/households/probe-report.json"), &error)) {
        qWarning() << error;
        return false;
    }
    household.setSubnet(subnet);
    if (!household.start(&error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

// A household of `count` plain speakers, subnet.1 … subnet.count, each its own group.
bool startPlain(SonosSim::Household &household, const QString &subnet, int count)
{
    for (int i = 1; i <= count; ++i) {
        // The third octet is part of the identifier, so two plain households in one test do not
        // share names. For subnet 127.0.12 and i = 1, section() yields "12" and the padded counter
        // "001", which gives RINCON_5CAAFD0D1200101400, "Room 1" and the address 127.0.12.1.
        household.addGroup({ SonosSim::Speaker::plain(
            u"RINCON_5CAAFD0D%1%2"_qs.arg(subnet.section(u'.', 2, 2)).arg(i, 3, 10, QLatin1Char('0')) + u"01400"_qs,
            u"Room %1"_qs.arg(i), subnet + u'.' + QString::number(i)) });
    }
    QString error;
    if (!household.start(&error)) {
        qWarning() << error;
        return false;
    }
    return true;
}

// The identifier must belong to a speaker of this household, as the pointer is used without a
// check.
QString ipOf(const SonosSim::Household &household, const QString &id)
{
    return household.speaker(id)->ip;
}

// The exact text expected on the wire, spaces and line breaks included. The action fills both %1
// marks, the service %2 and the arguments %3. An empty fragment still leaves its line, six spaces
// and a line break, which the GetZoneGroupState row relies on.
QString envelope(const QString &service, const QString &action, const QString &fragment)
{
    return u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n"
           "  <s:Body>\n"
           "    <u:%1 xmlns:u=\"urn:schemas-upnp-org:service:%2:1\">\n"
           "      %3\n"
           "    </u:%1>\n"
           "  </s:Body>\n"
           "</s:Envelope>"_qs.arg(action, service, fragment);
}

QString tf(bool value)
{
    return value ? u"true"_qs : u"false"_qs;
}

// Turns groups into text so that a failed comparison shows readable lines. It leaves out the album
// art address, so a test that cares about it must compare the groups themselves too, as snapshot()
// does.
QString describe(const QList<SonosGroup> &groups)
{
    QStringList lines;
    for (const SonosGroup &g : groups) {
        // Passing all the values in one arg() call substitutes them in a single pass, so the "%20"
        // inside a track address is not taken for another place mark. The last field is night
        // sound and speech enhancement as "1/0", or "-" when the group has no home theatre
        // settings.
        lines << u"%1 %2 \"%3\" \"%4\" \"%5\" %6 tv=%7 ht=%8"_qs.arg(g.coordinatorID,
            TransportStates::rawValue(g.transportState), g.nowPlaying.title, g.nowPlaying.artist, g.nowPlaying.album,
            g.nowPlaying.trackURI, g.nowPlaying.isTVInput ? u"1"_qs : u"0"_qs,
            g.homeTheaterAudio
                ? u"%1/%2"_qs.arg(int(g.homeTheaterAudio->nightSound)).arg(int(g.homeTheaterAudio->speechEnhancement))
                : u"-"_qs);
        for (const SonosSpeaker &m : g.members)
            lines << u"  %1 %2 %3 vol=%4 muted=%5 ht=%6 sub=%7"_qs.arg(
                m.id, m.name, m.ip, QString::number(m.volume), tf(m.isMuted), tf(m.isHomeTheater), tf(m.hasBondedSub));
    }
    // Lines are joined without a final line break, so the expected texts in
    // failedReadDefaults_data() must not end in one either.
    return lines.join(u'\n');
}

// Builds a fault for a speaker or for one of its actions. Status and body matter for
// FaultKind::status; the other kinds settle their own answer, as the rows show that pass 0 as the
// status of a SOAP fault and still expect HTTP 500.
SonosSim::Fault fault(SonosSim::FaultKind kind, int status = 500, QByteArray body = {})
{
    SonosSim::Fault f;
    f.kind = kind;
    f.httpStatus = status;
    f.body = std::move(body);
    return f;
}

// A data row cannot easily hold a call to a client method, so it holds one of these values.
// requests() switches on it twice, once to send the command and once to check its effect, and a
// new value needs a case in both.
enum class Operation {
    topology,
    setVolume150,
    setVolumeMinus10,
    setVolume100,
    setVolume101,
    muteOn,
    muteOff,
    join,
    ungroup,
    play,
    pause,
    next,
    nightOn,
    speechOff,
};

} // namespace

// QTest stores column values as QVariant, so these enums have to be known to Qt's meta-type
// system. The macro has to stand at global scope, which is why it comes after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(SonosSim::FaultKind)

class TestSonosUPnPClient : public QObject {
    Q_OBJECT

    std::shared_ptr<SearchLog> m_search;

private Q_SLOTS:
    // QTest runs this before each test function and again before each data row, so rows share
    // neither a log nor cached addresses.
    void init()
    {
        // A successful fetchGroups() writes the household's addresses to the settings, and the
        // next client's constructor would take them over as seeds. Without this removal, the
        // result of a test would depend on the ones before it.
        UserSettings::store().remove(UserSettings::lastKnownSpeakerIPsKey);
        m_search = std::make_shared<SearchLog>();
    }

    // --- The request, byte for byte ------------------------------------------------------

    void requests_data()
    {
        // The values streamed into each row below must follow the order in which these columns are
        // added, and QFETCH later finds them by these names.
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("fragment");

        const QString rendering = u"/MediaRenderer/RenderingControl/Control"_qs;
        const QString transport = u"/MediaRenderer/AVTransport/Control"_qs;
        // This row goes through soapCall() itself, the others through the named commands. Its
        // empty fragment checks that a request without arguments keeps the shape of the envelope.
        QTest::newRow("GetZoneGroupState, empty fragment")
            << Operation::topology << bedroom << u"/ZoneGroupTopology/Control"_qs << u"ZoneGroupTopology"_qs
            << u"GetZoneGroupState"_qs << QString();
        // The volume sent is limited to 0 to 100, so 150 leaves as 100 and the next row's -10
        // leaves as 0. The limit is checked in the request body as well as in the simulated
        // speaker.
        QTest::newRow("setVolume 150") << Operation::setVolume150 << dining << rendering << u"RenderingControl"_qs
                                       << u"SetVolume"_qs
                                       << u"<InstanceID>0</InstanceID><Channel>Master</Channel>"
                                          "<DesiredVolume>100</DesiredVolume>"_qs;
        QTest::newRow("setVolume -10") << Operation::setVolumeMinus10 << dining << rendering << u"RenderingControl"_qs
                                       << u"SetVolume"_qs
                                       << u"<InstanceID>0</InstanceID><Channel>Master</Channel>"
                                          "<DesiredVolume>0</DesiredVolume>"_qs;
        // With the row after it, this marks the upper edge: 100 is the largest value that passes
        // unchanged and 101 the smallest that is cut. A limit that is off by one in either
        // direction would show in one of the two.
        QTest::newRow("setVolume 100") << Operation::setVolume100 << dining << rendering << u"RenderingControl"_qs
                                       << u"SetVolume"_qs
                                       << u"<InstanceID>0</InstanceID><Channel>Master</Channel>"
                                          "<DesiredVolume>100</DesiredVolume>"_qs;
        QTest::newRow("setVolume 101") << Operation::setVolume101 << dining << rendering << u"RenderingControl"_qs
                                       << u"SetVolume"_qs
                                       << u"<InstanceID>0</InstanceID><Channel>Master</Channel>"
                                          "<DesiredVolume>100</DesiredVolume>"_qs;
        // The office starts unmuted and the dining room of the next row starts muted. Each command
        // therefore has to change something, and the check of the speaker's state proves that it
        // did.
        QTest::newRow("setMute true") << Operation::muteOn << office << rendering << u"RenderingControl"_qs
                                      << u"SetMute"_qs
                                      << u"<InstanceID>0</InstanceID><Channel>Master</Channel>"
                                         "<DesiredMute>1</DesiredMute>"_qs;
        QTest::newRow("setMute false") << Operation::muteOff << dining << rendering << u"RenderingControl"_qs
                                       << u"SetMute"_qs
                                       << u"<InstanceID>0</InstanceID><Channel>Master</Channel>"
                                          "<DesiredMute>0</DesiredMute>"_qs;
        // Joining means pointing the speaker's transport at "x-rincon:" followed by the
        // coordinator's identifier. The request goes to the speaker that moves, here the office,
        // and not to the group it joins. The metadata element is sent although it is empty.
        QTest::newRow("joinGroup") << Operation::join << office << transport << u"AVTransport"_qs
                                   << u"SetAVTransportURI"_qs
                                   << u"<InstanceID>0</InstanceID><CurrentURI>x-rincon:RINCON_5CAAFD0C000301400"
                                      "</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>"_qs;
        // The dining room starts as a member of the kitchen's group, so becoming its own
        // coordinator is a visible change.
        QTest::newRow("ungroup") << Operation::ungroup << dining << transport << u"AVTransport"_qs
                                 << u"BecomeCoordinatorOfStandaloneGroup"_qs << u"<InstanceID>0</InstanceID>"_qs;
        // The office starts paused and the kitchen, used by the next two rows, starts playing, so
        // both play and pause have a state to change.
        QTest::newRow("play") << Operation::play << office << transport << u"AVTransport"_qs << u"Play"_qs
                              << u"<InstanceID>0</InstanceID><Speed>1</Speed>"_qs;
        QTest::newRow("pause") << Operation::pause << kitchen << transport << u"AVTransport"_qs << u"Pause"_qs
                               << u"<InstanceID>0</InstanceID>"_qs;
        QTest::newRow("nextTrack") << Operation::next << kitchen << transport << u"AVTransport"_qs << u"Next"_qs
                                   << u"<InstanceID>0</InstanceID>"_qs;
        // Night sound and speech enhancement share the SetEQ action and differ in EQType,
        // NightMode for the first and DialogLevel for the second. The boolean travels as 1 or 0.
        QTest::newRow("setNightSound true")
            << Operation::nightOn << livingRoom << rendering << u"RenderingControl"_qs << u"SetEQ"_qs
            << u"<InstanceID>0</InstanceID><EQType>NightMode</EQType><DesiredValue>1</DesiredValue>"_qs;
        QTest::newRow("setSpeechEnhancement false")
            << Operation::speechOff << livingRoom << rendering << u"RenderingControl"_qs << u"SetEQ"_qs
            << u"<InstanceID>0</InstanceID><EQType>DialogLevel</EQType><DesiredValue>0</DesiredValue>"_qs;
    }
    // Each row sends one command and is checked from both ends: the recorded request must match to
    // the byte, and the simulated speaker must have changed as the command asks.
    void requests()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, target);
        QFETCH(QString, path);
        QFETCH(QString, service);
        QFETCH(QString, action);
        QFETCH(QString, fragment);

        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.11"_qs));
        // Set for all rows, but it matters to speechOff: starting from 1, the later comparison
        // with 0 shows that the command had an effect.
        h.speaker(livingRoom)->dialogLevel = 1;
        auto client = makeClient(m_search);
        const QString ip = ipOf(h, target);

        // Stays empty when a call does not finish in the time awaitTask() allows, which the check
        // after the switch tells apart from a call that finished with an error.
        std::optional<Result<void>> result;
        switch (operation) {
        case Operation::topology: {
            const auto body = awaitTask(client->soapCall(ip, path, service, action, QString()));
            QVERIFY(body && body->ok());
            QVERIFY(body->value().contains(u"ZoneGroupState"));
            // soapCall() yields a body where the commands yield nothing. Once the body has been
            // checked, an empty success stands in for it so that the common checks below apply to
            // this row too.
            result = Result<void>();
            break;
        }
        case Operation::setVolume150:
            result = awaitTask(client->setVolume(ip, 150));
            break;
        case Operation::setVolumeMinus10:
            result = awaitTask(client->setVolume(ip, -10));
            break;
        case Operation::setVolume100:
            result = awaitTask(client->setVolume(ip, 100));
            break;
        case Operation::setVolume101:
            result = awaitTask(client->setVolume(ip, 101));
            break;
        case Operation::muteOn:
            result = awaitTask(client->setMute(ip, true));
            break;
        case Operation::muteOff:
            result = awaitTask(client->setMute(ip, false));
            break;
        case Operation::join:
            result = awaitTask(client->joinGroup(ip, kitchen));
            break;
        case Operation::ungroup:
            result = awaitTask(client->ungroup(ip));
            break;
        case Operation::play:
            result = awaitTask(client->play(ip));
            break;
        case Operation::pause:
            result = awaitTask(client->pause(ip));
            break;
        case Operation::next:
            result = awaitTask(client->nextTrack(ip));
            break;
        case Operation::nightOn:
            result = awaitTask(client->setNightSound(ip, true));
            break;
        case Operation::speechOff:
            result = awaitTask(client->setSpeechEnhancement(ip, false));
            break;
        }
        QVERIFY(result);
        // The message argument can be evaluated even when the check passes, so the conditional
        // keeps error() from being called on a success.
        QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->error().description));

        const QList<SonosSim::RecordedRequest> recorded = h.requests();
        // Exactly one request: a command neither reads state beforehand nor reads it back, and it
        // is not sent twice.
        QCOMPARE(recorded.size(), 1);
        const SonosSim::RecordedRequest &r = recorded.first();
        QCOMPARE(r.speakerIP, ip);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, path.toUtf8());
        QCOMPARE(r.header("Content-Type"), QByteArray("text/xml; charset=\"utf-8\""));
        // The quotation marks belong to the header's value. For the volume rows the whole value is
        // "urn:schemas-upnp-org:service:RenderingControl:1#SetVolume", quotes included.
        QCOMPARE(r.header("SOAPACTION"),
            (u"\"urn:schemas-upnp-org:service:"_qs + service + u":1#"_qs + action + u'"').toUtf8());
        QCOMPARE(QString::fromUtf8(r.body), envelope(service, action, fragment));
        // Besides our two, only what HTTP itself needs and Qt always sends; no cookies.
        QStringList names;
        // Header names are not sensitive to case and their order carries no meaning, so they are
        // lowered here and sorted below before the comparison. One additional header, such as a
        // cookie, would make the lists differ.
        for (const auto &[name, value] : r.headers)
            names << QString::fromLatin1(name).toLower();
        names.sort();
        QCOMPARE(names,
            (QStringList { u"accept-encoding"_qs, u"accept-language"_qs, u"connection"_qs, u"content-length"_qs,
                u"content-type"_qs, u"host"_qs, u"soapaction"_qs, u"user-agent"_qs }));
        // The port is always 1400 in these requests; the caller passes a bare address and the
        // client adds it.
        QCOMPARE(r.header("Host"), (ip + u":1400"_qs).toUtf8());

        // The speaker acted on it.
        switch (operation) {
        case Operation::setVolume150:
        case Operation::setVolume100:
        case Operation::setVolume101:
            QCOMPARE(h.speaker(target)->volume, 100);
            break;
        case Operation::setVolumeMinus10:
            QCOMPARE(h.speaker(target)->volume, 0);
            break;
        case Operation::muteOn:
            QVERIFY(h.speaker(target)->muted);
            break;
        case Operation::muteOff:
            QVERIFY(!h.speaker(target)->muted);
            break;
        case Operation::join:
            QCOMPARE(h.coordinatorOf(target), kitchen);
            break;
        case Operation::ungroup:
            // A speaker that stands alone is its own coordinator, so after ungroup the lookup must
            // return the identifier it was given.
            QCOMPARE(h.coordinatorOf(target), target);
            break;
        case Operation::play:
            QCOMPARE(h.speaker(target)->transportState, u"PLAYING"_qs);
            break;
        case Operation::pause:
            QCOMPARE(h.speaker(target)->transportState, u"PAUSED_PLAYBACK"_qs);
            break;
        case Operation::nightOn:
            QCOMPARE(h.speaker(target)->nightMode, 1);
            break;
        case Operation::speechOff:
            QCOMPARE(h.speaker(target)->dialogLevel, 0);
            break;
        // The topology read changes nothing, and for the next track the request itself is all that
        // is checked.
        case Operation::topology:
        case Operation::next:
            break;
        }
    }

    void joinEscapesTheIdentifier()
    {
        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.11"_qs));
        auto client = makeClient(m_search);
        // The identifier holds the five characters XML reserves. Unescaped, the "<" or "&" would
        // break the envelope, and an identifier read from the network could add elements of its
        // own.
        const auto result = awaitTask(client->joinGroup(ipOf(h, office), u"RINCON_<&\"'>"_qs));
        // Only that the call finished is checked, not that it succeeded, because no speaker of the
        // household has this identifier. What counts is the body that was sent.
        QVERIFY(result);
        const QList<SonosSim::RecordedRequest> recorded = h.requests();
        QCOMPARE(recorded.size(), 1);
        QVERIFY(recorded.first().body.contains("<CurrentURI>x-rincon:RINCON_&lt;&amp;&quot;&apos;&gt;</"
                                               "CurrentURI><CurrentURIMetaData></CurrentURIMetaData>"));
    }

    // --- Status and bodies ----------------------------------------------------------------

    void answers_data()
    {
        QTest::addColumn<SonosSim::FaultKind>("kind");
        // Used by the rows of kind K::status. The other kinds pass 0 because the simulator decides
        // what they answer.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("errorDomain"); // -1: success
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("text"); // the body on success, the description on failure

        using K = SonosSim::FaultKind;
        // The domain is kept as a plain number so that -1 can stand for success in the same
        // column.
        const int client = int(ErrorDomain::client);
        const int network = int(ErrorDomain::network);
        // An answer without a body is a success with empty text, not a malformed response:
        // commands need no answer text, and reads fall back to their defaults.
        QTest::newRow("200 with empty body") << K::status << 200 << QByteArray() << -1 << 0 << QString();
        QTest::newRow("204") << K::status << 204 << QByteArray() << -1 << 0 << QString();
        // 299 is the last status of the success range and is not one the client is likely to name,
        // so the row shows that the range counts rather than a few known codes.
        QTest::newRow("299 counts as success") << K::status << 299 << QByteArray("fine") << -1 << 0 << u"fine"_qs;
        QTest::newRow("404") << K::status << 404 << QByteArray("gone") << client
                             << int(SonosClientError::Kind::httpError) << u"Sonos speaker returned HTTP 404."_qs;
        QTest::newRow("500 SOAP fault") << K::soapFault << 0 << QByteArray() << client
                                        << int(SonosClientError::Kind::httpError)
                                        << u"Sonos speaker returned HTTP 500."_qs;
        QTest::newRow("403") << K::forbidden << 0 << QByteArray() << client << int(SonosClientError::Kind::httpError)
                             << u"Sonos speaker returned HTTP 403."_qs;
        // A redirect could send the client to another host, so it is reported as an HTTP error.
        // The check for exactly one recorded request confirms that nothing was sent after it.
        QTest::newRow("301 is not followed")
            << K::status << 301 << QByteArray() << client << int(SonosClientError::Kind::httpError)
            << u"Sonos speaker returned HTTP 301."_qs;
        QTest::newRow("not UTF-8 counts as empty") << K::garbage << 0 << QByteArray() << -1 << 0 << QString();
        // The client gives up on a body beyond its size limit and reports a malformed response.
        // The status was a success here, so httpError would not fit.
        QTest::newRow("oversize body abandoned")
            << K::oversize << 0 << QByteArray() << client << int(SonosClientError::Kind::malformedResponse)
            << u"Unexpected response from Sonos speaker."_qs;
        // A connection that closes partway through the body is a network error, and the part that
        // did arrive is not passed on as a result.
        QTest::newRow("truncated body") << K::truncated << 0 << QByteArray() << network
                                        << int(QNetworkReply::RemoteHostClosedError) << u"Connection closed"_qs;
        QTest::newRow("closed without answer") << K::drop << 0 << QByteArray() << network
                                               << int(QNetworkReply::RemoteHostClosedError) << u"Connection closed"_qs;
    }
    // Runs one soapCall() against a speaker whose GetVolume answers with the row's fault, then
    // compares either the body or the whole error with the row.
    void answers()
    {
        QFETCH(SonosSim::FaultKind, kind);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, errorDomain);
        QFETCH(int, errorCode);
        QFETCH(QString, text);

        SonosSim::Household h;
        QVERIFY(startPlain(h, u"127.0.12"_qs, 1));
        const QString id = h.speakerIDs().first();
        h.setFault(id, u"GetVolume"_qs, fault(kind, status, body));
        auto client = makeClient(m_search);
        const auto result = awaitTask(client->soapCall(u"127.0.12.1"_qs, u"/MediaRenderer/RenderingControl/Control"_qs,
            u"RenderingControl"_qs, u"GetVolume"_qs, u"<InstanceID>0</InstanceID><Channel>Master</Channel>"_qs));
        QVERIFY(result);
        // Sent once, also when the connection closes unanswered (Qt would resend it).
        QCOMPARE(h.requests().size(), 1);
        // On success the text column is the body. On failure it is the error's description, and
        // the checks below apply instead.
        if (errorDomain < 0) {
            QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->error().description));
            QCOMPARE(result->value(), text);
            return;
        }
        QVERIFY(!result->ok());
        const Error &e = result->error();
        QCOMPARE(int(e.domain), errorDomain);
        QCOMPARE(e.code, errorCode);
        // Qt words the network errors, so a match in part and without regard to case is enough.
        // The client's own messages must match exactly.
        if (e.domain == ErrorDomain::network)
            QVERIFY2(e.description.contains(text, Qt::CaseInsensitive), qPrintable(e.description));
        else
            QCOMPARE(e.description, text);
        // The SOAP fault's text stays with the error, so a caller can still read the UPnP error
        // code (501 here) behind the general HTTP 500.
        if (kind == SonosSim::FaultKind::soapFault) {
            QCOMPARE(e.statusCode, 500);
            QVERIFY(e.body.contains(u"<errorCode>501</errorCode>"));
        }
        // The body of a refused request is kept as well: the 404 row must come back with "gone",
        // the 301 row with empty text.
        if (kind == SonosSim::FaultKind::status) QCOMPARE(e.body, QString::fromUtf8(body));
    }

    // An HTTP 500 reaches the caller of a command as it is. The count of one at the end matters
    // because a repeated command could override what the user did in between.
    void commandFailurePassesOnWithoutRetry()
    {
        SonosSim::Household h;
        QVERIFY(startPlain(h, u"127.0.12"_qs, 1));
        h.setFault(h.speakerIDs().first(), u"SetVolume"_qs, fault(SonosSim::FaultKind::soapFault));
        auto client = makeClient(m_search);
        const auto result = awaitTask(client->setVolume(u"127.0.12.1"_qs, 30));
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().description, u"Sonos speaker returned HTTP 500."_qs);
        QCOMPARE(h.requests(u"SetVolume"_qs).size(), 1);
    }

    // What a user may need to diagnose reaches standard error; a silent speaker is named once
    // (polling would repeat it), and nothing else is logged.
    void failuresAreLogged()
    {
        SonosSim::Household h;
        QVERIFY(startPlain(h, u"127.0.12"_qs, 1));
        h.setFault(h.speakerIDs().first(), u"SetVolume"_qs, fault(SonosSim::FaultKind::soapFault));
        auto client = makeClient(m_search);
        // From here on, any warning that is not announced with ignoreMessage() fails the test. An
        // announced message that does not appear fails it too, so the announcements below are
        // checks in both directions.
        QTest::failOnWarning(QRegularExpression(u".*"_qs));
        QTest::ignoreMessage(QtWarningMsg, "speaker 127.0.12.1 refused SetVolume: Sonos speaker returned HTTP 500.");
        // The call is expected to return an error. QVERIFY sees the optional from awaitTask(), so
        // it only asks whether the call finished.
        QVERIFY(awaitTask(client->setVolume(u"127.0.12.1"_qs, 30)));
        // One announcement covers one message. The loop below fails three times at the same
        // address, so a second warning would no longer be covered and would end the test.
        QTest::ignoreMessage(QtWarningMsg, "no answer from speaker 127.0.12.250 to Pause: Connection refused");
        for (int i = 0; i < 3; ++i)
            QVERIFY(awaitTask(client->pause(u"127.0.12.250"_qs)));
        // A command that succeeds must log nothing. The fault set above is limited to SetVolume,
        // so SetMute on the same speaker goes through.
        QVERIFY(awaitTask(client->setMute(u"127.0.12.1"_qs, true)));
    }

    // No household is started, so loopback refuses the connection at once. That has to arrive as a
    // refused connection and not as a timeout, since the two call for different messages.
    void nothingListening()
    {
        auto client = makeClient(m_search);
        const auto result = awaitTask(client->pause(u"127.0.12.250"_qs));
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().domain, ErrorDomain::network);
        QCOMPARE(result->error().code, int(QNetworkReply::ConnectionRefusedError));
        QCOMPARE(result->error().description, u"Connection refused"_qs);
    }

    // On virtual time: the request ends exactly when the first of its limits runs out.
    void speakerThatDoesNotAnswer_data()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<int>("totalMs");
        QTest::addColumn<int>("endsAtMs");
        // The smaller of the two limits ends the request: min(4000, 6000) is 4000 here, and
        // min(20000, 6000) is 6000 in the next row. Each limit thus decides one row.
        QTest::newRow("no data for the idle limit") << 4000 << 6000 << 4000;
        QTest::newRow("whole request limit") << 20000 << 6000 << 6000;
    }
    // The speaker accepts the request and stays silent, so only the client's own limits can end
    // it. With both limits on the virtual clock, the test can check the exact millisecond without
    // waiting for it.
    void speakerThatDoesNotAnswer()
    {
        QFETCH(int, idleMs);
        QFETCH(int, totalMs);
        QFETCH(int, endsAtMs);
        VirtualClock clock;
        SonosSim::Household h;
        QVERIFY(startPlain(h, u"127.0.13"_qs, 1));
        h.setFault(h.speakerIDs().first(), fault(SonosSim::FaultKind::noAnswer));
        auto client
            = makeClient(m_search, {}, std::chrono::milliseconds(idleMs), std::chrono::milliseconds(totalMs), clock);
        std::optional<Result<void>> result;
        // The coroutine starts at once and runs on while the test moves the clock. The client and
        // the result are passed as parameters and not captured, because the lambda is a temporary:
        // captures would be gone after the first suspension, while parameters are copied into the
        // coroutine's frame.
        auto task = [](SonosUPnPClient *c, std::optional<Result<void>> *out) -> QCoro::Task<> {
            out->emplace(co_await c->play(u"127.0.13.1"_qs));
        }(client.get(), &result);
        // The clock may move only after the request has arrived. Advanced earlier, it could pass
        // before the limits have started to count, and the request would then end later than the
        // row says.
        QTRY_COMPARE(h.requests(u"Play"_qs).size(), 1);
        // Stops one millisecond short of the limit, where there must be no result yet. The last
        // millisecond below must bring it.
        clock.advance(std::chrono::milliseconds(endsAtMs) - 1ms);
        QVERIFY(!result);
        clock.advance(1ms);
        QTRY_VERIFY2(result.has_value(), "the limits did not end the request");
        QVERIFY(!result->ok());
        QCOMPARE(result->error().domain, ErrorDomain::network);
        QCOMPARE(result->error().code, int(QNetworkReply::TimeoutError));
        // A timeout is not followed by a second attempt, so the caller waits for one limit and not
        // for two.
        QCOMPARE(h.requests(u"Play"_qs).size(), 1);
    }

    // Text from the network (a topology location, a cache entry) never chooses the target.
    void onlyIPv4Literals_data()
    {
        QTest::addColumn<QString>("address");
        for (const char16_t *text :
            { u"speaker.local", u"localhost", u"127.0.14.1:1400", u"127.0.14.1:80", u"127.0.14.1/evil", u"127.0.14.1#x",
                u"127.0.14.1?x", u"user@127.0.14.1", u" 127.0.14.1", u"127.0.14.1 ", u"127.0.14", u"127.0.14.1.5",
                u"127.0.14.256", u"127.0.014.1", u"0127.0.14.1", u"0x7f.0.14.1", u"2130709761", u"127.0.14.-1",
                u"127.0.14.+1", u"::1", u"[::1]", u"\uff11\uff12\uff17.0.14.1", u"127.0.14.1\n", u"" }) {
            const QString address = QString::fromUtf16(text);
            QTest::newRow(
                qPrintable(address.isEmpty() ? u"empty"_qs : QString::fromLatin1(address.toUtf8().toPercentEncoding())))
                << address;
        }
    }
    // Each address goes through soapCall() and through a command, because both must refuse it with
    // the client's own invalidURL error before anything is sent.
    void onlyIPv4Literals()
    {
        QFETCH(QString, address);
        SonosSim::Household h;
        QVERIFY(startPlain(h, u"127.0.14"_qs, 1));
        auto client = makeClient(m_search);
        const auto call = awaitTask(client->soapCall(
            address, u"/ZoneGroupTopology/Control"_qs, u"ZoneGroupTopology"_qs, u"GetZoneGroupState"_qs, QString()));
        QVERIFY(call && !call->ok());
        QCOMPARE(SonosClientError::kindOf(call->error()), SonosClientError::Kind::invalidURL);
        QCOMPARE(call->error().description, u"Invalid Sonos speaker address."_qs);
        const auto command = awaitTask(client->setVolume(address, 10));
        QVERIFY(command && !command->ok());
        QCOMPARE(SonosClientError::kindOf(command->error()), SonosClientError::Kind::invalidURL);
        // A request that does go out is the barrier: one posted before it would be there too.
        QVERIFY(awaitTask(client->setVolume(u"127.0.14.1"_qs, 10)));
        QCOMPARE(h.requests().size(), 1);
        QCOMPARE(h.requests(u"SetVolume"_qs).size(), 1);
        // The check must not refuse proper literals either. All zeros and all 255 are the two ends
        // of the range an octet can have.
        QVERIFY(SonosUPnPClient::isIPv4Literal(u"127.0.14.1"_qs));
        QVERIFY(SonosUPnPClient::isIPv4Literal(u"0.0.0.0"_qs));
        QVERIFY(SonosUPnPClient::isIPv4Literal(u"255.255.255.255"_qs));
    }

    // A location that names another host must not make the client talk to it.
    void topologyLocationsCannotSteer()
    {
        SonosSim::Household h;
        QVERIFY(startPlain(h, u"127.0.14"_qs, 1));
        // In the answer, ZoneGroupState carries an XML document as text, so the inner document is
        // escaped before it is placed in the envelope. Both locations name something other than a
        // plain speaker address, one a different port and path, the other a host name.
        const QString body = u"<s:Envelope><s:Body><u:GetZoneGroupStateResponse><ZoneGroupState>"_qs
            + (u"<ZoneGroupState><ZoneGroups><ZoneGroup Coordinator=\"RINCON_X\">"
               "<ZoneGroupMember UUID=\"RINCON_X\" ZoneName=\"Trap\" Location=\"http://127.0.14.1:80/evil\"/>"
               "<ZoneGroupMember UUID=\"RINCON_Y\" ZoneName=\"Name\" Location=\"http://speaker.local:1400/x\"/>"
               "</ZoneGroup></ZoneGroups></ZoneGroupState>"_qs)
                  .toHtmlEscaped()
            + u"</ZoneGroupState></u:GetZoneGroupStateResponse></s:Body></s:Envelope>"_qs;
        h.setFault(
            h.speakerIDs().first(), u"GetZoneGroupState"_qs, fault(SonosSim::FaultKind::status, 200, body.toUtf8()));
        // The speaker with the forged answer is the only seed, so its topology is the one the
        // client has to use.
        auto client = makeClient(m_search, { u"127.0.14.1"_qs });
        const auto groups = awaitTask(client->fetchGroups());
        QVERIFY(groups && groups->ok());
        QCOMPARE(groups->value().size(), 1);
        // "Trap" resolves to 127.0.14.1 on port 1400, never port 80; "Name" is not a member:
        // a location must name its host as a dotted IPv4 literal.
        for (const SonosSim::RecordedRequest &r : h.requests())
            QCOMPARE(r.speakerIP, u"127.0.14.1"_qs);
        const QList<SonosSpeaker> members = groups->value().first().members;
        QCOMPARE(members.size(), 1);
        QCOMPARE(members[0].ip, u"127.0.14.1"_qs);
    }

    // --- The snapshot ------------------------------------------------------------------------

    void snapshot()
    {
        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.15"_qs));
        // The seed is the bedroom, which belongs to none of the larger groups. One speaker's
        // answer describes the whole household, so it does not matter which one is asked.
        auto client = makeClient(m_search, { u"127.0.15.7"_qs });
        const auto result = awaitTask(client->fetchGroups());
        QVERIFY(result);
        QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->error().description));

        // Builds an expected member with the usual values as defaults, so a row spells out muted,
        // home theatre or bonded sub just where they differ.
        const auto sp = [](const char *id, const char *name, int octet, int volume, bool muted = false, bool ht = false,
                            bool sub = false) {
            return SonosSpeaker(
                QString::fromLatin1(id), QString::fromUtf8(name), u"127.0.15.%1"_qs.arg(octet), volume, muted, ht, sub);
        };
        // Being paused does not move a group forward: the office is paused and still follows the
        // stopped bedroom and garage by name. Only playing groups come first.
        const QList<SonosGroup> expected {
            // Playing first; then names without regard to case ("garage" between B and O).
            SonosGroup(kitchen,
                { sp("RINCON_5CAAFD0C000301400", "Kitchen", 3, 25), sp("RINCON_5CAAFD0C000801400", "attic", 8, 9),
                    sp("RINCON_5CAAFD0C000501400", "Dining Room", 5, 18, true) },
                TransportState::playing,
                [] {
                    // The art address is not a constructor argument, so the value is built in a
                    // lambda that sets it afterwards. It stays relative, as the speaker sent it.
                    NowPlaying playing(u"Morning Light"_qs, u"The Simulators"_qs, u"Loopback"_qs,
                        u"x-file-cifs://nas/Music/Loopback/01%20Morning%20Light.mp3"_qs, false);
                    // The speaker's own art address, as the DIDL-Lite names it.
                    playing.albumArtURI
                        = u"/getaa?s=1&u=x-file-cifs%3A%2F%2Fnas%2FMusic%2FLoopback%2F01%2520Morning%2520Light.mp3"_qs;
                    return playing;
                }()),
            SonosGroup(livingRoom, { sp("RINCON_5CAAFD0C000101400", "Living Room", 1, 32, false, true, true) },
                TransportState::playing,
                NowPlaying(u"TV Audio"_qs, {}, {}, u"x-sonos-htastream:RINCON_5CAAFD0C000101400:spdif"_qs, true),
                HomeTheaterAudio { true, false }),
            SonosGroup(
                bedroom, { sp("RINCON_5CAAFD0C000701400", "Bedroom", 7, 12) }, TransportState::stopped, NowPlaying()),
            SonosGroup(u"RINCON_5CAAFD0C000901400"_qs, { sp("RINCON_5CAAFD0C000901400", "garage", 9, 0) },
                TransportState::stopped, NowPlaying()),
            SonosGroup(office, { sp("RINCON_5CAAFD0C000601400", "Office", 6, 40) }, TransportState::paused,
                NowPlaying(u"Night Owls - Quiet Hours"_qs, {}, {},
                    u"x-rincon-mp3radio://radio.example.invalid/halvane-fm.mp3"_qs, false)),
        };
        // The text goes first because its failure is readable. The comparison of the lists after
        // it covers fields that describe() does not print, such as the art address.
        QCOMPARE(describe(result->value()), describe(expected));
        QVERIFY(result->value() == expected);

        // The invisible right speaker and the sub were never asked anything.
        QVERIFY(h.requests(u"GetVolume"_qs, u"RINCON_5CAAFD0C000401400"_qs).isEmpty());
        QVERIFY(h.requests(u"GetVolume"_qs, u"RINCON_5CAAFD0C000201400"_qs).isEmpty());
        // Equaliser reads only for the group on its TV input.
        QCOMPARE(h.requests(u"GetEQ"_qs).size(), 2);
        // The total above and the count for the living room are both two, so no other speaker was
        // asked for equaliser settings.
        QCOMPARE(h.requests(u"GetEQ"_qs, livingRoom).size(), 2);
        // Topology once, from the cached address.
        QCOMPARE(h.requests(u"GetZoneGroupState"_qs).size(), 1);
        // A cached address answered, so neither network search was started.
        QVERIFY(m_search->calls.isEmpty());
    }

    // The reads of a snapshot run side by side and may finish in a different order each time. Two
    // snapshots of an unchanged household must still list groups and members alike, or a display
    // built on them would jump.
    void snapshotsAreStable()
    {
        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.15"_qs));
        auto client = makeClient(m_search, { u"127.0.15.6"_qs });
        const auto first = awaitTask(client->fetchGroups());
        const auto second = awaitTask(client->fetchGroups());
        QVERIFY(first && first->ok() && second && second->ok());
        QCOMPARE(describe(second->value()), describe(first->value()));
    }

    // All reads of a snapshot overlap: with every answer held back until the clock moves,
    // the state reads of every speaker arrive together, and with them the TV room's two
    // equaliser reads when its topology entry marks it as a home theatre (two round trips in
    // all). Their values count only when it plays its TV input; a TV input the topology did
    // not announce still gets its settings, one round trip later.
    void readsOverlap_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::addColumn<bool>("tvInput");
        QTest::addColumn<int>("eqInFirstWave");
        QTest::addColumn<bool>("settings");
        // Read the rows as two separate questions: "marked" decides whether the equaliser reads
        // leave with the first wave, and "tvInput" whether their values are kept. The last row has
        // no reads in the first wave and still ends with settings.
        QTest::newRow("home theatre on its TV input") << true << true << 2 << true;
        QTest::newRow("home theatre playing nothing: read, not kept") << true << false << 2 << false;
        QTest::newRow("TV input of an unmarked room") << false << true << 0 << true;
    }
    // The household and the client share one virtual clock, so answers arrive only when the test
    // moves it. Each pause between two moves shows which requests the client could send without
    // waiting for an answer.
    void readsOverlap()
    {
        QFETCH(bool, marked);
        QFETCH(bool, tvInput);
        QFETCH(int, eqInFirstWave);
        QFETCH(bool, settings);
        VirtualClock clock;
        SonosSim::Household h;
        h.setClock(&clock);
        QVERIFY(loadFixture(h, u"127.0.16"_qs));
        // An empty channel map takes away what marks the living room as a home theatre in the
        // topology, while the speaker itself still plays its TV input.
        if (!marked) h.speaker(livingRoom)->channelMap.clear();
        // A queue address in place of the TV stream takes the room off its TV input but leaves it
        // marked in the topology.
        if (!tvInput) h.speaker(livingRoom)->avTransportURI = u"x-rincon-queue:"_qs + livingRoom + u"#0"_qs;
        h.speaker(livingRoom)->queue.clear();
        for (const QString &id : h.speakerIDs())
            h.setLatency(id, 100ms);
        std::optional<Result<QList<SonosGroup>>> result;
        auto client = makeClient(m_search, { u"127.0.16.7"_qs }, 4s, 6s, clock);
        auto task = [](SonosUPnPClient *c, std::optional<Result<QList<SonosGroup>>> *out) -> QCoro::Task<> {
            out->emplace(co_await c->fetchGroups());
        }(client.get(), &result);

        // Nothing else can be asked before the topology is known, so the first round trip is this
        // single request.
        QTRY_COMPARE(h.requests().size(), 1); // the topology
        clock.advance(100ms);
        // 7 visible speakers × (volume, mute) + 5 coordinators × (transport, position)
        QTRY_COMPARE(h.requests().size(), 1 + 14 + 10 + eqInFirstWave);
        // The count above is met as soon as the expected requests are in. The short wait gives
        // surplus ones time to arrive before the equaliser reads are counted.
        QTest::qWait(5);
        QCOMPARE(h.requests(u"GetEQ"_qs).size(), eqInFirstWave);
        QVERIFY(!result);
        clock.advance(100ms);
        // The unmarked room reveals its TV input only in the position answer, so its two reads
        // follow in a third round trip. The marked rooms have sent theirs already and need no
        // further move of the clock.
        if (eqInFirstWave == 0) {
            QTRY_COMPARE(h.requests(u"GetEQ"_qs).size(), 2);
            clock.advance(100ms);
        }
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->ok());
        QCOMPARE(result->value().size(), 5);
        // The total is the same for all three rows: 1 + 14 + 10 + 2 = 27. For the unmarked room,
        // 25 of them are sent first and the two equaliser reads later.
        QCOMPARE(h.requests().size(), 27);
        const auto tvRoom = std::find_if(result->value().begin(), result->value().end(),
            [](const SonosGroup &g) { return g.coordinatorID == livingRoom; });
        QVERIFY(tvRoom != result->value().end());
        QCOMPARE(tvRoom->nowPlaying.isTVInput, tvInput);
        // The second row has read both settings and must still report none, because they say
        // nothing about a room that is not playing its TV input.
        QCOMPARE(tvRoom->homeTheaterAudio,
            settings ? std::optional<HomeTheaterAudio>(HomeTheaterAudio { true, false }) : std::nullopt);
    }

    // The closed panel's read: the topology and each coordinator's transport state, nothing else.
    void transportStatesOnly()
    {
        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.15"_qs));
        auto client = makeClient(m_search, { u"127.0.15.6"_qs });
        // A full read of the same household serves as the reference. Its requests are cleared
        // afterwards, so the list below holds those of the light read alone.
        const auto full = awaitTask(client->fetchGroups());
        QVERIFY(full && full->ok());
        h.clearRequests();
        const auto light = awaitTask(client->fetchTransportStates());
        QVERIFY(light && light->ok());
        QStringList asked;
        for (const SonosSim::RecordedRequest &r : h.requests())
            asked << r.action;
        asked.sort();
        // Sorting makes the comparison independent of arrival order. There are five coordinators,
        // hence five transport reads, and one topology read.
        QCOMPARE(asked,
            (QStringList { u"GetTransportInfo"_qs, u"GetTransportInfo"_qs, u"GetTransportInfo"_qs,
                u"GetTransportInfo"_qs, u"GetTransportInfo"_qs, u"GetZoneGroupState"_qs }));
        // The kitchen leads three speakers and is asked once. A transport state belongs to the
        // group, so its members are not asked for theirs.
        QCOMPARE(h.requests(u"GetTransportInfo"_qs, kitchen).size(), 1);
        // Same groups, members and states; the fields not read are defaults.
        QCOMPARE(light->value().size(), full->value().size());
        // Comparing by index is possible because both reads must sort alike: the order depends on
        // names and on whether a group plays, and the light read has both. The sizes are compared
        // first so that no index runs past the end.
        for (qsizetype i = 0; i < full->value().size(); ++i) {
            const SonosGroup &f = full->value()[i];
            const SonosGroup &l = light->value()[i];
            QCOMPARE(l.coordinatorID, f.coordinatorID);
            QCOMPARE(l.transportState, f.transportState);
            QCOMPARE(l.nowPlaying, NowPlaying());
            QCOMPARE(l.homeTheaterAudio, std::nullopt);
            QCOMPARE(l.members.size(), f.members.size());
            for (qsizetype m = 0; m < f.members.size(); ++m) {
                QCOMPARE(l.members[m].id, f.members[m].id);
                QCOMPARE(l.members[m].ip, f.members[m].ip);
                QCOMPARE(l.members[m].volume, 0);
            }
        }
    }

    // Ten calls to one speaker may not all be in flight at once. With each answer held back for
    // 100 ms of virtual time, the requests that arrive first show how many the client lets
    // through.
    void atMostSixPerSpeaker()
    {
        VirtualClock clock;
        SonosSim::Household h;
        h.setClock(&clock);
        QVERIFY(startPlain(h, u"127.0.16"_qs, 1));
        h.setLatency(h.speakerIDs().first(), 100ms);
        auto client = makeClient(m_search, {}, 4s, 6s, clock);
        // The tasks are kept here so that all ten calls stay alive while the clock moves. They are
        // moved out one by one at the end, since a task can be awaited once and not copied.
        std::vector<QCoro::Task<Result<QString>>> calls;
        for (int i = 0; i < 10; ++i)
            calls.push_back(client->soapCall(u"127.0.16.1"_qs, u"/MediaRenderer/RenderingControl/Control"_qs,
                u"RenderingControl"_qs, u"GetVolume"_qs, u"<InstanceID>0</InstanceID><Channel>Master</Channel>"_qs));
        // This passes the moment six requests are in, so on its own it would miss a seventh that
        // follows shortly. The arrival times checked below close that gap, as a seventh sent now
        // would carry 0 and not 100.
        QTRY_COMPARE(h.requests().size(), 6);
        clock.advance(100ms);
        QTRY_COMPARE(h.requests().size(), 10);
        // The last four only once the first six were answered.
        for (qsizetype i = 0; i < 10; ++i)
            QCOMPARE(h.requests()[i].receivedMs, i < 6 ? 0 : 100);
        // The last four requests have their own latency, so the clock has to move once more before
        // their answers leave.
        clock.advance(100ms);
        for (auto &call : calls) {
            const auto r = awaitTask(std::move(call));
            QVERIFY(r && r->ok());
        }
    }

    // A read that fails becomes its default; the rest of the snapshot is unaffected.
    void failedReadDefaults_data()
    {
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("action"); // empty: every request
        QTest::addColumn<SonosSim::FaultKind>("kind");
        QTest::addColumn<QString>("expected"); // the affected group as describe() prints it

        using K = SonosSim::FaultKind;
        // The part the first five rows share: the dining room is a member, so its failures may not
        // touch the group's state or track. The line break at the end separates it from the member
        // lines each row adds.
        const QString kitchenGroup
            = u"RINCON_5CAAFD0C000301400 PLAYING \"Morning Light\" \"The Simulators\" "
              "\"Loopback\" x-file-cifs://nas/Music/Loopback/01%20Morning%20Light.mp3 tv=0 ht=-\n"_qs;
        // The dining room stands at volume 18 and muted. With the volume read failing it shows 0
        // but is still muted, so the two reads fail independently of each other.
        QTest::newRow("volume read fails, mute still read") << dining << u"GetVolume"_qs << K::soapFault
                                                            << kitchenGroup
                + u"  RINCON_5CAAFD0C000301400 Kitchen 127.0.17.3 vol=25 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000801400 attic 127.0.17.8 vol=9 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000501400 Dining Room 127.0.17.5 vol=0 muted=true ht=false sub=false"_qs;
        QTest::newRow("volume read does not answer") << dining << u"GetVolume"_qs << K::noAnswer
                                                     << kitchenGroup
                + u"  RINCON_5CAAFD0C000301400 Kitchen 127.0.17.3 vol=25 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000801400 attic 127.0.17.8 vol=9 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000501400 Dining Room 127.0.17.5 vol=0 muted=true ht=false sub=false"_qs;
        // The reverse of the rows above: the volume stays at 18, and the mute state falls back to
        // false.
        QTest::newRow("mute read fails") << dining << u"GetMute"_qs << K::drop
                                         << kitchenGroup
                + u"  RINCON_5CAAFD0C000301400 Kitchen 127.0.17.3 vol=25 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000801400 attic 127.0.17.8 vol=9 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000501400 Dining Room 127.0.17.5 vol=18 muted=false ht=false sub=false"_qs;
        // A body that is not UTF-8 counts as an empty success, as answers() shows. The volume is
        // then missing from the text, and the result is the same 0 as for a failed read.
        QTest::newRow("volume body not UTF-8") << dining << u"GetVolume"_qs << K::garbage
                                               << kitchenGroup
                + u"  RINCON_5CAAFD0C000301400 Kitchen 127.0.17.3 vol=25 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000801400 attic 127.0.17.8 vol=9 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000501400 Dining Room 127.0.17.5 vol=0 muted=true ht=false sub=false"_qs;
        // The speaker stays in its group although it answers nothing. Names, addresses and
        // membership come from the topology, which another speaker supplied.
        QTest::newRow("member refuses everything") << dining << QString() << K::refuse
                                                   << kitchenGroup
                + u"  RINCON_5CAAFD0C000301400 Kitchen 127.0.17.3 vol=25 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000801400 attic 127.0.17.8 vol=9 muted=false ht=false sub=false\n"
                  "  RINCON_5CAAFD0C000501400 Dining Room 127.0.17.5 vol=0 muted=false ht=false sub=false"_qs;
        // The state falls back to stopped while the track is still shown, because transport and
        // position are separate reads.
        QTest::newRow("transport read fails: stopped")
            << office << u"GetTransportInfo"_qs << K::soapFault
            << u"RINCON_5CAAFD0C000601400 STOPPED \"Night Owls - Quiet Hours\""
               " \"\" \"\" x-rincon-mp3radio://radio.example.invalid/"
               "halvane-fm.mp3 tv=0 ht=-\n"
               "  RINCON_5CAAFD0C000601400 Office 127.0.17.6 vol=40 "
               "muted=false ht=false sub=false"_qs;
        // The track address is empty here, which leaves two spaces in a row before "tv=0" in the
        // text that describe() prints.
        QTest::newRow("position read fails: nothing playing")
            << office << u"GetPositionInfo"_qs << K::truncated
            << u"RINCON_5CAAFD0C000601400 PAUSED_PLAYBACK \"\" \"\" \"\"  tv=0 ht=-\n"
               "  RINCON_5CAAFD0C000601400 Office 127.0.17.6 vol=40 muted=false ht=false sub=false"_qs;
        QTest::newRow("position body too large") << office << u"GetPositionInfo"_qs << K::oversize
                                                 << u"RINCON_5CAAFD0C000601400 PAUSED_PLAYBACK \"\" \"\" \"\"  tv=0 "
                                                    "ht=-\n"
                                                    "  RINCON_5CAAFD0C000601400 Office 127.0.17.6 vol=40 muted=false "
                                                    "ht=false sub=false"_qs;
        const QString tvGroup
            = u"RINCON_5CAAFD0C000101400 PLAYING \"TV Audio\" \"\" \"\" "
              "x-sonos-htastream:RINCON_5CAAFD0C000101400:spdif tv=1 ht=%1\n"
              "  RINCON_5CAAFD0C000101400 Living Room 127.0.17.1 vol=32 muted=false ht=true sub=true"_qs;
        // When both reads fail the group has no settings at all, printed as "-". That differs from
        // "0/0", which would claim that both are switched off.
        QTest::newRow("both equaliser reads fail: no settings")
            << livingRoom << u"GetEQ"_qs << K::soapFault << tvGroup.arg(u"-"_qs);
        // Home theatre and bonded sub remain true although the speaker answers nothing, since both
        // are derived from the topology and not from a read of the speaker.
        QTest::newRow("coordinator unreachable: stopped, empty, no settings")
            << livingRoom << QString() << K::noAnswer
            << u"RINCON_5CAAFD0C000101400 STOPPED \"\" \"\" \"\"  tv=0 ht=-\n"
               "  RINCON_5CAAFD0C000101400 Living Room 127.0.17.1 vol=0 muted=false ht=true sub=true"_qs;
    }
    // Compares just the group of the affected speaker as text and then the number of groups, so a
    // failing read may neither spoil its neighbours' values in that group nor drop a group from
    // the snapshot.
    void failedReadDefaults()
    {
        QFETCH(QString, speaker);
        QFETCH(QString, action);
        QFETCH(SonosSim::FaultKind, kind);
        QFETCH(QString, expected);

        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.17"_qs));
        if (action.isEmpty())
            h.setFault(speaker, fault(kind));
        else
            h.setFault(speaker, action, fault(kind));
        // Short limits for the rows whose speaker never answers.
        auto client = makeClient(m_search, { u"127.0.17.7"_qs }, 200ms, 400ms);
        // The seed is the bedroom, which no row makes fail, so the topology read succeeds and only
        // the reads after it meet the fault.
        const auto result = awaitTask(client->fetchGroups());
        QVERIFY(result && result->ok());
        QString group;
        // The failing speaker may be a plain member, so its group is found through its
        // coordinator: for the dining room that is the kitchen's group.
        for (const SonosGroup &g : result->value())
            if (g.coordinatorID == h.coordinatorOf(speaker)) group = describe({ g });
        QCOMPARE(group, expected);
        QCOMPARE(result->value().size(), 5);
    }

    void oneEqualiserReadFails_data()
    {
        QTest::addColumn<int>("night");
        QTest::addColumn<int>("dialogue");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("expected");
        // Both settings are on, so the 0 in the expected text can come only from the failed read,
        // while the 1 shows that the other read was kept.
        QTest::newRow("night fails, dialogue on") << 1 << 1 << u"NightMode"_qs << u"0/1"_qs;
        QTest::newRow("dialogue fails, night on") << 1 << 1 << u"DialogLevel"_qs << u"1/0"_qs;
        // Without a failure the two values differ, so exchanging night sound and speech
        // enhancement would print "0/1" and be noticed.
        QTest::newRow("none fails") << 1 << 0 << QString() << u"1/0"_qs;
    }
    // One failing equaliser read counts as off and leaves the other value in place. Only when both
    // fail does the group lose its settings, which failedReadDefaults() covers.
    void oneEqualiserReadFails()
    {
        QFETCH(int, night);
        QFETCH(int, dialogue);
        QFETCH(QString, failing);
        QFETCH(QString, expected);
        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.17"_qs));
        h.speaker(livingRoom)->nightMode = night;
        h.speaker(livingRoom)->dialogLevel = dialogue;
        if (!failing.isEmpty()) {
            // The two reads differ only in their argument: fail the one whose body names it.
            QObject::connect(
                &h, &SonosSim::Household::requestReceived, &h, [&h, failing](const SonosSim::RecordedRequest &r) {
                    // The fault is decided anew for each equaliser request: set when the body
                    // names the failing setting, replaced by an empty one otherwise. Without that
                    // replacement, the second read would inherit the fault of the first.
                    if (r.action == u"GetEQ")
                        h.setFault(livingRoom, u"GetEQ"_qs,
                            r.body.contains(failing.toUtf8()) ? fault(SonosSim::FaultKind::soapFault)
                                                              : SonosSim::Fault {});
                });
        }
        auto client = makeClient(m_search, { u"127.0.17.1"_qs });
        const auto result = awaitTask(client->fetchGroups());
        QVERIFY(result && result->ok());
        for (const SonosGroup &g : result->value())
            if (g.coordinatorID == livingRoom) {
                QVERIFY(g.homeTheaterAudio);
                QCOMPARE(u"%1/%2"_qs.arg(int(g.homeTheaterAudio->nightSound))
                             .arg(int(g.homeTheaterAudio->speechEnhancement)),
                    expected);
            }
    }

    // --- Discovery and the address cache ----------------------------------------------------

    // Five cached addresses, only the fifth answers: three at once, then one by one.
    void cacheParallelThenOneByOne()
    {
        SonosSim::Household silentThree, silentFourth, real;
        QVERIFY(startPlain(silentThree, u"127.0.18"_qs, 3));
        QVERIFY(startPlain(silentFourth, u"127.0.19"_qs, 1));
        for (const QString &id : silentThree.speakerIDs())
            silentThree.setFault(id, fault(SonosSim::FaultKind::noAnswer));
        silentFourth.setFault(silentFourth.speakerIDs().first(), fault(SonosSim::FaultKind::noAnswer));
        QVERIFY(loadFixture(real, u"127.0.17"_qs));

        UserSettings::setLastKnownSpeakerIPs(
            QStringList { u"127.0.18.1"_qs, u"127.0.18.2"_qs, u"127.0.18.3"_qs, u"127.0.19.1"_qs, u"127.0.17.7"_qs });
        // Limits far beyond the test: only closing the silent speakers moves discovery on.
        std::optional<Result<QList<SonosGroup>>> result;
        auto client = makeClient(m_search, {}, 60s, 60s);
        QCOMPARE(client->cachedSeedIPs().size(), 5);
        auto task = [](SonosUPnPClient *c, std::optional<Result<QList<SonosGroup>>> *out) -> QCoro::Task<> {
            out->emplace(co_await c->fetchGroups());
        }(client.get(), &result);

        // All three are waiting at the same time although none has answered or failed, so the
        // first stage does not need one to end before the next is asked.
        QTRY_COMPARE(silentThree.requests().size(), 3); // all three asked at once
        // Gives a request sent too early time to arrive. The two checks below would pass trivially
        // if they ran at once.
        QTest::qWait(5);
        QVERIFY(silentFourth.requests().isEmpty());
        QVERIFY(real.requests().isEmpty());
        // Stopping the household closes the three open connections. That makes the whole first
        // stage fail, and only then may the fourth address be asked.
        silentThree.stop();
        QTRY_COMPARE(silentFourth.requests().size(), 1);
        QTest::qWait(5);
        QVERIFY(real.requests().isEmpty()); // one at a time
        silentFourth.stop();
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->ok());
        QCOMPARE(result->value().size(), 5);
        // The household was asked for its topology once. The answer that ended discovery is also
        // the one the snapshot is built from.
        QCOMPARE(real.requests(u"GetZoneGroupState"_qs).size(), 1);
        QVERIFY(m_search->calls.isEmpty());
        // The cache now mirrors the household read, in topology order.
        QCOMPARE(UserSettings::lastKnownSpeakerIPs(),
            (QStringList { u"127.0.17.7"_qs, u"127.0.17.1"_qs, u"127.0.17.6"_qs, u"127.0.17.3"_qs, u"127.0.17.8"_qs,
                u"127.0.17.5"_qs, u"127.0.17.9"_qs }));
        // The client's own list has to follow the stored one, so the next read starts from the
        // household just seen and not from the addresses that failed.
        QCOMPARE(client->cachedSeedIPs().first(), u"127.0.17.7"_qs);
    }

    // Only when every cached address failed: SSDP, then mDNS, then the error.
    void givesUpOnlyAfterBothSearches_data()
    {
        // Two addresses fit in the first stage, four need one single try after it, and none sends
        // discovery straight to the searches. All three must end with the same error.
        QTest::addColumn<int>("cached");
        QTest::newRow("two cached: no one-by-one stage") << 2;
        QTest::newRow("four cached") << 4;
        QTest::newRow("empty cache") << 0;
    }
    // Each speaker of this household closes the connection without an answer, so every cached
    // address fails quickly and discovery has to go through all its stages.
    void givesUpOnlyAfterBothSearches()
    {
        QFETCH(int, cached);
        SonosSim::Household dead;
        QVERIFY(startPlain(dead, u"127.0.18"_qs, 4));
        for (const QString &id : dead.speakerIDs())
            dead.setFault(id, fault(SonosSim::FaultKind::drop));
        QStringList seeds;
        for (int i = 1; i <= cached; ++i)
            seeds << u"127.0.18.%1"_qs.arg(i);
        auto client = makeClient(m_search, seeds);
        const auto result = awaitTask(client->fetchGroups());
        QVERIFY(result && !result->ok());
        QCOMPARE(result->error().description, u"No Sonos speakers found on your local network."_qs);
        QCOMPARE(SonosClientError::kindOf(result->error()), SonosClientError::Kind::noSpeakersFound);
        // The order and the limits are both fixed here: SSDP gets 1500 ms and runs first, mDNS
        // gets 2000 ms and runs after it has found nothing.
        QCOMPARE(m_search->calls, (QStringList { u"ssdp 1500"_qs, u"mdns 2000"_qs }));
        const QList<SonosSim::RecordedRequest> asked = dead.requests();
        // Each cached address is asked exactly once, and with an empty cache nobody is asked. A
        // dropped connection is not tried again.
        QCOMPARE(asked.size(), cached);
        if (cached == 4) {
            // The fourth only after the first three had all failed.
            const SonosSim::RecordedRequest fourth
                = dead.requests(u"GetZoneGroupState"_qs, dead.speakerIDs().last()).first();
            for (const SonosSim::RecordedRequest &r : asked)
                QVERIFY(r.sequence <= fourth.sequence);
        }
        // A failed discovery writes nothing, so it cannot replace a stored household with an empty
        // list.
        QVERIFY(UserSettings::store().value(UserSettings::lastKnownSpeakerIPsKey).isNull());
    }

    void searchesFindTheHousehold_data()
    {
        QTest::addColumn<QStringList>("ssdp");
        QTest::addColumn<QStringList>("mdns");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("ssdp") << QStringList { u"127.0.17.6"_qs } << QStringList {} << QStringList { u"ssdp 1500"_qs };
        QTest::newRow("ssdp, several, one answers")
            << QStringList { u"127.0.18.1"_qs, u"127.0.17.3"_qs } << QStringList {} << QStringList { u"ssdp 1500"_qs };
        QTest::newRow("mdns after empty ssdp")
            << QStringList {} << QStringList { u"127.0.17.1"_qs } << QStringList { u"ssdp 1500"_qs, u"mdns 2000"_qs };
        // A host name is not an IPv4 literal and is not asked at all. SSDP did return something,
        // but nothing usable, so mDNS still gets its turn.
        QTest::newRow("mdns after useless ssdp")
            << QStringList { u"speaker.local"_qs } << QStringList { u"127.0.17.1"_qs }
            << QStringList { u"ssdp 1500"_qs, u"mdns 2000"_qs };
    }
    // The cache is empty, so the household can be found only through the addresses that the row's
    // searches return.
    void searchesFindTheHousehold()
    {
        QFETCH(QStringList, ssdp);
        QFETCH(QStringList, mdns);
        QFETCH(QStringList, calls);
        SonosSim::Household real;
        QVERIFY(loadFixture(real, u"127.0.17"_qs));
        m_search->ssdpAnswer = ssdp;
        m_search->mdnsAnswer = mdns;
        auto client = makeClient(m_search);
        const auto result = awaitTask(client->fetchGroups());
        QVERIFY(result && result->ok());
        QCOMPARE(result->value().size(), 5);
        QCOMPARE(m_search->calls, calls);
        // Found addresses are not cached as such; the household read replaces the cache.
        QCOMPARE(UserSettings::lastKnownSpeakerIPs().size(), 7);
    }

    // The fastest useful answer wins; the others are cancelled, not waited out.
    void firstValidTopologyWins()
    {
        SonosSim::Household silent, empty, real;
        QVERIFY(startPlain(silent, u"127.0.18"_qs, 1));
        silent.setFault(silent.speakerIDs().first(), fault(SonosSim::FaultKind::noAnswer));
        // This candidate answers quickly and with status 200, but its topology holds no group.
        // Such an answer must not win, or the user would see an empty household.
        QVERIFY(startPlain(empty, u"127.0.19"_qs, 1));
        empty.setFault(empty.speakerIDs().first(), u"GetZoneGroupState"_qs,
            fault(SonosSim::FaultKind::status, 200, QByteArray("<ZoneGroupState></ZoneGroupState>")));
        QVERIFY(loadFixture(real, u"127.0.17"_qs));
        auto client = makeClient(m_search, { u"127.0.18.1"_qs, u"127.0.19.1"_qs, u"127.0.17.9"_qs }, 60s, 60s);
        // The request limits are 60 s and the wait here is 10 s. Finishing in time therefore shows
        // that the silent candidate was abandoned and did not run into its limit.
        const auto result = awaitTask(client->fetchGroups(), 10s);
        QVERIFY2(result, "the silent candidate was waited for");
        QVERIFY(result->ok());
        QCOMPARE(result->value().size(), 5);
        QCOMPARE(silent.requests().size(), 1);
        QCOMPARE(empty.requests().size(), 1);
        QVERIFY(m_search->calls.isEmpty());
    }

    // A topology that breaks after its first group is that group alone (as the parser keeps
    // complete groups). Its reads leave while the answer is still parsed and are not sent
    // again once the topology turns out to be what they read.
    void topologyBrokenHalfwayKeepsItsGroupsReadOnce()
    {
        SonosSim::Household broken, other;
        QVERIFY(startPlain(broken, u"127.0.18"_qs, 2));
        QString state = broken.zoneGroupStateXml();
        // Cuts the text just behind the first closing tag: indexOf() gives where "</ZoneGroup>"
        // starts, and 12 is its length. One complete group is left.
        state.truncate(state.indexOf(u"</ZoneGroup>"_qs) + 12);
        // Opens a second group with a "<" inside an attribute value, which XML does not allow. The
        // parser therefore fails after it has already seen a whole group.
        state += u"<ZoneGroup Coordinator=\"<"_qs;
        broken.setFault(broken.speakerIDs().first(), u"GetZoneGroupState"_qs,
            fault(SonosSim::FaultKind::status, 200,
                (u"<ZoneGroupState>"_qs + state.toHtmlEscaped() + u"</ZoneGroupState>"_qs).toUtf8()));
        QVERIFY(loadFixture(other, u"127.0.17"_qs));
        auto client = makeClient(m_search, { u"127.0.18.1"_qs, u"127.0.17.9"_qs }, 60s, 60s);
        const auto result = awaitTask(client->fetchGroups(), 10s);
        QVERIFY(result);
        QVERIFY(result->ok());
        QCOMPARE(result->value().size(), 1);
        QCOMPARE(result->value().first().members.first().name, u"Room 1"_qs);
        // The broken topology counts as an answer because it yielded a group, so the second
        // candidate is not needed.
        QVERIFY(other.requests().isEmpty());
        QStringList asked;
        for (const SonosSim::RecordedRequest &r : broken.requests())
            asked.append(r.speakerIP + u' ' + r.action);
        // removeDuplicates() returns how many entries it removed, so 0 means that no action was
        // sent twice to the same speaker. Address and action are enough as a key here, because a
        // plain room has no pair of equaliser reads that would share one.
        QCOMPARE(asked.removeDuplicates(), 0);
        // Keeps the check above from passing on too little: there must have been state reads
        // besides the topology.
        QVERIFY2(asked.size() > 1, qPrintable(asked.join(u", ")));
    }

    // The first cached speaker has the topology to itself for its head start (on the
    // client's clock) unless it fails first; an answer within it leaves the others unasked.
    void cachedCandidatesTakeTurns_data()
    {
        QTest::addColumn<SonosSim::FaultKind>("firstFault");
        QTest::addColumn<int>("waitMs");
        // The silent speaker keeps its turn for 250 ms of the client's clock. The failing one in
        // the next row gives it up at once, so its wait is 0 and the clock does not move.
        QTest::newRow("first silent: the next after the head start") << SonosSim::FaultKind::noAnswer << 250;
        QTest::newRow("first fails: the next at once") << SonosSim::FaultKind::drop << 0;
    }
    void cachedCandidatesTakeTurns()
    {
        QFETCH(SonosSim::FaultKind, firstFault);
        QFETCH(int, waitMs);
        VirtualClock clock;
        SonosSim::Household first, real;
        QVERIFY(startPlain(first, u"127.0.18"_qs, 1));
        first.setFault(first.speakerIDs().first(), fault(firstFault));
        QVERIFY(loadFixture(real, u"127.0.17"_qs));
        std::optional<Result<QList<SonosGroup>>> result;
        auto client = makeClient(m_search, { u"127.0.18.1"_qs, u"127.0.17.1"_qs, u"127.0.17.3"_qs }, 60s, 60s);
        // The clock is set after construction here, and the head start must run on it. With 60 s
        // as both limits, no request times out during the test.
        client->setClock(clock);
        auto task = [](SonosUPnPClient *c, std::optional<Result<QList<SonosGroup>>> *out) -> QCoro::Task<> {
            out->emplace(co_await c->fetchGroups());
        }(client.get(), &result);

        // The first request must be out before the clock moves, or the head start might not have
        // begun when it is advanced.
        QTRY_COMPARE(first.requests().size(), 1);
        if (waitMs > 0) {
            // At 249 ms the second candidate must still be unasked; the short real wait gives a
            // premature request time to show up. The remaining millisecond ends the head start.
            clock.advance(std::chrono::milliseconds(waitMs - 1));
            QTest::qWait(5);
            QVERIFY(real.requests().isEmpty());
            clock.advance(1ms);
        }
        QTRY_VERIFY(result.has_value());
        QVERIFY(result->ok());
        QCOMPARE(real.requests(u"GetZoneGroupState"_qs).size(), 1);
        QCOMPARE(real.requests(u"GetZoneGroupState"_qs).first().speakerIP, u"127.0.17.1"_qs);
        QCOMPARE(first.requests().size(), 1);
    }

    // The speaker that answered the last topology read is asked first next time, alone.
    void lastAnswererAskedFirst()
    {
        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.17"_qs));
        h.setFault(livingRoom, u"GetZoneGroupState"_qs, SonosSim::Fault::of(SonosSim::FaultKind::drop, 1));
        VirtualClock clock; // never moves: no head start runs out, only failures move on
        auto client = makeClient(m_search, { u"127.0.17.1"_qs, u"127.0.17.3"_qs });
        client->setClock(clock);
        // awaitTask() gives an optional, and value() unwraps it before ok() is asked. Here the
        // living room drops the topology request and the kitchen, next in the list, supplies the
        // answer.
        QVERIFY(awaitTask(client->fetchGroups()).value().ok());
        QCOMPARE(h.requests(u"GetZoneGroupState"_qs, kitchen).size(), 1);
        // The cache now starts with 127.0.17.7, but 127.0.17.3 answered.
        QCOMPARE(client->cachedSeedIPs().first(), u"127.0.17.7"_qs);
        h.clearRequests();
        QVERIFY(awaitTask(client->fetchGroups()).value().ok());
        const QList<SonosSim::RecordedRequest> asked = h.requests(u"GetZoneGroupState"_qs);
        // One request, and it goes to the kitchen although the cache starts with another address.
        // The client has to remember who answered apart from the order of its list.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().speakerIP, u"127.0.17.3"_qs);
    }

    void cacheWrittenOnlyWhenChanged()
    {
        SonosSim::Household h;
        QVERIFY(loadFixture(h, u"127.0.17"_qs));
        auto client = makeClient(m_search, { u"127.0.17.1"_qs });
        QVERIFY(awaitTask(client->fetchGroups()).value().ok());
        const QStringList household { u"127.0.17.7"_qs, u"127.0.17.1"_qs, u"127.0.17.6"_qs, u"127.0.17.3"_qs,
            u"127.0.17.8"_qs, u"127.0.17.5"_qs, u"127.0.17.9"_qs };
        QCOMPARE(UserSettings::lastKnownSpeakerIPs(), household);

        // Same household, same order: nothing is written (the marker survives).
        UserSettings::setLastKnownSpeakerIPs({ u"marker"_qs });
        QVERIFY(awaitTask(client->fetchGroups()).value().ok());
        QCOMPARE(UserSettings::lastKnownSpeakerIPs(), QStringList { u"marker"_qs });

        // A changed topology rewrites it.
        h.ungroup(dining);
        QVERIFY(awaitTask(client->fetchGroups()).value().ok());
        const QStringList written = UserSettings::lastKnownSpeakerIPs();
        QCOMPARE(written.size(), 7);
        // No speaker has left the household, so there are seven addresses before and after. A
        // different order alone is enough for a new write.
        QVERIFY(written != household);
        QCOMPARE(client->cachedSeedIPs(), written);
    }

    void constructorMergesSeedsAndCache_data()
    {
        QTest::addColumn<QStringList>("seeds");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("expected");
        // Seeds come before stored addresses and repeats are dropped: seed .7 with stored .9 and
        // .7 gives .7, .9. Whoever passes a seed can rely on its place at the front.
        QTest::newRow("seed first, no repeats")
            << QStringList { u"127.0.11.7"_qs } << QVariant(QStringList { u"127.0.11.9"_qs, u"127.0.11.7"_qs })
            << QStringList { u"127.0.11.7"_qs, u"127.0.11.9"_qs };
        // A single address is a case of its own, since the INI format of QSettings writes a list
        // of one like a plain string and may return it as one.
        QTest::newRow("one stored address")
            << QStringList {} << QVariant(QStringList { u"127.0.11.9"_qs }) << QStringList { u"127.0.11.9"_qs };
        // Repeats within the seeds are dropped too. The constructor does not judge the text
        // itself: "a" is no address and is still kept, as addresses are checked when a request is
        // made.
        QTest::newRow("nothing stored") << QStringList { u"a"_qs, u"a"_qs, u"b"_qs } << QVariant()
                                        << QStringList { u"a"_qs, u"b"_qs };
        // A stored value of another type gives an empty list, so a damaged setting leads to a
        // normal search.
        QTest::newRow("not a list") << QStringList {} << QVariant(42) << QStringList {};
        // A leading space makes a different string, so both entries stay. The constructor neither
        // trims nor compares loosely.
        QTest::newRow("exact comparison")
            << QStringList { u"127.0.11.1"_qs } << QVariant(QStringList { u" 127.0.11.1"_qs })
            << QStringList { u"127.0.11.1"_qs, u" 127.0.11.1"_qs };
    }
    void constructorMergesSeedsAndCache()
    {
        QFETCH(QStringList, seeds);
        QFETCH(QVariant, stored);
        QFETCH(QStringList, expected);
        {
            QSettings settings = UserSettings::store();
            // An invalid QVariant stands for "nothing stored". init() has already removed the key,
            // so leaving it alone is enough.
            if (stored.isValid()) settings.setValue(UserSettings::lastKnownSpeakerIPsKey, stored);
            // Written out inside its own block, so the settings object is gone and its value
            // stored before the client's constructor reads the key.
            settings.sync();
        }
        auto client = makeClient(m_search, seeds);
        QCOMPARE(client->cachedSeedIPs(), expected);
    }

    // Tearing the client down mid-request ends its operations instead of leaving them hanging.
    void clientDestroyedWhileWaiting()
    {
        SonosSim::Household h;
        QVERIFY(startPlain(h, u"127.0.13"_qs, 1));
        h.setFault(h.speakerIDs().first(), fault(SonosSim::FaultKind::noAnswer));
        std::optional<Result<QList<SonosGroup>>> result;
        // With limits of 60 s, nothing but the destruction of the client can end the read while
        // the test is watching.
        auto client = makeClient(m_search, { u"127.0.13.1"_qs }, 60s, 60s);
        auto task = [](SonosUPnPClient *c, std::optional<Result<QList<SonosGroup>>> *out) -> QCoro::Task<> {
            out->emplace(co_await c->fetchGroups());
        }(client.get(), &result);
        QTRY_COMPARE(h.requests().size(), 1);
        // The client goes away while its request is open. The waiting coroutine must still be
        // resumed with an error; a caller that awaits it would otherwise hang for good.
        client.reset();
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->ok());
    }
};

// Runs the tests with a QCoreApplication, which supplies the event loop that networking and the
// QTRY macros need without a display. The .moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSonosUPnPClient)
#include "tst_SonosUPnPClient.moc"
