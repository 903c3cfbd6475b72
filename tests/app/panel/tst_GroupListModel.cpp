// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupingPlanner.h"
#include "panel/GroupListModel.h"
#include "panel/MemberListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The letter gives both ID and name: "A" becomes RINCON_A, "A Room". The address is the same for
// all of them, so the ID is what tells speakers apart.
SonosSpeaker speaker(const QString &letter, int volume = 20)
{
    return SonosSpeaker(u"RINCON_"_qs + letter, letter + u" Room"_qs, u"192.0.2.9"_qs, volume);
}

// The letter names the coordinator and should be that of one of the members, since the
// coordinator's ID is built from it.
SonosGroup group(const QString &letter, QList<SonosSpeaker> members, TransportState state = TransportState::playing)
{
    return SonosGroup(u"RINCON_"_qs + letter, std::move(members), state, NowPlaying(u"Song"_qs, {}, {}, {}, false));
}

// A+B playing, C alone playing, D alone paused.
QList<SonosGroup> household()
{
    // The tests address these groups by row: A is 0, C is 1, D is 2.
    return { group(u"A"_qs, { speaker(u"A"_qs), speaker(u"B"_qs) }), group(u"C"_qs, { speaker(u"C"_qs) }),
        group(u"D"_qs, { speaker(u"D"_qs) }, TransportState::paused) };
}

// Counts of every structural signal of one model.
struct Spies {
    // Spies record from the moment they are constructed, so a test fills its model first and
    // creates them afterwards; otherwise the initial rows would be counted too.
    QSignalSpy inserted, removed, moved, changed, reset, layout;

    explicit Spies(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , moved(model, &QAbstractItemModel::rowsMoved)
        , changed(model, &QAbstractItemModel::dataChanged)
        , reset(model, &QAbstractItemModel::modelReset)
        , layout(model, &QAbstractItemModel::layoutChanged)
    {
    }
    // Counts signals, not rows: three rows removed in one go count as 1.
    int structural() const { return int(inserted.count() + removed.count() + moved.count()); }
};

} // namespace

// The tests that change a model follow one pattern: fill it with household(), attach spies, call
// setGroups() once more with a changed copy, then compare both the resulting data and the signals
// that led there. GroupListModel holds one row per group and a MemberListModel for each row, so a
// change may show in the outer model, in an inner one or in both.
class GroupListModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void transitions_data();
    void transitions();
    void changedRowsNameExactlyTheirChangedRoles_data();
    void changedRowsNameExactlyTheirChangedRoles();
    void volumeChangeTouchesOneMemberRow();
    void regroupKeepsSurvivingRowModels();
    void rolesStartAtUserRole();
};

void GroupListModelTest::transitions_data()
{
    QTest::addColumn<QList<SonosGroup>>("to");
    QTest::addColumn<int>("groupStructural"); // inserts + removes + moves on the group model
    QTest::addColumn<int>("groupChanged"); // dataChanged on the group model

    // An equal list must cause no signal at all, so refreshing an unchanged household costs the
    // view nothing.
    QTest::newRow("equal") << household() << 0 << 0;

    QList<SonosGroup> paused = household();
    paused[1].transportState = TransportState::paused;
    QTest::newRow("one group pauses") << paused << 0 << 1;

    QList<SonosGroup> reordered = household();
    // D goes from the last row to the first, giving D, A, C. That must be one move, not a removal
    // and an insertion, and no row's data changes.
    reordered.move(2, 0);
    QTest::newRow("a group moves up") << reordered << 1 << 0;

    // D's row disappears, which is the structural signal, and C's row changes because it gains a
    // member.
    const QList<SonosGroup> joined
        = GroupingPlanner::applying(GroupingAction::join(u"RINCON_D"_qs, u"RINCON_C"_qs), household());
    QTest::newRow("D joins C") << joined << 1 << 1;

    // The reverse case: B gets a row of its own, and A's row changes because it loses a member.
    const QList<SonosGroup> ungrouped = GroupingPlanner::applying(GroupingAction::ungroup(u"RINCON_B"_qs), household());
    QTest::newRow("B leaves A") << ungrouped << 1 << 1;

    // All three rows go in a single removal.
    QTest::newRow("household gone") << QList<SonosGroup>() << 1 << 0;
}

