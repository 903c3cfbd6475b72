// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NetnsLab.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A lab for runs of `halvane --probe` as a process: the namespace, and in it a settings folder
// of the probe's own (where it keeps its address cache) and the simulated household's log.
class ProbeLab : public NetnsLab {
public:
    // Why no lab can be had (no namespaces, or halvane or sonos-sim not built), or empty.
    static QString unavailableReason();
    // A program of this build tree by its path there ("HalvaneApp/halvane").
    static QString executable(const QString &relative);

    using NetnsLab::NetnsLab;

    // The namespace and the settings folder.
    bool create(QString *error);
    QString configHome() const { return path(QStringLiteral("config")); }
    QString cacheFile() const { return configHome() + QStringLiteral("/Halvane/Halvane.conf"); }
    QString simLog() const { return path(QStringLiteral("sim.log")); }

    // halvane with `arguments` inside, to its end, its settings in the lab, with `environment`
    // on top (an empty value removes a variable).
    Run runHalvane(const QStringList &arguments, const QProcessEnvironment &environment = {}) const;
};
