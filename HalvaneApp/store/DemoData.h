// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosGroup.h"

#include <QList>

// The built-in sample household of "--demo" and the screenshots. Its addresses are from the
// documentation range 192.0.2.0/24 and are never contacted.
namespace DemoData {

// Three groups in a fixed order that is not the planner's: a playing trio, a TV room on its
// TV input, and a paused single room.
const QList<SonosGroup> &sampleGroups();

} // namespace DemoData
