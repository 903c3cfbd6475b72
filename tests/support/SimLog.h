// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The log the simulated household writes with --log: one JSON object a line, in arrival order.
// Read afresh on every call, as the household appends while the test runs.
namespace SimLog {

// Every line of the log at `path`; none when it cannot be read (not written yet).
QList<QJsonObject> lines(const QString &path);
// The actions the household was asked, as "Action@address", in arrival order.
QStringList askedActions(const QString &path);
// How many M-SEARCH requests reached the household.
int msearchCount(const QString &path);

} // namespace SimLog
