// SPDX-License-Identifier: GPL-3.0-or-later
// The store on a real client with events, against the simulated household over loopback;
// every window, lock and poll on virtual time. Addresses: 127.0.64.x to 127.0.68.x.
#include "EventSubscriptions.h"
#include "panel/PanelPresenter.h"
#include "SonosUPnPClient.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <SonosSim/Household.h>

#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

const QString livingRoom = u"RINCON_5CAAFD0C000101400"_qs; // TV room, night sound on
const QString kitchen = u"RINCON_5CAAFD0C000301400"_qs; // coordinator of three, playing
const QString dining = u"RINCON_5CAAFD0C000501400"_qs; // muted member of the kitchen
const QString garage = u"RINCON_5CAAFD0C000901400"_qs; // alone, stopped
const QString bedroom = u"RINCON_5CAAFD0C000701400"_qs; // alone, first in the topology
// The rooms whose volume the household's events carry, one subscription each.
const QStringList rooms { livingRoom, kitchen, dining, garage, u"RINCON_5CAAFD0C000601400"_qs, bedroom,
    u"RINCON_5CAAFD0C000801400"_qs };

QCoro::Task<QStringList> noSearch(std::chrono::milliseconds)
{
    co_return QStringList {};
}

struct Fixture {
    SonosSim::Household household;
    VirtualClock clock;
    EventSubscriptions *events = nullptr;
    std::unique_ptr<SonosStore> store;

