// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosGroup.h"

#include <QList>
#include <QStringList>

// The room list's split: groups with something to show stay in the main list, single rooms
// with nothing going on gather under "Other Rooms". Both keep the household's order.
namespace MenuSections {

struct Split {
    QList<SonosGroup> activeGroups;
    QList<SonosGroup> idleGroups;

    bool operator==(const Split &) const = default;
};

// One member, not playing, no now-playing summary.
bool isIdle(const SonosGroup &group);
Split split(const QList<SonosGroup> &groups);

// `groups` with those already shown (their coordinatorIDs in `shown`) kept in the order they
// are shown in: a re-sort waits while the user points at the list. A group that is new takes
// its own place in `groups`; one that is gone leaves.
QList<SonosGroup> keepingOrder(const QList<SonosGroup> &groups, const QStringList &shown);

} // namespace MenuSections
