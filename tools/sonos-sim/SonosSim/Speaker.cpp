#include "Speaker.h"

namespace SonosSim {

QString Speaker::joinedCoordinatorID() const
{
    return isGroupMember() ? avTransportURI.mid(9) : QString();
}

const Track *Speaker::currentTrack() const
{
    if (avTransportURI.isEmpty() || isGroupMember()) return nullptr;
    if (playsQueue()) return queueIndex >= 0 && queueIndex < queue.size() ? &queue[queueIndex] : nullptr;
    return &stream;
}

} // namespace SonosSim
