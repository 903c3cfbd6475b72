#pragma once

#include "SonosGroup.h"

#include <QList>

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

} // namespace MenuSections
