// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace SonosSim {

// One zone group as the topology lists it; members in join order, coordinator included.
struct Group {
    QString coordinatorID;
    QStringList memberIDs;
    QString groupID; // "RINCON_…:N", changes whenever the group changes

    bool operator==(const Group &) const = default;
};

} // namespace SonosSim
