// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/RoomListLayout.h"

#include <algorithm>

namespace RoomListLayout {

double estimatedHeight(int totalSpeakerCount)
{
    return std::max(0, totalSpeakerCount) * estimatedRowHeight;
}

bool scrolls(int totalSpeakerCount, double maxListHeight)
{
    return estimatedHeight(totalSpeakerCount) > maxListHeight;
}

bool scrolls(int totalSpeakerCount, double measuredHeight, double maxListHeight)
{
    // Half a point of slack: the content's fractional height never flips it on its own.
    return measuredHeight > 0 ? measuredHeight > maxListHeight + 0.5 : scrolls(totalSpeakerCount, maxListHeight);
}

double scrollViewHeight(double maxListHeight, double listHeight)
{
    return std::max(1.0, std::min(maxListHeight, listHeight));
}

double contentYShowing(
    double contentY, double viewHeight, double contentHeight, double top, double bottom, double margin)
{
    double y = contentY;
    if (bottom + margin > y + viewHeight) y = bottom + margin - viewHeight;
    if (top - margin < y) y = top - margin; // the top wins when both cannot show
    return std::clamp(y, 0.0, std::max(0.0, contentHeight - viewHeight));
}

} // namespace RoomListLayout