// Whatever the change, the models end equal to the target, QAbstractItemModelTester finds
// nothing wrong, and no reset or layout change is ever emitted.
void GroupListModelTest::transitions()
{
    QFETCH(QList<SonosGroup>, to);
    QFETCH(int, groupStructural);
    QFETCH(int, groupChanged);
    GroupListModel model;
    model.setGroups(household());
    // Checks the model's signals against its contents from here on and reports any inconsistency
    // as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Held through shared pointers because a tester is a QObject and cannot be copied into a list.
    QList<std::shared_ptr<QAbstractItemModelTester>> memberTesters;
    for (int row = 0; row < model.count(); ++row)
        memberTesters.append(std::make_shared<QAbstractItemModelTester>(
            model.membersAt(row), QAbstractItemModelTester::FailureReportingMode::QtTest));
    Spies spies(&model);
    QSignalSpy count(&model, &GroupListModel::countChanged);
    const int countBefore = model.count();

    // The one call under observation; everything before it is preparation, everything after it is
    // comparison.
    model.setGroups(to);

    QCOMPARE(model.groups(), to);
    QCOMPARE(model.rowCount(), to.size());
    for (int row = 0; row < model.count(); ++row) {
        QCOMPARE(model.membersAt(row)->members(), to[row].members);
        QCOMPARE(model.membersAt(row)->groupID(), to[row].coordinatorID);
        const QModelIndex index = model.index(row);
        QCOMPARE(index.data(GroupListModel::GroupIDRole).toString(), to[row].coordinatorID);
        QCOMPARE(index.data(GroupListModel::DisplayNameRole).toString(), to[row].displayName());
        // The role must hand out the very model that membersAt() returns, not another one with
        // equal contents.
        QCOMPARE(index.data(GroupListModel::MembersRole).value<MemberListModel *>(), model.membersAt(row));
    }
    QCOMPARE(spies.structural(), groupStructural);
    QCOMPARE(spies.changed.count(), groupChanged);
    QCOMPARE(spies.reset.count(), 0);
    QCOMPARE(spies.layout.count(), 0);
    // The move and the unchanged cases keep three rows and must stay silent; going from 3 to 2, to
    // 4 or to 0 must be announced once.
    QCOMPARE(count.count(), countBefore == model.count() ? 0 : 1);
}

void GroupListModelTest::changedRowsNameExactlyTheirChangedRoles_data()
{
    using G = GroupListModel;
    using M = MemberListModel;
    QTest::addColumn<QList<SonosGroup>>("to");
    QTest::addColumn<QList<int>>("groupRoles"); // of row 1 (C), empty: no dataChanged
    QTest::addColumn<QList<int>>("memberRoles"); // of C's only speaker

    // Only the title text depends on the song's title, so one group role changes and the members
    // stay silent.
    QList<SonosGroup> retitled = household();
    retitled[1].nowPlaying.title = u"Other Song"_qs;
    QTest::newRow("new title") << retitled << QList<int> { G::TitleTextRole } << QList<int>();

    // The speaker itself is unchanged, yet its badge role changes, because the badge also depends
    // on whether the group plays.
    QList<SonosGroup> paused = household();
    paused[1].transportState = TransportState::paused;
    QTest::newRow("pauses") << paused
                            << QList<int> { G::IsPlayingRole, G::SubtitleTextRole, G::PlayPauseSymbolRole,
                                   G::PlayPauseTooltipRole, G::PlayPauseAccessibleNameRole, G::ShowsNextTrackRole }
                            << QList<int> { M::BadgeIsActiveRole };

    // Muting changes the badge too, but nothing in the group's row.
    QList<SonosGroup> muted = household();
    muted[1].members[0].isMuted = true;
    QTest::newRow("its speaker mutes") << muted << QList<int>() << QList<int> { M::IsMutedRole, M::BadgeIsActiveRole };

    // A group of one takes its name from its speaker, so the rename reaches the group's row as
    // well, including the accessible name of its play button.
    QList<SonosGroup> renamed = household();
    renamed[1].members[0].name = u"Studio"_qs;
    QTest::newRow("its speaker is renamed")
        << renamed << QList<int> { Qt::DisplayRole, G::DisplayNameRole, G::PlayPauseAccessibleNameRole }
        << QList<int> { Qt::DisplayRole, M::NameRole };
}

