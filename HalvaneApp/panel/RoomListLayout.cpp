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

double scrollViewHeight(double maxListHeight, double listHeight)
{
    return std::max(1.0, std::min(maxListHeight, listHeight));
}

} // namespace RoomListLayout
