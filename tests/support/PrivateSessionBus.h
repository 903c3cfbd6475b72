// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own (dbus-daemon --session), ended by its process id when
// this goes away, so no test talks to the desktop's bus. It listens on a socket file (not an
// abstract socket, which is per network namespace), so programs inside a test's namespace
// reach it too.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Starts the daemon and waits for its address; false with `error` set on failure.
    bool start(QString *error);
    // The bus address ("unix:path=…,guid=…"); empty until started.
    QString address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};
