// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayLab.h"

#include <QProcess>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

const QString windowName = QStringLiteral("Halvane");

} // namespace

QString TrayLab::unavailableReason(bool tray, bool network)
{
    if (const QString reason = XSession::unavailableReason(tray); !reason.isEmpty()) return reason;
    return network ? NetnsLab::unavailableReason() : QString();
}

QString TrayLab::program()
{
    return QStringLiteral(HALVANE_BINARY_DIR "/HalvaneApp/halvane");
}

TrayLab::TrayLab(const QString &tag)
    : m_lab(tag)
{
}

TrayLab::~TrayLab()
{
    if (m_homeNamespace < 0) return;
    ::setns(m_homeNamespace, CLONE_NEWNET);
    ::close(m_homeNamespace);
}

bool TrayLab::start(QString *error, bool tray, std::optional<QRgb> trayBackground)
{
    return m_x.start(screenSize, error) && (!tray || m_x.startTray(error, trayBackground));
}

bool TrayLab::startInLab(QString *error, bool tray)
{
    if (!m_lab.create(error)) return false;
    m_homeNamespace = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    return m_lab.enter(error) && start(error, tray);
}

bool TrayLab::startSessionBus(QString *error)
{
    if (!m_bus.start(error)) return false;
    m_x.setEnvironmentVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    return true;
}

QProcess *TrayLab::launch(const QStringList &arguments)
{
    m_halvane = m_x.launch(program(), arguments);
    return m_halvane;
}

bool TrayLab::startSimulated(
    const QString &speaker, QString *error, const QString &household, const QString &lastAddress)
{
    // The household says it is ready with the address of its last speaker.
    m_household = m_lab.startInside(
        { QStringLiteral(HALVANE_BINARY_DIR "/tools/sonos-sim/sonos-sim"),
            QStringLiteral(HALVANE_TEST_FIXTURES "/households/") + household, QStringLiteral("--log"), simLog() },
        lastAddress + QStringLiteral(":1400"), error);
    if (!m_household) return false;
    QProcessEnvironment env = m_x.environment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_lab.path(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_lab.path(QStringLiteral("cache")));
    env.insert(QStringLiteral("HOME"), m_lab.path(QStringLiteral("home")));
    m_halvane = m_lab.launchInside({ program(), QStringLiteral("--speaker"), speaker }, error, env);
    return m_halvane != nullptr;
}

std::optional<XSession::Window> TrayLab::trayIcon() const
{
    for (const XSession::Window &w : m_x.visibleWindows(windowName))
        if (w.frame.width() > 4 && w.frame.width() < 64 && w.frame.height() < 64 && w.frame.top() < 24
            && w.frame.right() > screenSize.width() - 40)
            return w;
    return std::nullopt;
}

std::optional<XSession::Window> TrayLab::panel() const
{
    for (const XSession::Window &w : m_x.visibleWindows(windowName))
        if (w.frame.width() == 320) return w;
    return std::nullopt;
}

std::optional<XSession::Window> TrayLab::waitForIcon(std::chrono::milliseconds timeout) const
{
    // While the tray host takes a new icon in, the icon shows for a moment where the host
    // first put it (partly off the screen, at its edge) and is then moved into its slot; a
    // click on that first place misses. The icon is taken once it is wholly on screen and
    // seen in the same place twice.
    const QRect screen(QPoint(0, 0), screenSize);
    std::optional<XSession::Window> seen;
    std::optional<XSession::Window> settled;
    XSession::waitFor(
        [&] {
            const std::optional<XSession::Window> now = trayIcon();
            const bool same = now && seen && now->id == seen->id && now->frame == seen->frame;
            seen = now && screen.contains(now->frame) ? now : std::nullopt;
            if (same) settled = now;
            return same;
        },
        timeout);
    return settled;
}

bool TrayLab::clickOpens(const XSession::Window &icon) const
{
    return m_x.click(icon.frame.center()) && XSession::waitFor([&] { return panel().has_value(); });
}

QByteArray TrayLab::diagnosis() const
{
    if (m_halvane) {
        // Without an event loop here, a process's pipes are read only while it is waited for.
        m_halvane->waitForReadyRead(20);
        m_said += m_halvane->readAllStandardOutput();
        if (m_halvane->processChannelMode() != QProcess::MergedChannels) m_said += m_halvane->readAllStandardError();
    }
    return m_x.xwininfo({ QStringLiteral("-root"), QStringLiteral("-tree") }).value_or(QString()).toLocal8Bit()
        + m_said;
}
