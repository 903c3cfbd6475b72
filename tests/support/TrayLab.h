// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NetnsLab.h"
#include "PrivateSessionBus.h"
#include "XSession.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <optional>

class QProcess;

// The stage of an end-to-end test of the tray program: an X server of the test's own with, if
// asked, a tray host (trayer, along the top edge at the right) and a session bus, and halvane
// on it, on its demo household or on the simulated one (probe-report.json) inside a network
// namespace of the test's own. It finds halvane's windows and clicks them as a user would.
// Everything it started ends with it.
class TrayLab {
public:
    static constexpr QSize screenSize { 1280, 800 };

    // Why no stage can be had here (a program missing; with `network`, no namespaces), or empty.
    static QString unavailableReason(bool tray, bool network = false);
    // The halvane of this build tree.
    static QString program();

    // `tag` names the network namespace, if one is made.
    explicit TrayLab(const QString &tag = QStringLiteral("tray"));
    ~TrayLab();
    TrayLab(const TrayLab &) = delete;
    TrayLab &operator=(const TrayLab &) = delete;

    // The X server and, with `tray`, the tray host on it (`trayBackground`: see XSession::startTray).
    bool start(QString *error, bool tray = true, std::optional<QRgb> trayBackground = std::nullopt);
    // The same inside the lab's network namespace, which this thread enters until the stage
    // ends: there halvane, started in the lab, reaches the X server by its abstract socket. (The
    // socket file of the same display number in /tmp may be another namespace's server's.)
    bool startInLab(QString *error, bool tray = true);
    // A session bus for the programs started from now on (otherwise they have none).
    bool startSessionBus(QString *error);
    XSession &x() { return m_x; }
    const XSession &x() const { return m_x; }
    NetnsLab &lab() { return m_lab; }
    QString busAddress() const { return m_bus.address(); }

    // halvane with `arguments` on the display, in this thread's network namespace (so, unless
    // after startInLab(), only with --demo).
    QProcess *launch(const QStringList &arguments = { QStringLiteral("--demo") });
    // The simulated household inside the lab's namespace, logging to simLog(), and halvane
    // in there too, seeded with `speaker`, its settings and caches in the lab (after
    // startInLab()). `household` names a file of tests/fixtures/households whose speaker at
    // `lastAddress` is the last to listen.
    bool startSimulated(const QString &speaker, QString *error,
        const QString &household = QStringLiteral("probe-report.json"),
        const QString &lastAddress = QStringLiteral("127.0.20.9"));
    // The halvane started last, and the household (with its command line on standard input).
    QProcess *halvane() const { return m_halvane; }
    QProcess *household() const { return m_household; }
    QString simLog() const { return m_lab.path(QStringLiteral("sim.log")); }

    // Halvane's icon in the tray, and the 320-wide panel while it is open.
    std::optional<XSession::Window> trayIcon() const;
    std::optional<XSession::Window> panel() const;
    // The icon once it has settled in its slot in the tray (see there); none at the time-out.
    std::optional<XSession::Window> waitForIcon(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Clicks `icon` (as waitForIcon() found it) and waits for the panel.
    bool clickOpens(const XSession::Window &icon) const;
    // What is on screen and all that halvane has said, for a failure message.
    QByteArray diagnosis() const;

private:
    PrivateSessionBus m_bus;
    XSession m_x;
    NetnsLab m_lab;
    QProcess *m_halvane = nullptr;
    QProcess *m_household = nullptr;
    mutable QByteArray m_said;
    int m_homeNamespace = -1; // this thread's network namespace before startInLab()
};

// QVERIFY with the stage's diagnosis for its message, taken only after `statement` failed
// (QVERIFY2 takes its message on every check, and before the statement has run).
#define VERIFY_ON_STAGE(stage, statement)                                                                              \
    do {                                                                                                               \
        if (!(statement)) QFAIL(QByteArray("'" #statement "' returned FALSE.\n" + (stage).diagnosis()).constData());   \
    } while (false)
