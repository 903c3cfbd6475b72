/*
 * Derives what a speaker plays, and a track's album art address, from the URIs in their fields.
 */
#include "Speaker.h"

#include <QUrl>

namespace SonosSim {

QString Speaker::joinedCoordinatorID() const
{
    // "x-rincon:" has nine characters, so "x-rincon:ABC" gives "ABC".
    return isGroupMember() ? avTransportURI.mid(9) : QString();
}

const Track *Speaker::currentTrack() const
{
    if (avTransportURI.isEmpty() || isGroupMember()) return nullptr;
    // An index outside the queue counts as idle.
    if (playsQueue()) return queueIndex >= 0 && queueIndex < queue.size() ? &queue[queueIndex] : nullptr;
    return &stream;
}

QString Track::artURI() const
{
    if (albumArtURI) return *albumArtURI;
    if (!uri.startsWith(u"x-file-cifs:") && !uri.startsWith(u"x-sonos-spotify:")) return {};
    return QStringLiteral("/getaa?s=1&u=") + QString::fromLatin1(QUrl::toPercentEncoding(uri));
}

} // namespace SonosSim
