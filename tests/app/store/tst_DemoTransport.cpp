// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupingPlanner.h"
#include "panel/GroupListModel.h"
#include "panel/PanelPresenter.h"
#include "store/DemoData.h"
#include "store/DemoTransport.h"
#include "store/NoOpTransport.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <QAbstractItemModelTester>
#include <QCoroTask>
#include <QHostAddress>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString living = u"RINCON_00000000000101400"_qs;
const QString kitchen = u"RINCON_00000000000201400"_qs;
const QString dining = u"RINCON_00000000000301400"_qs;
const QString bedroom = u"RINCON_00000000000401400"_qs;
const QString office = u"RINCON_00000000000501400"_qs;

// "Living Room, Kitchen, Dining Room | Bedroom | Office"
QString rooms(const QList<SonosGroup> &groups)
{
    QStringList parts;
    for (const SonosGroup &g : groups) {
        QStringList names;
        for (const SonosSpeaker &m : g.members)
            names << m.name;
        parts << names.join(u", "_qs);
    }
    return parts.join(u" | "_qs);
}

// The demo backend behind a real store, on virtual time.
struct Demo {
    // Member order matters. The clock must exist before the store that takes it, and the presenter
    // is destroyed before the store it was given. The tester comes last because it is built on the
    // presenter's model.
    VirtualClock clock;
    SonosStore store { std::make_unique<DemoTransport>(DemoData::sampleGroups()), clock };
    // The panel's model of the groups, which must stay sound through every change.
    PanelPresenter presenter;
    QAbstractItemModelTester tester { presenter.groupModel(), QAbstractItemModelTester::FailureReportingMode::QtTest };

    Demo()
    {
        presenter.setStore(&store);
        // The demo backend answers without waiting, so the groups are already shown when the
        // constructor returns.
        store.refresh(true);
    }
    // Runs every follow-up refresh that is due.
    void settle() { clock.advance(5s); }
    const SonosGroup &group(const QString &id) const
    {
        for (const SonosGroup &g : store.groups())
            if (g.coordinatorID == id) return g;
        qFatal("no such group");
    }
};

// QCoro tasks start running when they are called, so a task that never suspends has filled the
// result by the time this returns. The task is taken by value so that it lives in the coroutine's
// own frame, while the caller must keep the output alive until the end.
template <typename T> QCoro::Task<> store(QCoro::Task<T> task, std::optional<T> *out)
{
    out->emplace(co_await std::move(task));
}

// The result of one backend operation, which has finished by the time it returns (nothing
// in the demo waits).
template <typename T> T finished(QCoro::Task<T> task)
{
    // An empty optional tells "not finished" apart from every possible result, and spares the
    // result type a default constructor.
    std::optional<T> result;
    store(std::move(task), &result);
    // A task still suspended here would later write into a local variable that is gone, so the
    // process is aborted instead of returning.
    if (!result) qFatal("the operation did not finish at once");
    return std::move(*result);
}

} // namespace

// Tests of what the panel would show go through the Demo struct, with a store and a presenter in
// front of the backend. Tests of the backend's own answers call a bare transport through
// finished().
class DemoTransportTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sampleGroups();
    void firstRefreshShowsTheStoredOrder();
    void kitchenOntoBedroom();
    void ungroupDiningRoom();
    void nextTrackChangesNothing();
    void playOnlyAtACoordinator_data();
    void playOnlyAtACoordinator();
    void speechEnhancementStaysOff();
    void volumeAndMuteEditEveryGroupOnce();
    void noOpBackend();
};

void DemoTransportTest::sampleGroups()
{
    const QList<SonosGroup> &groups = DemoData::sampleGroups();
    QCOMPARE(&groups, &DemoData::sampleGroups()); // built once
    QCOMPARE(rooms(groups), u"Living Room, Kitchen, Dining Room | Bedroom | Office"_qs);
    QCOMPARE(groups[0].transportState, TransportState::playing);
    QCOMPARE(groups[0].nowPlaying,
        NowPlaying(u"Tidewater Signals"_qs, u"Petra Lindqvell"_qs, u"Lantern Season"_qs, {}, false));
    QCOMPARE(groups[1].nowPlaying, NowPlaying(u"TV Audio"_qs, {}, {}, {}, true));
    QCOMPARE(groups[1].homeTheaterAudio, HomeTheaterAudio({ false, true }));
    QCOMPARE(groups[2].transportState, TransportState::paused);
    QCOMPARE(groups[2].nowPlaying, NowPlaying(u"Glasswing Nocturne"_qs, u"Aurel Fennimore"_qs, {}, {}, false));
    QCOMPARE(groups[2].members[0], SonosSpeaker(office, u"Office"_qs, u"192.0.2.14"_qs, 20, true, true, true));
    // Every address is in the documentation range, never a real host.
    const auto documentation = QHostAddress::parseSubnet(u"192.0.2.0/24"_qs);
    for (const SonosGroup &g : groups)
        for (const SonosSpeaker &m : g.members)
            QVERIFY2(QHostAddress(m.ip).isInSubnet(documentation), qPrintable(m.ip));
}

