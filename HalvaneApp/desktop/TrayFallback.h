// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

class MenuBarController;

// On a desktop without a tray (GNOME's default) the panel opens as a normal small window
// once no tray has appeared for a while; the controller keeps looking, and when a tray comes
// the icon takes over and the window goes.
class TrayFallback : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds defaultDelay { 3000 };

    explicit TrayFallback(
        MenuBarController *controller, std::chrono::milliseconds delay = defaultDelay, QObject *parent = nullptr);

    bool isActive() const { return m_active; }

private:
    void trayChanged();
    void openWindow();

    MenuBarController *m_controller;
    QTimer m_delay;
    bool m_active = false;
    // The panel was a popup before, and goes back to one when the tray comes.
    bool m_restorePopup = false;
};
