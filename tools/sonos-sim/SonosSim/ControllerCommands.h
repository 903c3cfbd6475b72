// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace SonosSim {

class Household;

// Changes "by another controller" (the phone app, a button on a speaker), one text line each,
// as the sonos-sim program reads them on standard input:
//     volume ID N | mute ID 0|1 | play ID | pause ID | next ID | nightsound ID 0|1
//     speech ID 0|1 | join MEMBER COORDINATOR | ungroup ID
// Applies it and notifies the subscribers; false (nothing changed) with `error` set otherwise.
bool applyControllerCommand(Household &household, const QString &line, QString *error);

} // namespace SonosSim
