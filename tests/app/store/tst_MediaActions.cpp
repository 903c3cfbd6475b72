// SPDX-License-Identifier: GPL-3.0-or-later
// The store's actions behind the desktop's media controls and the group volume: which group
// they address, what they show at once, and what they send.
#include "RecordingTransport.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString kitchen = u"RINCON_K"_qs; // with Patio
const QString patio = u"RINCON_P"_qs;
const QString den = u"RINCON_D"_qs;

// Kitchen's group stands at 10 and 30, a group volume of 20. The gesture tests below compute their
// expected levels from these numbers.
QList<SonosGroup> household(TransportState kitchenState, TransportState denState)
{
    return {
        SonosGroup(kitchen,
            { SonosSpeaker(kitchen, u"Kitchen"_qs, u"192.0.2.21"_qs, 10),
                SonosSpeaker(patio, u"Patio"_qs, u"192.0.2.22"_qs, 30) },
            kitchenState, NowPlaying(u"Song"_qs, {}, {}, u"x-file-cifs://a"_qs, false)),
        SonosGroup(den, { SonosSpeaker(den, u"Den"_qs, u"192.0.2.23"_qs, 50) }, denState,
            NowPlaying(u"Tune"_qs, {}, {}, u"x-file-cifs://b"_qs, false)),
    };
}

// The store owns the transport; the raw pointer is only for looking at it and is valid as long as
// the store. The clock is declared first, so it outlives both.
struct Fixture {
    VirtualClock clock;
    RecordingTransport *backend = nullptr;
    std::unique_ptr<SonosStore> store;

    explicit Fixture(QList<SonosGroup> groups)
    {
        auto transport = std::make_unique<RecordingTransport>(clock, std::move(groups));
        backend = transport.get();
        store = std::make_unique<SonosStore>(std::move(transport), clock);
        store->refresh(true);
        backend->clearCalls();
    }
    // Levels of the first group, which is Kitchen's, in member order: Kitchen, then Patio.
    QList<int> volumes() const
    {
        QList<int> out;
        for (const SonosSpeaker &s : store->groups().first().members)
            out.append(s.volume);
        return out;
    }
};

} // namespace

class MediaActionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The transport states travel through the table as plain integers and are cast back in the
    // test.
    void activeGroup_data()
    {
        QTest::addColumn<int>("kitchenState");
        QTest::addColumn<int>("denState");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first playing group") << int(TransportState::paused) << int(TransportState::playing) << den;
        QTest::newRow("none playing: the first")
            << int(TransportState::paused) << int(TransportState::stopped) << kitchen;
    }

    void activeGroup()
    {
        QFETCH(int, kitchenState);
        QFETCH(int, denState);
        QFETCH(QString, expected);
        Fixture f(household(TransportState(kitchenState), TransportState(denState)));
        QCOMPARE(f.store->activeGroupID(), expected);
        // Acting on a group in the panel makes it the active one.
        QSignalSpy acted(f.store.get(), &SonosStore::actedOnGroupChanged);
        const QString other = expected == den ? kitchen : den;
        // When Kitchen's group is the target, the edit goes to Patio, which coordinates nothing.
        // The active group must still come out as Kitchen, the coordinator of the edited speaker's
        // group.
        f.store->setVolume(other == kitchen ? patio : den, 20, true);
        QCOMPARE(f.store->activeGroupID(), other);
        QCOMPARE(acted.size(), 1);
    }

    // Kitchen's group is playing at the start. An explicit play is therefore no toggle: it sends
    // nothing and leaves the state alone, and going to the previous track does not change the
    // state either.
    void explicitCommands_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("shown");
        QTest::newRow("play while playing: nothing") << u"play"_qs << QStringList() << int(TransportState::playing);
        QTest::newRow("pause") << u"pause"_qs << QStringList { u"pause 192.0.2.21"_qs } << int(TransportState::paused);
        QTest::newRow("stop") << u"stop"_qs << QStringList { u"stop 192.0.2.21"_qs } << int(TransportState::stopped);
        QTest::newRow("previous") << u"previousTrack"_qs << QStringList { u"previousTrack 192.0.2.21"_qs }
                                  << int(TransportState::playing);
    }

    void explicitCommands()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, sent);
        QFETCH(int, shown);
        Fixture f(household(TransportState::playing, TransportState::paused));
        // The action is called by its name through the meta-object, as the table holds only a
        // string. The call returns false, and the test fails, if the store has no invokable method
        // of that name taking one string.
        QVERIFY(QMetaObject::invokeMethod(f.store.get(), action.toLatin1().constData(), Q_ARG(QString, kitchen)));
        QCOMPARE(f.store->groups().first().transportState, TransportState(shown));
        QCOMPARE(f.backend->commands(), sent);
    }

    // Setting 40 doubles the starting group volume of 20, so 10 and 30 become 20 and 60. The zeros
    // in between hold no ratio, so the levels must be scaled from those at the start of the
    // gesture.
    void aGestureKeepsTheRatiosThroughSilence()
    {
        Fixture f(household(TransportState::playing, TransportState::paused));
        QCOMPARE(f.store->groupVolume(kitchen), 20);
        f.store->setGroupVolume(kitchen, 0, false);
        QCOMPARE(f.volumes(), (QList<int> { 0, 0 }));
        f.clock.advance(SonosStore::volumeDebounce);
        f.store->setGroupVolume(kitchen, 40, false);
        QCOMPARE(f.volumes(), (QList<int> { 20, 60 }));
        f.clock.advance(SonosStore::volumeDebounce);
        // Only the gesture's first send asks the speaker for a snapshot.
        QCOMPARE(f.backend->commands(),
            (QStringList { u"setGroupVolume 192.0.2.21 0 snapshot"_qs, u"setGroupVolume 192.0.2.21 40"_qs }));
    }

    // The first change gives 20 and 60, then Patio goes to 20, making both equal. From there 30
    // means 30 and 30; the old ratio would have given 15 and 45. The new gesture also asks for a
    // snapshot again.
    void aMemberSliderStartsANewGesture()
    {
        Fixture f(household(TransportState::playing, TransportState::paused));
        f.store->setGroupVolume(kitchen, 40, true);
        f.store->setVolume(patio, 20, true);
        f.store->setGroupVolume(kitchen, 30, true); // scales 20 and 20, not the old 10 and 30
        QCOMPARE(f.volumes(), (QList<int> { 30, 30 }));
        QCOMPARE(f.backend->commands().last(), u"setGroupVolume 192.0.2.21 30 snapshot"_qs);
    }

    // The recording backend does not apply the commands it is sent, so it plays a speaker that has
    // not caught up. The shown 20 and 60 hold while the lock lasts; 10 ms past it, the fetched
    // levels win.
    void aRefreshDuringTheLockKeepsTheShownLevels()
    {
        Fixture f(household(TransportState::playing, TransportState::paused));
        f.store->setGroupVolume(kitchen, 40, true);
        f.store->refresh(true); // the backend still says 10 and 30
        QCOMPARE(f.volumes(), (QList<int> { 20, 60 }));
        f.clock.advance(SonosStore::volumeLock + 10ms);
        f.store->refresh(true);
        QCOMPARE(f.volumes(), (QList<int> { 10, 30 }));
    }
};

QTEST_GUILESS_MAIN(MediaActionsTest)
#include "tst_MediaActions.moc"
