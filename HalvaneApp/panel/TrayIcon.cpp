// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/TrayIcon.h"

#include "ClockTimer.h"
#include "look/DesignTokens.h"
#include "look/SymbolIconEngine.h"
#include "look/TrayTint.h"
#include "panel/StatusNotifierScroll.h"
#include "SonosGroup.h"
#include "store/SonosStore.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace {

const QString activeIconName = QStringLiteral("hifispeaker.fill");
const QString idleIconName = QStringLiteral("hifispeaker");
const QString accessibleLabel = QStringLiteral("Sonos");

// The desktop's own foreground for its light or dark panels, fully opaque: the guess while
// the tray's own background is unknown.
QColor paletteTint()
{
    QColor color = DesignTokens::palette(DesignTokens::systemPrefersDark()).primary;
    color.setAlpha(255);
    return color;
}

// The outer ring of the icon's slot, which our symbol leaves free: the tray's background shows
// through there (or whatever the tray paints behind icons that cannot be transparent).
constexpr int trayBackgroundMargin = 1;

// The installed symbolic icon of the same symbol.
QString themeIconName(const QString &name)
{
    return name == activeIconName ? QStringLiteral("io.github.tessmoor.Halvane-playing-symbolic")
                                  : QStringLiteral("io.github.tessmoor.Halvane-idle-symbolic");
}

// The tray's own windows for the icon (the XEmbed implementation is a widget) have no API
// for their accessible name, nor a signal for the tray going away (they hide then); they are
// found among the top-level widgets.
QList<QWidget *> trayWidgets()
{
    QList<QWidget *> widgets = QApplication::topLevelWidgets();
    widgets.removeIf([](const QWidget *widget) { return !widget->inherits("QSystemTrayIconSys"); });
    return widgets;
}

Q_LOGGING_CATEGORY(lcTray, "halvane.tray", QtWarningMsg)

void printNotice(const QString &line)
{
    qCWarning(lcTray).noquote() << line;
}

bool onX11()
{
    return QGuiApplication::platformName() == u"xcb";
}

} // namespace

