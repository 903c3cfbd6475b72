// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"

#include <QString>
#include <QStringList>

// The shell script that replaces the installed app directory after the program has quit:
// it waits for the old process, moves TARGET aside to TARGET.previous, copies STAGED to
// TARGET keeping modes and times, and on success removes the backup and the work directory
// and starts TARGET/bin/halvane; on a failed copy it puts the backup back. Its four
// parameters are positional arguments only, never part of the script's text.
namespace SwapScript {

QString text();
// The arguments of /bin/sh: "-c", the script, "--", PID, STAGED, TARGET, CLEANUP.
QStringList arguments(qint64 pid, const QString &staged, const QString &target, const QString &cleanup);
// Starts /bin/sh with those arguments, detached, with standard input and output on the
// null device; returns at once. An Error when the shell cannot be started.
Result<void> launch(qint64 pid, const QString &staged, const QString &target, const QString &cleanup);

} // namespace SwapScript
