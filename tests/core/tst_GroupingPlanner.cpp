// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupingPlanner.h"

#include <QTest>

namespace {

// Each speaker gets the same loopback address, so in these tests speakers differ only by id, name
// and volume.
SonosSpeaker speaker(const QString &id, const QString &name, int volume = 20)
{
    return SonosSpeaker(id, name, QStringLiteral("127.0.0.1"), volume);
}

// The defaults, stopped and an empty NowPlaying, are also what a speaker split off on its own is
// expected to have. homeTheaterAudio is not a parameter; tests that need it assign it afterwards.
SonosGroup group(const QString &coordinatorID, QList<SonosSpeaker> members,
    TransportState state = TransportState::stopped, NowPlaying nowPlaying = {})
{
    return SonosGroup(coordinatorID, std::move(members), state, std::move(nowPlaying));
}

// "L:L,B K:K" — readable in a failure message; the full lists are compared as well.
QString shape(const QList<SonosGroup> &groups)
{
    QStringList parts;
    for (const SonosGroup &g : groups) {
        QStringList ids;
        // mid(7) drops the seven characters of "RINCON_", so "RINCON_L" prints as "L"; ids in
        // these tests need that prefix to stay readable. A group without members prints as "A:".
        for (const SonosSpeaker &m : g.members)
            ids << m.id.mid(7);
        parts << g.coordinatorID.mid(7) + u':' + ids.join(u',');
    }
    return parts.join(u' ');
}

// Keeps the list order, because order is what the sortMembers test compares.
QStringList ids(const QList<SonosSpeaker> &members)
{
    QStringList out;
    for (const SonosSpeaker &m : members)
        out << m.id;
    return out;
}

// Overload for groups: takes the coordinator ids, not those of the members, again in list order.
QStringList ids(const QList<SonosGroup> &groups)
{
    QStringList out;
    for (const SonosGroup &g : groups)
        out << g.coordinatorID;
    return out;
}

// The volumes 30 and 12 differ from the default 20, so a speaker rebuilt with default values could
// be told from one that was moved intact.
const SonosSpeaker living = speaker(u"RINCON_L"_qs, u"Living Room"_qs, 30);
const SonosSpeaker bath = speaker(u"RINCON_B"_qs, u"Bath"_qs, 12);
const SonosSpeaker kitchen = speaker(u"RINCON_K"_qs, u"Kitchen"_qs);
const SonosSpeaker office = speaker(u"RINCON_O"_qs, u"Office"_qs);
// Differs from a default NowPlaying, which lets tests see whether playback stayed with a group or
// was reset.
const NowPlaying song(u"Song"_qs, u"Band"_qs, u"Album"_qs, u"x-sonos:1"_qs, false);

// Living Room + Bath playing, Kitchen paused, Office stopped; each with a section on screen.
QList<SonosGroup> household()
{
    // This order is already the one sortGroups gives: the playing group first, then Kitchen before
    // Office by name. Expected lists further down rely on that.
    return { group(u"RINCON_L"_qs, { living, bath }, TransportState::playing, song),
        group(u"RINCON_K"_qs, { kitchen }, TransportState::paused), group(u"RINCON_O"_qs, { office }) };
}

// Sections stack without gaps: L covers y 0 to 100, K 100 to 160, O 160 to 220. RINCON_GONE at 260
// to 300 has a frame but no group in household(), like a section whose group has disappeared.
QHash<QString, QRectF> frames()
{
    return { { u"RINCON_L"_qs, QRectF(0, 0, 320, 100) }, { u"RINCON_K"_qs, QRectF(0, 100, 320, 60) },
        { u"RINCON_O"_qs, QRectF(0, 160, 320, 60) }, { u"RINCON_GONE"_qs, QRectF(0, 260, 320, 40) } };
}

// Overlaps the bottom of Office's section.
const QRectF ungroupZone(0, 200, 320, 40);

} // namespace

// QTest picks this up to print a DropTarget when a comparison fails, and frees the result with
// delete[]; the string therefore has to come from QTest::toString or new[].
char *toString(const DropTarget &t)
{
    return QTest::toString(t.kind == DropTarget::Kind::ungroup ? u"ungroup"_qs : u"group(" + t.coordinatorID + u')');
}

char *toString(const GroupingAction &a)
{
    switch (a.kind) {
    case GroupingAction::Kind::join:
        return QTest::toString(u"join(" + a.speakerID + u", " + a.targetCoordinatorID + u')');
    case GroupingAction::Kind::ungroup:
        return QTest::toString(u"ungroup(" + a.speakerID + u')');
    // Leaves the switch so that the final return serves noOp and any value outside the enum.
    // Without a default label, a compiler that checks enum switches can point out a newly added
    // kind.
    case GroupingAction::Kind::noOp:
        break;
    }
    return QTest::toString(u"noOp"_qs);
}