// The per-role difference: one dataChanged for the one row that changed, naming exactly the
// roles whose value changed, in the group model and in the row's member model.
void GroupListModelTest::changedRowsNameExactlyTheirChangedRoles()
{
    QFETCH(QList<SonosGroup>, to);
    QFETCH(QList<int>, groupRoles);
    // Lists are compared element by element, so the expected roles must stand in the order in
    // which the models report them.
    QFETCH(QList<int>, memberRoles);
    GroupListModel model;
    model.setGroups(household());
    Spies groupSpies(&model);
    // This watches the member model that exists now; setGroups() has to keep that object for the
    // row, or the spies would miss the changes.
    Spies memberSpies(model.membersAt(1));

    model.setGroups(to);

    QCOMPARE(groupSpies.structural() + memberSpies.structural(), 0);
    // No expected roles means no signal, not a signal with an empty list. A failed comparison ends
    // the test here, so first() below is never called on an empty spy.
    QCOMPARE(groupSpies.changed.count(), groupRoles.isEmpty() ? 0 : 1);
    if (!groupRoles.isEmpty()) {
        // The arguments of dataChanged are the first index, the last index and the list of roles.
        QCOMPARE(groupSpies.changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(groupSpies.changed.first().at(2).value<QList<int>>(), groupRoles);
    }
    QCOMPARE(memberSpies.changed.count(), memberRoles.isEmpty() ? 0 : 1);
    if (!memberRoles.isEmpty()) QCOMPARE(memberSpies.changed.first().at(2).value<QList<int>>(), memberRoles);
    QCOMPARE(model.index(1).data(GroupListModel::TitleTextRole).toString(), to[1].nowPlaying.title);
    QCOMPARE(model.membersAt(1)->members(), to[1].members);
}

void GroupListModelTest::volumeChangeTouchesOneMemberRow()
{
    GroupListModel model;
    model.setGroups(household());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    MemberListModel *members = model.membersAt(0);
    QAbstractItemModelTester memberTester(members, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Spies groupSpies(&model);
    Spies memberSpies(members);

    QList<SonosGroup> louder = household();
    // Row 0, member 1 is B, whose volume goes from 20 to 55.
    louder[0].members[1].volume = 55;
    model.setGroups(louder);

    // The group's row must stay silent when only a speaker's volume changes.
    QCOMPARE(groupSpies.structural() + groupSpies.changed.count(), 0);
    QCOMPARE(memberSpies.structural(), 0);
    QCOMPARE(memberSpies.changed.count(), 1);
    const QList<QVariant> args = memberSpies.changed.first();
    QCOMPARE(args.at(0).toModelIndex().row(), 1);
    // First and last index are both row 1, so A's row is not touched although it is in the same
    // model.
    QCOMPARE(args.at(1).toModelIndex().row(), 1);
    QCOMPARE(args.at(2).value<QList<int>>(), QList<int> { MemberListModel::VolumeRole });
    QCOMPARE(members->index(1).data(MemberListModel::VolumeRole).toInt(), 55);
}

// A view bound to a row's member model keeps working only if that object survives a regroup. The
// pointers are therefore taken before the change and compared afterwards.
void GroupListModelTest::regroupKeepsSurvivingRowModels()
{
    GroupListModel model;
    model.setGroups(household());
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    MemberListModel *membersOfA = model.membersAt(0);
    MemberListModel *membersOfC = model.membersAt(1);
    QAbstractItemModelTester testerA(membersOfA, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester testerC(membersOfC, QAbstractItemModelTester::FailureReportingMode::QtTest);
    Spies spiesA(membersOfA);
    Spies spiesC(membersOfC);
    QSignalSpy countA(membersOfA, &MemberListModel::countChanged);

    // B moves from A to C: one row leaves A's model, one arrives in C's.
    model.setGroups(GroupingPlanner::applying(GroupingAction::join(u"RINCON_B"_qs, u"RINCON_C"_qs), household()));

    // Looked up by ID, so the check does not depend on the row in which the group ends up.
    QCOMPARE(model.membersAt(model.indexOf(u"RINCON_A"_qs)), membersOfA);
    QCOMPARE(model.membersAt(model.indexOf(u"RINCON_C"_qs)), membersOfC);
    QCOMPARE(spiesA.removed.count(), 1);
    QCOMPARE(spiesA.structural(), 1);
    QCOMPARE(spiesC.inserted.count(), 1);
    QCOMPARE(spiesC.structural(), 1);
    QCOMPARE(spiesA.reset.count() + spiesC.reset.count(), 0);
    // A's model shrinks from two members to one and announces the new count once.
    QCOMPARE(countA.count(), 1);
    QCOMPARE(membersOfA->count(), 1);
    // C stays coordinator in row 0 and the newcomer B follows it.
    QCOMPARE(membersOfC->index(0).data(MemberListModel::IsCoordinatorRole).toBool(), true);
    QCOMPARE(membersOfC->index(1).data(MemberListModel::IsCoordinatorRole).toBool(), false);
}

// Qt's default role names include entries below Qt::UserRole, such as "display", so a model that
// merged them into its own would fail here. On failure the message is the name of the role
// concerned.
void GroupListModelTest::rolesStartAtUserRole()
{
    GroupListModel groups;
    MemberListModel members;
    for (const QHash<int, QByteArray> &names : { groups.roleNames(), members.roleNames() }) {
        QVERIFY(!names.isEmpty());
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            QVERIFY2(it.key() >= Qt::UserRole, it.value().constData());
    }
}

// The models are tested without a view, so no GUI application is needed.
QTEST_GUILESS_MAIN(GroupListModelTest)
#include "tst_GroupListModel.moc"
