#pragma once

#include <QString>
#include <QStringList>

#include <chrono>

class NetnsLab;

// One run of the built `halvane` executable as a process.
struct HalvaneRun {
    int exitCode = -1; // -1 when it crashed or had to be killed
    QString out;
    QString err;
    qint64 ms = 0;
};

// Runs `halvane arguments…` inside the lab's network namespace, with the lab's environment
// (a system bus where none listens, unless the lab started one), its settings in
// `configHome`, and no display: modes that need none must work without one.
HalvaneRun runHalvane(const NetnsLab &lab, const QString &configHome, const QStringList &arguments,
    std::chrono::milliseconds limit = std::chrono::seconds(30));
