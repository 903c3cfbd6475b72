// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/TrayFallback.h"

#include "panel/MenuBarController.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <utility>

// Opens the panel as a window when no tray shows up within the delay, and undoes that when one
// does. trayChanged() starts and stops the timer, openWindow() runs when it fires, and m_active
// tells whether the fallback window is in use.
TrayFallback::TrayFallback(MenuBarController *controller, std::chrono::milliseconds delay, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(delay);
    connect(&m_delay, &QTimer::timeout, this, &TrayFallback::openWindow);
    connect(controller, &MenuBarController::waitingForTrayChanged, this, &TrayFallback::trayChanged);
    // The controller may be waiting already, and then no change signal would start the timer.
    trayChanged();
}

void TrayFallback::trayChanged()
{
    if (m_controller->isWaitingForTray()) {
        // A repeated signal must not restart a running delay, or the window could be put off again
        // and again.
        if (!m_active && !m_delay.isActive()) m_delay.start();
        return;
    }
    m_delay.stop();
    if (!m_active) return;
    m_active = false;
    // After the controller has finished taking the new tray in.
    QTimer::singleShot(0, this, [this] {
        // Closed first, so that the panel is not switched to a popup while it is open.
        m_controller->close();
        if (std::exchange(m_restorePopup, false)) m_controller->setPresentation(MenuBarController::Presentation::popup);
    });
}

void TrayFallback::openWindow()
{
    if (!m_controller->isWaitingForTray()) return;
    m_active = true;
    // On Wayland the panel is a window already.
    m_restorePopup = m_controller->presentation() == MenuBarController::Presentation::popup;
    if (m_restorePopup) m_controller->setPresentation(MenuBarController::Presentation::window);
    m_controller->open();
}
