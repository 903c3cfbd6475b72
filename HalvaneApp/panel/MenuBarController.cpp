// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/MenuBarController.h"

#include "ClockTimer.h"
#include "look/DesignTokens.h"
#include "MenuPanelGeometry.h"
#include "panel/PanelPresenter.h"
#include "panel/PanelWindow.h"
#include "panel/RoomListLayout.h"
#include "panel/TrayIcon.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// The screen of the icon, else the primary screen, else the first there is.
QScreen *screenFor(const QRect &anchor)
{
    if (QScreen *screen = QGuiApplication::screenAt(anchor.center())) return screen;
    if (QScreen *screen = QGuiApplication::primaryScreen()) return screen;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.constFirst();
}

Q_LOGGING_CATEGORY(lcPanel, "halvane.tray", QtWarningMsg)

const Qt::WindowFlags windowFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

} // namespace

MenuBarController::MenuBarController(SonosStore *store, AppUpdater *updater, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_updater(updater)
{
    Q_ASSERT(store && updater);
    m_panel = std::make_unique<PanelWindow>(store, updater, DesignTokens::listHeightCap);
    m_panel->setTitle(QStringLiteral("Halvane"));
    m_popupFlags = m_panel->flags();
    // Only this controller sizes the window; the panel fills it.
    m_panel->setFollowsPanelHeight(false);
    // The room list has rows only while the panel is open, and only those it shows.
    m_panel->presenter()->setListBuilt(false);
    m_panel->presenter()->setBuildsRowsInView(true);
    // One application-wide filter: the panel window's events and the keys while it is open.
    qApp->installEventFilter(this);
    connect(m_panel.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible && m_open) menuDidClose();
    });
    // A closed panel has no rows: its height says nothing of the next opening, which measures
    // anew. Following it would resize the hidden window, and draw its shadow, twice an opening.
    connect(m_panel.get(), &PanelWindow::panelHeightChanged, this, [this](qreal height) {
        if (m_panel->presenter()->listBuilt()) applyMeasuredHeight(height);
    });
    connect(m_panel.get(), &QQuickWindow::frameSwapped, this, &MenuBarController::reportOpenTime);
    // The panel's Quit row asks the engine to quit.
    connect(m_panel->engine(), &QQmlEngine::quit, this, &MenuBarController::quit);

    installRootView(DesignTokens::listHeightCap);
    measureAndApplyHeight();

    m_trayIcon = std::make_unique<TrayIcon>(store, clock);
    connect(m_trayIcon.get(), &TrayIcon::clicked, this, [this] {
        // Tells a click that never reached the program from one that did not open the panel.
        qCDebug(lcPanel) << "icon clicked:" << (m_open ? "open" : "closed");
        toggle();
    });
    connect(m_trayIcon.get(), &TrayIcon::iconChanged, this, &MenuBarController::statusIconChanged);
    connect(m_trayIcon.get(), &TrayIcon::waitingForTrayChanged, this, &MenuBarController::waitingForTrayChanged);

    m_releaseTimer = new ClockTimer(clock, this);
    m_releaseTimer->setSingleShot(true);
    m_releaseTimer->setInterval(releaseDelay);
    connect(m_releaseTimer, &ClockTimer::timeout, this, &MenuBarController::releaseMemory);
    // A read of the household leaves its answers' heap behind, and with the panel closed
    // nothing else gives it back.
    connect(store, &SonosStore::isRefreshingChanged, this, [this] {
        if (!m_open && !m_store->isRefreshing()) m_releaseTimer->start();
    });
}

MenuBarController::~MenuBarController()
{
    qApp->removeEventFilter(this);
    // An open panel hides as its window is destroyed: that is no closing to follow.
    disconnect(m_panel.get(), nullptr, this, nullptr);
}

qreal MenuBarController::listHeightCap(qreal visibleHeight)
{
    return std::max(std::min(visibleHeight - screenAllowance, DesignTokens::listHeightCap), smallestListHeightCap);
}

qreal MenuBarController::fittedListHeightCap(qreal room, qreal chromeHeight, qreal visibleHeight)
{
    return std::min(listHeightCap(visibleHeight), std::max(room - chromeHeight, RoomListLayout::estimatedRowHeight));
}

