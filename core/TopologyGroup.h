// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "TopologyMember.h"

#include <QList>
#include <QString>

// One zone group of the topology: its coordinator and its visible members, coordinator first.
struct TopologyGroup {
    QString coordinatorID;
    QList<TopologyMember> members;

    bool operator==(const TopologyGroup &) const = default;
};
