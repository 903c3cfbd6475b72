// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

// Which window system the tray program runs on, chosen before Qt starts so that a missing
// display is a clear message and not Qt's abort. A popup cannot be placed under the tray
// icon on Wayland, so where XWayland is there too the program runs through it, unless the
// user chose a platform with QT_QPA_PLATFORM.
namespace DisplayChoice {

struct Environment {
    QString qpaPlatform; // QT_QPA_PLATFORM
    QString display; // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString runtimeDirectory; // XDG_RUNTIME_DIR
    bool operator==(const Environment &) const = default;
};

struct Choice {
    // The QT_QPA_PLATFORM to set; none: leave it as it is.
    std::optional<QString> platform;
    // Set when there is no display to run on: the line to print before exiting with 1.
    std::optional<QString> error;
    bool operator==(const Choice &) const = default;
};

// Whether a Unix socket at this path (a leading '@' for the abstract namespace) accepts.
using SocketProbe = std::function<bool(const QString &path)>;

// The arguments for this process's QApplication: its own and, for a chosen platform,
// "-platform NAME". Not QT_QPA_PLATFORM: the environment reaches every program it starts (the
// browser, the program itself after an update), which must choose for themselves.
class ApplicationArguments {
public:
    ApplicationArguments(int argc, char **argv, const std::optional<QString> &platform);
    ApplicationArguments(const ApplicationArguments &) = delete;
    ApplicationArguments &operator=(const ApplicationArguments &) = delete;
    // What QApplication takes by reference; both live as long as this.
    int &count() { return m_count; }
    char **values() { return m_values.data(); }

private:
    QList<QByteArray> m_added;
    std::vector<char *> m_values;
    int m_count = 0;
};

Environment current();
// The X server's local socket for DISPLAY (":0", ":1.0", "unix:2"); none for a remote
// display, which only Qt can try.
std::optional<QString> x11Socket(const QString &display);
// The compositor's socket for WAYLAND_DISPLAY: an absolute name, or one in XDG_RUNTIME_DIR.
std::optional<QString> waylandSocket(const QString &waylandDisplay, const QString &runtimeDirectory);
Choice choose(const Environment &environment, const SocketProbe &accepts);
bool socketAccepts(const QString &path);

} // namespace DisplayChoice