bool MenuBarController::isOpen() const
{
    return m_open;
}

void MenuBarController::setQuitHandler(QuitHandler handler)
{
    m_quit = std::move(handler);
}

QSystemTrayIcon *MenuBarController::statusItem() const
{
    return m_trayIcon->statusItem();
}

QString MenuBarController::statusIconName() const
{
    return m_trayIcon->iconName();
}

bool MenuBarController::isWaitingForTray() const
{
    return m_trayIcon->isWaitingForTray();
}

void MenuBarController::setContextMenu(QMenu *menu)
{
    m_trayIcon->setContextMenu(menu);
}

void MenuBarController::setPresentation(Presentation presentation)
{
    if (presentation == m_presentation) return;
    close();
    m_presentation = presentation;
    // The native window stays: made anew (destroy()), the software renderer leaves it black.
    // A window of its own has the desktop's frame with a close button (no maximise: its size
    // is the panel's); Escape still hides it.
    m_panel->setFlags(presentation == Presentation::popup ? m_popupFlags : windowFlags);
    if (presentation == Presentation::popup) {
        m_panel->setMinimumSize(QSize());
        m_panel->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }
}

// A window of its own keeps the size the panel gives it: the user cannot resize or maximise it.
void MenuBarController::resizeWindow(const QSize &content)
{
    m_panel->setMinimumSize(QSize());
    m_panel->setMaximumSize(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    m_panel->resizePanel(content);
    if (m_presentation == Presentation::popup) return;
    m_panel->setMinimumSize(m_panel->size());
    m_panel->setMaximumSize(m_panel->size());
}

void MenuBarController::setTrayAvailability(TrayAvailability availability, NoticeSink notices)
{
    m_trayIcon->setTrayAvailability(std::move(availability), std::move(notices));
}

// --- Opening and closing ---------------------------------------------------------------

void MenuBarController::toggle()
{
    if (m_open)
        close();
    else
        open();
}

void MenuBarController::open(std::optional<QRect> anchor)
{
    if (m_open) {
        if (m_presentation != Presentation::popup) m_panel->requestActivate();
        return;
    }
    m_openTimer.start();
    if (m_presentation != Presentation::popup) {
        openWindow();
        return;
    }
    QRect frame = anchor.value_or(m_trayIcon->geometry());
    if (!frame.isValid() || frame.isEmpty()) frame = QRect(QCursor::pos(), QSize(1, 1));
    m_anchor = frame;
    m_screen = screenFor(frame);
    m_opensUpwards = m_screen && frame.center().y() > m_screen->geometry().center().y();
    m_open = true;
    // Asked at every opening: a compositing manager may have come or gone.
    m_panel->setSurface(m_surfaceChooser());
    m_trayIcon->sampleBackground();
    menuWillOpen(m_screen);
    place();
    m_panel->show();
    m_panel->requestActivate();
    Q_EMIT opened();
}

// A window of its own: the panel's size, in the middle of the primary screen the first time,
// where the user left it after that.
void MenuBarController::openWindow()
{
    m_screen = QGuiApplication::primaryScreen();
    m_opensUpwards = false;
    m_open = true;
    // The desktop's frame and shadow surround a window of its own.
    m_panel->setSurface({});
    menuWillOpen(m_screen);
    const QSize content(int(DesignTokens::panelWidth), int(std::max<qreal>(m_contentHeight, 1)));
    resizeWindow(content);
    if (!m_windowPlaced && m_screen) {
        m_windowPlaced = true;
        const QRect visible = m_screen->availableGeometry();
        m_panel->setPanelPosition(visible.center() - QPoint(content.width() / 2, content.height() / 2));
    }
    m_panel->show();
    m_panel->raise();
    m_panel->requestActivate();
    Q_EMIT opened();
}

// How long a click took to put the whole panel on screen (QT_LOGGING_RULES="halvane.tray.debug=true").
void MenuBarController::reportOpenTime()
{
    if (!m_openTimer.isValid()) return;
    qCDebug(lcPanel) << "panel open: first frame after" << m_openTimer.nsecsElapsed() / 1e6 << "ms";
    m_openTimer.invalidate();
}

void MenuBarController::close()
{
    if (m_panel->isVisible())
        m_panel->hide(); // menuDidClose follows from the window's visibility
    else if (m_open)
        menuDidClose();
}

void MenuBarController::menuWillOpen(QScreen *screen)
{
    m_releaseTimer->stop();
    m_rowsToRelease = false;
    m_panel->presenter()->setListBuilt(true);
    if (screen) {
        // Qt Quick lays a hidden panel out only when it draws, so the height it last reported
        // may be older than what it shows now: measured afresh before it is placed, and again
        // once the list has its cap for this screen.
        m_panel->settle();
        fitListToRoom();
        measureAndApplyHeight();
    }
    if (m_store) {
        m_store->startPolling(true);
        m_store->setMenuOpen(true);
    }
    installKeyMonitor();
}

void MenuBarController::menuDidClose()
{
    m_open = false;
    removeKeyMonitor();
    if (m_grabbed) {
        m_grabbed = false;
        m_panel->setMouseGrabEnabled(false);
        m_panel->setKeyboardGrabEnabled(false);
    }
    if (m_store) {
        m_store->setMenuOpen(false);
        // A drag the closing cut off: nothing is dropped.
        if (m_store->isDragging()) m_store->cancelDrag();
    }
    m_panel->presenter()->setListBuilt(false);
    m_rowsToRelease = true;
    m_releaseTimer->start();
    Q_EMIT closed();
}

// The rows of a closed panel are gone by now (deleted later, their script objects at the next
// collection, their scene-graph nodes at the next frame, which a hidden panel draws only when
// asked): the heap they took goes back to the system, or the program would stay as large as
// its largest open panel.
void MenuBarController::releaseMemory()
{
    // After a read alone only the heap goes back: there are no rows to let go of.
    if (m_rowsToRelease) {
        m_rowsToRelease = false;
        m_panel->settle();
        m_panel->engine()->collectGarbage();
    }
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// --- The panel and its height ----------------------------------------------------------

void MenuBarController::installRootView(qreal maxListHeight)
{
    m_lastMaxListHeight = maxListHeight;
    // A new cap lays the list out anew.
    m_panel->presenter()->setMaxListHeight(maxListHeight);
}

void MenuBarController::measureAndApplyHeight()
{
    m_panel->settle();
    const qreal height = std::ceil(m_panel->panelHeight());
    if (height > 1) applyContentHeight(height);
}

void MenuBarController::applyMeasuredHeight(qreal height)
{
    const qreal rounded = std::ceil(height);
    if (!std::isfinite(rounded) || !(rounded > 1) || !(std::abs(rounded - m_contentHeight) > 0.5)) return;
    applyContentHeight(rounded);
}

void MenuBarController::applyContentHeight(qreal height)
{
    m_contentHeight = height;
    if (m_open) fitListToRoom();
    if (m_open && m_presentation == Presentation::popup)
        place();
    else
        resizeWindow(QSize(int(DesignTokens::panelWidth), int(height)));
}

// The list's cap on an open panel: the room the panel has next to the icon, less its header
// and footer, so that both always show whole and the list scrolls in what is left. The chrome
// does not depend on the cap, so a new cap settles in one step.
void MenuBarController::fitListToRoom()
{
    if (!m_screen) return;
    // A window of its own may take the screen's visible height, within the margins.
    const qreal room = m_presentation == Presentation::popup
        ? placedFrame(QSize(int(DesignTokens::panelWidth), QWIDGETSIZE_MAX)).height()
        : m_screen->availableGeometry().height() - 2 * MenuPanelGeometry::screenMargin;
    const qreal cap = fittedListHeightCap(room, m_panel->chromeHeight(), m_screen->availableGeometry().height());
    if (std::abs(cap - m_lastMaxListHeight) > 0.5) installRootView(cap);
}

void MenuBarController::place()
{
    const QSize content(int(DesignTokens::panelWidth), int(std::max<qreal>(m_contentHeight, 1)));
    if (!m_screen) {
        m_panel->resizePanel(content);
        return;
    }
    m_panel->setPanelGeometry(placedFrame(content));
}

// The window's frame for a content size, in Qt's screen coordinates, its height cut to the
// room there is: under the icon, or above it when the icon is in the lower half of its
// screen, within the screen's visible area. The geometry works with y growing upwards.
QRect MenuBarController::placedFrame(QSize content) const
{
    const QRect virtualFrame = m_screen->virtualGeometry();
    const double desktopHeight = virtualFrame.y() + virtualFrame.height();
    using namespace MenuPanelGeometry;
    const QRectF icon = flipped(QRectF(m_anchor), desktopHeight);
    const QRectF screenFrame = flipped(QRectF(m_screen->geometry()), desktopHeight);
    const QRectF visibleFrame = flipped(QRectF(m_screen->availableGeometry()), desktopHeight);
    const QRectF placed = m_opensUpwards ? frameAbove(QSizeF(content), icon, screenFrame, visibleFrame)
                                         : frame(QSizeF(content), icon, screenFrame, visibleFrame);
    return flipped(placed, desktopHeight).toRect();
}

// --- Keys and the window ---------------------------------------------------------------

// The application-wide filter looks at keys only while the panel is open. Application-wide,
// so keys are seen before the panel's own shortcuts are matched.
void MenuBarController::installKeyMonitor()
{
    m_keyMonitor = true;
}

void MenuBarController::removeKeyMonitor()
{
    m_keyMonitor = false;
}

bool MenuBarController::belongsToPanel(QObject *object) const
{
    if (!m_panel || !object) return false;
    if (object == m_panel.get()) return true;
    const auto *item = qobject_cast<QQuickItem *>(object);
    return item && item->window() == m_panel.get();
}

bool MenuBarController::handleKey(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    if (!belongsToPanel(watched)) return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Exactly Ctrl: with Shift, Alt, Meta or any other modifier the key is the panel's.
    if (key->modifiers() != Qt::ControlModifier) return false;
    Shortcut shortcut = Shortcut::none;
    if (key->key() == Qt::Key_R) shortcut = Shortcut::refresh;
    if (key->key() == Qt::Key_Q) shortcut = Shortcut::quit;
    if (shortcut == Shortcut::none) return false;
    // Claimed before the shortcut map sees it, then handled as the key press comes.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (shortcut == Shortcut::refresh) {
        if (m_store) m_store->refresh(true);
    } else {
        quit();
    }
    return true;
}

bool MenuBarController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_keyMonitor && handleKey(watched, event)) return true;
    // A context menu of the panel took the pointer and the keys, and its closing gave them
    // back to no one: the panel takes them again once the last menu is gone, so that a click
    // outside still closes it.
    if (event->type() == QEvent::Hide && m_grabbed && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->windowType() == Qt::Popup) {
        QMetaObject::invokeMethod(this, &MenuBarController::retakeGrab, Qt::QueuedConnection);
        return false;
    }
    if (watched != m_panel.get()) return false;
    switch (event->type()) {
    case QEvent::Expose:
        // On X11 a popup takes the pointer and the keys like a menu, once it is mapped. (Other
        // window systems have no grabs; there the icon's second click closes it.)
        if (m_open && !m_grabbed && m_presentation == Presentation::popup && m_panel->isExposed()
            && QGuiApplication::platformName() == u"xcb") {
            m_grabbed = true;
            m_panel->setKeyboardGrabEnabled(true);
            m_panel->setMouseGrabEnabled(true);
        }
        break;
    case QEvent::MouseButtonPress: {
        // With the pointer grabbed, a click anywhere else arrives here, outside the window;
        // one on the shadow around the panel is outside it too.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (m_open && !m_panel->panelRect().contains(mouse->position().toPoint())) {
            close();
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        if (m_open && m_presentation == Presentation::windowHidingOnFocusLoss) close();
        break;
    default:
        break;
    }
    return false;
}

void MenuBarController::retakeGrab()
{
    if (!m_open || !m_grabbed || !m_panel->isVisible() || QApplication::activePopupWidget()) return;
    m_panel->setKeyboardGrabEnabled(true);
    m_panel->setMouseGrabEnabled(true);
}

void MenuBarController::quit()
{
    close();
    if (m_quit)
        m_quit();
    else
        QCoreApplication::quit();
}
