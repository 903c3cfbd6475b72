// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosGroup.h"

#include <QList>
#include <QString>

// Sample households for tests, group by group; a group starts stopped with nothing to show:
//   HouseholdBuilder().group(kitchen, u"Kitchen"_qs, u"192.0.2.21"_qs, 25).member(patio, …)
//       .playing(u"Song"_qs, u"Band"_qs).group(den, …).paused(u"Tune"_qs).build()
// Addresses belong in 192.0.2.0/24, which nothing ever reaches.
class HouseholdBuilder {
public:
    // A new group, led by this room.
    HouseholdBuilder &group(const QString &id, const QString &name, const QString &ip, int volume);
    // Another room in the group begun last.
    HouseholdBuilder &member(const QString &id, const QString &name, const QString &ip, int volume);
    // The room added last.
    HouseholdBuilder &muted();
    HouseholdBuilder &homeTheater();
    // What the group begun last does.
    HouseholdBuilder &playing(const QString &title, const QString &artist = {});
    HouseholdBuilder &paused(const QString &title);
    // Plays its television input with these settings.
    HouseholdBuilder &playingTV(HomeTheaterAudio audio);
    // `count` single rooms "Room 0"… (RINCON_00…, from 192.0.2.100), each playing "Song".
    HouseholdBuilder &rooms(int count);

    QList<SonosGroup> build() const { return m_groups; }

private:
    QList<SonosGroup> m_groups;
};
