// The store on a real client with events, against the simulated household over loopback;
// every window, lock and poll on virtual time. Addresses: 127.0.64.x to 127.0.66.x.
#include "EventSubscriptions.h"
#include "SonosUPnPClient.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <SonosSim/Household.h>

#include <QSettings>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString livingRoom = u"RINCON_5CAAFD0C000101400"_qs; // TV room, night sound on
const QString kitchen = u"RINCON_5CAAFD0C000301400"_qs; // coordinator of three, playing
const QString dining = u"RINCON_5CAAFD0C000501400"_qs; // muted member of the kitchen
const QString garage = u"RINCON_5CAAFD0C000901400"_qs; // alone, stopped

QCoro::Task<QStringList> noSearch(std::chrono::milliseconds)
{
    co_return QStringList {};
}

struct Fixture {
    SonosSim::Household household;
    VirtualClock clock;
    EventSubscriptions *events = nullptr;
    std::unique_ptr<SonosStore> store;

    bool start(const QString &subnet)
    {
        QString error;
        if (!household.loadFile(QStringLiteral(HALVANE_TEST_FIXTURES "/households/probe-report.json"), &error)) {
            qWarning() << error;
            return false;
        }
        household.setSubnet(subnet);
        household.setMaxEventTimeout(100s);
        if (!household.start(&error)) {
            qWarning() << error;
            return false;
        }
        auto client = std::make_unique<SonosUPnPClient>(QStringList { subnet + u".3"_qs }, 2s, 3s);
        client->setAddressSearches(noSearch, noSearch);
        events = client->enableEvents(clock);
        store = std::make_unique<SonosStore>(std::move(client), clock);
        store->attachEvents(events);
        return true;
    }

    // The first snapshot, then every subscription made and its initial event taken.
    bool settle()
    {
        QCoro::waitFor(store->refreshAsync(true));
        return QTest::qWaitFor([&] { return events->isLive() && household.notifications().size() == 13; });
    }

    const SonosSpeaker *speaker(const QString &id) const
    {
        for (const SonosGroup &g : store->groups())
            for (const SonosSpeaker &s : g.members)
                if (s.id == id) return &s;
        return nullptr;
    }

    const SonosGroup *group(const QString &id) const
    {
        for (const SonosGroup &g : store->groups())
            if (g.coordinatorID == id) return &g;
        return nullptr;
    }

    // Waits until every NOTIFY sent so far has been answered.
    bool notifiesAnswered()
    {
        return QTest::qWaitFor([&] {
            for (const SonosSim::NotifyRecord &n : household.notifications())
                if (n.status == 0) return false;
            return true;
        });
    }
};

enum class Change { volume, mute, pause, nightSound, join };

} // namespace

Q_DECLARE_METATYPE(Change)

class TestStoreEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings(u"Halvane"_qs, u"Halvane"_qs).clear(); }

    void anotherControllersChangeReachesTheModel_data()
    {
        QTest::addColumn<Change>("change");
        QTest::newRow("volume") << Change::volume;
        QTest::newRow("mute") << Change::mute;
        QTest::newRow("pause") << Change::pause;
        QTest::newRow("night sound") << Change::nightSound;
        QTest::newRow("join") << Change::join;
    }

    void anotherControllersChangeReachesTheModel()
    {
        QFETCH(Change, change);
        Fixture f;
        QVERIFY(f.start(u"127.0.64"_qs));
        QVERIFY(f.settle());
        const int polls = static_cast<int>(f.household.requests(u"GetZoneGroupState"_qs).size());

        switch (change) {
        case Change::volume:
            f.household.speaker(dining)->volume = 64;
            break;
        case Change::mute:
            f.household.speaker(dining)->muted = false;
            break;
        case Change::pause:
            f.household.speaker(kitchen)->transportState = u"PAUSED_PLAYBACK"_qs;
            break;
        case Change::nightSound:
            f.household.speaker(livingRoom)->nightMode = 0;
            break;
        case Change::join:
            f.household.join(garage, kitchen);
            break;
        }
        f.household.publishChanges();

        switch (change) {
        case Change::volume:
            QTRY_COMPARE(f.speaker(dining)->volume, 64);
            break;
        case Change::mute:
            QTRY_VERIFY(!f.speaker(dining)->isMuted);
            break;
        case Change::pause:
            QTRY_COMPARE(f.group(kitchen)->transportState, TransportState::paused);
            QCOMPARE(f.group(kitchen)->nowPlaying.title, u"Morning Light"_qs);
            break;
        case Change::nightSound:
            QTRY_COMPARE(f.group(livingRoom)->homeTheaterAudio, (HomeTheaterAudio { false, false }));
            break;
        case Change::join:
            QTRY_VERIFY(!f.group(garage));
            QCOMPARE(f.group(kitchen)->members.size(), 4);
            QCOMPARE(f.speaker(garage)->volume, 0);
            break;
        }
        // No poll was needed for it.
        QCOMPARE(f.household.requests(u"GetZoneGroupState"_qs).size(), polls);
    }

    // What a snapshot reads and what the events say are the same values.
    void eventsAgreeWithTheSnapshot()
    {
        Fixture f;
        QVERIFY(f.start(u"127.0.64"_qs));
        QVERIFY(f.settle());
        const QList<SonosGroup> polled = f.store->groups();
        // Every initial event again, on top of the snapshot: nothing may change.
        f.household.forgetSubscriptions();
        f.household.clearNotifications();
        f.clock.advance(46s); // renewals fail, fresh subscriptions bring initial events again
        QVERIFY(QTest::qWaitFor([&] { return f.events->isLive() && f.household.notifications().size() == 13; }));
        QVERIFY(f.notifiesAnswered());
        QCOMPARE(f.store->groups(), polled);
    }

    // A snapshot that read a speaker before another controller changed it must not undo
    // the event that came while the snapshot was still being read.
    void aSlowSnapshotDoesNotUndoANewerEvent()
    {
        Fixture f;
        QVERIFY(f.start(u"127.0.65"_qs));
        QVERIFY(f.settle());
        f.household.setLatency(kitchen, u"GetPositionInfo"_qs, 1500ms); // real time: keeps the read open
        const auto volumeReads = f.household.requests(u"GetVolume"_qs, dining).size();
        f.store->refresh(true);
        QTRY_COMPARE(f.household.requests(u"GetVolume"_qs, dining).size(), volumeReads + 1);
        QTest::qWait(20); // answered with the old volume
        f.household.speaker(dining)->volume = 47;
        f.household.publishChanges();
        QTRY_COMPARE(f.speaker(dining)->volume, 47);
        QVERIFY(f.store->isRefreshing());
        QTRY_VERIFY(!f.store->isRefreshing());
        QCOMPARE(f.speaker(dining)->volume, 47);
    }

    void anEventInsideTheVolumeLockKeepsTheUsersChange()
    {
        Fixture f;
        QVERIFY(f.start(u"127.0.65"_qs));
        QVERIFY(f.settle());
        f.store->setVolume(kitchen, 60, true);
        QTRY_COMPARE(f.household.speaker(kitchen)->volume, 60);
        // Another controller moves it at once, before the lock has run out.
        f.household.speaker(kitchen)->volume = 10;
        f.household.publishChanges();
        QVERIFY(f.notifiesAnswered());
        QCOMPARE(f.speaker(kitchen)->volume, 60);

        f.clock.advance(SonosStore::volumeLock + 100ms);
        f.household.speaker(kitchen)->volume = 11;
        f.household.publishChanges();
        QTRY_COMPARE(f.speaker(kitchen)->volume, 11);
    }

    void anEventInsideThePendingWindowKeepsTheUsersChange()
    {
        Fixture f;
        QVERIFY(f.start(u"127.0.65"_qs));
        QVERIFY(f.settle());
        f.store->togglePlayPause(kitchen); // playing → paused
        QTRY_COMPARE(f.household.speaker(kitchen)->transportState, u"PAUSED_PLAYBACK"_qs);
        f.household.speaker(kitchen)->transportState = u"PLAYING"_qs;
        f.household.publishChanges();
        QVERIFY(f.notifiesAnswered());
        QCOMPARE(f.group(kitchen)->transportState, TransportState::paused);
    }

    void theCadenceFallsBackAndReturns()
    {
        Fixture f;
        QVERIFY(f.start(u"127.0.66"_qs));
        QVERIFY(f.settle());
        f.store->setMenuOpen(true);
        QTRY_VERIFY(!f.store->isRefreshing());
        QVERIFY(f.store->eventsLive());
        QCOMPARE(f.store->pollInterval(), SonosStore::menuClosedPollInterval);
        f.store->startPolling(false);
        // Every pass reads each speaker once.
        const auto polls = [&] { return f.household.requests(u"GetVolume"_qs, dining).size(); };
        const auto before = polls();
        f.clock.advance(12s);
        QTest::qWait(20);
        QCOMPARE(polls(), before); // no 4 s polls while events are live

        // One subscription can no longer be made: the open panel's cadence returns.
        f.household.forgetSubscriptions();
        f.household.setFault(dining, u"Subscribe"_qs, SonosSim::Fault::reply(503));
        f.clock.advance(34s); // the renewals at 45 s fail and the fresh subscribe too
        QTRY_VERIFY(!f.store->eventsLive());
        QCOMPARE(f.store->pollInterval(), SonosStore::menuOpenPollInterval);
        QTRY_VERIFY(!f.store->isRefreshing());
        const auto afterLoss = polls();
        f.clock.advance(4s);
        QTRY_COMPARE(polls(), afterLoss + 1);

        // The next poll subscribes again; the slow cadence is back.
        f.household.clearFaults();
        QTRY_VERIFY(!f.store->isRefreshing());
        f.clock.advance(4s);
        QTRY_VERIFY(f.store->eventsLive());
        QTRY_VERIFY(!f.store->isRefreshing());
        const auto afterReturn = polls();
        f.clock.advance(8s);
        QTest::qWait(20);
        QCOMPARE(polls(), afterReturn);
    }

    void refusedControlIsTheErrorRow()
    {
        Fixture f;
        QVERIFY(f.start(u"127.0.66"_qs));
        for (const QString &id : f.household.speakerIDs())
            f.household.setFault(id, SonosSim::Fault::of(SonosSim::FaultKind::forbidden));
        QCoro::waitFor(f.store->refreshAsync(true));
        QVERIFY(f.store->errorMessageText().contains(u"UPnP is turned off"_qs));
        QVERIFY(!f.store->errorMessageText().contains(u"No Sonos speakers found"_qs));
    }
};

QTEST_GUILESS_MAIN(TestStoreEvents)
#include "tst_StoreEvents.moc"