    // `tweak` changes the household before it is served.
    bool start(const QString &subnet, const std::function<void(SonosSim::Household &)> &tweak = {})
    {
        QString error;
        if (!household.loadFile(QStringLiteral(HALVANE_TEST_FIXTURES "/households/probe-report.json"), &error)) {
            qWarning() << error;
            return false;
        }
        household.setSubnet(subnet);
        if (tweak) tweak(household);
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

    // The first snapshot, then every SUBSCRIBE answered (`held` of them granted) and every
    // NOTIFY sent answered; nothing needs to become live.
    bool settleWith(qsizetype held)
    {
        QCoro::waitFor(store->refreshAsync(true));
        return QTest::qWaitFor([&] { return events->heldSIDs().size() == held; }) && notifiesAnswered();
    }

    // Moves virtual time on by `step` and waits for the poll that fell due, if one did.
    bool advance(std::chrono::milliseconds step)
    {
        clock.advance(step);
        return QTest::qWaitFor([&] { return !store->isRefreshing(); });
    }

    // Waits until every NOTIFY sent so far has been answered (one from an address that is not
    // the speaker's is closed unanswered).
    bool notifiesAnswered()
    {
        return QTest::qWaitFor([&] {
            for (const SonosSim::NotifyRecord &n : household.notifications())
                if (n.status == 0 && household.speaker(n.speakerID)->notify == SonosSim::NotifyMode::sent) return false;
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
        QTRY_VERIFY(!f.events->coverage().rendering.contains(dining)); // its renewal was refused too
        QCOMPARE(f.store->pollInterval(), SonosStore::menuOpenPollInterval);
        QTRY_VERIFY(!f.store->isRefreshing());
        const auto afterLoss = polls();
        f.clock.advance(4s);
        QTRY_COMPARE(polls(), afterLoss + 1);

        // A poll after the refused one's back-off subscribes again; the slow cadence is back.
        f.household.clearFaults();
        QTRY_VERIFY(!f.store->isRefreshing());
        const auto subscribes = [&] { return f.household.requests(u"Subscribe"_qs, dining).size(); };
        const auto refused = subscribes();
        for (int step = 0; step < 8 && subscribes() == refused; ++step)
            QVERIFY(f.advance(4s));
        QTRY_COMPARE(subscribes(), refused + 1);
        QTRY_VERIFY(f.store->eventsLive());
        QTRY_VERIFY(!f.store->isRefreshing());
        const auto afterReturn = polls();
        f.clock.advance(8s);
        QTest::qWait(20);
        QCOMPARE(polls(), afterReturn);
    }

    // The open panel over a minute of polls: which rooms' volumes are read how often, and at
    // which cadence, when events do not come from everywhere.
    void pollsReadWhatEventsDoNotCover_data()
    {
        QTest::addColumn<QStringList>("silent"); // grant subscriptions, send no NOTIFY
        QTest::addColumn<QStringList>("elsewhere"); // NOTIFYs from another address
        QTest::addColumn<QStringList>("off"); // in the topology, answering nothing
        QTest::addColumn<QStringList>("refusing"); // SUBSCRIBE answered 503
        QTest::addColumn<int>("interval"); // the open panel's poll interval once settled, s
        QTest::addColumn<QStringList>("everyPoll"); // volume read at every 4 s poll
        QTest::addColumn<QStringList>("backedOff"); // volume read, less and less often
        const QStringList none;
        QTest::newRow("all live") << none << none << none << none << 30 << none << none;
        QTest::newRow("blocked for all") << rooms << none << none << none << 4 << rooms << none;
        QTest::newRow("blocked for one") << QStringList { dining } << none << none << none << 4
                                         << QStringList { dining } << none;
        QTest::newRow("from another address")
            << none << QStringList { dining } << none << none << 4 << QStringList { dining } << none;
        QTest::newRow("a speaker off") << none << none << QStringList { dining } << none << 0 << none
                                       << QStringList { dining };
        QTest::newRow("the topology's speaker off")
            << none << none << QStringList { bedroom } << none << 0 << none << QStringList { bedroom };
        QTest::newRow("SUBSCRIBE refused")
            << none << none << none << QStringList { dining } << 4 << QStringList { dining } << none;
    }

    void pollsReadWhatEventsDoNotCover()
    {
        QFETCH(QStringList, silent);
        QFETCH(QStringList, elsewhere);
        QFETCH(QStringList, off);
        QFETCH(QStringList, refusing);
        QFETCH(int, interval);
        QFETCH(QStringList, everyPoll);
        QFETCH(QStringList, backedOff);
        Fixture f;
        QVERIFY(f.start(u"127.0.67"_qs, [&](SonosSim::Household &h) {
            for (const QString &id : silent)
                h.speaker(id)->notify = SonosSim::NotifyMode::none;
            for (const QString &id : elsewhere)
                h.speaker(id)->notify = SonosSim::NotifyMode::fromElsewhere;
            for (const QString &id : off) // reads the request and closes: a speaker gone mid-answer
                h.setFault(id, SonosSim::Fault::of(SonosSim::FaultKind::drop));
            for (const QString &id : refusing)
                h.setFault(id, u"Subscribe"_qs, SonosSim::Fault::reply(503));
        }));
        // Once, naming the port, however many speakers stay silent (or their events are refused).
        if (!silent.isEmpty() || !elsewhere.isEmpty())
            QTest::ignoreMessage(
                QtWarningMsg, QRegularExpression(u"^events are not reaching this computer: .* on port \\d+ "_qs));
        QTest::failOnWarning(QRegularExpression(u"events are not reaching"_qs));
        // An off coordinator refuses its transport's subscription too.
        const qsizetype refused = off.size() + refusing.size() + (off.contains(bedroom) ? 2 : 0);
        QVERIFY(f.settleWith(13 - refused));
        // Every subscription whose speaker sends has taken its initial event.
        qsizetype sending = 0;
        for (const SonosSim::EventSubscription &sub : f.household.subscriptions())
            sending += f.household.speaker(sub.speakerID)->notify == SonosSim::NotifyMode::sent;
        const auto live = [&] {
            const EventSubscriptions::Coverage c = f.events->coverage();
            return c.rendering.size() + c.transport.size() + (c.topology ? 1 : 0);
        };
        QTRY_COMPARE(live(), sending);
        const int shownVolume = off.isEmpty() ? 0 : f.speaker(off.first())->volume;
        f.store->setMenuOpen(true);
        QTRY_VERIFY(!f.store->isRefreshing());
        f.store->startPolling(false);
        QVERIFY(f.advance(EventSubscriptions::initialEventWait)); // silent ones count as blocked
        if (interval > 0) QCOMPARE(f.store->pollInterval(), std::chrono::seconds(interval));

        f.household.clearRequests();
        constexpr int polls = 15; // a minute of the open panel's cadence
        for (int i = 0; i < polls; ++i)
            QVERIFY(f.advance(SonosStore::menuOpenPollInterval));
        for (const QString &id : rooms) {
            const auto reads = f.household.requests(u"GetVolume"_qs, id).size();
            if (everyPoll.contains(id))
                QVERIFY2(reads >= polls - 1, qPrintable(id + u": "_qs + QString::number(reads)));
            else if (backedOff.contains(id)) // 4 s, 8 s, 16 s, 32 s, 60 s apart
                QVERIFY2(reads >= 1 && reads <= 5, qPrintable(id + u": "_qs + QString::number(reads)));
            else
                QVERIFY2(reads == 0, qPrintable(id + u": "_qs + QString::number(reads)));
        }
        // The topology's subscription moves on from a speaker that is off.
        QCOMPARE(f.events->coverage().topology, silent != rooms);
        // A refused SUBSCRIBE waits out its back-off too.
        for (const QString &id : refusing)
            QVERIFY(f.household.requests(u"Subscribe"_qs, id).size() <= 5);
        for (const QString &id : rooms)
            QCOMPARE(f.speaker(id)->isResponding, !off.contains(id));
        if (off.isEmpty()) return;

        // Not shown as idle at volume 0: it keeps what it showed. Once it answers again, it
        // is read at its next turn and then subscribed.
        QCOMPARE(f.speaker(off.first())->volume, shownVolume);
        f.household.clearFaults();
        for (int i = 0; i < 40 && !(f.speaker(off.first())->isResponding && f.store->pollInterval() > 4s); ++i)
            QVERIFY(f.advance(SonosStore::menuOpenPollInterval));
        QVERIFY(f.speaker(off.first())->isResponding);
        QTRY_VERIFY(f.events->isLive());
    }

    // With the panel closed and events blocked, the group the media controls show keeps its
    // now playing fresh: the 30 s poll reads it too.
    void closedPanelKeepsTheActiveGroupsNowPlaying()
    {
        Fixture f;
        QVERIFY(f.start(u"127.0.68"_qs, [](SonosSim::Household &h) {
            for (const QString &id : h.speakerIDs())
                h.speaker(id)->notify = SonosSim::NotifyMode::none;
        }));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^events are not reaching this computer"_qs));
        QVERIFY(f.settleWith(13));
        f.store->startPolling(false);
        QCOMPARE(f.store->activeGroupID(), kitchen);
        QCOMPARE(f.group(kitchen)->nowPlaying.title, u"Morning Light"_qs);
        f.household.speaker(kitchen)->queueIndex = 1; // another controller skipped
        QVERIFY(f.advance(SonosStore::menuClosedPollInterval));
        QCOMPARE(f.group(kitchen)->nowPlaying.title, u"Rock & Roll"_qs);
        // Only that group's: the others' now playing is not read with the panel closed.
        QCOMPARE(f.household.requests(u"GetPositionInfo"_qs, garage).size(), 1); // the first snapshot
    }

    // Events that start late (the firewall opened): the open panel relaxes to the slow cadence.
    void eventsThatStartLateRelaxTheCadence()
    {
        Fixture f;
        QVERIFY(f.start(u"127.0.68"_qs, [](SonosSim::Household &h) {
            for (const QString &id : h.speakerIDs())
                h.speaker(id)->notify = SonosSim::NotifyMode::none;
        }));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"^events are not reaching this computer"_qs));
        QVERIFY(f.settleWith(13));
        f.store->setMenuOpen(true);
        QTRY_VERIFY(!f.store->isRefreshing());
        f.store->startPolling(false);
        QVERIFY(f.advance(EventSubscriptions::initialEventWait));
        QCOMPARE(f.store->pollInterval(), SonosStore::menuOpenPollInterval);

        for (const QString &id : f.household.speakerIDs())
            f.household.speaker(id)->notify = SonosSim::NotifyMode::sent;
        f.household.publishChanges();
        QTRY_VERIFY(f.events->isLive());
        QCOMPARE(f.store->pollInterval(), SonosStore::menuClosedPollInterval);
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
        // The panel's empty state says so too, not "Couldn't Reach Sonos".
        PanelPresenter presenter;
        presenter.setStore(f.store.get());
        QVERIFY(presenter.emptyStateShowsMessage());
        QCOMPARE(presenter.emptyStateTitle(), u"UPnP Is Turned Off"_qs);
        QCOMPARE(presenter.emptyStateDetail(),
            u"The speakers refuse control because UPnP is turned off on them. You can turn it on in the Sonos "
            u"app\u2019s settings."_qs);
    }
};

QTEST_GUILESS_MAIN(TestStoreEvents)
#include "tst_StoreEvents.moc"
