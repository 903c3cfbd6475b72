// SPDX-License-Identifier: GPL-3.0-or-later
#include "HouseholdBuilder.h"
#include "panel/GroupListModel.h"
#include "panel/PanelPresenter.h"
#include "RecordingTransport.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Op = RecordingTransport::Operation;
using Motion = SonosMotion::Kind;

namespace {

const QString alphaIP = u"192.0.2.1"_qs;
const QString betaIP = u"192.0.2.2"_qs;
const QString cinemaIP = u"192.0.2.3"_qs;
const QString denIP = u"192.0.2.4"_qs;
const QString groupA = u"RINCON_A"_qs;
const QString groupC = u"RINCON_C"_qs;
const QString groupD = u"RINCON_D"_qs;

// Alpha + Beta playing music, Cinema playing its TV input (Speech Enhancement on), Den alone,
// paused and muted.
QList<SonosGroup> household()
{
    // Tests also reach into this list by index: 0 is Alpha's group, 1 is Cinema's and 2 is Den's.
    // They count on four speakers in three groups as well, so adding or reordering rooms here
    // changes their expectations.
    return HouseholdBuilder()
        .group(groupA, u"Alpha"_qs, alphaIP, 25)
        .member(u"RINCON_B"_qs, u"Beta"_qs, betaIP, 30)
        .playing(u"Song"_qs, u"Band"_qs)
        .group(groupC, u"Cinema"_qs, cinemaIP, 20)
        .homeTheater()
        .playingTV(HomeTheaterAudio { false, true })
        .group(groupD, u"Den"_qs, denIP, 10)
        .muted()
        .paused(u"Tune"_qs)
        .build();
}

// Section frames in the panel's space: A, C and D stacked, the ungroup zone below them.
const QHash<QString, QRectF> frames { { groupA, QRectF(0, 0, 320, 100) }, { groupC, QRectF(0, 100, 320, 50) },
    { groupD, QRectF(0, 150, 320, 50) } };
// The zone covers y from 200 to 240, right below Den's frame. Tests use y = 210 for a point inside
// it and y = 500 for a point over nothing.
const QRectF ungroupZone(0, 200, 320, 40);

// Keeps missing settings apart from settings that are both off, and makes a failed comparison
// readable.
QString describe(const std::optional<HomeTheaterAudio> &audio)
{
    if (!audio) return u"absent"_qs;
    return u"night %1, speech %2"_qs.arg(
        audio->nightSound ? u"on"_qs : u"off"_qs, audio->speechEnhancement ? u"on"_qs : u"off"_qs);
}

// One store on virtual time with a recording backend that starts out holding household().
struct Fixture {
    // The clock is declared first so that it is destroyed after the store that uses it. The
    // backend belongs to the store, so the raw pointer is dead once the store has been reset.
    VirtualClock clock;
    RecordingTransport *backend = nullptr;
    std::unique_ptr<SonosStore> store;

    // Nothing is fetched here: the store starts without groups, which the tests of a first refresh
    // or a failed one need. The others call loaded().
    explicit Fixture(QList<SonosGroup> groups = household())
    {
        auto transport = std::make_unique<RecordingTransport>(clock, std::move(groups));
        backend = transport.get();
        store = std::make_unique<SonosStore>(std::move(transport), clock);
    }

    // The household shown, then a clean call log.
    Fixture &loaded()
    {
        // The groups are there at once only while the backend answers without delay. Tests that
        // slow down or fail the fetch therefore call loaded() first and change the backend
        // afterwards.
        store->refresh(true);
        backend->clearCalls();
        return *this;
    }
    void advance(std::chrono::milliseconds ms) { clock.advance(ms); }
    // Finds any member, not just coordinators. An absent speaker aborts the run, since there is
    // nothing to return a reference to.
    const SonosSpeaker &shown(const QString &id) const
    {
        for (const SonosGroup &g : store->groups())
            for (const SonosSpeaker &m : g.members)
                if (m.id == id) return m;
        qFatal("speaker not shown");
    }
    const SonosGroup &shownGroup(const QString &id) const
    {
        for (const SonosGroup &g : store->groups())
            if (g.coordinatorID == id) return g;
        qFatal("group not shown");
    }
    // Gives write access to the backend's copy, which is how the tests play a change made at the
    // speaker itself. The store learns of it with a later fetch.
    SonosSpeaker &backendSpeaker(const QString &id)
    {
        for (SonosGroup &g : backend->groups)
            for (SonosSpeaker &m : g.members)
                if (m.id == id) return m;
        qFatal("speaker not in backend");
    }
};

// The time counts from the start of the test, not from the previous step. An immediate step stands
// for letting go of the slider.
struct VolumeStep {
    int atMs;
    int value;
    bool immediate;
};

} // namespace

// Lets the test tables carry these steps as a column type. The macro has to stand at global scope,
// which is why it comes after the unnamed namespace.
Q_DECLARE_METATYPE(VolumeStep)

class SonosStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Refresh and merge
    void backToBackRefreshesFetchOnce();
    void pendingWindow_data();
    void pendingWindow();
    void droppedForcedRefreshWhileOneIsInFlight();
    void equalRefreshChangesOnlyLastUpdated();
    void failedFetch_data();
    void failedFetch();
    void emptySuccessClearsError();
    void volumeLock_data();
    void volumeLock();
    void homeTheaterLock_data();
    void homeTheaterLock();
    void mergesAgainstEditsMadeDuringTheFetch();
    void refreshMotionFollowsTheMenu();

    // Polling
    void pollingTimeline();
    void menuOpenTwiceDoesNothing();
    void closedPanelPollsReadTheIconOnly();
    void openingDuringAnIconPollReadsEverythingAfterIt();
    void blockedPassIsSkipped_data();
    void blockedPassIsSkipped();

    // Derived values
    void groupName_data();
    void groupName();
    void derivedValuesNotifyOnlyOnChange();

    // User actions
    void volumeDebounce_data();
    void volumeDebounce();
    void volumeEdit_data();
    void volumeEdit();
    void unknownSpeakerDoesNothing();
    void playPause_data();
    void playPause();
    void homeTheaterToggle_data();
    void homeTheaterToggle();
    void failedHomeTheaterCommandDropsTheLock();
    void failedCommandShowsTheStateBeforeAtOnce_data();
    void failedCommandShowsTheStateBeforeAtOnce();
    void followUpRefresh_data();
    void followUpRefresh();

    // Drag and drop
    void hoverOverOneTargetChangesItOnce();
    void drop_data();
    void drop();
    void cancelDragTakesNoAction();

    // Lifetime
    void tasksEndQuietlyWhenTheStoreIsGone();
    void previewStoreShowsItsGroupsAndReachesNothing();
};

// --- Refresh and merge -------------------------------------------------------------------