// Follows a drag from pointer to result: resolveDropTarget turns a point into a target, action
// turns the target into a GroupingAction, and applying turns that into a new group list; the sort
// tests cover the order of what is shown. QTest runs each _data slot first and then its partner
// once per row, so column names and types must match the QFETCH lines. No state is shared between
// tests, since household() and frames() build fresh values on each call.
class TestGroupingPlanner : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rule under test is half-open: the minimum edges belong to the rectangle, the maximum
    // edges do not. Stacked sections can then share an edge without both claiming a point on it.
    void contains_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("inside");
        // Spans x from 10 up to 110 and y from 20 up to 70.
        const QRectF r(10, 20, 100, 50);
        QTest::newRow("min corner") << r << QPointF(10, 20) << true;
        // x is exactly 10 + 100, while y 30 is well inside, so only the right edge can refuse the
        // point. The next row does the same for y, with 20 + 50.
        QTest::newRow("max x") << r << QPointF(110, 30) << false;
        QTest::newRow("max y") << r << QPointF(50, 70) << false;
        QTest::newRow("just inside max") << r << QPointF(109.99, 69.99) << true;
        // Normalised, this is the same rectangle as r: 110 - 100 = 10 and 70 - 50 = 20 give the
        // minimum corner.
        QTest::newRow("negative size normalised") << QRectF(110, 70, -100, -50) << QPointF(10, 20) << true;
        // The origin as stored becomes the maximum corner after normalising, and is therefore
        // outside.
        QTest::newRow("negative size, old origin") << QRectF(110, 70, -100, -50) << QPointF(110, 70) << false;
        // With width 0 no x satisfies 10 <= x < 10, so even the origin is outside.
        QTest::newRow("empty") << QRectF(10, 20, 0, 50) << QPointF(10, 20) << false;
    }
    void contains()
    {
        QFETCH(QRectF, rect);
        QFETCH(QPointF, point);
        QFETCH(bool, inside);
        QCOMPARE(GroupingPlanner::contains(rect, point), inside);
    }

    void resolveDropTarget_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<bool>("withUngroupZone");
        QTest::addColumn<std::optional<DropTarget>>("target");
        // Columns are typed, so the empty case must be a std::optional<DropTarget> too; a bare
        // std::nullopt would not match the column.
        const auto none = std::optional<DropTarget>();
        // y 210 lies in Office's section (160 to 220) and in the ungroup zone (200 to 240). Bath
        // shares a group, so the zone wins.
        QTest::newRow("paired speaker, ungroup zone over a group")
            << u"RINCON_B"_qs << QPointF(10, 210) << true << std::optional(DropTarget::ungroup());
        QTest::newRow("paired speaker, no ungroup zone given")
            << u"RINCON_B"_qs << QPointF(10, 210) << false << std::optional(DropTarget::group(u"RINCON_O"_qs));
        // Kitchen is alone and has no group to leave. The zone is passed over and the section
        // beneath it counts.
        QTest::newRow("single speaker, ungroup zone over a group")
            << u"RINCON_K"_qs << QPointF(10, 210) << true << std::optional(DropTarget::group(u"RINCON_O"_qs));
        // y 230 is below Office, which ends at 220, so only the zone is hit, and for a single
        // speaker that is no target.
        QTest::newRow("single speaker, ungroup zone alone") << u"RINCON_K"_qs << QPointF(10, 230) << true << none;
        QTest::newRow("own group") << u"RINCON_B"_qs << QPointF(10, 50) << true << none;
        QTest::newRow("own group, single") << u"RINCON_K"_qs << QPointF(10, 120) << true << none;
        QTest::newRow("another group") << u"RINCON_B"_qs << QPointF(10, 120) << true
                                       << std::optional(DropTarget::group(u"RINCON_K"_qs));
        // Kitchen's section ends at 100 + 60 = 160, exclusive; Office's starts there, inclusive.
        QTest::newRow("shared edge belongs to the lower frame")
            << u"RINCON_B"_qs << QPointF(10, 160) << true << std::optional(DropTarget::group(u"RINCON_O"_qs));
        // y 270 hits the RINCON_GONE frame, but a frame alone is not enough: its group must be in
        // the list.
        QTest::newRow("frame of a group not in the list") << u"RINCON_B"_qs << QPointF(10, 270) << true << none;
        // y 50 would fit Living Room's section; x 400 is past its width of 320.
        QTest::newRow("outside everything") << u"RINCON_B"_qs << QPointF(400, 50) << true << none;
        // The same point gives Bath and Kitchen a target, so the missing speaker is what decides
        // here.
        QTest::newRow("unknown speaker") << u"RINCON_X"_qs << QPointF(10, 210) << true << none;
    }
    void resolveDropTarget()
    {
        QFETCH(QString, dragged);
        QFETCH(QPointF, point);
        QFETCH(bool, withUngroupZone);
        QFETCH(std::optional<DropTarget>, target);
        // An absent zone is passed as std::nullopt, not as an empty rectangle.
        QCOMPARE(GroupingPlanner::resolveDropTarget(dragged, point, household(), frames(),
                     withUngroupZone ? std::optional(ungroupZone) : std::nullopt),
            target);
    }

    void action_data()
    {
        QTest::addColumn<QString>("speakerID");
        QTest::addColumn<std::optional<DropTarget>>("target");
        QTest::addColumn<GroupingAction>("action");
        const auto noOp = GroupingAction::noOp();
        QTest::newRow("no target") << u"RINCON_B"_qs << std::optional<DropTarget>() << noOp;
        QTest::newRow("unknown speaker") << u"RINCON_X"_qs << std::optional(DropTarget::group(u"RINCON_K"_qs)) << noOp;
        // The coordinator itself may leave; applying then has to find a successor.
        QTest::newRow("ungroup from a pair")
            << u"RINCON_L"_qs << std::optional(DropTarget::ungroup()) << GroupingAction::ungroup(u"RINCON_L"_qs);
        QTest::newRow("ungroup when alone") << u"RINCON_K"_qs << std::optional(DropTarget::ungroup()) << noOp;
        // Groups are named by their coordinator, so L is the group Bath is already in.
        QTest::newRow("own group") << u"RINCON_B"_qs << std::optional(DropTarget::group(u"RINCON_L"_qs)) << noOp;
        // A target can name a group that the list does not hold; the answer is noOp, never a join
        // to a missing coordinator.
        QTest::newRow("group no longer listed")
            << u"RINCON_B"_qs << std::optional(DropTarget::group(u"RINCON_GONE"_qs)) << noOp;
        QTest::newRow("join") << u"RINCON_B"_qs << std::optional(DropTarget::group(u"RINCON_K"_qs))
                              << GroupingAction::join(u"RINCON_B"_qs, u"RINCON_K"_qs);
    }
    void action()
    {
        QFETCH(QString, speakerID);
        QFETCH(std::optional<DropTarget>, target);
        QFETCH(GroupingAction, action);
        // The fetched value hides this slot's own name; the planner's function is reached only
        // because the call is qualified.
        QCOMPARE(GroupingPlanner::action(speakerID, target, household()), action);
    }

    void joinCoordinatorOfPair()
    {
        const auto result
            = GroupingPlanner::applying(GroupingAction::join(u"RINCON_L"_qs, u"RINCON_K"_qs), household());
        // Bath inherits the old group with its playback; Living Room keeps its volume.
        const QList<SonosGroup> expected { group(u"RINCON_B"_qs, { bath }, TransportState::playing, song),
            group(u"RINCON_K"_qs, { kitchen, living }, TransportState::paused), group(u"RINCON_O"_qs, { office }) };
        // QCOMPARE returns from the test at the first mismatch, so the short form comes first and
        // gives a readable message before the full comparison.
        QCOMPARE(shape(result), shape(expected));
        QCOMPARE(result, expected);
    }

    // Kitchen's group loses its only member and must vanish, while the target keeps its playback
    // and home theatre values.
    void joinOnlyMember()
    {
        QList<SonosGroup> groups = household();
        // Set on the target because household() leaves it empty, and an empty value could not show
        // that a join preserves it.
        groups[0].homeTheaterAudio = HomeTheaterAudio { true, false };
        const auto result = GroupingPlanner::applying(GroupingAction::join(u"RINCON_K"_qs, u"RINCON_L"_qs), groups);
        QList<SonosGroup> expected { group(u"RINCON_L"_qs, { living, bath, kitchen }, TransportState::playing, song),
            group(u"RINCON_O"_qs, { office }) };
        expected[0].homeTheaterAudio = HomeTheaterAudio { true, false };
        QCOMPARE(shape(result), shape(expected));
        QCOMPARE(result, expected);
    }

    void ungroupCoordinatorOfThree()
    {
        const SonosSpeaker attic = speaker(u"RINCON_A"_qs, u"Attic"_qs);
        const SonosSpeaker cellar = speaker(u"RINCON_C"_qs, u"Cellar"_qs);
        // Cellar stands before Bath, against the alphabet, so both a re-sort of the remaining
        // members and a successor chosen by name would show.
        SonosGroup three = group(u"RINCON_A"_qs, { attic, cellar, bath }, TransportState::playing, song);
        three.homeTheaterAudio = HomeTheaterAudio { false, true };
        const QList<SonosGroup> groups { three,
            group(u"RINCON_Z"_qs, { speaker(u"RINCON_Z"_qs, u"Zoo"_qs) }, TransportState::transitioning) };

        const auto result = GroupingPlanner::applying(GroupingAction::ungroup(u"RINCON_A"_qs), groups);
        // Starting from a copy states the rule: state, track and home theatre values stay with the
        // remaining members, and only coordinator and members change.
        SonosGroup rest = three;
        rest.coordinatorID = u"RINCON_C"_qs;
        rest.members = { cellar, bath }; // old order, not re-sorted
        // Attic would be first by name but comes last: the other two groups are playing or
        // transitioning, and the new one is stopped.
        const QList<SonosGroup> expected { rest, groups[1], group(u"RINCON_A"_qs, { attic }) };
        QCOMPARE(shape(result), shape(expected));
        QCOMPARE(result, expected);
        // Checks the new group's fields one by one, so that none of the old group's playback or
        // audio settings can have followed Attic.
        QCOMPARE(result[2].transportState, TransportState::stopped);
        QCOMPARE(result[2].nowPlaying, NowPlaying());
        QCOMPARE(result[2].homeTheaterAudio, std::nullopt);
    }

    void ungroupSpeakerListedTwice()
    {
        // Malformed input must not leave an empty group behind.
        const QList<SonosGroup> groups { group(u"RINCON_B"_qs, { bath, bath }, TransportState::playing, song) };
        // Two entries look like a pair, yet both are Bath. Taking them out empties the old group,
        // which must go, leaving one stopped group that lists Bath once.
        const auto result = GroupingPlanner::applying(GroupingAction::ungroup(u"RINCON_B"_qs), groups);
        QCOMPARE(result, QList<SonosGroup> { group(u"RINCON_B"_qs, { bath }) });
    }

    // The actions are built directly instead of through GroupingPlanner::action, so applying has
    // to reject impossible ones by itself.
    void applyingLeavesListUnchanged_data()
    {
        QTest::addColumn<GroupingAction>("action");
        QTest::addColumn<QList<SonosGroup>>("groups");
        // Deliberately out of order, so an accidental sort shows.
        QList<SonosGroup> unsorted = household();
        // Gives Office, Kitchen, Living Room; any sort would move the playing Living Room to the
        // front.
        std::reverse(unsorted.begin(), unsorted.end());
        QTest::newRow("noOp") << GroupingAction::noOp() << unsorted;
        QTest::newRow("join a missing coordinator")
            << GroupingAction::join(u"RINCON_B"_qs, u"RINCON_GONE"_qs) << unsorted;
        QTest::newRow("join own group") << GroupingAction::join(u"RINCON_B"_qs, u"RINCON_L"_qs) << unsorted;
        QTest::newRow("join unknown speaker") << GroupingAction::join(u"RINCON_X"_qs, u"RINCON_K"_qs) << unsorted;
        QTest::newRow("ungroup a single speaker") << GroupingAction::ungroup(u"RINCON_K"_qs) << unsorted;
        QTest::newRow("ungroup unknown speaker") << GroupingAction::ungroup(u"RINCON_X"_qs) << unsorted;
        QTest::newRow("empty household") << GroupingAction::ungroup(u"RINCON_B"_qs) << QList<SonosGroup>();
    }
    void applyingLeavesListUnchanged()
    {
        QFETCH(GroupingAction, action);
        QFETCH(QList<SonosGroup>, groups);
        QCOMPARE(GroupingPlanner::applying(action, groups), groups);
    }

    void sortGroups_data()
    {
        QTest::addColumn<QList<SonosGroup>>("groups");
        QTest::addColumn<QStringList>("order"); // coordinator ids
        auto single = [](const QString &id, const QString &name, TransportState state) {
            return group(id, { speaker(id, name) }, state);
        };
        // By name alone "attic" would come first, so only the playing state can put Zoo ahead.
        QTest::newRow("playing first") << QList { single(u"RINCON_A"_qs, u"attic"_qs, TransportState::paused),
            single(u"RINCON_Z"_qs, u"Zoo"_qs, TransportState::playing) }
                                       << QStringList { u"RINCON_Z"_qs, u"RINCON_A"_qs };
        QTest::newRow("transitioning counts as playing")
            << QList { single(u"RINCON_A"_qs, u"attic"_qs, TransportState::unknown),
                   single(u"RINCON_Z"_qs, u"Zoo"_qs, TransportState::transitioning) }
            << QStringList { u"RINCON_Z"_qs, u"RINCON_A"_qs };
        // A case-sensitive comparison would put "Kitchen" before "bedroom", as capitals have lower
        // codes. The row also shows that paused and stopped rank alike.
        QTest::newRow("names ignore case") << QList { single(u"RINCON_K"_qs, u"Kitchen"_qs, TransportState::stopped),
            single(u"RINCON_B"_qs, u"bedroom"_qs, TransportState::paused) }
                                           << QStringList { u"RINCON_B"_qs, u"RINCON_K"_qs };
        // All three keys are equal once case is ignored, so the sort must be stable. Breaking ties
        // by id would give 1, 2, 3 instead of 2, 1, 3.
        QTest::newRow("equal keys keep input order")
            << QList { single(u"RINCON_2"_qs, u"attic"_qs, TransportState::stopped),
                   single(u"RINCON_1"_qs, u"Attic"_qs, TransportState::paused),
                   single(u"RINCON_3"_qs, u"ATTIC"_qs, TransportState::stopped) }
            << QStringList { u"RINCON_2"_qs, u"RINCON_1"_qs, u"RINCON_3"_qs };
        // The key is the coordinator's name even when another member is listed first.
        QTest::newRow("coordinator's name") << QList {
            group(u"RINCON_Y"_qs, { speaker(u"RINCON_A"_qs, u"Annex"_qs), speaker(u"RINCON_Y"_qs, u"Yard"_qs) }),
            single(u"RINCON_M"_qs, u"Music Room"_qs, TransportState::stopped)
        } << QStringList { u"RINCON_M"_qs, u"RINCON_Y"_qs };
        // Without a coordinator entry there is no name, so the id serves as the key: "RINCON_A"
        // falls between "Den" and "Studio".
        QTest::newRow("no members: coordinator id")
            << QList { single(u"RINCON_S"_qs, u"Studio"_qs, TransportState::stopped), group(u"RINCON_A"_qs, {}),
                   single(u"RINCON_D"_qs, u"Den"_qs, TransportState::stopped) }
            << QStringList { u"RINCON_D"_qs, u"RINCON_A"_qs, u"RINCON_S"_qs };
    }
    void sortGroups()
    {
        QFETCH(QList<SonosGroup>, groups);
        QFETCH(QStringList, order);
        QCOMPARE(ids(GroupingPlanner::sortGroups(groups)), order);
    }

    void sortMembers_data()
    {
        QTest::addColumn<QList<SonosSpeaker>>("members");
        QTest::addColumn<QString>("coordinatorID");
        QTest::addColumn<QStringList>("order");
        const auto zoo = speaker(u"RINCON_Z"_qs, u"Zoo"_qs);
        const auto den = speaker(u"RINCON_D"_qs, u"den"_qs);
        const auto attic = speaker(u"RINCON_A"_qs, u"Attic"_qs);
        QTest::newRow("coordinator first though its name sorts last") << QList { den, attic,
            zoo } << u"RINCON_Z"_qs << QStringList { u"RINCON_Z"_qs, u"RINCON_A"_qs, u"RINCON_D"_qs };
        // With nobody to put first, plain name order remains. Case is ignored here as well, or
        // "Zoo" would precede "den".
        QTest::newRow("coordinator not among members") << QList { zoo, den,
            attic } << u"RINCON_X"_qs << QStringList { u"RINCON_A"_qs, u"RINCON_D"_qs, u"RINCON_Z"_qs };
        // "Den" and "den" count as equal, so RINCON_2 stays ahead of RINCON_D as in the input.
        QTest::newRow("equal names keep input order") << QList { zoo, speaker(u"RINCON_2"_qs, u"Den"_qs),
            den } << u"RINCON_Z"_qs << QStringList { u"RINCON_Z"_qs, u"RINCON_2"_qs, u"RINCON_D"_qs };
    }
    void sortMembers()
    {
        QFETCH(QList<SonosSpeaker>, members);
        QFETCH(QString, coordinatorID);
        QFETCH(QStringList, order);
        QCOMPARE(ids(GroupingPlanner::sortMembers(members, coordinatorID)), order);
    }
};

// Runs on QCoreApplication without a display; QRectF and QPointF belong to QtCore. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestGroupingPlanner)
#include "tst_GroupingPlanner.moc"
