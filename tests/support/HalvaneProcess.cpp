/*
 * Builds the child's environment on top of the lab's, wraps the command with lab.inside() and
 * blocks until the program ends or passes its limit. Both output streams are read only after that,
 * so even a killed run returns what it had printed.
 */
#include "HalvaneProcess.h"

#include "NetnsLab.h"

#include <QElapsedTimer>
#include <QProcess>

HalvaneRun runHalvane(
    const NetnsLab &lab, const QString &configHome, const QStringList &arguments, std::chrono::milliseconds limit)
{
    QProcess process;
    QProcessEnvironment env = lab.environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // Whatever falls back to the home directory lands in the lab's own folder, not in the real
    // user's files.
    env.insert(QStringLiteral("HOME"), lab.path(QStringLiteral("home")));
    for (const char *display : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QString::fromLatin1(display));
    process.setProcessEnvironment(env);
    const QStringList command
        = lab.inside(QStringList { QStringLiteral(HALVANE_BINARY_DIR "/HalvaneApp/halvane") } + arguments);
    QElapsedTimer elapsed;
    elapsed.start();
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(static_cast<int>(limit.count()))) {
        process.kill();
        process.waitForFinished();
    }
    HalvaneRun run;
    run.ms = elapsed.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