void SonosStoreTest::backToBackRefreshesFetchOnce()
{
    Fixture f;
    // The delay keeps the first fetch in flight while the second refresh is asked for. Even a
    // forced refresh is dropped then, so a single fetch serves both.
    f.backend->setDelay(Op::fetchGroups, 500ms);
    QSignalSpy refreshing(f.store.get(), &SonosStore::isRefreshingChanged);
    f.store->refresh(false);
    f.store->refresh(true);
    QCOMPARE(f.backend->fetchCount(), 1);
    QVERIFY(f.store->isRefreshing());
    f.advance(500ms);
    QVERIFY(!f.store->isRefreshing());
    // One change to refreshing and one back; the dropped call must not add a pair of its own.
    QCOMPARE(refreshing.count(), 2);
    QCOMPARE(f.store->groups(), household());
}

// After a play/pause the unforced refreshes are held back for 1200 ms, after a grouping change for
// 2000 ms. The end of the window is outside it: 1199 is blocked, 1200 is not. A forced refresh
// ignores the window altogether.
void SonosStoreTest::pendingWindow_data()
{
    QTest::addColumn<bool>("grouping"); // else play/pause
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("fetches");
    QTest::newRow("play/pause, inside") << false << 1199 << false << false;
    QTest::newRow("play/pause, at its end") << false << 1200 << false << true;
    QTest::newRow("play/pause, forced") << false << 0 << true << true;
    QTest::newRow("grouping, inside") << true << 1999 << false << false;
    QTest::newRow("grouping, at its end") << true << 2000 << false << true;
    QTest::newRow("grouping, forced") << true << 1000 << true << true;
}

void SonosStoreTest::pendingWindow()
{
    QFETCH(bool, grouping);
    QFETCH(int, offsetMs);
    QFETCH(bool, force);
    QFETCH(bool, fetches);
    Fixture f;
    f.loaded();
    // Commands that never finish here, so no follow-up refresh interferes.
    f.backend->setDelay(Op::pause, 60s);
    f.backend->setDelay(Op::ungroup, 60s);
    if (grouping)
        f.store->ungroupSpeaker(u"RINCON_B"_qs);
    else
        f.store->togglePlayPause(groupA);
    // The offset counts from the command above, and loaded() emptied the call log, so any fetch
    // counted below comes from the one refresh that follows.
    f.advance(std::chrono::milliseconds(offsetMs));
    f.store->refresh(force);
    QCOMPARE(f.backend->fetchCount(), fetches ? 1 : 0);
}

// The fetch starts at 0 and takes 1 s, and the failing pause at 100 ms asks for a forced refresh
// in the middle of it. That request is dropped, not queued: 10 s later there has still been only
// one fetch.
void SonosStoreTest::droppedForcedRefreshWhileOneIsInFlight()
{
    Fixture f;
    f.loaded();
    f.backend->setDelay(Op::fetchGroups, 1s);
    f.backend->setFailure(Op::pause, RecordingTransport::sampleError());
    f.store->refresh(false);
    f.advance(100ms);
    f.store->togglePlayPause(groupA); // fails at once; its forced refresh finds one in flight
    QCOMPARE(f.backend->calls(), QStringList({ u"fetchGroups"_qs, u"pause 192.0.2.1"_qs }));
    f.advance(10s);
    QCOMPARE(f.backend->fetchCount(), 1);
    QVERIFY(!f.store->isRefreshing());
}

