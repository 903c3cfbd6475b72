// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HouseholdEvent.h"
#include "SonosGroup.h"

#include <QList>

#include <optional>

// How one event changes the shown household: the same values a snapshot would bring, put
// into the groups as they are. Pure; the store then merges the result under its locks.
namespace HouseholdEventMerge {

// The groups with the event applied (unchanged when it names nothing shown), or none when
// it needs a whole snapshot instead: a topology with a speaker or a group whose state no
// event has told.
std::optional<QList<SonosGroup>> applying(const HouseholdEvent &event, const QList<SonosGroup> &groups);

} // namespace HouseholdEventMerge
