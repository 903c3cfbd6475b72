// SPDX-License-Identifier: GPL-3.0-or-later
// Event subscriptions of the network client against the simulated household, over real
// HTTP on loopback; renewals on virtual time. Addresses: 127.0.71.x to 127.0.74.x.
#include "AwaitTask.h"
#include "EventSubscriptions.h"
#include "NotifyServer.h"
#include "SonosClientError.h"
#include "SonosUPnPClient.h"
#include "SonosXMLParser.h"
#include "VirtualClock.h"

#include <SonosSim/Household.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>

using namespace std::chrono_literals;

namespace {

const QString livingRoom = u"RINCON_5CAAFD0C000101400"_qs; // TV room, 127.0.x.1
const QString kitchen = u"RINCON_5CAAFD0C000301400"_qs; // coordinator of three, 127.0.x.3
const QString dining = u"RINCON_5CAAFD0C000501400"_qs; // member, 127.0.x.5

// An address search that finds nothing, so the client starts from the seed addresses alone and
// does not depend on the real network.
QCoro::Task<QStringList> noSearch(std::chrono::milliseconds)
{
    co_return QStringList {};
}

bool startHousehold(SonosSim::Household &household, const QString &subnet)
{
    QString error;
    // Load, set the subnet, start, in that order. The comma expression yields the result of
    // start(), and the || keeps start() from running after a failed load.
    if (!household.loadFile(QStringLiteral(HALVANE_TEST_FIXTURES "/households/probe-report.json"), &error)
        || (household.setSubnet(subnet), !household.start(&error))) {
        qWarning() << error;
        return false;
    }
    return true;
}

std::unique_ptr<SonosUPnPClient> makeClient(const QString &seed)
{
    auto client = std::make_unique<SonosUPnPClient>(QStringList { seed }, 2s, 3s);
    client->setAddressSearches(noSearch, noSearch);
    return client;
}

// A household on `subnet` and a client with events on, after its first snapshot and every
// initial event.
struct Live {
    // Members are destroyed in reverse order, so the client goes before the clock its events run
    // on and the household it talks to. The tests bind the four members by position, so adding or
    // moving one breaks their structured bindings.
    SonosSim::Household household;
    VirtualClock clock;
    std::unique_ptr<SonosUPnPClient> client;
    EventSubscriptions *events = nullptr;