void SonosStoreTest::equalRefreshChangesOnlyLastUpdated()
{
    Fixture f;
    f.loaded();
    // A copy is kept, because the store's own value moves on with the second refresh.
    const QDateTime first = *f.store->lastUpdated();
    // The presenter and its model tester stand in for the views: a refresh with equal groups must
    // reach them as no change at all, neither as changed rows nor as inserted ones.
    PanelPresenter panel; // the model that the views read, fed by the store
    panel.setStore(f.store.get());
    QAbstractItemModelTester tester(panel.groupModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy groups(f.store.get(), &SonosStore::groupsChanged);
    QSignalSpy updated(f.store.get(), &SonosStore::lastUpdatedChanged);
    QSignalSpy error(f.store.get(), &SonosStore::errorMessageChanged);
    QSignalSpy motion(f.store.get(), &SonosStore::lastMotionChanged);
    QSignalSpy rowsChanged(panel.groupModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy layout(panel.groupModel(), &QAbstractItemModel::rowsInserted);
    // Moves the clock so that the new time of the update differs from the old one by a known 5 s.
    f.advance(5s);
    f.store->refresh(false);
    QCOMPARE(groups.count(), 0);
    QCOMPARE(error.count(), 0);
    QCOMPARE(motion.count(), 0);
    QCOMPARE(rowsChanged.count(), 0);
    QCOMPARE(layout.count(), 0);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(*f.store->lastUpdated(), first.addSecs(5));
}

// An error is shown only when there is nothing else to show. With groups on screen, a failed fetch
// leaves them and the time of the last update untouched.
void SonosStoreTest::failedFetch_data()
{
    QTest::addColumn<bool>("groupsShown");
    QTest::newRow("no groups: the error shows") << false;
    QTest::newRow("groups shown: silent") << true;
}

void SonosStoreTest::failedFetch()
{
    QFETCH(bool, groupsShown);
    Fixture f;
    if (groupsShown) f.loaded();
    // Without a first load this is empty, and the failed fetch must leave it empty too.
    const auto lastUpdated = f.store->lastUpdated();
    f.backend->setFailure(Op::fetchGroups, RecordingTransport::sampleError());
    QSignalSpy groups(f.store.get(), &SonosStore::groupsChanged);
    // A time wrongly stamped by the failed fetch would differ from the saved one only if the clock
    // has moved.
    f.advance(1s);
    f.store->refresh(true);
    QCOMPARE(f.store->errorMessage(),
        groupsShown ? std::nullopt : std::optional<QString>(RecordingTransport::sampleError().description));
    QCOMPARE(f.store->hasErrorMessage(), !groupsShown);
    QCOMPARE(f.store->lastUpdated(), lastUpdated);
    QCOMPARE(groups.count(), 0);
    QVERIFY(!f.store->isRefreshing());
}

// A household without speakers is a valid answer, not a failure: it clears the earlier error and
// counts as an update, although the list stays as empty as before.
void SonosStoreTest::emptySuccessClearsError()
{
    Fixture f(QList<SonosGroup> {});
    f.backend->setFailure(Op::fetchGroups, RecordingTransport::sampleError());
    f.store->refresh(true);
    QVERIFY(f.store->errorMessage());
    QSignalSpy error(f.store.get(), &SonosStore::errorMessageChanged);
    // Passing no error makes the operation succeed again.
    f.backend->setFailure(Op::fetchGroups, std::nullopt);
    f.advance(1s);
    f.store->refresh(true);
    QCOMPARE(error.count(), 1);
    QCOMPARE(f.store->errorMessage(), std::nullopt);
    QCOMPARE(f.store->lastUpdated(), f.clock.now());
    QVERIFY(f.store->groups().isEmpty());
}

// An edit holds against fetched values for 1500 ms. The instant itself is already outside, so 1499
// keeps the local volume of 40 and 1500 shows the fetched 25.
void SonosStoreTest::volumeLock_data()
{
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<bool>("localWins");
    QTest::newRow("0.5 s later") << 500 << true;
    QTest::newRow("just before the lock instant") << 1499 << true;
    QTest::newRow("at the lock instant") << 1500 << false;
    QTest::newRow("after it") << 3000 << false;
}

void SonosStoreTest::volumeLock()
{
    QFETCH(int, offsetMs);
    QFETCH(bool, localWins);
    Fixture f;
    f.loaded();
    f.store->setVolume(groupA, 40, true);
    f.store->toggleMute(groupA);
    // The fetched speaker disagrees with the edit in volume and mute and also brings a new name
    // and address. Only the first two are covered by the lock; the name and address must come
    // through in every row.
    SonosSpeaker &fetched = f.backendSpeaker(groupA);
    fetched.volume = 25;
    fetched.isMuted = false;
    fetched.name = u"Alpha Renamed"_qs;
    fetched.ip = u"192.0.2.11"_qs;
    f.advance(std::chrono::milliseconds(offsetMs));
    f.store->refresh(true);
    const SonosSpeaker &shown = f.shown(groupA);
    QCOMPARE(shown.volume, localWins ? 40 : 25);
    QCOMPARE(shown.isMuted, localWins);
    QCOMPARE(shown.name, u"Alpha Renamed"_qs);
    QCOMPARE(shown.ip, u"192.0.2.11"_qs);
    // Beta was not edited, so the lock on its group's coordinator must not hold back anything of
    // it.
    QCOMPARE(f.shown(u"RINCON_B"_qs), f.backendSpeaker(u"RINCON_B"_qs));
}

// Night Sound is switched on locally while the backend keeps reporting it off. The local value
// holds for 2000 ms, with that instant excluded, and only while the fetched group is on its TV
// input and local settings exist to be kept.
void SonosStoreTest::homeTheaterLock_data()
{
    QTest::addColumn<int>("offsetMs");
    QTest::addColumn<bool>("fetchedOnTV");
    QTest::addColumn<bool>("localSettingsGone"); // a refresh off the TV input cleared them meanwhile
    QTest::addColumn<QString>("expected");
    QTest::newRow("on TV, inside the lock") << 1999 << true << false << u"night on, speech on"_qs;
    QTest::newRow("on TV, at the lock instant") << 2000 << true << false << u"night off, speech on"_qs;
    QTest::newRow("off TV, inside the lock") << 1000 << false << false << u"absent"_qs;
    QTest::newRow("no local settings") << 1000 << true << true << u"night off, speech on"_qs;
}

void SonosStoreTest::homeTheaterLock()
{
    QFETCH(int, offsetMs);
    QFETCH(bool, fetchedOnTV);
    QFETCH(bool, localSettingsGone);
    QFETCH(QString, expected);
    Fixture f;
    f.loaded();
    f.store->toggleNightSound(groupC);
    QCOMPARE(describe(f.shownGroup(groupC).homeTheaterAudio), u"night on, speech on"_qs);
    // A reference into the backend: assigning to it below changes what the next fetch returns. The
    // two copies hold the states to switch between.
    SonosGroup &fetched = f.backend->groups[1];
    const SonosGroup onTV = fetched;
    SonosGroup offTV = fetched;
    offTV.nowPlaying = NowPlaying(u"Song"_qs, {}, {}, {}, false);
    offTV.homeTheaterAudio = std::nullopt;
    // A refresh at 500 ms, off the TV input, removes the local settings. The rest of the offset
    // then passes, so the second refresh runs at 1000 ms, still inside the lock but with nothing
    // left to keep.
    if (localSettingsGone) {
        fetched = offTV;
        f.advance(500ms);
        f.store->refresh(true);
        QCOMPARE(describe(f.shownGroup(groupC).homeTheaterAudio), u"absent"_qs);
        f.advance(std::chrono::milliseconds(offsetMs - 500));
    } else {
        f.advance(std::chrono::milliseconds(offsetMs));
    }
    fetched = fetchedOnTV ? onTV : offTV;
    f.store->refresh(true);
    QCOMPARE(describe(f.shownGroup(groupC).homeTheaterAudio), expected);
    // The track is not covered by the lock and is shown as fetched in every row.
    QCOMPARE(f.shownGroup(groupC).nowPlaying, fetched.nowPlaying);
}

// The edit at 500 ms falls between the start of the fetch and its end at 1 s. Merging against the
// groups as they were at the start would lose it. Alpha keeps 60 and Beta, not edited here, takes
// the fetched 55.
void SonosStoreTest::mergesAgainstEditsMadeDuringTheFetch()
{
    Fixture f;
    f.loaded();
    f.backend->setDelay(Op::fetchGroups, 1s);
    f.backendSpeaker(u"RINCON_B"_qs).volume = 55; // changed at the speaker, not by us
    f.store->refresh(false);
    f.advance(500ms);
    f.store->setVolume(groupA, 60, true); // while the stale snapshot is on its way
    f.advance(500ms);
    QVERIFY(!f.store->isRefreshing());
    QCOMPARE(f.shown(groupA).volume, 60);
    QCOMPARE(f.shown(u"RINCON_B"_qs).volume, 55);
}

void SonosStoreTest::refreshMotionFollowsTheMenu()
{
    for (const bool open : { false, true }) {
        Fixture f;
        f.loaded();
        f.store->setMenuOpen(open);
        QVERIFY(!f.store->isPolling()); // a menu change starts no loop of its own
        // A short drag leaves behind a motion that is neither of the two expected ones, so the
        // value checked at the end can only have been set by the refresh.
        f.store->updateDrag(groupD, QPointF(10, 10), frames, ungroupZone);
        f.store->cancelDrag();
        QCOMPARE(f.store->lastMotion(), Motion::DragSettle);
        f.backendSpeaker(groupA).volume = 70;
        f.store->refresh(true);
        QCOMPARE(f.shown(groupA).volume, 70);
        // With the panel open the new volume moves into place; with it closed the change is
        // applied without motion.
        QCOMPARE(f.store->lastMotion(), open ? Motion::Settle : Motion::None);
    }
}

// --- Polling -----------------------------------------------------------------------------

void SonosStoreTest::pollingTimeline()
{
    // Each fetch takes 200 ms and the wait starts at its end. The closed passes therefore start at
    // 0, at 200 + 30000 = 30200 and at 30400 + 30000 = 60400.
    Fixture f;
    f.backend->setDelay(Op::fetchGroups, 200ms);
    f.store->startPolling(true);
    f.store->startPolling(true); // already running: nothing
    QVERIFY(f.store->isPolling());
    // Closed: each pass 30 s after the end of the previous one.
    f.clock.advance(61s);
    QCOMPARE(f.backend->fetchTimes(), QList<qint64>({ 0, 30200, 60400 }));
    // Opening restarts the loop at 4 s and refreshes at once.
    f.store->setMenuOpen(true);
    // Opening at 61 s fetches at 61000 and starts a fresh 4 s wait, giving 65000. That pass ends
    // at 65200, so the next one starts at 69200.
    f.clock.advance(9s); // to 70 s
    QCOMPARE(f.backend->fetchTimes(), QList<qint64>({ 0, 30200, 60400, 61000, 65000, 69200 }));
    // Closing restarts it at 30 s without a refresh.
    f.store->setMenuOpen(false);
    f.clock.advance(30s);
    // The wait is counted from closing at 70 s, not from the last fetch, so the next pass comes at
    // 100000.
    QCOMPARE(f.backend->fetchTimes(), QList<qint64>({ 0, 30200, 60400, 61000, 65000, 69200, 100000 }));
    QVERIFY(f.store->isPolling());
}

// Polling starts without a refresh here, so the first fetch counted is the one made on opening.
// The second call must neither signal, nor fetch, nor start a loop beside the first.
void SonosStoreTest::menuOpenTwiceDoesNothing()
{
    Fixture f;
    f.store->startPolling(false);
    QSignalSpy menu(f.store.get(), &SonosStore::isMenuOpenChanged);
    f.store->setMenuOpen(true);
    f.store->setMenuOpen(true);
    QCOMPARE(menu.count(), 1);
    QCOMPARE(f.backend->fetchCount(), 1);
    f.advance(4s);
    QCOMPARE(f.backend->fetchCount(), 2); // one loop, not two
}

// Closed, a poll reads only what the icon shows and keeps everything else as shown; the
// panel opening reads everything.
void SonosStoreTest::closedPanelPollsReadTheIconOnly()
{
    Fixture f;
    f.loaded();
    // The icon's reading is filled with zero volumes, no mutes, no tracks and no home theater
    // settings. If the store took any of these over, the comparison below would show it.
    QList<SonosGroup> light = household();
    for (SonosGroup &g : light) {
        for (SonosSpeaker &m : g.members) {
            m.volume = 0;
            m.isMuted = false;
        }
        g.nowPlaying = NowPlaying();
        g.homeTheaterAudio.reset();
    }
    light[2].transportState = TransportState::playing; // Den started
    // A group the store has not seen before, so there are no shown details to fall back on.
    light.append(SonosGroup(u"RINCON_E"_qs, { SonosSpeaker(u"RINCON_E"_qs, u"Extra"_qs, u"10.0.0.9"_qs, 0) },
        TransportState::stopped, NowPlaying()));
    f.backend->transportStates = light;

    f.store->startPolling(false);
    f.clock.advance(30s);
    QCOMPARE(f.backend->calls(), QStringList { u"fetchTransportStates"_qs });
    QList<SonosGroup> expected = household();
    expected[2].transportState = TransportState::playing;
    expected.append(light[3]); // nothing shown to keep: as read
    QCOMPARE(f.store->groups(), expected);

    f.store->setMenuOpen(true);
    // Opening fetches at once and the open loop's first pass follows 4 s later, hence two full
    // reads.
    f.clock.advance(4s);
    QCOMPARE(f.backend->calls(), (QStringList { u"fetchTransportStates"_qs, u"fetchGroups"_qs, u"fetchGroups"_qs }));
    // The backend's full list was never changed, so Den is paused again and the extra group is
    // gone: a full read replaces what the icon poll brought.
    QCOMPARE(f.store->groups(), household());
}

// The panel's refresh on opening is not lost to an icon-only poll in flight: it follows it.
void SonosStoreTest::openingDuringAnIconPollReadsEverythingAfterIt()
{
    Fixture f;
    f.loaded();
    QList<SonosGroup> light = household();
    for (SonosGroup &g : light)
        g.nowPlaying = NowPlaying();
    f.backend->transportStates = light;
    f.backend->groups[0].members[0].volume = 60; // changed since the panel was last open
    f.backend->setDelay(Op::fetchGroups, 200ms);
    // The icon poll starts at 30 s and the panel opens while it is running. The full read follows
    // once the poll has ended, 200 ms later, and its result is shown after another 200 ms.
    f.store->startPolling(false);
    f.clock.advance(30s);
    QCOMPARE(f.backend->calls(), QStringList { u"fetchTransportStates"_qs });
    f.store->setMenuOpen(true);
    f.clock.advance(200ms);
    QCOMPARE(f.backend->calls(), (QStringList { u"fetchTransportStates"_qs, u"fetchGroups"_qs }));
    f.clock.advance(200ms);
    QCOMPARE(f.shown(groupA).volume, 60);
    QVERIFY(!f.store->isRefreshing());
}

// Both a drag and an unfinished volume command make the loop leave out a pass, since a refresh
// then could disturb what the user is doing.
void SonosStoreTest::blockedPassIsSkipped_data()
{
    QTest::addColumn<bool>("dragging"); // else a volume send is pending
    QTest::newRow("drag in progress") << true;
    QTest::newRow("volume send pending") << false;
}

void SonosStoreTest::blockedPassIsSkipped()
{
    QFETCH(bool, dragging);
    Fixture f;
    f.loaded();
    // Sent at 1 s, the volume command stays unfinished until 41 s, which covers the pass due at 30
    // s but not the one at 60 s.
    f.backend->setDelay(Op::setVolume, 40s);
    f.store->startPolling(false);
    f.advance(1s);
    if (dragging)
        f.store->updateDrag(groupD, QPointF(10, 160), frames, ungroupZone);
    else
        f.store->setVolume(groupA, 50, true); // in flight until 41 s
    f.advance(30s); // the pass at 30 s is skipped
    QCOMPARE(f.backend->fetchCount(), 0);
    if (dragging) f.store->endDrag(); // over its own group: no action
    QCOMPARE(f.store->isDragging(), false);
    // The skipped pass is not made up for when the drag or the send ends; the loop simply waits
    // for its next turn. The clock goes from 31 s to 60 s here.
    f.advance(29s); // the pass at 60 s runs
    QCOMPARE(f.backend->fetchTimes(), QList<qint64>({ 60000 }));
}

// --- Derived values ----------------------------------------------------------------------

void SonosStoreTest::groupName_data()
{
    QTest::addColumn<QList<SonosGroup>>("groups");
    QTest::addColumn<QString>("groupID");
    QTest::addColumn<QString>("expected");
    QTest::newRow("coordinator's name") << household() << groupA << u"Alpha"_qs;
    QTest::newRow("no such group") << household() << u"RINCON_X"_qs << u"Group"_qs;
    QTest::newRow("no coordinator") << QList<SonosGroup> { SonosGroup(groupA, {}, TransportState::stopped, {}) }
                                    << groupA << u"Group"_qs;
}

void SonosStoreTest::groupName()
{
    QFETCH(QList<SonosGroup>, groups);
    QFETCH(QString, groupID);
    QFETCH(QString, expected);
    VirtualClock clock;
    // This constructor takes the groups directly, with no dragged speaker and no drop target, so
    // no backend needs to be set up.
    SonosStore store(groups, std::nullopt, std::nullopt, clock);
    QCOMPARE(store.groupName(groupID), expected);
}

void SonosStoreTest::derivedValuesNotifyOnlyOnChange()
{
    // Alpha's and Cinema's groups are silenced; Den is paused already. So nothing plays at the
    // start.
    QList<SonosGroup> quiet = household();
    quiet[0].transportState = TransportState::paused;
    quiet[1].transportState = TransportState::stopped;
    Fixture f(quiet);
    f.loaded();
    QVERIFY(!f.store->anyPlaying());
    QCOMPARE(f.store->totalSpeakerCount(), 4);
    QSignalSpy playing(f.store.get(), &SonosStore::anyPlayingChanged);
    QSignalSpy total(f.store.get(), &SonosStore::totalSpeakerCountChanged);
    QSignalSpy dragged(f.store.get(), &SonosStore::draggedSpeakerChanged);
    QSignalSpy multi(f.store.get(), &SonosStore::draggedSpeakerIsInMultiGroupChanged);

    // The volume changes the groups but not whether anything plays. Only the toggle below may
    // notify, and since Den was paused it starts playing.
    f.store->setVolume(groupA, 5, true);
    f.store->togglePlayPause(groupD);
    QVERIFY(f.store->anyPlaying());
    QCOMPARE(playing.count(), 1);

    // Beta shares a group with Alpha, which makes this a drag out of a group with several rooms.
    // The second update moves only the pointer and must not notify about the speaker again.
    f.store->updateDrag(u"RINCON_B"_qs, QPointF(1, 1), frames, ungroupZone);
    f.store->updateDrag(u"RINCON_B"_qs, QPointF(2, 2), frames, ungroupZone);
    QCOMPARE(f.store->draggedSpeaker(), f.shown(u"RINCON_B"_qs));
    QCOMPARE(f.store->draggedSpeakerName(), u"Beta"_qs);
    QVERIFY(f.store->draggedSpeakerIsInMultiGroup());
    QCOMPARE(dragged.count(), 1);
    QCOMPARE(multi.count(), 1);
    f.store->cancelDrag();
    QCOMPARE(f.store->draggedSpeaker(), std::nullopt);
    QVERIFY(!f.store->draggedSpeakerIsInMultiGroup());
    QCOMPARE(dragged.count(), 2);
    QCOMPARE(multi.count(), 2);

    f.backend->groups.removeLast();
    // Forced, because no time has passed since the play/pause toggle and its window would hold
    // back an ordinary refresh.
    f.store->refresh(true);
    QCOMPARE(f.store->totalSpeakerCount(), 3);
    QCOMPARE(total.count(), 1);
}

// --- User actions ------------------------------------------------------------------------

void SonosStoreTest::volumeDebounce_data()
{
    // A change is sent once the slider has rested for 75 ms, and a release sends at once. In the
    // interrupted drag the value 25, set at 50 ms, goes out at 125 ms, before the next move at 200
    // ms. The release at 260 ms then sends 35 without waiting for the timer.
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QList<VolumeStep>>("steps");
    QTest::addColumn<QStringList>("sent");
    QList<VolumeStep> burst;
    for (int i = 0; i < 20; ++i)
        burst.append({ i * 50, 12 + 2 * i, false }); // 12 … 50, each 50 ms after the last
    burst.append({ 1000, 50, true });
    const QList<VolumeStep> paused { { 0, 20, false }, { 50, 25, false }, { 200, 30, false }, { 250, 35, false },
        { 260, 35, true } };
    const QString unmute = u"setMute 192.0.2.1 false"_qs;
    QTest::newRow("a burst, then the release") << false << burst << QStringList { u"setVolume 192.0.2.1 50"_qs };
    QTest::newRow("a pause of 75 ms inside the drag")
        << false << paused << QStringList { u"setVolume 192.0.2.1 25"_qs, u"setVolume 192.0.2.1 35"_qs };
    // The second value comes 1 ms before the first would be sent and replaces it, so only 21 goes
    // out, 75 ms later.
    QTest::newRow("a drag that stops without a release")
        << false << QList<VolumeStep> { { 0, 20, false }, { 74, 21, false } }
        << QStringList { u"setVolume 192.0.2.1 21"_qs };
    // A muted speaker is unmuted exactly once, before the first volume that is really sent.
    QTest::newRow("muted: a burst, then the release")
        << true << burst << QStringList { unmute, u"setVolume 192.0.2.1 50"_qs };
    QTest::newRow("muted: a pause of 75 ms inside the drag")
        << true << paused << QStringList { unmute, u"setVolume 192.0.2.1 25"_qs, u"setVolume 192.0.2.1 35"_qs };
    // The slider passed 20 on its way, which already showed the speaker as unmuted. The unmute is
    // therefore sent even though the volume that finally goes out is 0.
    QTest::newRow("muted: raised, then down to 0")
        << true << QList<VolumeStep> { { 0, 20, false }, { 50, 0, false }, { 60, 0, true } }
        << QStringList { unmute, u"setVolume 192.0.2.1 0"_qs };
}

void SonosStoreTest::volumeDebounce()
{
    QFETCH(bool, muted);
    QFETCH(QList<VolumeStep>, steps);
    QFETCH(QStringList, sent);
    QList<SonosGroup> groups = household();
    groups[0].members[0].isMuted = muted;
    Fixture f(groups);
    f.loaded();
    int now = 0;
    for (const VolumeStep &step : steps) {
        // The steps hold absolute times, so the clock is moved by the difference from the previous
        // one.
        f.advance(std::chrono::milliseconds(step.atMs - now));
        now = step.atMs;
        f.store->setVolume(groupA, step.value, step.immediate);
        QCOMPARE(f.shown(groupA).volume, step.value);
        // Every table row starts with a volume above 0, so a muted speaker must be shown unmuted
        // from the first step on, long before anything is sent.
        QVERIFY(!f.shown(groupA).isMuted);
        if (!step.immediate) QVERIFY(f.store->hasPendingVolumeSend());
    }
    // Long enough for a last waiting send to go out, or for a surplus one to be caught.
    f.advance(1s);
    QCOMPARE(f.backend->commands(), sent);
    QVERIFY(!f.store->hasPendingVolumeSend());
}

// Requests are cut to the range 0 to 100: 140 becomes 100 and -5 becomes 0, both on screen and in
// the command. Only a volume above 0 lifts the mute.
void SonosStoreTest::volumeEdit_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("requested");
    QTest::addColumn<bool>("muteFails");
    QTest::addColumn<int>("shownVolume");
    QTest::addColumn<bool>("shownMuted");
    QTest::addColumn<QStringList>("sent");
    QTest::newRow("raising a muted speaker unmutes it first")
        << true << 30 << false << 30 << false
        << QStringList { u"setMute 192.0.2.4 false"_qs, u"setVolume 192.0.2.4 30"_qs };
    QTest::newRow("lowering a muted speaker to 0 keeps it muted")
        << true << 0 << false << 0 << true << QStringList { u"setVolume 192.0.2.4 0"_qs };
    QTest::newRow("above 100") << false << 140 << false << 100 << false
                               << QStringList { u"setVolume 192.0.2.4 100"_qs };
    QTest::newRow("below 0") << false << -5 << false << 0 << false << QStringList { u"setVolume 192.0.2.4 0"_qs };
    // The expected volume of 30 without mute is the state right after the edit, before the refusal
    // has arrived.
    QTest::newRow("a failed unmute sends no volume")
        << true << 30 << true << 30 << false << QStringList { u"setMute 192.0.2.4 false"_qs };
}

void SonosStoreTest::volumeEdit()
{
    QFETCH(bool, muted);
    QFETCH(int, requested);
    QFETCH(bool, muteFails);
    QFETCH(int, shownVolume);
    QFETCH(bool, shownMuted);
    QFETCH(QStringList, sent);
    QList<SonosGroup> groups = household();
    groups[2].members[0].isMuted = muted;
    Fixture f(groups);
    f.loaded();
    if (muteFails) f.backend->setFailure(Op::setMute, RecordingTransport::sampleError());
    // The unmute takes a while, so a volume sent without waiting for its result would be recorded
    // even in the row where the unmute fails.
    f.backend->setDelay(Op::setMute, 10ms);
    f.store->setVolume(groupD, requested, false);
    // Checked before the clock moves: the edit is shown at once, whatever the debounce and the
    // commands do later.
    QCOMPARE(f.shown(groupD).volume, shownVolume);
    QCOMPARE(f.shown(groupD).isMuted, shownMuted);
    f.advance(1s);
    QCOMPARE(f.backend->commands(), sent);
    QVERIFY(!f.store->hasPendingVolumeSend());
}

// An ID that is not in the shown groups ends each action before it changes, sends or schedules
// anything. Volume is tried in both its debounced and its immediate form.
void SonosStoreTest::unknownSpeakerDoesNothing()
{
    Fixture f;
    f.loaded();
    QSignalSpy groups(f.store.get(), &SonosStore::groupsChanged);
    f.store->setVolume(u"RINCON_X"_qs, 50, false);
    f.store->setVolume(u"RINCON_X"_qs, 50, true);
    f.store->toggleMute(u"RINCON_X"_qs);
    f.store->togglePlayPause(u"RINCON_X"_qs);
    f.store->toggleNightSound(u"RINCON_X"_qs);
    f.store->perform(GroupingAction::join(u"RINCON_X"_qs, groupA));
    QVERIFY(!f.store->hasPendingVolumeSend());
    // Gives a debounced send or a follow-up refresh the time to appear, were one waiting.
    f.advance(5s);
    QCOMPARE(f.backend->calls(), QStringList());
    QCOMPARE(groups.count(), 0);
}

// A transitioning group counts as playing, so the button pauses it. Den's group is used
// throughout, with only its starting state changed.
void SonosStoreTest::playPause_data()
{
    QTest::addColumn<TransportState>("state");
    QTest::addColumn<TransportState>("shown");
    QTest::addColumn<QString>("sent");
    QTest::newRow("pausing a transitioning group")
        << TransportState::transitioning << TransportState::paused << u"pause 192.0.2.4"_qs;
    QTest::newRow("starting a stopped group")
        << TransportState::stopped << TransportState::playing << u"play 192.0.2.4"_qs;
    QTest::newRow("pausing a playing group")
        << TransportState::playing << TransportState::paused << u"pause 192.0.2.4"_qs;
}

void SonosStoreTest::playPause()
{
    QFETCH(TransportState, state);
    QFETCH(TransportState, shown);
    QFETCH(QString, sent);
    QList<SonosGroup> groups = household();
    groups[2].transportState = state;
    Fixture f(groups);
    f.loaded();
    QSignalSpy changed(f.store.get(), &SonosStore::groupsChanged);
    f.store->togglePlayPause(groupD);
    QCOMPARE(f.shownGroup(groupD).transportState, shown);
    // The new state is shown with a single change, before any answer from the backend is fetched.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.backend->commands(), QStringList { sent });
}

// Cinema starts with Night Sound off and Speech Enhancement on. Missing settings are treated as
// both off, so a toggle creates them with the chosen one on and the other off.
void SonosStoreTest::homeTheaterToggle_data()
{
    QTest::addColumn<bool>("nightSound"); // else Speech Enhancement
    QTest::addColumn<bool>("hasSettings");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("sent");
    QTest::newRow("Night Sound without settings")
        << true << false << u"night on, speech off"_qs << u"setNightSound 192.0.2.3 true"_qs;
    QTest::newRow("Night Sound on") << true << true << u"night on, speech on"_qs << u"setNightSound 192.0.2.3 true"_qs;
    QTest::newRow("Speech Enhancement off")
        << false << true << u"night off, speech off"_qs << u"setSpeechEnhancement 192.0.2.3 false"_qs;
    QTest::newRow("Speech Enhancement without settings")
        << false << false << u"night off, speech on"_qs << u"setSpeechEnhancement 192.0.2.3 true"_qs;
}

void SonosStoreTest::homeTheaterToggle()
{
    QFETCH(bool, nightSound);
    QFETCH(bool, hasSettings);
    QFETCH(QString, shown);
    QFETCH(QString, sent);
    QList<SonosGroup> groups = household();
    if (!hasSettings) groups[1].homeTheaterAudio = std::nullopt;
    Fixture f(groups);
    f.loaded();
    if (nightSound)
        f.store->toggleNightSound(groupC);
    else
        f.store->toggleSpeechEnhancement(groupC);
    QCOMPARE(describe(f.shownGroup(groupC).homeTheaterAudio), shown);
    QCOMPARE(f.backend->commands(), QStringList { sent });
}

// The refusal arrives after 300 ms and sets off a refresh at once. If the 2 s lock from the toggle
// were still in force, that refresh would keep showing Night Sound as on.
void SonosStoreTest::failedHomeTheaterCommandDropsTheLock()
{
    Fixture f;
    f.loaded();
    f.backend->setFailure(Op::setNightSound, RecordingTransport::sampleError());
    f.backend->setDelay(Op::setNightSound, 300ms);
    f.store->toggleNightSound(groupC);
    QCOMPARE(describe(f.shownGroup(groupC).homeTheaterAudio), u"night on, speech on"_qs);
    f.advance(300ms); // well inside the 2 s lock, yet the real setting returns
    QCOMPARE(f.backend->calls(), QStringList({ u"setNightSound 192.0.2.3 true"_qs, u"fetchGroups"_qs }));
    QCOMPARE(describe(f.shownGroup(groupC).homeTheaterAudio), u"night off, speech on"_qs);
}

// A refused command shows what was shown before it at once, not once a lock or a refresh
// has run out (here no refresh lands: reads take 10 s).
void SonosStoreTest::failedCommandShowsTheStateBeforeAtOnce_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("operation");
    QTest::newRow("volume") << u"volume"_qs << int(Op::setVolume);
    // Den is muted, so raising its volume sends an unmute first, and that is the command refused
    // here. Both the volume and the mute must go back.
    QTest::newRow("unmuting volume") << u"unmutingVolume"_qs << int(Op::setMute);
    QTest::newRow("mute") << u"mute"_qs << int(Op::setMute);
    QTest::newRow("group volume") << u"groupVolume"_qs << int(Op::setGroupVolume);
    QTest::newRow("play/pause") << u"playPause"_qs << int(Op::pause);
    QTest::newRow("stop") << u"stop"_qs << int(Op::stop);
    QTest::newRow("Night Sound") << u"nightSound"_qs << int(Op::setNightSound);
    QTest::newRow("join") << u"join"_qs << int(Op::joinGroup);
}

