// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupingPlanner.h"

#include "TextCollation.h"

#include <algorithm>

namespace GroupingPlanner {

namespace {

// Index of the first group with a member `speakerID`, or -1.
qsizetype sourceGroupIndex(const QList<SonosGroup> &groups, const QString &speakerID)
{
    // Searches the members, not the coordinator ids, so a speaker is found whatever its role. If
    // two groups list it, the earlier one wins.
    for (qsizetype i = 0; i < groups.size(); ++i)
        for (const SonosSpeaker &m : groups[i].members)
            if (m.id == speakerID) return i;
    return -1;
}

// Matches coordinators only: the id of an ordinary member gives -1, so a target group has to be
// named by its coordinator.
qsizetype groupIndex(const QList<SonosGroup> &groups, const QString &coordinatorID)
{
    for (qsizetype i = 0; i < groups.size(); ++i)
        if (groups[i].coordinatorID == coordinatorID) return i;
    return -1;
}

// Takes every member `speakerID` out of `group` and returns the first of them; hands the
// coordinator role to the first remaining member when the leaving one held it.
SonosSpeaker takeMember(SonosGroup &group, const QString &speakerID)
{
    const auto moved = std::find_if(
        group.members.cbegin(), group.members.cend(), [&](const SonosSpeaker &m) { return m.id == speakerID; });
    // The speaker must be in the group, as the iterator is dereferenced unchecked; callers ensure
    // this by taking the group from sourceGroupIndex. The copy has to come before removeIf, which
    // invalidates the iterator.
    const SonosSpeaker speaker = *moved;
    group.members.removeIf([&](const SonosSpeaker &m) { return m.id == speakerID; });
    // Runs after the removal, so first() is a member that stays. When nobody stays, the old
    // coordinator id is kept and applying removes the empty group.
    if (group.coordinatorID == speakerID && !group.members.isEmpty()) group.coordinatorID = group.members.first().id;
    return speaker;
}

// Falls back on the coordinator's id when coordinator() gives no speaker, so that such a group
// still has a place in the order.
QString sortKey(const SonosGroup &group)
{
    const SonosSpeaker *c = group.coordinator();
    return c ? c->name : group.coordinatorID;
}

} // namespace

bool contains(const QRectF &rect, const QPointF &point)
{
    // A rectangle at x 10 with width -4 becomes 6 to 10. With the right and bottom edges left out,
    // two frames that meet at x 100 never both claim a point there.
    const QRectF r = rect.normalized();
    if (r.isEmpty()) return false;
    return r.left() <= point.x() && point.x() < r.right() && r.top() <= point.y() && point.y() < r.bottom();
}

std::optional<DropTarget> resolveDropTarget(const QString &draggedSpeakerID, const QPointF &point,
    const QList<SonosGroup> &groups, const QHash<QString, QRectF> &groupFrames,
    const std::optional<QRectF> &ungroupFrame)
{
    const qsizetype source = sourceGroupIndex(groups, draggedSpeakerID);
    if (source < 0) return std::nullopt;
    const SonosGroup &sourceGroup = groups[source];
    // The ungroup zone wins where it overlaps a group, but only for a speaker that has company.
    if (sourceGroup.members.size() > 1 && ungroupFrame && contains(*ungroupFrame, point)) return DropTarget::ungroup();
    // Frames are tried in the order of `groups`, so where two overlap the earlier group wins. A
    // group without a frame cannot be hit.
    for (const SonosGroup &g : groups) {
        if (g.coordinatorID == sourceGroup.coordinatorID) continue;
        const auto frame = groupFrames.constFind(g.coordinatorID);
        if (frame != groupFrames.constEnd() && contains(*frame, point)) return DropTarget::group(g.coordinatorID);
    }
    return std::nullopt;
}

// Checks the target again against the groups given here, which need not be the ones it was
// resolved with: the speaker or the target group may be gone, or the speaker may already be in
// that group or alone.
GroupingAction action(
    const QString &speakerID, const std::optional<DropTarget> &droppingOn, const QList<SonosGroup> &groups)
{
    if (!droppingOn) return GroupingAction::noOp();
    const qsizetype source = sourceGroupIndex(groups, speakerID);
    if (source < 0) return GroupingAction::noOp();
    const SonosGroup &sourceGroup = groups[source];
    switch (droppingOn->kind) {
    case DropTarget::Kind::ungroup:
        return sourceGroup.members.size() > 1 ? GroupingAction::ungroup(speakerID) : GroupingAction::noOp();
    case DropTarget::Kind::group:
        if (droppingOn->coordinatorID == sourceGroup.coordinatorID || groupIndex(groups, droppingOn->coordinatorID) < 0)
            return GroupingAction::noOp();
        return GroupingAction::join(speakerID, droppingOn->coordinatorID);
    }
    return GroupingAction::noOp();
}

QList<SonosGroup> applying(const GroupingAction &action, const QList<SonosGroup> &groups)
{
    if (action.kind == GroupingAction::Kind::noOp || groups.isEmpty()) return groups;
    const qsizetype source = sourceGroupIndex(groups, action.speakerID);
    if (source < 0) return groups;

    // Both indices are computed on `groups` and hold for this copy as long as nothing is removed
    // or reordered, so removal and sorting come last.
    QList<SonosGroup> result = groups;
    if (action.kind == GroupingAction::Kind::join) {
        const qsizetype target = groupIndex(groups, action.targetCoordinatorID);
        if (target < 0 || target == source) return groups;
        SonosGroup &targetGroup = result[target];
        // The non-const access to result[target] has already detached the copy from `groups`, so
        // result[source] does not reallocate it and the targetGroup reference stays valid.
        targetGroup.members.append(takeMember(result[source], action.speakerID));
        targetGroup.members = sortMembers(std::move(targetGroup.members), targetGroup.coordinatorID);
    } else {
        // A speaker that is already alone has nothing to leave.
        if (groups[source].members.size() < 2) return groups;
        SonosSpeaker moved = takeMember(result[source], action.speakerID);
        // The id is copied first because the next statement moves the speaker into the member list
        // while also passing its id.
        const QString id = moved.id;
        result.append(SonosGroup(id, { std::move(moved) }, TransportState::stopped, NowPlaying()));
    }
    // A group left without members is gone. (On ungroup this only happens when the source
    // listed the speaker more than once; an empty group is never what the speakers report.)
    if (result[source].members.isEmpty()) result.removeAt(source);
    return sortGroups(std::move(result));
}

QList<SonosSpeaker> sortMembers(QList<SonosSpeaker> members, const QString &coordinatorID)
{
    std::stable_sort(members.begin(), members.end(), [&](const SonosSpeaker &a, const SonosSpeaker &b) {
        const bool aLeads = a.id == coordinatorID;
        const bool bLeads = b.id == coordinatorID;
        if (aLeads || bLeads) return aLeads && !bLeads; // two coordinators tie, which keeps the order strict
        return TextCollation::lessThan(a.name, b.name);
    });
    return members;
}

QList<SonosGroup> sortGroups(QList<SonosGroup> groups)
{
    std::stable_sort(groups.begin(), groups.end(), [](const SonosGroup &a, const SonosGroup &b) {
        const bool aPlays = TransportStates::isPlaying(a.transportState);
        const bool bPlays = TransportStates::isPlaying(b.transportState);
        // Playing outranks the name: a playing "Office" comes before a stopped "Bedroom". Names
        // decide only between groups that are alike in this.
        if (aPlays != bPlays) return aPlays;
        return TextCollation::lessThan(sortKey(a), sortKey(b));
    });
    return groups;
}

} // namespace GroupingPlanner
