// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/MenuSections.h"

#include <QHash>

#include <algorithm>

namespace MenuSections {

// All three conditions must hold: a lone speaker that is stopped but still has a summary line
// counts as active.
bool isIdle(const SonosGroup &group)
{
    return !group.isMultiSpeaker() && !TransportStates::isPlaying(group.transportState)
        && !group.nowPlaying.summaryLine().has_value();
}

// Each group lands in exactly one list, and both lists keep the input order.
Split split(const QList<SonosGroup> &groups)
{
    Split result;
    for (const SonosGroup &group : groups)
        (isIdle(group) ? result.idleGroups : result.activeGroups).append(group);
    return result;
}

// With shown A, B, C and groups C, N, A, the kept groups sort to A, C and the result is A, N, C.
QList<SonosGroup> keepingOrder(const QList<SonosGroup> &groups, const QStringList &shown)
{
    QHash<QString, qsizetype> place;
    for (qsizetype i = 0; i < shown.size(); ++i)
        place.insert(shown[i], i);
    // Pointers into groups, which stays unchanged throughout, so sorting copies no group.
    QList<const SonosGroup *> kept;
    for (const SonosGroup &group : groups)
        if (place.contains(group.coordinatorID)) kept.append(&group);
    std::stable_sort(kept.begin(), kept.end(), [&](const SonosGroup *a, const SonosGroup *b) {
        return place.value(a->coordinatorID) < place.value(b->coordinatorID);
    });
    // The places of the groups shown before take them in their old order; new ones stay put.
    QList<SonosGroup> result;
    result.reserve(groups.size());
    // Cannot run past kept: the same contains() test filled it.
    qsizetype next = 0;
    for (const SonosGroup &group : groups)
        result.append(place.contains(group.coordinatorID) ? *kept[next++] : group);
    return result;
}

} // namespace MenuSections