void SonosStoreTest::failedCommandShowsTheStateBeforeAtOnce()
{
    QFETCH(QString, action);
    QFETCH(int, operation);
    Fixture f;
    f.loaded();
    const QList<SonosGroup> before = f.store->groups();
    // Only the operation named in the row fails. The immediate form of the volume edits is used
    // below, so the refusal is due 100 ms after the action in every row.
    f.backend->setFailure(Op(operation), RecordingTransport::sampleError());
    f.backend->setDelay(Op(operation), 100ms);
    f.backend->setDelay(Op::fetchGroups, 10s);
    if (action == u"volume")
        f.store->setVolume(u"RINCON_B"_qs, 70, true);
    else if (action == u"unmutingVolume")
        f.store->setVolume(groupD, 40, true);
    else if (action == u"mute")
        f.store->toggleMute(u"RINCON_B"_qs);
    else if (action == u"groupVolume")
        f.store->setGroupVolume(groupA, 80, true);
    else if (action == u"playPause")
        f.store->togglePlayPause(groupA);
    else if (action == u"stop")
        f.store->stop(groupA);
    else if (action == u"nightSound")
        f.store->toggleNightSound(groupC);
    else if (action == u"join")
        f.store->joinGroup(groupD, groupA);
    // Makes sure that the action really changed what is shown; otherwise the comparison after the
    // refusal would pass without any rollback.
    QVERIFY(f.store->groups() != before); // shown at once
    f.advance(100ms); // refused
    QCOMPARE(f.store->groups(), before);
}

