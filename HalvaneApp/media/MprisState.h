// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosGroup.h"

#include <QString>
#include <QVariantMap>

// What the desktop's media controls are shown of one group, as MPRIS property values.
struct MprisState {
    QString playbackStatus = QStringLiteral("Stopped"); // "Playing", "Paused" or "Stopped"
    QVariantMap metadata; // mpris:trackid, xesam:title, xesam:artist, xesam:album, mpris:artUrl
    double volume = 0.0; // the group volume, 0…1
    bool canPlay = false;
    bool canPause = false;
    bool canGoNext = false;
    bool canGoPrevious = false;

    // The state of `group` (none: no group), with `artUrl` (a file:// address or empty).
    static MprisState of(const SonosGroup *group, const QString &artUrl);
    // The Player properties whose values differ from `other`, by MPRIS name.
    QVariantMap changedFrom(const MprisState &other) const;
    QVariantMap properties() const;

    bool operator==(const MprisState &) const = default;
};
