// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

// The volume of a group as speakers report it (the rounded mean of its members' volumes)
// and how setting it moves the members: each keeps its share of the group's level.
namespace GroupVolume {

int of(const QList<int> &memberVolumes);
// The members' volumes after the group volume becomes `target` (clamped to 0…100), scaled
// from `snapshot`; from silence every member takes the target.
QList<int> scaled(const QList<int> &snapshot, int target);

} // namespace GroupVolume
