// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A Wayland compositor of one test's own: weston on its headless backend, drawing with pixman
// (so its screenshots are the pixels a screen would show), with XWayland if asked. Clients get
// environment(): no X11 unless XWayland runs, no session bus, no input method (Qt 6.4's crashes
// on a compositor without a seat, and this one has none), no sanitizer leak check. weston and whatever was started here
// end by process id with it.
class WestonSession {
public:
    // Why no session can be had here (a program missing), or empty.
    static QString unavailableReason(bool xwayland);

    WestonSession();
    ~WestonSession();
    WestonSession(const WestonSession &) = delete;
    WestonSession &operator=(const WestonSession &) = delete;

    bool start(QString *error, bool xwayland = false);
    QProcessEnvironment environment() const;
    // Adds a variable to environment().
    void setEnvironmentVariable(const QString &name, const QString &value) { m_extra.insert(name, value); }
    // Starts `program` with `arguments` as a client; what it writes goes to `outputFile` when
    // one is given (a long log would fill a pipe nobody reads), else it is kept.
    QProcess *launch(const QString &program, const QStringList &arguments, const QString &outputFile = {});
    // The whole output as weston draws it (weston-screenshooter); null when it cannot be had.
    QImage screenshot();
    // What weston and the clients said, for a failure message.
    QByteArray diagnosis() const;

private:
    QTemporaryDir m_runtime;
    QProcess m_weston;
    QString m_display; // XWayland's, once weston has said it
    QProcessEnvironment m_extra;
    std::vector<std::unique_ptr<QProcess>> m_clients;
    mutable QByteArray m_said;
    int m_shots = 0;
};

// The light panel as it shows on a screenshot: where its background is, how many lines of
// text it holds and how much of the accent (the speaker symbols' discs) is drawn.
struct PanelPicture {
    QRect frame; // the bounding box of the panel's background colour
    int textLines = 0;
    int accentPixels = 0;
};
PanelPicture findPanel(const QImage &screen);
