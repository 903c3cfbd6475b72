// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivateSessionBus.h"

#include <QDeadlineTimer>

// Runs a dbus-daemon as a child process on a socket in a temporary folder and learns its address
// from the first line it prints. start() launches it and keeps that line for address() to hand
// out. The destructor stops the daemon before the folder is removed with the other members.
PrivateSessionBus::PrivateSessionBus() = default;

PrivateSessionBus::~PrivateSessionBus()
{
    if (m_daemon.state() == QProcess::NotRunning) return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(3000)) m_daemon.kill();
    m_daemon.waitForFinished(3000);
}

bool PrivateSessionBus::start(QString *error)
{
    // With --nofork the daemon stays the very process m_daemon holds, so the destructor can end
    // it.
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
        QStringLiteral("--address=unix:path=") + m_dir.filePath(QStringLiteral("bus")),
        QStringLiteral("--print-address=1") });
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        if (error) *error = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return false;
    }
    QDeadlineTimer deadline(10000);
    QByteArray line;
    // The address may come in pieces, so output is joined until a newline shows; each wait gets
    // only what is left of the ten seconds.
    while (!line.contains('\n') && !deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        m_daemon.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        line += m_daemon.readAllStandardOutput();
    }
    // Without a newline indexOf() gives -1 and left() an empty array, so half an address is never
    // accepted.
    m_address = QString::fromUtf8(line.left(line.indexOf('\n'))).trimmed();
    if (m_address.isEmpty() && error)
        *error
            = QStringLiteral("dbus-daemon gave no address: ") + QString::fromLocal8Bit(m_daemon.readAllStandardError());
    return !m_address.isEmpty();
}
