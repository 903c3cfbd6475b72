// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

// What lies under the pointer during a room drag: another group, or the ungroup zone.
struct DropTarget {
    enum class Kind { group, ungroup };

    Kind kind = Kind::ungroup;
    QString coordinatorID; // only for `group`

    static DropTarget group(QString coordinatorID) { return { Kind::group, std::move(coordinatorID) }; }
    static DropTarget ungroup() { return { Kind::ungroup, {} }; }

    bool operator==(const DropTarget &) const = default;
};

inline size_t qHash(const DropTarget &t, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<int>(t.kind), t.coordinatorID);
}