// Successful commands are followed by a refresh after a delay that depends on the action, while a
// failed one mostly refreshes at once, given as 0. Next track waits 800 ms either way. Mute and
// volume rows expect none, given as -1.
void SonosStoreTest::followUpRefresh_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<int>("refreshAfterMs"); // -1: none
    QTest::newRow("play/pause") << u"playPause"_qs << false << 700;
    QTest::newRow("play/pause, failed") << u"playPause"_qs << true << 0;
    QTest::newRow("next track") << u"nextTrack"_qs << false << 800;
    QTest::newRow("next track, failed") << u"nextTrack"_qs << true << 800;
    QTest::newRow("join") << u"join"_qs << false << 900;
    QTest::newRow("join, failed") << u"join"_qs << true << 0;
    QTest::newRow("Night Sound") << u"nightSound"_qs << false << -1;
    QTest::newRow("Night Sound, failed") << u"nightSound"_qs << true << 0;
    QTest::newRow("mute") << u"mute"_qs << false << -1;
    QTest::newRow("mute, failed") << u"mute"_qs << true << -1;
    QTest::newRow("volume, failed") << u"volume"_qs << true << -1;
}

void SonosStoreTest::followUpRefresh()
{
    QFETCH(QString, action);
    QFETCH(bool, fails);
    QFETCH(int, refreshAfterMs);
    Fixture f;
    f.loaded();
    if (fails) {
        for (const Op op : { Op::pause, Op::nextTrack, Op::joinGroup, Op::setNightSound, Op::setMute, Op::setVolume })
            f.backend->setFailure(op, RecordingTransport::sampleError());
    }
    const QHash<QString, std::function<void()>> actions {
        { u"playPause"_qs, [&] { f.store->togglePlayPause(groupA); } },
        { u"nextTrack"_qs, [&] { f.store->nextTrack(groupA); } },
        { u"join"_qs, [&] { f.store->joinGroup(groupD, groupA); } },
        { u"nightSound"_qs, [&] { f.store->toggleNightSound(groupC); } },
        { u"mute"_qs, [&] { f.store->toggleMute(groupA); } },
        { u"volume"_qs, [&] { f.store->setVolume(groupA, 3, true); } },
    };
    actions.value(action)();
    // Each action here sends one command: the volume edit is immediate and Alpha is not muted, so
    // no unmute goes ahead of it.
    QCOMPARE(f.backend->commands().size(), 1);
    // Stops 1 ms short of the expected time, so that a refresh that comes too early is caught as
    // well as one that comes too late.
    if (refreshAfterMs > 0) {
        f.advance(std::chrono::milliseconds(refreshAfterMs - 1));
        QCOMPARE(f.backend->fetchCount(), 0);
        f.advance(1ms);
    }
    QCOMPARE(f.backend->fetchCount(), refreshAfterMs >= 0 ? 1 : 0);
    // Polling was never started, so a further fetch in this time could only be a surplus
    // follow-up.
    f.advance(10s);
    QCOMPARE(f.backend->fetchCount(), refreshAfterMs >= 0 ? 1 : 0);
    // A forced refresh shows the speakers' real state.
    if (refreshAfterMs >= 0) QCOMPARE(f.store->groups(), household());
}

