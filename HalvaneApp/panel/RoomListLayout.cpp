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

} // namespace RoomListLayout
