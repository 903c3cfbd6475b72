// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"

#include <QJsonObject>

// The two home-theatre settings of a television room's coordinator.
struct HomeTheaterAudio {
    bool nightSound = false; // night-mode dynamic range
    bool speechEnhancement = false; // dialogue level

    QJsonObject toJson() const;
    static Result<HomeTheaterAudio> fromJson(const QJsonObject &object);

    bool operator==(const HomeTheaterAudio &) const = default;
};
