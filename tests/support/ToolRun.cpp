// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolRun.h"

#include <QProcess>

// Starts a program, waits for it and gathers its exit code and output in a ToolRun. On a timeout
// the process is killed and waited for, its output is dropped and err holds only a short message.
// A program that cannot be started ends the same way, since waitForFinished() is false then too.
ToolRun runTool(const QString &program, const QStringList &arguments, int timeoutMs, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    ToolRun result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = program + QStringLiteral(" did not finish");
        return result;
    }
    // After a crash exitCode() means nothing, so -1 is given, but the output is still kept.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}
