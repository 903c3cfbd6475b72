// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosGroup.h"

#include <QList>
#include <QString>
#include <QStringList>

// The "--probe" mode: read the household once and print a plain-text report.
namespace Probe {

// The report, one line per group and per member, each ending in a line feed.
QString report(const QList<SonosGroup> &groups);

// Reads the household through the network client, seeded with `seedIPs` before the cached
// addresses, on the running thread's event loop (a QCoreApplication must exist). Prints the
// report to standard output and returns 0, or prints "Probe failed: …" to standard error and
// returns 1.
int run(const QStringList &seedIPs);

} // namespace Probe