// --- Drag and drop -----------------------------------------------------------------------

void SonosStoreTest::hoverOverOneTargetChangesItOnce()
{
    Fixture f;
    f.loaded();
    // Recording the motion inside the signal handlers shows that it is set before the change is
    // announced. A view that starts an animation on the signal would otherwise use the previous
    // motion.
    QList<Motion> motions; // the motion in force when each change is signalled
    const auto record = [&] { motions.append(f.store->lastMotion()); };
    connect(f.store.get(), &SonosStore::draggedSpeakerIDChanged, this, record);
    connect(f.store.get(), &SonosStore::activeDropTargetChanged, this, record);
    QSignalSpy location(f.store.get(), &SonosStore::dragLocationChanged);
    // The points run from (10, 20) to (39, 49), all inside group A's frame. The location changes
    // 30 times, but the dragged speaker and the drop target change once each, which gives the two
    // motions.
    for (int i = 0; i < 30; ++i)
        f.store->updateDrag(groupD, QPointF(10 + i, 20 + i), frames, ungroupZone); // all over group A
    QCOMPARE(motions, QList<Motion>({ Motion::QuickSettle, Motion::DragNudge }));
    QCOMPARE(location.count(), 30);
    QCOMPARE(f.store->dropTargetKind(), SonosStore::DropTargetKind::Group);
    QCOMPARE(f.store->dropTargetGroupID(), groupA);
    f.store->updateDrag(groupD, QPointF(39, 49), frames, ungroupZone); // the same point again
    QCOMPARE(location.count(), 30);
    f.store->updateDrag(groupD, QPointF(10, 500), frames, ungroupZone); // over nothing
    QCOMPARE(f.store->activeDropTarget(), std::nullopt);
    // Leaving the group is one more change of target; the repeated point before it added nothing.
    QCOMPARE(motions.size(), 3);
}

