// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QProcess;

// A window server of one test's own: Xvfb on a display number it picks itself, reached only
// from the network namespace it was started in (by its abstract socket), optionally a tray
// host (trayer) on it, programs started against it, xwininfo to look at windows and xdotool
// to click and type. Everything it starts is ended by process id when it goes away (also
// after a failed QVERIFY).
class XSession {
public:
    // Why no session can be had here (a program missing), or empty when it can.
    static QString unavailableReason(bool withTray);

    XSession();
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    bool start(const QSize &screen, QString *error);
    // Works on a display someone else runs (XWayland under a test's compositor) instead.
    void attach(const QString &display) { m_display = display; }
    QString display() const { return m_display; }
    // A tray host along the top edge, on the right; returns once its panel is on screen.
    // `background` paints the tray in one colour (as a desktop's dark or light panel).
    bool startTray(QString *error, std::optional<QRgb> background = std::nullopt);
    void stopTray();

    // The environment of programs on this display: X11 only, no session bus (so the tray
    // protocol is XEmbed and nothing starts a bus of its own), no Wayland.
    QProcessEnvironment environment() const;
    // Adds a variable to environment() (a session bus of the test's own, say).
    void setEnvironmentVariable(const QString &name, const QString &value);
    // Starts `program` with `arguments` on this display; stderr and stdout are kept.
    QProcess *launch(const QString &program, const QStringList &arguments);
    // Ends one process started here (SIGTERM, then SIGKILL).
    void stop(QProcess *process);

    // xdotool's answer (stdout, trimmed); none when it failed.
    std::optional<QString> xdotool(const QStringList &arguments) const;
    // xwininfo's answer (stdout); none when it failed.
    std::optional<QString> xwininfo(const QStringList &arguments) const;
    // The mapped windows whose name is exactly `name`, with their frames on screen.
    struct Window {
        QString id;
        QRect frame;
    };
    QList<Window> visibleWindows(const QString &name) const;
    // Moves the pointer to `point` and clicks a button there (1 left, 3 right).
    bool click(QPoint point, int button = 1) const;
    // Types a key, in xdotool's names ("Escape", "ctrl+q").
    bool key(const QString &keys) const;
    // What one window shows (xwd -id, so a tray's own visuals are read right); a null image
    // when it cannot be read.
    QImage grab(const QString &windowID) const;
    // xprop's answer for one property of a window (its stdout); none when it failed.
    std::optional<QString> property(const QString &windowID, const QString &name) const;
    // Grabs the whole screen into a PNG (ImageMagick's import); false without it.
    bool screenshot(const QString &path) const;

    // Polls `condition` every few milliseconds until it holds or `timeout` passes.
    static bool waitFor(
        const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    // What `program` (found on PATH) wrote to stdout, run on this display to its end.
    std::optional<QString> output(const QString &program, const QStringList &arguments) const;

    QTemporaryDir m_dir;
    QString m_display;
    QProcessEnvironment m_extra;
    QProcess *m_server = nullptr;
    QProcess *m_tray = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
