// SPDX-License-Identifier: GPL-3.0-or-later
#include "Speaker.h"

#include <QUrl>

#include <utility>

namespace SonosSim {

// Derives what a speaker is playing from its transport URI, and builds art addresses and plain
// speakers.
QString Speaker::joinedCoordinatorID() const
{
    // "x-rincon:" is 9 characters long, so "x-rincon:A" gives "A".
    return isGroupMember() ? avTransportURI.mid(9) : QString();
}

const Track *Speaker::currentTrack() const
{
    if (avTransportURI.isEmpty() || isGroupMember()) return nullptr;
    // The pointer refers into the queue itself, so it must not be kept across changes to the
    // queue.
    if (playsQueue()) return queueIndex >= 0 && queueIndex < queue.size() ? &queue[queueIndex] : nullptr;
    return &stream;
}

QString Track::artURI() const
{
    if (albumArtURI) return *albumArtURI;
    if (!uri.startsWith(u"x-file-cifs:") && !uri.startsWith(u"x-sonos-spotify:")) return {};
    return QStringLiteral("/getaa?s=1&u=") + QString::fromLatin1(QUrl::toPercentEncoding(uri));
}

Speaker Speaker::plain(QString id, QString name, QString ip, int volume)
{
    Speaker s;
    s.id = std::move(id);
    s.name = std::move(name);
    s.ip = std::move(ip);
    s.volume = volume;
    return s;
}

} // namespace SonosSim
