// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class ClockTimer;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;
class SonosGroup;
class SonosStore;

// Halvane's icon in the desktop's tray (StatusNotifierItem or XEmbed): the symbol of whether
// anything plays, tinted for the tray's background; a tooltip that says what plays; a click
// for the panel, the wheel for the active group's volume and a middle click for its
// play/pause; the context menu. It watches the tray come and go, also in the middle of a
// session, and recreates the icon when a tray appears.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    // How often a missing system tray is looked for again.
    static constexpr int trayCheckIntervalMs = 2000;

    using TrayAvailability = std::function<bool()>;
    using NoticeSink = std::function<void(const QString &)>;

    // The tray checks run on `clock`; the first once the event loop runs.
    TrayIcon(SonosStore *store, Clock &clock, QObject *parent = nullptr);
    ~TrayIcon() override;

    // The tooltip for these groups: the active group's name and what it plays, while it
    // plays (else the first group that plays), or "Halvane — no music playing".
    static QString toolTip(const QList<SonosGroup> &groups, const QString &activeGroupID);
    // The tooltip as a Qt label shows it: `text` escaped, on one line.
    static QString labelText(const QString &text);
    // A wheel's vertical delta in eighths of a degree (120 a notch). Hosts that count notches
    // (±1 a step) are told from those that pass the angle on.
    static int angleDelta(int trayDelta);

    QSystemTrayIcon *statusItem() const { return m_statusItem.get(); }
    // The symbol shown: "hifispeaker.fill" while anything plays, else "hifispeaker".
    QString iconName() const { return m_iconName; }
    // The icon's frame on screen; invalid when the tray reports none.
    QRect geometry() const;
    // The context menu (a right click); not owned.
    void setContextMenu(QMenu *menu);

    // Replaces how the tray is looked for and where the notices about it go (tests).
    void setTrayAvailability(TrayAvailability availability, NoticeSink notices);
    bool isWaitingForTray() const { return m_waitingForTray; }
    // Looks at the tray's background around the icon again (an XEmbed tray shows our pixels).
    void sampleBackground();

    // The wheel over the icon and a middle click, as the tray delivers them.
    void scroll(int angleDelta);
    void middleClick();

Q_SIGNALS:
    // A click that means the panel (any button but the context menu's and the middle one).
    void clicked();
    void iconChanged();
    void waitingForTrayChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createStatusItem();
    void checkTray();
    void watchTray();
    void updateIcon();
    void updateToolTip();
    void applyToolTip();
    void refreshTint();
    QIcon symbolIcon(const QString &name) const;
    void forgetBackground();

    QPointer<SonosStore> m_store;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
    QPointer<QMenu> m_contextMenu;
    std::optional<bool> m_lastAnyPlaying;
    std::optional<QColor> m_trayBackground; // as last seen around the icon (XEmbed trays)
    bool m_trayBackgroundSettled = false; // seen twice in a row
    QString m_iconName;
    QString m_toolTip;
    TrayAvailability m_trayAvailable;
    NoticeSink m_notice;
    ClockTimer *m_trayTimer = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    bool m_waitingForTray = false;
};
