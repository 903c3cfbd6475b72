// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosGroup.h"

#include <QList>
#include <QSet>
#include <QString>

// One read of the household: its groups (what was not read at its defaults) and the speakers
// that were asked something and did not answer.
struct HouseholdSnapshot {
    QList<SonosGroup> groups;
    QSet<QString> unanswered; // by id
    // A closed-panel read by a backend that cannot read the now playing it was asked for.
    bool nowPlayingUnread = false;

    bool operator==(const HouseholdSnapshot &) const = default;
};
