// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// One visible speaker as the household topology describes it.
struct TopologyMember {
    QString uuid;
    QString zoneName;
    QString ip; // host part of the member's device-description location
    bool isInvisible = false; // always false once parsed: invisible members are dropped
    bool isHomeTheater = false; // carries a home-theatre channel map
    bool hasBondedSub = false; // that map names a subwoofer

    bool operator==(const TopologyMember &) const = default;
};