    bool start(const QString &subnet, std::chrono::seconds maxTimeout = 3600s)
    {
        if (!startHousehold(household, subnet)) return false;
        // Set before the client subscribes, so that the limit covers the first grants too.
        household.setMaxEventTimeout(maxTimeout);
        client = makeClient(subnet + u".3"_qs);
        events = client->enableEvents(clock);
        // The spy must exist before the fetch, because initial events can arrive while
        // fetchGroups() is still running.
        QSignalSpy initial(events, &EventSubscriptions::eventReceived);
        const auto fetched = awaitTask(client->fetchGroups());
        // 13 is one initial event per subscription: 5 for AVTransport, 7 for RenderingControl and
        // 1 for ZoneGroupTopology. Waiting for all of them keeps a late one out of the spies that
        // the tests attach next.
        return fetched && fetched->ok() && QTest::qWaitFor([&] { return events->isLive() && initial.count() == 13; });
    }
};

// Gives one entry per subscription, such as "AVTransport RINCON_5CAAFD0C000301400". Sorting makes
// the order of subscribing irrelevant, and a duplicate subscription still shows as a repeated
// entry.
QStringList subscribed(const SonosSim::Household &household)
{
    QStringList out;
    for (const SonosSim::EventSubscription &s : household.subscriptions())
        out << s.service + u' ' + s.speakerID;
    out.sort();
    return out;
}

// The subscription the household holds for that speaker and service (empty when none).
SonosSim::EventSubscription subscriptionOf(
    const SonosSim::Household &household, const QString &speakerID, const QString &service)
{
    for (const SonosSim::EventSubscription &s : household.subscriptions())
        if (s.speakerID == speakerID && s.service == service) return s;
    return {};
}

// SEQ of the next sendNotify(): always advancing, and past the simulated speakers' own.
quint32 nextSeq = 1000;

// One NOTIFY as a stranger (or a speaker) could send it; returns the HTTP status, 0 when the
// connection closed without one. The receiver runs on this thread, so the loop keeps going.
int sendNotify(const QString &fromIP, const QUrl &callback, const QByteArray &sid, const QByteArray &body,
    bool withNT = true, std::optional<quint32> seq = std::nullopt)
{
    const quint32 sent = seq.value_or(nextSeq++);
    QTcpSocket socket;
    if (!socket.bind(QHostAddress(fromIP), 0)) return -1;
    QByteArray answer;
    QEventLoop loop;
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] {
        socket.write("NOTIFY " + callback.path().toLatin1() + " HTTP/1.1\r\nHOST: " + callback.host().toLatin1()
            + "\r\nCONTENT-TYPE: text/xml\r\n" + (withNT ? "NT: upnp:event\r\nNTS: upnp:propchange\r\n" : "")
            + "SID: " + sid + "\r\nSEQ: " + QByteArray::number(sent)
            + "\r\nCONTENT-LENGTH: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] {
        answer += socket.readAll();
        if (answer.contains("\r\n")) loop.quit();
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    socket.connectToHost(callback.host(), static_cast<quint16>(callback.port()));
    loop.exec();
    const QList<QByteArray> parts = answer.left(answer.indexOf("\r\n")).split(' ');
    return parts.size() >= 2 ? parts[1].toInt() : 0;
}

// LastChange carries a second XML document as escaped text, so the receiver has to parse twice:
// the property set first, then the Event inside it.
QByteArray volumeEvent(int volume)
{
    return "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><LastChange>"
           "&lt;Event xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/RCS/&quot;&gt;&lt;InstanceID val=&quot;0&quot;"
           "&gt;&lt;Volume channel=&quot;Master&quot; val=&quot;"
        + QByteArray::number(volume)
        + "&quot;/&gt;&lt;/InstanceID&gt;&lt;/Event&gt;</LastChange></e:property></e:propertyset>";
}

} // namespace

class TestEventSubscriptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row, so nothing stored under this name carries
    // over from one to the next.
    void init() { QSettings(u"Halvane"_qs, u"Halvane"_qs).clear(); }

    void subscribesToWhatTheTopologyNeeds()
    {
        SonosSim::Household household;
        QVERIFY(startHousehold(household, u"127.0.71"_qs));
        VirtualClock clock;
        auto client = makeClient(u"127.0.71.3"_qs);
        EventSubscriptions *events = client->enableEvents(clock);
        // Attached before the fetch, so the count of 1 below shows that the client went live once
        // and did not flicker while the 13 subscriptions were being made.
        QSignalSpy live(events, &EventSubscriptions::liveChanged);
        QVERIFY(awaitTask(client->fetchGroups())->ok());
        QTRY_VERIFY(events->isLive());
        QCOMPARE(live.count(), 1);
        // A coordinator's transport, every visible member's rendering (not the invisible
        // partner 4, not the satellite 2), and one topology.
        QStringList expected;
        // The digit completes the speaker ID: 3 gives RINCON_5CAAFD0C000301400, the Kitchen.
        for (const char *id : { "1", "3", "6", "7", "9" })
            expected << u"AVTransport RINCON_5CAAFD0C000"_qs + QLatin1StringView(id) + u"01400"_qs;
        // 5 and 8 are here but not in the list above: they are visible members that do not
        // coordinate a group.
        for (const char *id : { "1", "3", "5", "6", "7", "8", "9" })
            expected << u"RenderingControl RINCON_5CAAFD0C000"_qs + QLatin1StringView(id) + u"01400"_qs;
        expected << u"ZoneGroupTopology RINCON_5CAAFD0C000701400"_qs; // the first group's coordinator
        expected.sort();
        QCOMPARE(subscribed(household), expected);
        // Every initial event was taken (a record is made when it is sent, its status when answered).
        QTRY_COMPARE(household.notifications().size(), expected.size());
        // Waits until every answer is in, because a status of 0 would fail the comparison with 200
        // below.
        QTRY_VERIFY(std::ranges::none_of(household.notifications(), [](const auto &n) { return n.status == 0; }));
        for (const SonosSim::NotifyRecord &n : household.notifications())
            QCOMPARE(n.status, 200);

        // A second snapshot of the same household subscribes nothing more.
        household.clearRequests();
        QVERIFY(awaitTask(client->fetchGroups())->ok());
        QVERIFY(household.requests(u"Subscribe"_qs).isEmpty());

        // The task is awaited to its end, so the household must be empty right afterwards, without
        // polling.
        QCoro::waitFor(events->unsubscribeAll());
        QVERIFY(household.subscriptions().isEmpty());
        QVERIFY(!events->isLive());
    }

