// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupVolume.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace GroupVolume {

// Averages the members' volumes into a group volume, and reaches a new group volume by scaling
// each member by goal over that average.
int of(const QList<int> &memberVolumes)
{
    if (memberVolumes.isEmpty()) return 0;
    const double sum = std::accumulate(memberVolumes.cbegin(), memberVolumes.cend(), 0.0);
    return std::clamp(static_cast<int>(std::lround(sum / memberVolumes.size())), 0, 100);
}

QList<int> scaled(const QList<int> &snapshot, int target)
{
    const int goal = std::clamp(target, 0, 100);
    const int current = of(snapshot);
    QList<int> out;
    out.reserve(snapshot.size());
    for (const int v : snapshot) {
        // A mean of 0 leaves no ratio to keep and would divide by zero. Otherwise {10, 30} with
        // goal 40 has mean 20 and becomes {20, 60}.
        if (current == 0)
            out.append(goal);
        else
            out.append(std::clamp(static_cast<int>(std::lround(double(v) * goal / current)), 0, 100));
    }
    return out;
}

} // namespace GroupVolume