// The second check gives the first its meaning: the sample order differs from the sorted one, so
// equality shows that the first refresh kept the backend's order.
void DemoTransportTest::firstRefreshShowsTheStoredOrder()
{
    Demo demo;
    QCOMPARE(demo.store.groups(), DemoData::sampleGroups());
    QVERIFY(GroupingPlanner::sortGroups(DemoData::sampleGroups()) != DemoData::sampleGroups()); // not re-sorted
}

// Kitchen leaves a group it did not coordinate, so Living Room keeps its place as coordinator with
// Dining Room still in it.
void DemoTransportTest::kitchenOntoBedroom()
{
    Demo demo;
    demo.store.perform(GroupingAction::join(kitchen, bedroom));
    demo.settle();
    // Bedroom coordinates, so it comes first; the list is re-sorted (both groups play).
    QCOMPARE(rooms(demo.store.groups()), u"Bedroom, Kitchen | Living Room, Dining Room | Office"_qs);
    // Sorting the shown list again must change nothing, which holds only if it is already in the
    // planner's order.
    QCOMPARE(demo.store.groups(), GroupingPlanner::sortGroups(demo.store.groups()));
}

// Three groups become four. The room taken out starts with a stopped transport and an empty track
// instead of inheriting those of the group it left.
void DemoTransportTest::ungroupDiningRoom()
{
    Demo demo;
    demo.store.perform(GroupingAction::ungroup(dining));
    demo.settle();
    QCOMPARE(demo.store.groups().size(), 4);
    const SonosGroup &alone = demo.group(dining);
    QCOMPARE(rooms({ alone }), u"Dining Room"_qs);
    QCOMPARE(alone.transportState, TransportState::stopped);
    QCOMPARE(alone.nowPlaying, NowPlaying());
}

void DemoTransportTest::nextTrackChangesNothing()
{
    Demo demo;
    demo.store.nextTrack(living);
    demo.settle();
    QCOMPARE(demo.store.groups(), DemoData::sampleGroups());
}

void DemoTransportTest::playOnlyAtACoordinator_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<bool>("officePlays");
    QTest::newRow("the coordinator") << u"192.0.2.14"_qs << true;
    QTest::newRow("a member that coordinates nothing") << u"192.0.2.11"_qs << false;
    QTest::newRow("no speaker") << u"not an address"_qs << false;
}

// Talks to the transport directly, so that both the result of the command and the groups it holds
// afterwards can be checked without the store's own edits in between.
void DemoTransportTest::playOnlyAtACoordinator()
{
    QFETCH(QString, ip);
    QFETCH(bool, officePlays);
    DemoTransport demo(DemoData::sampleGroups());
    QVERIFY(finished(demo.play(ip)).ok());
    QList<SonosGroup> expected = DemoData::sampleGroups();
    if (officePlays) expected[2].transportState = TransportState::playing;
    QCOMPARE(finished(demo.fetchGroups()).value(), expected);
}

// The sample has speech enhancement on, so one toggle turns it off. The first check sees the
// store's immediate edit; the last one sees what the backend kept.
void DemoTransportTest::speechEnhancementStaysOff()
{
    Demo demo;
    demo.store.toggleSpeechEnhancement(bedroom);
    QCOMPARE(demo.group(bedroom).homeTheaterAudio, HomeTheaterAudio({ false, false }));
    demo.settle();
    // By now the 5 s of settle() have outlasted the store's hold on its own edit, so this refresh
    // takes the backend's value.
    demo.store.refresh(true);
    QCOMPARE(demo.group(bedroom).homeTheaterAudio, HomeTheaterAudio({ false, false }));
}

void DemoTransportTest::volumeAndMuteEditEveryGroupOnce()
{
    // The same address in two groups: each group's first such member is edited.
    QList<SonosGroup> groups = DemoData::sampleGroups();
    // Bedroom's group had one member, so the copy of Kitchen becomes its index 1. Living Room's
    // had three, so there the second copy becomes index 3, behind the original at index 1.
    groups[1].members.append(groups[0].members[1]);
    groups[0].members.append(groups[0].members[1]);
    DemoTransport demo(groups);
    QVERIFY(finished(demo.setVolume(u"192.0.2.11"_qs, 77)).ok());
    QVERIFY(finished(demo.setMute(u"192.0.2.11"_qs, true)).ok());
    const QList<SonosGroup> after = finished(demo.fetchGroups()).value();
    QCOMPARE(after[0].members[1].volume, 77);
    QCOMPARE(after[0].members[1].isMuted, true);
    QCOMPARE(after[0].members[3].volume, 42); // the second one in the same group is left
    QCOMPARE(after[1].members[1].volume, 77);
    QCOMPARE(after[1].members[1].isMuted, true);
}

// Reading gives a successful empty household instead of an error, and commands succeed without a
// speaker to receive them.
void DemoTransportTest::noOpBackend()
{
    NoOpTransport none;
    QVERIFY(finished(none.fetchGroups()).value().isEmpty());
    QVERIFY(finished(none.setVolume(u"192.0.2.10"_qs, 5)).ok());
    QVERIFY(finished(none.joinGroup(u"192.0.2.10"_qs, living)).ok());
    QVERIFY(finished(none.setSpeechEnhancement(u"192.0.2.10"_qs, true)).ok());
}

QTEST_GUILESS_MAIN(DemoTransportTest)
#include "tst_DemoTransport.moc"