TrayIcon::TrayIcon(SonosStore *store, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_trayAvailable(&QSystemTrayIcon::isSystemTrayAvailable)
    , m_notice(&printNotice)
{
    Q_ASSERT(store);
    // The desktop's palette changes (light or dark) reach the application object only.
    qApp->installEventFilter(this);
    updateIcon();
    createStatusItem();
    updateToolTip();
    connect(store, &SonosStore::anyPlayingChanged, this, &TrayIcon::updateIcon);
    connect(store, &SonosStore::groupsChanged, this, &TrayIcon::updateToolTip);
    connect(store, &SonosStore::actedOnGroupChanged, this, &TrayIcon::updateToolTip);
    // Qt's StatusNotifierItem drops the host's Scroll calls; they are taken from its log.
    connect(StatusNotifierScroll::instance(), &StatusNotifierScroll::scrolled, this,
        [this](int delta) { scroll(angleDelta(delta)); });

    m_trayTimer = new ClockTimer(clock, this);
    m_trayTimer->setInterval(std::chrono::milliseconds(0));
    connect(m_trayTimer, &ClockTimer::timeout, this, &TrayIcon::checkTray);
    m_trayTimer->start();
    watchTray();
}

TrayIcon::~TrayIcon()
{
    qApp->removeEventFilter(this);
}

QString TrayIcon::toolTip(const QList<SonosGroup> &groups, const QString &activeGroupID)
{
    const auto plays = [](const SonosGroup &g) { return g.transportState == TransportState::playing; };
    auto shown = std::find_if(groups.cbegin(), groups.cend(),
        [&](const SonosGroup &g) { return g.coordinatorID == activeGroupID && plays(g); });
    if (shown == groups.cend()) shown = std::find_if(groups.cbegin(), groups.cend(), plays);
    if (shown == groups.cend()) return tr("Halvane — no music playing");
    const std::optional<QString> summary = shown->nowPlaying.summaryLine();
    return summary ? shown->displayName() + QStringLiteral(" — ") + *summary : shown->displayName();
}

int TrayIcon::angleDelta(int trayDelta)
{
    constexpr int notch = 120;
    constexpr int largestNotchCount = 10;
    return std::abs(trayDelta) <= largestNotchCount ? trayDelta * notch : trayDelta;
}

QRect TrayIcon::geometry() const
{
    return m_statusItem ? m_statusItem->geometry() : QRect();
}

void TrayIcon::setContextMenu(QMenu *menu)
{
    m_contextMenu = menu;
    if (m_statusItem) m_statusItem->setContextMenu(menu);
}

void TrayIcon::setTrayAvailability(TrayAvailability availability, NoticeSink notices)
{
    m_trayAvailable = std::move(availability);
    m_notice = std::move(notices);
    checkTray();
}

void TrayIcon::scroll(int angleDelta)
{
    if (!m_store || angleDelta == 0) return;
    const QString group = m_store->activeGroupID();
    if (!group.isEmpty()) m_store->scrollGroupVolume(group, angleDelta);
}

void TrayIcon::middleClick()
{
    if (!m_store) return;
    const QString group = m_store->activeGroupID();
    if (!group.isEmpty()) m_store->togglePlayPause(group);
}

void TrayIcon::createStatusItem()
{
    m_statusItem = std::make_unique<QSystemTrayIcon>();
    if (!m_iconName.isEmpty()) m_statusItem->setIcon(symbolIcon(m_iconName));
    forgetBackground();
    if (m_contextMenu) m_statusItem->setContextMenu(m_contextMenu);
    // An XEmbed icon hands its wheel events to the QSystemTrayIcon.
    m_statusItem->installEventFilter(this);
    // Every click means the panel, whichever button, except the one that opens the context
    // menu and the middle one. A click soon after the one before comes as a double click
    // only, without a Trigger of its own.
    connect(m_statusItem.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Tells a click that never reached the program from one that did not open the panel.
        qCDebug(lcTray) << "icon activated:" << reason;
        if (reason == QSystemTrayIcon::MiddleClick)
            middleClick();
        else if (reason != QSystemTrayIcon::Context || !m_contextMenu)
            Q_EMIT clicked();
    });
    m_statusItem->show();
    for (QWidget *widget : trayWidgets()) {
        widget->setAccessibleName(accessibleLabel);
        widget->setAccessibleDescription(accessibleLabel);
        widget->installEventFilter(this);
    }
    applyToolTip();
}

QString TrayIcon::labelText(const QString &text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

// Names and titles come from the speakers and are shown as they are: a StatusNotifierItem's
// tooltip is plain text, but an XEmbed icon's is a Qt label, which takes text that looks like
// markup for markup (a title "<b>…" would show bold); it gets the text escaped, on one line.
void TrayIcon::applyToolTip()
{
    if (m_statusItem) m_statusItem->setToolTip(trayWidgets().isEmpty() ? m_toolTip : labelText(m_toolTip));
}

// A tray that goes away in the middle of a session is seen at once: an XEmbed icon's window
// hides (eventFilter), the StatusNotifierItem watcher leaves the bus. The timer then looks
// again until a tray is back.
void TrayIcon::watchTray()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    m_watcher = new QDBusServiceWatcher(
        QStringLiteral("org.kde.StatusNotifierWatcher"), bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayIcon::checkTray);
}

