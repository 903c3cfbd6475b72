/*
 * Sorts a list of groups in one pass, testing each once with isIdle, so that a group lands in
 * exactly one of the two lists.
 */
#include "panel/MenuSections.h"

namespace MenuSections {

bool isIdle(const SonosGroup &group)
{
    return !group.isMultiSpeaker() && !TransportStates::isPlaying(group.transportState)
        && !group.nowPlaying.summaryLine().has_value();
}

Split split(const QList<SonosGroup> &groups)
{
    Split result;
    for (const SonosGroup &group : groups)
        (isIdle(group) ? result.idleGroups : result.activeGroups).append(group);
    return result;
}

} // namespace MenuSections