// The shape lists each group as its coordinator, a colon and its members, with groups in the order
// shown. Dropping a room where it already belongs, or a single room onto the ungroup zone, changes
// nothing and sends nothing.
void SonosStoreTest::drop_data()
{
    QTest::addColumn<QString>("speakerID");
    QTest::addColumn<QPointF>("releasedAt");
    QTest::addColumn<QString>("shape"); // the groups shown right after the drop
    QTest::addColumn<QStringList>("sent");
    const QString before = u"A:A,B C:C D:D"_qs;
    QTest::newRow("over nothing") << groupD << QPointF(10, 500) << before << QStringList();
    QTest::newRow("over its own group") << u"RINCON_B"_qs << QPointF(10, 10) << before << QStringList();
    QTest::newRow("a single room onto another group")
        << groupD << QPointF(10, 10) << u"A:A,B,D C:C"_qs << QStringList { u"joinGroup 192.0.2.4 RINCON_A"_qs };
    QTest::newRow("onto the ungroup zone")
        << u"RINCON_B"_qs << QPointF(10, 210) << u"A:A C:C B:B D:D"_qs << QStringList { u"ungroup 192.0.2.2"_qs };
    QTest::newRow("a single room onto the ungroup zone") << groupD << QPointF(10, 210) << before << QStringList();
}

