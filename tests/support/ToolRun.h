// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A program run to its end, for tests that drive the build's and the system's tools.
struct ToolRun {
    int exitCode = -1; // -1 when it crashed or did not finish in time
    QString out;
    QString err;
};

ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs = 240000,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