    void followsTheTopology()
    {
        Live f;
        QVERIFY(f.start(u"127.0.71"_qs));
        // These names refer to the members of f and are not copies.
        auto &[household, clock, client, events] = f;
        // Dining Room leaves the Kitchen: it becomes a coordinator of its own.
        household.ungroup(dining);
        QVERIFY(awaitTask(client->fetchGroups())->ok());
        QTRY_VERIFY(events->isLive());
        QVERIFY(subscribed(household).contains(u"AVTransport "_qs + dining));
        // And back: its transport subscription is dropped with UNSUBSCRIBE.
        household.join(dining, kitchen);
        household.clearRequests();
        QVERIFY(awaitTask(client->fetchGroups())->ok());
        // Polled because the UNSUBSCRIBE may still be under way when the fetch returns.
        QTRY_VERIFY(!subscribed(household).contains(u"AVTransport "_qs + dining));
        // Exactly one: the RenderingControl subscription of Dining Room stays, since it is still a
        // visible member.
        QCOMPARE(household.requests(u"Unsubscribe"_qs, dining).size(), 1);
        QVERIFY(events->isLive());
    }

    void anotherControllersChangeArrives()
    {
        Live f;
        QVERIFY(f.start(u"127.0.71"_qs));
        auto &[household, clock, client, events] = f;
        QSignalSpy received(events, &EventSubscriptions::eventReceived);

        // Volume and mute of one speaker belong to the same service and arrive in one event, so
        // the three changes give two events.
        household.speaker(dining)->volume = 61;
        household.speaker(dining)->muted = false;
        household.speaker(kitchen)->transportState = u"PAUSED_PLAYBACK"_qs;
        household.publishChanges();
        QTRY_COMPARE(received.count(), 2);
        QList<HouseholdEvent> seen;
        for (const QList<QVariant> &args : received)
            seen << args.first().value<HouseholdEvent>();
        // The two speakers' events may arrive in either order; sorting by service puts the
        // rendering event first.
        std::sort(seen.begin(), seen.end(), [](auto &a, auto &b) { return int(a.service) < int(b.service); });
        QCOMPARE(seen[0].speakerID, dining);
        QCOMPARE(seen[0].volume, 61);
        QCOMPARE(seen[0].muted, false);
        QCOMPARE(seen[1].speakerID, kitchen);
        QCOMPARE(seen[1].transportState, TransportState::paused);
        QCOMPARE(seen[1].nowPlaying->title, u"Morning Light"_qs);
    }

    void renewsBeforeHalfTheGrantedTime()
    {
        Live f;
        // Grants are capped at 100 s, so half the time is 50 s. The checks at 44 s and 46 s pin
        // the renewal between those two moments.
        QVERIFY(f.start(u"127.0.72"_qs, 100s));
        auto &[household, clock, client, events] = f;
        const QHash<QString, QByteArray> sids = events->heldSIDs();
        household.clearRequests();

        clock.advance(44s);
        // HTTP runs in real time while the renewal timers follow the virtual clock, so a renewal
        // sent too early gets 20 ms to show up.
        QTest::qWait(20);
        QVERIFY(household.requests(u"Subscribe"_qs).isEmpty());
        clock.advance(2s);
        QTRY_COMPARE(household.requests(u"Subscribe"_qs).size(), 13);
        // A renewal names its subscription by SID; UPnP allows CALLBACK only in the request for a
        // new one.
        for (const SonosSim::RecordedRequest &r : household.requests(u"Subscribe"_qs)) {
            QVERIFY(r.hasHeader("SID"));
            QVERIFY(!r.hasHeader("CALLBACK"));
        }
        QTRY_COMPARE(household.subscriptions().constFirst().renewals, 1);
        QCOMPARE(events->heldSIDs(), sids);
        // Renewed subscriptions outlive the first grant.
        clock.advance(60s);
        // The clock now stands at 44 + 2 + 60 = 106 s, past the 100 s first granted.
        QTRY_COMPARE(household.subscriptions().size(), 13);
        QVERIFY(events->isLive());
    }

