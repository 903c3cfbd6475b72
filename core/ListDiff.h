// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The row operations that turn one keyed list into another, for list models that must show a
// change as removes, moves and inserts rather than a reset. Applied in order to the old
// list, the steps leave row i holding the item of newKeys[i]; the caller then compares the
// items row by row for dataChanged. A key that occurs more than once is matched occurrence
// by occurrence. Items that keep their relative order stay put; the others move once.
namespace ListDiff {

struct Step {
    enum class Kind { remove, move, insert };

    Kind kind = Kind::remove;
    // remove: rows first…last of the list as it is before the step.
    // insert: rows first…last of the list after it, taken from newKeys[first…last].
    // move: row `first` goes to row `last` (its index after the move, as QList::move).
    int first = 0;
    int last = 0;

    bool operator==(const Step &) const = default;
};

QList<Step> steps(const QStringList &oldKeys, const QStringList &newKeys);

// The key of every item, in order.
template <typename Item, typename KeyOf> QStringList keys(const QList<Item> &items, KeyOf keyOf)
{
    QStringList result;
    result.reserve(items.size());
    for (const Item &item : items)
        result.append(keyOf(item));
    return result;
}

// What the steps make of oldKeys (for tests and checks).
QStringList applied(QStringList oldKeys, const QList<Step> &steps, const QStringList &newKeys);

} // namespace ListDiff
