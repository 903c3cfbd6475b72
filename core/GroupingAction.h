// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What a drop means: join another group, play alone, or nothing.
struct GroupingAction {
    enum class Kind { join, ungroup, noOp };

    Kind kind = Kind::noOp;
    QString speakerID; // join, ungroup
    QString targetCoordinatorID; // join

    static GroupingAction join(QString speakerID, QString targetCoordinatorID)
    {
        return { Kind::join, std::move(speakerID), std::move(targetCoordinatorID) };
    }
    static GroupingAction ungroup(QString speakerID) { return { Kind::ungroup, std::move(speakerID), {} }; }
    static GroupingAction noOp() { return {}; }

    bool operator==(const GroupingAction &) const = default;
};