    void subscribesAfreshWhenARenewalFails()
    {
        Live f;
        QVERIFY(f.start(u"127.0.72"_qs, 100s));
        auto &[household, clock, client, events] = f;
        const QHash<QString, QByteArray> before = events->heldSIDs();
        QSignalSpy live(events, &EventSubscriptions::liveChanged);

        household.forgetSubscriptions(); // a reboot: renewals get 412
        clock.advance(46s);
        QTRY_COMPARE(household.subscriptions().size(), 13);
        QTRY_VERIFY(events->isLive());
        const QHash<QString, QByteArray> after = events->heldSIDs();
        QCOMPARE(after.size(), before.size());
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            QVERIFY(before.value(it.key()) != it.value());
        // Lost on the way, regained at the end (twice, when a refused renewal is answered
        // after other fresh subscriptions were already made).
        QVERIFY(live.count() >= 2);
        QCOMPARE(live.constFirst().constFirst().toBool(), false);
        QCOMPARE(live.constLast().constFirst().toBool(), true);

        // A subscription that cannot be made ends the live state until it can; a refused one
        // is sent again only once its back-off has run out, not at every poll.
        household.forgetSubscriptions();
        household.setFault(dining, u"Subscribe"_qs, SonosSim::Fault::reply(503));
        clock.advance(46s);
        QTRY_VERIFY(!events->isLive());
        QTRY_COMPARE(household.subscriptions().size(), 12);
        const auto refused = household.requests(u"Subscribe"_qs, dining).size();
        QVERIFY(awaitTask(client->fetchGroups())->ok());
        QCOMPARE(household.requests(u"Subscribe"_qs, dining).size(), refused);
        household.clearFaults();
        clock.advance(EventSubscriptions::firstRetry);
        QVERIFY(awaitTask(client->fetchGroups())->ok()); // the first poll after it retries
        QTRY_VERIFY(events->isLive());
    }

