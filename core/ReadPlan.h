// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSet>
#include <QString>

// What one read of the household asks of the speakers beside the topology. Speakers are
// named by id; one the plan does not name (new in the topology) is read in full.
struct ReadPlan {
    // Members whose volume and mute (and a home theatre's equaliser) are not read: events
    // cover them, or they do not answer and wait out a back-off.
    QSet<QString> skipRendering;
    // Coordinators whose transport state and now playing are not read.
    QSet<QString> skipTransport;
    // The panel is closed: only transport states are read (volume, mute, equaliser and now
    // playing not at all), and the now playing of the coordinators in nowPlayingOf.
    bool transportOnly = false;
    QSet<QString> nowPlayingOf;

    bool operator==(const ReadPlan &) const = default;
};
