// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProbeLab.h"

#include <QDir>
#include <QFile>

// Sets up a network namespace lab and runs this build tree's halvane inside it. create() has to
// succeed before runHalvane(), which points the program at the settings folder made there.
// unavailableReason() tells beforehand whether the namespace and both programs can be had, naming
// the first thing missing.
QString ProbeLab::unavailableReason()
{
    if (const QString reason = NetnsLab::unavailableReason(); !reason.isEmpty()) return reason;
    for (const QString &program : { QStringLiteral("HalvaneApp/halvane"), QStringLiteral("tools/sonos-sim/sonos-sim") })
        if (!QFile::exists(executable(program))) return executable(program) + QStringLiteral(" is not built");
    return {};
}

QString ProbeLab::executable(const QString &relative)
{
    return QStringLiteral(HALVANE_BINARY_DIR) + u'/' + relative;
}

bool ProbeLab::create(QString *error)
{
    if (!NetnsLab::create(error)) return false;
    // mkpath() also succeeds when the folder is already there.
    if (QDir().mkpath(configHome())) return true;
    if (error) *error = QStringLiteral("cannot make ") + configHome();
    return false;
}

NetnsLab::Run ProbeLab::runHalvane(const QStringList &arguments, const QProcessEnvironment &environment) const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
    // Inserted last, so a caller's value for XDG_CONFIG_HOME or HOME wins over the lab's.
    env.insert(environment);
    return runInside(QStringList { executable(QStringLiteral("HalvaneApp/halvane")) } + arguments, env);
}