    void refusesNotifiesThatAreNotOurs_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("rightPath");
        QTest::addColumn<bool>("rightSID");
        QTest::addColumn<bool>("withNT");
        QTest::addColumn<int>("status");
        QTest::newRow("ours") << u"127.0.73.5"_qs << true << true << true << 200;
        QTest::newRow("unknown SID") << u"127.0.73.5"_qs << true << false << true << 412;
        QTest::newRow("another speaker's address") << u"127.0.73.3"_qs << true << true << true << 412;
        // Not a speaker we subscribed at: closed before anything is read.
        QTest::newRow("a stranger's address") << u"127.0.73.200"_qs << true << true << true << 0;
        QTest::newRow("unknown path") << u"127.0.73.5"_qs << false << true << true << 412;
        QTest::newRow("no NT") << u"127.0.73.5"_qs << true << true << false << 412;
    }

    void refusesNotifiesThatAreNotOurs()
    {
        QFETCH(QString, from);
        QFETCH(bool, rightPath);
        QFETCH(bool, rightSID);
        QFETCH(bool, withNT);
        QFETCH(int, status);
        Live f;
        QVERIFY(f.start(u"127.0.73"_qs));
        auto &[household, clock, client, events] = f;
        const SonosSim::EventSubscription subscription = subscriptionOf(household, dining, u"RenderingControl"_qs);
        const auto *target = &subscription;
        QVERIFY(!target->sid.isEmpty());
        QUrl callback(target->callback);
        if (!rightPath) callback.setPath(u"/event/0123456789abcdef0123456789abcdef"_qs);
        // The made-up SID contains the right speaker ID, so looking at that part alone would not
        // reveal it as unknown.
        const QByteArray sid = rightSID ? target->sid.toLatin1() : "uuid:RINCON_5CAAFD0C000501400_sub0000009999";

        // Attached after start() has seen all the initial events, so only the two sent below are
        // counted.
        QSignalSpy received(events, &EventSubscriptions::eventReceived);
        QCOMPARE(sendNotify(from, callback, sid, volumeEvent(77), withNT), status);
        // Events are handed on in order: one sent after it by the right sender comes first
        // only when the first was refused.
        QCOMPARE(sendNotify(u"127.0.73.5"_qs, QUrl(target->callback), target->sid.toLatin1(), volumeEvent(5)), 200);
        QTRY_VERIFY(!received.isEmpty() && received.constLast().first().value<HouseholdEvent>().volume == 5);
        // When the first is accepted, 77 and then 5 arrive, which makes two events; when it is
        // refused, only 5 does.
        QCOMPARE(received.count(), status == 200 ? 2 : 1);
    }

    void badBodiesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        const QByteArray good = volumeEvent(77);
        // Cuts the 16 characters of the last closing tag and 4 of the one before it, so two
        // elements are left unclosed.
        QTest::newRow("malformed") << good.left(good.size() - 20);
        // The entity is declared but not used, so expanding it or not makes no difference: the
        // DOCTYPE itself has to be refused.
        QTest::newRow("DOCTYPE") << "<!DOCTYPE e [<!ENTITY x \"77\">]>" + good;
        // The DOCTYPE is escaped, so the outer document stays well-formed and only the parse of
        // the inner text meets it.
        QTest::newRow("DOCTYPE inside LastChange")
            << QByteArray(good).replace("<LastChange>", "<LastChange>&lt;!DOCTYPE Event&gt;");
        // The bytes FF and FE occur in no valid UTF-8 text.
        QTest::newRow("not UTF-8") << QByteArray(good).replace("Master", "Ma\xff\xfer");
        // Blanks after the root element are legal XML, so 9 MiB of them leave only the size to
        // object to.
        QTest::newRow("oversize") << good + QByteArray(9 * 1024 * 1024, ' ');
    }

    void badBodiesChangeNothing()
    {
        QFETCH(QByteArray, body);
        Live f;
        QVERIFY(f.start(u"127.0.73"_qs));
        auto &[household, clock, client, events] = f;
        const SonosSim::EventSubscription subscription = subscriptionOf(household, dining, u"RenderingControl"_qs);
        const auto *target = &subscription;
        QSignalSpy received(events, &EventSubscriptions::eventReceived);
        // The status is not compared, because what counts is that no event comes of this body.
        sendNotify(u"127.0.73.5"_qs, QUrl(target->callback), target->sid.toLatin1(), body);
        // The subscription still works afterwards, and its event is the only one.
        QCOMPARE(sendNotify(u"127.0.73.5"_qs, QUrl(target->callback), target->sid.toLatin1(), volumeEvent(5)), 200);
        QTRY_VERIFY(!received.isEmpty());
        // Gives a surplus event time to turn up before the count is checked.
        QTest::qWait(20);
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().value<HouseholdEvent>().volume, 5);
    }

    // SEQ must advance: a replay or an older event changes nothing; the wrap from 2^32 − 1 to
    // 1 does. A third, advancing event shows what was taken.
    void takesOnlyAdvancingSeq_data()
    {
        QTest::addColumn<quint32>("first");
        QTest::addColumn<quint32>("second");
        QTest::addColumn<bool>("taken");
        QTest::newRow("advancing") << 2000u << 2001u << true;
        QTest::newRow("replayed") << 2000u << 2000u << false;
        QTest::newRow("older") << 2000u << 1500u << false;
        QTest::newRow("0 again") << 2000u << 0u << false;
        QTest::newRow("wrap") << 0xFFFFFFFFu << 1u << true;
    }

    void takesOnlyAdvancingSeq()
    {
        QFETCH(quint32, first);
        QFETCH(quint32, second);
        QFETCH(bool, taken);
        Live f;
        QVERIFY(f.start(u"127.0.73"_qs));
        const SonosSim::EventSubscription target = subscriptionOf(f.household, dining, u"RenderingControl"_qs);
        const QUrl callback(target.callback);
        const QByteArray sid = target.sid.toLatin1();
        QSignalSpy received(f.events, &EventSubscriptions::eventReceived);
        QCOMPARE(sendNotify(u"127.0.73.5"_qs, callback, sid, volumeEvent(10), true, first), 200);
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(sendNotify(u"127.0.73.5"_qs, callback, sid, volumeEvent(20), true, second), 200);
        const quint32 third = taken ? second + 1 : first + 1;
        QCOMPARE(sendNotify(u"127.0.73.5"_qs, callback, sid, volumeEvent(30), true, third), 200);
        QTRY_VERIFY(received.constLast().first().value<HouseholdEvent>().volume == 30);
        QCOMPARE(received.count(), taken ? 3 : 2);
    }

    // A speaker flooding one subscription costs a few parses a second, not one per event; its
    // newest event still arrives, and the log says so.
    void aStormIsSlowed()
    {
        Live f;
        QVERIFY(f.start(u"127.0.73"_qs));
        const SonosSim::EventSubscription target = subscriptionOf(f.household, dining, u"RenderingControl"_qs);
        QSignalSpy received(f.events, &EventSubscriptions::eventReceived);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"come faster than"_qs));
        for (int i = 1; i <= 200; ++i)
            QCOMPARE(
                sendNotify(u"127.0.73.5"_qs, QUrl(target.callback), target.sid.toLatin1(), volumeEvent(i / 2)), 200);
        QTest::qWait(20);
        QVERIFY(received.count() <= EventGate::burst);
        f.clock.advance(EventGate::interval);
        QTRY_VERIFY(received.constLast().first().value<HouseholdEvent>().volume == 100);
        QVERIFY2(received.count() <= EventGate::burst + 1, qPrintable(QString::number(received.count())));
    }

    // A hundred speakers subscribe at once: every initial event gets through the event
    // server's limits, and the topology's, the largest, is far under the body cap.
    void aHundredSpeakersFitTheLimits()
    {
        SonosSim::Household household;
        QString error;
        QVERIFY2(household.loadJson(QJsonDocument(SonosSim::Household::generate(100, u"127.0.77"_qs)).toJson(), &error)
                && household.start(&error),
            qPrintable(error));
        // Only the subscriptions: the topology as the household states it, no state reads.
        VirtualClock clock;
        EventSubscriptions events(clock, 10s);
        events.follow(SonosXMLParser::parseZoneGroupStateInner(household.zoneGroupStateXml()));
        QTRY_VERIFY_WITH_TIMEOUT(events.isLive(), 60000);
        const qsizetype subscriptions = household.subscriptions().size();
        QTRY_COMPARE_WITH_TIMEOUT(household.notifications().size(), subscriptions, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            std::ranges::all_of(household.notifications(), [](const auto &n) { return n.status == 200; }), 60000);
        qsizetype topology = 0;
        for (const SonosSim::NotifyRecord &n : household.notifications())
            if (n.service == u"ZoneGroupTopology"_qs) topology = n.body.size();
        qInfo("%lld subscriptions; the topology event is %lld bytes", qint64(subscriptions), qint64(topology));
        QVERIFY(topology > 0 && topology < NotifyServer::Limits {}.body / 4);
    }

    // Large households answer GetZoneGroupState with UPnP error 501.
    // The largest household we accept (200 rooms): every subscription it needs is made, the
    // topology's first. Followed straight from its topology, without reading the speakers.
    void twoHundredRoomsAreAllSubscribed()
    {
        SonosSim::Household household;
        QVERIFY(household.loadJson(QJsonDocument(SonosSim::Household::generate(200, u"127.0.74"_qs)).toJson()));
        QVERIFY(household.start());
        QList<TopologyGroup> topology;
        for (const SonosSim::Group &g : household.groups()) {
            TopologyGroup group { g.coordinatorID, {} };
            for (const QString &id : g.memberIDs)
                group.members.append({ id, household.speaker(id)->name, household.speaker(id)->ip });
            topology.append(group);
        }
        qsizetype needed = 1;
        for (const TopologyGroup &g : topology)
            needed += 1 + g.members.size();
        VirtualClock clock;
        EventSubscriptions events(clock, 30s);
        events.follow(topology);
        const QString topologyKey = topology.first().members.first().ip + u" ZoneGroupTopology"_qs;
        QTRY_VERIFY_WITH_TIMEOUT(events.heldSIDs().size() == needed, 60000); // a bound for slow builds
        QVERIFY(events.heldSIDs().contains(topologyKey));
        QCOMPARE(household.subscriptions().size(), needed);
        QTRY_VERIFY_WITH_TIMEOUT(events.isLive(), 60000);
    }

    // A fixed port, for a firewall rule: every speaker is told to call back on it.
    void receivesOnTheFixedPort()
    {
        // A port no one holds, below the range the system hands out for outgoing connections,
        // so no other test's connection can take it in the meantime.
        quint16 port = 0;
        for (quint16 candidate = 20000; candidate < 32000 && port == 0; candidate += 7) {
            QTcpServer probe;
            if (probe.listen(QHostAddress::AnyIPv4, candidate)) port = candidate;
        }
        QVERIFY(port != 0);
        SonosSim::Household household;
        QVERIFY(startHousehold(household, u"127.0.73"_qs));
        VirtualClock clock;
        auto client = makeClient(u"127.0.73.3"_qs);
        EventSubscriptions *events = client->enableEvents(clock);
        events->setEventPort(port);
        QVERIFY(awaitTask(client->fetchGroups())->ok());
        QTRY_VERIFY(events->isLive());
        QCOMPARE(household.subscriptions().size(), 13);
        for (const SonosSim::EventSubscription &s : household.subscriptions())
            QCOMPARE(QUrl(s.callback).port(), int(port));
    }

    // Large households answer GetZoneGroupState with UPnP error 501.
    void topologyFromTheInitialEventWhenTooLarge()
    {
        SonosSim::Household household;
        QVERIFY(startHousehold(household, u"127.0.74"_qs));
        // With every speaker refusing, the client cannot get the topology by asking another one.
        for (const QString &id : household.speakerIDs())
            household.setFault(id, u"GetZoneGroupState"_qs, SonosSim::Fault::soap(501));
        auto client = makeClient(u"127.0.74.3"_qs); // events not enabled, like the probe
        const auto groups = awaitTask(client->fetchGroups());
        QVERIFY(groups && groups->ok());
        QCOMPARE(groups->value().size(), 5);
        // One subscription is enough, as its initial event carries the whole topology. The client
        // then gives it up, and the UNSUBSCRIBE is polled for because it may follow after the
        // groups are returned.
        QCOMPARE(household.requests(u"Subscribe"_qs).size(), 1);
        QTRY_COMPARE(household.requests(u"Unsubscribe"_qs).size(), 1);
        QVERIFY(household.subscriptions().isEmpty());
    }

    void refusedControlSaysUPnPIsOff_data()
    {
        QTest::addColumn<bool>("everyone");
        QTest::newRow("every speaker refuses") << true;
        QTest::newRow("one answers") << false;
    }

    void refusedControlSaysUPnPIsOff()
    {
        QFETCH(bool, everyone);
        SonosSim::Household household;
        QVERIFY(startHousehold(household, u"127.0.74"_qs));
        for (const QString &id : household.speakerIDs())
            if (everyone || id != kitchen) household.setFault(id, SonosSim::Fault::of(SonosSim::FaultKind::forbidden));
        auto client = std::make_unique<SonosUPnPClient>(
            QStringList { u"127.0.74.1"_qs, u"127.0.74.3"_qs, u"127.0.74.5"_qs }, 2s, 3s);
        client->setAddressSearches(noSearch, noSearch);
        const auto groups = awaitTask(client->fetchGroups());
        QVERIFY(groups);
        if (!everyone) {
            QVERIFY(groups->ok());
            return;
        }
        // The speakers were reached but all refused, which must give this error kind and a text
        // that names both the cause and the Sonos app.
        QVERIFY(!groups->ok());
        QCOMPARE(SonosClientError::kindOf(groups->error()), SonosClientError::Kind::upnpDisabled);
        QVERIFY(groups->error().description.contains(u"UPnP is turned off"_qs));
        QVERIFY(groups->error().description.contains(u"Sonos app"_qs));
    }
};

QTEST_GUILESS_MAIN(TestEventSubscriptions)
#include "tst_EventSubscriptions.moc"
