// SPDX-License-Identifier: GPL-3.0-or-later
#include "HouseholdBuilder.h"

// Builds a list of SonosGroup values through chained calls that return the same builder. Apart
// from group() and rooms(), a call edits the group added last or the last speaker in it, so a
// group() or a rooms() with a positive count must come first: QList::last() needs a list that is
// not empty.
HouseholdBuilder &HouseholdBuilder::group(const QString &id, const QString &name, const QString &ip, int volume)
{
    m_groups.append(SonosGroup(id, { SonosSpeaker(id, name, ip, volume) }, TransportState::stopped, NowPlaying()));
    return *this;
}

HouseholdBuilder &HouseholdBuilder::member(const QString &id, const QString &name, const QString &ip, int volume)
{
    m_groups.last().members.append(SonosSpeaker(id, name, ip, volume));
    return *this;
}

HouseholdBuilder &HouseholdBuilder::muted()
{
    m_groups.last().members.last().isMuted = true;
    return *this;
}

HouseholdBuilder &HouseholdBuilder::homeTheater()
{
    m_groups.last().members.last().isHomeTheater = true;
    return *this;
}

HouseholdBuilder &HouseholdBuilder::playing(const QString &title, const QString &artist)
{
    m_groups.last().transportState = TransportState::playing;
    m_groups.last().nowPlaying = NowPlaying(title, artist, {}, {}, false);
    return *this;
}

HouseholdBuilder &HouseholdBuilder::paused(const QString &title)
{
    m_groups.last().transportState = TransportState::paused;
    m_groups.last().nowPlaying = NowPlaying(title, {}, {}, {}, false);
    return *this;
}

HouseholdBuilder &HouseholdBuilder::playingTV(HomeTheaterAudio audio)
{
    // Sets state, title and audio together; a later playing() or paused() on this group leaves
    // homeTheaterAudio as set here.
    m_groups.last().transportState = TransportState::playing;
    m_groups.last().nowPlaying = NowPlaying(QStringLiteral("TV Audio"), {}, {}, {}, true);
    m_groups.last().homeTheaterAudio = audio;
    return *this;
}

HouseholdBuilder &HouseholdBuilder::rooms(int count)
{
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("RINCON_%1").arg(i, 2, 10, QLatin1Char('0'));
        group(id, QStringLiteral("Room %1").arg(i), QStringLiteral("192.0.2.%1").arg(100 + i), 20)
            .playing(QStringLiteral("Song"));
    }
    return *this;
}