void SonosStoreTest::drop()
{
    QFETCH(QString, speakerID);
    QFETCH(QPointF, releasedAt);
    QFETCH(QString, shape);
    QFETCH(QStringList, sent);
    Fixture f;
    f.loaded();
    PanelPresenter panel;
    panel.setStore(f.store.get());
    QAbstractItemModelTester tester(panel.groupModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // A reset would make a view rebuild its rows. The model has to reach the new grouping through
    // finer changes, which the tester above checks for consistency.
    QSignalSpy reset(panel.groupModel(), &QAbstractItemModel::modelReset);
    QList<Motion> motions;
    connect(f.store.get(), &SonosStore::groupsChanged, this, [&] { motions.append(f.store->lastMotion()); });
    f.store->updateDrag(speakerID, releasedAt, frames, ungroupZone);
    f.store->endDrag();
    QVERIFY(!f.store->isDragging());
    QCOMPARE(f.store->activeDropTarget(), std::nullopt);
    // The last location outlives the drag, although the dragged speaker and the target are
    // cleared.
    QCOMPARE(f.store->dragLocation(), releasedAt);

    QStringList parts;
    for (const SonosGroup &g : f.store->groups()) {
        // Cutting the first seven characters removes "RINCON_", so that RINCON_B reads as B in the
        // shape.
        QStringList ids;
        for (const SonosSpeaker &m : g.members)
            ids << m.id.mid(7);
        parts << g.coordinatorID.mid(7) + u':' + ids.join(u',');
    }
    QCOMPARE(parts.join(u' '), shape);
    QCOMPARE(panel.groupModel()->groups(), f.store->groups());
    QCOMPARE(reset.count(), 0);
    QCOMPARE(f.backend->commands(), sent);
    // A drop that acts changes the groups exactly once, with the reorder motion already in force
    // at the signal. One without an action must not signal at all.
    QCOMPARE(motions, sent.isEmpty() ? QList<Motion>() : QList<Motion> { Motion::Reorder });
    if (!sent.isEmpty()) {
        // The grouping window holds back the polling loop's refreshes, not forced ones.
        f.store->refresh(false);
        QCOMPARE(f.backend->fetchCount(), 0);
    }
}

// The pointer is over group A, so ending the drag there would have joined Den to it. After the
// cancellation a late end of the drag finds nothing to act on, and no command or refresh follows.
void SonosStoreTest::cancelDragTakesNoAction()
{
    Fixture f;
    f.loaded();
    f.store->updateDrag(groupD, QPointF(10, 10), frames, ungroupZone);
    f.store->cancelDrag();
    f.store->endDrag();
    f.advance(5s);
    QCOMPARE(f.backend->calls(), QStringList());
    QCOMPARE(f.store->groups(), household());
}

// --- Lifetime ----------------------------------------------------------------------------

void SonosStoreTest::tasksEndQuietlyWhenTheStoreIsGone()
{
    Fixture f;
    f.loaded();
    // The log is shared because the backend dies with the store, and its own call list with it.
    // This copy can still be read afterwards and would record calls made late.
    auto journal = std::make_shared<QStringList>();
    f.backend->journal = journal;
    f.backend->setDelay(Op::fetchGroups, 1s);
    f.store->startPolling(false);
    f.store->setMenuOpen(true); // a fetch in flight
    f.store->setVolume(groupA, 50, false); // a debounced send waiting
    f.store->nextTrack(groupA); // a follow-up refresh waiting
    f.store->toggleNightSound(groupC);
    // At this moment a fetch is in flight, a volume send waits for its debounce, a follow-up
    // refresh waits after the track change, and the polling loop is between passes. All of them
    // must end without touching the destroyed store.
    f.store.reset();
    f.clock.advance(60s);
    // Only what had been sent before the store went away is listed. The debounced volume is
    // missing, and so are any later fetches, even after 60 s.
    QCOMPARE(
        *journal, QStringList({ u"fetchGroups"_qs, u"nextTrack 192.0.2.1"_qs, u"setNightSound 192.0.2.3 true"_qs }));
    // No coroutine may be left waiting on the clock, as it would never be resumed by anything that
    // still exists.
    QCOMPARE(f.clock.sleepers(), 0);
}

void SonosStoreTest::previewStoreShowsItsGroupsAndReachesNothing()
{
    VirtualClock clock;
    // This constructor puts the store straight into the middle of a drag, with Den held over
    // Alpha's group, without any pointer updates.
    SonosStore store(household(), groupD, DropTarget::group(groupA), clock);
    PanelPresenter panel;
    panel.setStore(&store);
    QCOMPARE(store.groups(), household());
    QCOMPARE(panel.groupModel()->count(), 3);
    QCOMPARE(store.lastUpdated(), clock.now());
    QCOMPARE(store.draggedSpeakerID(), groupD);
    QCOMPARE(store.activeDropTarget(), DropTarget::group(groupA));
    // The store has no household to read from behind it. A refresh succeeds with an empty list, so
    // the given groups disappear and no error is shown, and the presenter's model follows.
    store.refresh(true);
    QVERIFY(store.groups().isEmpty());
    QCOMPARE(store.errorMessage(), std::nullopt);
    QCOMPARE(panel.groupModel()->count(), 0);
}

// The presenter is used here only for its model, without a window, so a core application without a
// GUI is enough.
QTEST_GUILESS_MAIN(SonosStoreTest)
#include "tst_SonosStore.moc"