void TrayIcon::checkTray()
{
    m_trayTimer->setInterval(std::chrono::milliseconds(trayCheckIntervalMs));
    if (!m_trayBackgroundSettled) sampleBackground();
    const bool available = m_trayAvailable && m_trayAvailable();
    // Once the icon has a tray (and, in an XEmbed one, its background) nothing needs to look
    // again until the tray is said to change; idle means asleep.
    if (available && (m_trayBackgroundSettled || !onX11()))
        m_trayTimer->stop();
    else if (!m_trayTimer->isActive())
        m_trayTimer->start();
    if (!available && !m_waitingForTray) {
        m_waitingForTray = true;
        if (m_notice)
            m_notice(QStringLiteral("Halvane: ")
                + tr("there is no system tray on this desktop yet; waiting for one to appear. The panel opens "
                     "from Halvane's icon there."));
        Q_EMIT waitingForTrayChanged();
    } else if (available && m_waitingForTray) {
        m_waitingForTray = false;
        // A tray that came later may speak another protocol than the one Qt chose at first.
        createStatusItem();
        if (m_notice) m_notice(QStringLiteral("Halvane: ") + tr("a system tray appeared; the icon is in it now."));
        Q_EMIT waitingForTrayChanged();
    }
}

void TrayIcon::updateIcon()
{
    if (!m_store) return;
    const bool anyPlaying = m_store->anyPlaying();
    if (m_lastAnyPlaying == anyPlaying) return;
    m_lastAnyPlaying = anyPlaying;
    m_iconName = anyPlaying ? activeIconName : idleIconName;
    if (m_statusItem) m_statusItem->setIcon(symbolIcon(m_iconName));
    Q_EMIT iconChanged();
}

void TrayIcon::updateToolTip()
{
    if (!m_store) return;
    const QString text = toolTip(m_store->groups(), m_store->activeGroupID());
    if (text == m_toolTip) return;
    m_toolTip = text;
    applyToolTip();
}

// Our drawing, tinted, under the name of the installed symbolic icon when the icon theme has
// it: a StatusNotifierItem host then loads that and colours it as its other symbols.
QIcon TrayIcon::symbolIcon(const QString &name) const
{
    const QString themed = themeIconName(name);
    return QIcon(
        new SymbolIconEngine(name, m_trayBackground ? TrayTint::foregroundOn(*m_trayBackground) : paletteTint(),
            QIcon::hasThemeIcon(themed) ? themed : QString()));
}

void TrayIcon::forgetBackground()
{
    m_trayBackground.reset();
    m_trayBackgroundSettled = false;
}

void TrayIcon::sampleBackground()
{
    // Only an XEmbed tray shows our pixmap as drawn; a StatusNotifierItem host tints itself.
    if (!m_statusItem || !onX11()) return;
    const QRect slot = m_statusItem->geometry();
    QScreen *screen = slot.isValid() ? QGuiApplication::screenAt(slot.center()) : nullptr;
    if (!screen) return;
    const QRect local = slot.translated(-screen->geometry().topLeft());
    const QImage picture = screen->grabWindow(0, local.x(), local.y(), local.width(), local.height()).toImage();
    const std::optional<QColor> background = TrayTint::backgroundAround(picture, trayBackgroundMargin);
    if (!background) return;
    // A tray host may show a new icon at its edge for a moment before it moves it into its
    // slot: the colour there is not the tray's. It counts once two looks in a row agree.
    m_trayBackgroundSettled = background == m_trayBackground;
    if (m_trayBackgroundSettled) return;
    qCDebug(lcTray) << "tray background" << background->name() << "around" << slot;
    m_trayBackground = background;
    refreshTint();
}

void TrayIcon::refreshTint()
{
    if (m_statusItem && !m_iconName.isEmpty()) m_statusItem->setIcon(symbolIcon(m_iconName));
}

bool TrayIcon::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_statusItem.get() && event->type() == QEvent::Wheel) {
        scroll(static_cast<QWheelEvent *>(event)->angleDelta().y());
        return true;
    }
    // After the event: the icon may be going with the program.
    if (event->type() == QEvent::Hide && watched->inherits("QSystemTrayIconSys"))
        QMetaObject::invokeMethod(this, &TrayIcon::checkTray, Qt::QueuedConnection);
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        forgetBackground(); // the tray may have changed with the desktop's theme
        sampleBackground();
        refreshTint();
    }
    return false;
}
