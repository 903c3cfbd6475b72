// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListDiff.h"

#include <QHash>
#include <QSet>

namespace ListDiff {

namespace {

// Keys made unique by their occurrence count, so duplicates match in order.
QStringList occurrenceKeys(const QStringList &keys)
{
    QHash<QString, int> seen;
    QStringList unique;
    unique.reserve(keys.size());
    for (const QString &key : keys)
        unique.append(key + QChar(0) + QString::number(seen[key]++));
    return unique;
}

// Positions (into `sequence`) of one longest strictly increasing subsequence.
QList<int> longestIncreasing(const QList<int> &sequence)
{
    const int n = static_cast<int>(sequence.size());
    QList<int> length(n, 1);
    QList<int> previous(n, -1);
    int best = -1;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < i; ++j) {
            if (sequence[j] < sequence[i] && length[j] + 1 > length[i]) {
                length[i] = length[j] + 1;
                previous[i] = j;
            }
        }
        if (best < 0 || length[i] > length[best]) best = i;
    }
    QList<int> positions;
    for (int i = best; i >= 0; i = previous[i])
        positions.prepend(i);
    return positions;
}

} // namespace

QList<Step> steps(const QStringList &oldKeys, const QStringList &newKeys)
{
    const QStringList from = occurrenceKeys(oldKeys);
    const QStringList to = occurrenceKeys(newKeys);
    QHash<QString, int> target; // key → index in `to`
    for (int i = 0; i < to.size(); ++i)
        target.insert(to[i], i);

    QList<Step> result;
    QStringList current = from;

    // Removes, bottom up so that earlier indices stay valid, in contiguous runs.
    for (int i = static_cast<int>(current.size()) - 1; i >= 0;) {
        if (target.contains(current[i])) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && !target.contains(current[first - 1]))
            --first;
        result.append({ Step::Kind::remove, first, i });
        current.remove(first, i - first + 1);
        i = first - 1;
    }

    // Moves: the longest run already in target order stays, everything else is placed right
    // after its nearest placed predecessor in the target order.
    QList<int> order;
    for (const QString &key : current)
        order.append(target.value(key));
    QSet<QString> placed;
    for (int position : longestIncreasing(order))
        placed.insert(current[position]);
    for (int t = 0; t < to.size(); ++t) {
        const QString &key = to[t];
        const int from = static_cast<int>(current.indexOf(key));
        if (from < 0 || placed.contains(key)) continue;
        int anchor = -1; // index in `current` of the predecessor, before the move
        for (int p = t - 1; p >= 0; --p) {
            if (placed.contains(to[p])) {
                anchor = static_cast<int>(current.indexOf(to[p]));
                break;
            }
        }
        const int destination = from <= anchor ? anchor : anchor + 1;
        if (destination != from) {
            result.append({ Step::Kind::move, from, destination });
            current.move(from, destination);
        }
        placed.insert(key);
    }

    // Inserts, top down; the common items are now in target order.
    for (int t = 0; t < to.size(); ++t) {
        if (t < current.size() && current[t] == to[t]) continue;
        int last = t;
        while (last + 1 < to.size() && !placed.contains(to[last + 1]))
            ++last;
        result.append({ Step::Kind::insert, t, last });
        for (int i = t; i <= last; ++i)
            current.insert(i, to[i]);
        t = last;
    }
    return result;
}

QStringList applied(QStringList keys, const QList<Step> &steps, const QStringList &newKeys)
{
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::Kind::remove:
            keys.remove(step.first, step.last - step.first + 1);
            break;
        case Step::Kind::move:
            keys.move(step.first, step.last);
            break;
        case Step::Kind::insert:
            for (int i = step.first; i <= step.last; ++i)
                keys.insert(i, newKeys[i]);
            break;
        }
    }
    return keys;
}

} // namespace ListDiff
