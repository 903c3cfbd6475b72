// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/PanelWindow.h"

#include "look/DesignTokens.h"
#include "look/SoftShadow.h"
#include "panel/HalvaneQml.h"
#include "panel/PanelPresenter.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QResizeEvent>

#include <cmath>

namespace {

// Qt Quick's renderer, chosen before the first Qt Quick window exists, for the window system
// the program runs on (the environment's QT_QUICK_BACKEND or QSG_RHI_BACKEND wins). On X11
// and offscreen a panel this small draws fastest and lightest in software: no GL context
// (tens of MiB with Mesa) and a first frame within milliseconds. Not on Wayland: there Qt 6.4's
// software renderer brings only its changed areas to the compositor's buffers, and most of the
// panel stays see-through; the default renderer draws it whole.
QWindow *withRendererForPlatform(QWindow *parent)
{
    static const bool chosen = [] {
        const bool software = !QGuiApplication::platformName().startsWith(u"wayland");
        if (software && qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
            && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(chosen);
    return parent;
}

} // namespace

PanelWindow::PanelWindow(SonosStore *store, AppUpdater *updater, qreal maxListHeight, QWindow *parent)
    : QQuickView(withRendererForPlatform(parent))
    , m_presenter(new PanelPresenter(this))
{
    m_presenter->setStore(store);
    m_presenter->setMaxListHeight(maxListHeight);
    setFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    // Always a visual with alpha: a native window gets its visual once, when it is made, and
    // the surface may turn translucent at any opening. An opaque surface fills every pixel,
    // so nothing shows black without a compositor.
    QSurfaceFormat format = requestedFormat();
    format.setAlphaBufferSize(8);
    setFormat(format);
    // The window and the panel are sized here (layOutPanel), around the shadow margins.
    setResizeMode(QQuickView::SizeRootObjectToView);
    HalvaneQml::prepare(*engine());
    setInitialProperties({ { QStringLiteral("store"), QVariant::fromValue(store) },
        { QStringLiteral("updater"), QVariant::fromValue(updater) },
        { QStringLiteral("presenter"), QVariant::fromValue(m_presenter) } });
    setSource(HalvaneQml::view(QStringLiteral("PopoverView")));
    m_tokens = DesignTokens::forEngine(*engine());
    for (const DesignTokens::ShadowLayer &layer : DesignTokens::menuShadows) {
        auto *shadow = new SoftShadow(contentItem());
        shadow->setZ(-1);
        shadow->setProperty("blur", layer.blur);
        shadow->setVisible(false);
        m_shadows.append(shadow);
    }
    if (m_tokens) connect(m_tokens, &DesignTokens::darkChanged, this, &PanelWindow::paintSurface);
    paintSurface();
    if (QQuickItem *root = panel()) {
        connect(root, &QQuickItem::implicitHeightChanged, this, [this] {
            applyPanelHeight();
            Q_EMIT panelHeightChanged(panelHeight());
        });
        connect(root, &QQuickItem::heightChanged, this, &PanelWindow::layOutPanel);
        applyPanelHeight();
    }
    layOutPanel();
    clearFocus();
}

PanelWindow::~PanelWindow() = default;

QQuickItem *PanelWindow::panel() const
{
    return rootObject();
}

qreal PanelWindow::panelHeight() const
{
    const QQuickItem *root = panel();
    return root ? root->implicitHeight() : 0;
}

qreal PanelWindow::chromeHeight() const
{
    const QQuickItem *root = panel();
    return root ? root->implicitHeight() - root->property("listViewHeight").toReal() : 0;
}

DesignTokens *PanelWindow::tokens() const
{
    return m_tokens;
}

void PanelWindow::settle()
{
    if (!isExposed()) grabWindow();
}

void PanelWindow::setFollowsPanelHeight(bool follows)
{
    m_followsPanelHeight = follows;
    applyPanelHeight();
    layOutPanel();
}

void PanelWindow::setSurface(const PanelSurface::Choice &surface)
{
    if (surface == m_surface) return;
    const QRect placed = panelGeometry();
    m_surface = surface;
    if (QQuickItem *root = panel()) root->setProperty("cornerRadius", surface.cornerRadius);
    for (SoftShadow *shadow : std::as_const(m_shadows)) {
        shadow->setProperty("radius", surface.cornerRadius);
        shadow->setVisible(surface.translucent);
    }
    paintSurface();
    setPanelGeometry(placed);
}

QRect PanelWindow::panelRect() const
{
    return QRect(QPoint(0, 0), size()).marginsRemoved(m_surface.shadowMargins);
}

QRect PanelWindow::panelGeometry() const
{
    return geometry().marginsRemoved(m_surface.shadowMargins);
}

void PanelWindow::setPanelGeometry(const QRect &rect)
{
    setGeometry(rect.marginsAdded(m_surface.shadowMargins));
    layOutPanel();
}

void PanelWindow::resizePanel(const QSize &size)
{
    resize(size.grownBy(m_surface.shadowMargins));
    layOutPanel();
}

void PanelWindow::setPanelPosition(const QPoint &position)
{
    setPosition(position - QPoint(m_surface.shadowMargins.left(), m_surface.shadowMargins.top()));
}

void PanelWindow::applyPanelHeight()
{
    QQuickItem *root = panel();
    if (!root || !m_followsPanelHeight) return;
    const qreal height = std::ceil(root->implicitHeight());
    if (height <= 1) return;
    root->setSize(QSizeF(DesignTokens::panelWidth, height));
    resize(QSize(int(DesignTokens::panelWidth), int(height)).grownBy(m_surface.shadowMargins));
}

// The panel inside the shadow margins, and the shadows around it. While the panel's height
// leads, the window follows it (applyPanelHeight); otherwise the panel fills the window.
void PanelWindow::layOutPanel()
{
    QQuickItem *root = panel();
    if (!root) return;
    const QMargins margins = m_surface.shadowMargins;
    root->setPosition(QPointF(margins.left(), margins.top()));
    if (!m_followsPanelHeight) root->setSize(QSizeF(size().shrunkBy(margins)));
    const QRectF shape(root->position(), root->size());
    for (qsizetype i = 0; i < m_shadows.size(); ++i) {
        SoftShadow *shadow = m_shadows.at(i);
        const qreal reach = shadow->reach();
        // A hidden shadow takes no room: a painted item keeps a picture of its whole size.
        const QRectF frame = shadow->isVisible()
            ? shape.adjusted(-reach, -reach, reach, reach).translated(0, DesignTokens::menuShadows[i].offsetY)
            : QRectF();
        if (QRectF(shadow->position(), shadow->size()) == frame) continue;
        shadow->setPosition(frame.topLeft());
        shadow->setSize(frame.size());
        shadow->update();
    }
}

void PanelWindow::paintSurface()
{
    const bool dark = m_tokens && m_tokens->isDark();
    setColor(m_surface.translucent ? QColor(Qt::transparent)
            : m_tokens             ? m_tokens->panelBackground()
                                   : QColor(Qt::white));
    for (qsizetype i = 0; i < m_shadows.size(); ++i) {
        const DesignTokens::ShadowLayer &layer = DesignTokens::menuShadows[i];
        m_shadows.at(i)->setProperty("color", QColor(0, 0, 0, int((dark ? layer.darkAlpha : layer.lightAlpha) * 255)));
    }
}

void PanelWindow::resizeEvent(QResizeEvent *event)
{
    // Not QQuickView's: it would size the panel to the whole window, margins and all.
    QQuickWindow::resizeEvent(event);
    layOutPanel();
}

// The panel itself holds the focus, so that no control shows a focus mark or takes Space
// until the user tabs to it.
void PanelWindow::clearFocus()
{
    if (QQuickItem *root = panel()) root->forceActiveFocus(Qt::OtherFocusReason);
}

bool PanelWindow::event(QEvent *event)
{
    if (event->type() == QEvent::ApplicationPaletteChange && m_tokens) m_tokens->updateDark();
    if (event->type() == QEvent::Hide) clearFocus(); // the next opening starts afresh
    return QQuickView::event(event);
}

void PanelWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) makeEveryRowForTheKeyboard();
    QQuickView::keyPressEvent(event);
}

// Tab and Shift+Tab reach every room: the rows a big household's panel makes only as they
// scroll near are all made before the keyboard moves the focus (Shift+Tab from the footer
// would skip the rooms not made yet).
void PanelWindow::makeEveryRowForTheKeyboard()
{
    m_presenter->showAllRows();
}
