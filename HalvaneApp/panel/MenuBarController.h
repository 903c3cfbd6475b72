// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "panel/PanelSurface.h"
#include "panel/TrayIcon.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppUpdater;
class Clock;
class ClockTimer;
class PanelWindow;
class QMenu;
class QScreen;
class QSystemTrayIcon;
class SonosStore;

// The host of the panel that the tray icon (TrayIcon, which it owns) opens under itself
// (above it when the tray is at the bottom of the screen), or as a window of its own. While
// the panel is open the store polls fast, and Ctrl+R (refresh) and Ctrl+Q (quit) are taken
// before the panel sees them. The panel window stands for a menu: it closes on Escape, on a
// click outside, or on a second click on the icon.
//
// One per process, on the main thread. The icon and the window live as long as it does.
class MenuBarController : public QObject {
    Q_OBJECT

public:
    // The room list's height cap: the screen's visible height less the panel's own chrome,
    // within these bounds (the largest is DesignTokens::listHeightCap).
    static constexpr qreal smallestListHeightCap = 160;
    static constexpr qreal screenAllowance = 24 + 144;
    // How long after closing the panel its memory is given back.
    static constexpr std::chrono::milliseconds releaseDelay { 1000 };

    // How the panel shows: a popup under the icon; a normal small window (no tray to hang
    // from); a normal window that hides when it loses the focus (Wayland, where a popup
    // cannot be placed under the icon).
    enum class Presentation { popup, window, windowHidingOnFocusLoss };

    using QuitHandler = std::function<void()>;
    using TrayAvailability = TrayIcon::TrayAvailability;
    using NoticeSink = TrayIcon::NoticeSink;
    using SurfaceChooser = std::function<PanelSurface::Choice()>;

    // The tray re-check runs on `clock`.
    MenuBarController(SonosStore *store, AppUpdater *updater, Clock &clock, QObject *parent = nullptr);
    ~MenuBarController() override;

    static qreal listHeightCap(qreal visibleHeight);
    // The cap for the room next to the icon: what that room leaves after the panel's chrome,
    // within listHeightCap(visibleHeight) and never under one row.
    static qreal fittedListHeightCap(qreal room, qreal chromeHeight, qreal visibleHeight);

    SonosStore *store() const { return m_store; }
    AppUpdater *updater() const { return m_updater; }
    TrayIcon *trayIcon() const { return m_trayIcon.get(); }
    QSystemTrayIcon *statusItem() const;
    // The popup window that hosts the panel.
    PanelWindow *panelWindow() const { return m_panel.get(); }
    bool isOpen() const;
    // The symbol the icon shows: "hifispeaker.fill" while anything plays, else "hifispeaker".
    QString statusIconName() const;
    // The list cap the panel was last built with, and the height last applied to its window.
    qreal lastMaxListHeight() const { return m_lastMaxListHeight; }
    qreal contentHeight() const { return m_contentHeight; }

    // What a click on the icon does: opens the panel, or closes it when it is open.
    void toggle();
    // Opens the panel under `anchor` (the icon's frame in global coordinates); without one,
    // under the icon, or at the pointer when the tray reports no geometry.
    void open(std::optional<QRect> anchor = std::nullopt);
    void close();

    // The panel's height callback: every measured height, fractional. Rounded up, applied when
    // it is finite, above 1 and more than half a point away from the current one.
    void applyMeasuredHeight(qreal height);

    Presentation presentation() const { return m_presentation; }
    // Closes the panel if it is open and shows it the new way from its next opening on.
    void setPresentation(Presentation presentation);

    // The icon's context menu (a right click); the controller does not own it.
    void setContextMenu(QMenu *menu);

    // Replaces what Ctrl+Q and the panel's Quit do (default: end the event loop).
    void setQuitHandler(QuitHandler handler);
    // What Ctrl+Q and the panel's Quit do: close the panel, then the quit handler.
    void quit();
    // Replaces how the tray is looked for and where the notices about it go (tests).
    void setTrayAvailability(TrayAvailability availability, NoticeSink notices);
    bool isWaitingForTray() const;
    // Replaces how the popup's surface is chosen at each opening (default PanelSurface::current).
    void setSurfaceChooser(SurfaceChooser chooser) { m_surfaceChooser = std::move(chooser); }

Q_SIGNALS:
    // The icon's image was replaced.
    void statusIconChanged();
    // isWaitingForTray() changed.
    void waitingForTrayChanged();
    void opened();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Shortcut { none, refresh, quit };

    void openWindow();
    void resizeWindow(const QSize &content);
    void menuWillOpen(QScreen *screen);
    void menuDidClose();
    void installRootView(qreal maxListHeight);
    void measureAndApplyHeight();
    void applyContentHeight(qreal height);
    void fitListToRoom();
    QRect placedFrame(QSize content) const;
    void place();
    void installKeyMonitor();
    void removeKeyMonitor();
    bool handleKey(QObject *watched, QEvent *event);
    bool belongsToPanel(QObject *object) const;
    void retakeGrab();
    void reportOpenTime();
    void releaseMemory();

    QPointer<SonosStore> m_store;
    QPointer<AppUpdater> m_updater;
    std::unique_ptr<PanelWindow> m_panel;
    std::unique_ptr<TrayIcon> m_trayIcon;
    qreal m_lastMaxListHeight = 0;
    qreal m_contentHeight = 0;
    bool m_keyMonitor = false;
    bool m_open = false;
    bool m_grabbed = false;
    // Where the open panel hangs from, and whether it opens upwards from there.
    QRect m_anchor;
    QPointer<QScreen> m_screen;
    bool m_opensUpwards = false;
    bool m_windowPlaced = false;
    QElapsedTimer m_openTimer; // from the click to the first frame of the open panel

    Presentation m_presentation = Presentation::popup;
    Qt::WindowFlags m_popupFlags;

    QuitHandler m_quit;
    SurfaceChooser m_surfaceChooser = &PanelSurface::current;
    ClockTimer *m_releaseTimer = nullptr;
    bool m_rowsToRelease = false; // the panel closed since the last release
};
