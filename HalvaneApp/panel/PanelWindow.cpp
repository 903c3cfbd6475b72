#include "panel/PanelWindow.h"

#include "look/DesignTokens.h"
#include "panel/HalvaneQml.h"
#include "panel/PanelPresenter.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>

#include <cmath>

namespace {

// A panel this small draws fastest and lightest in software: no GL context (tens of MiB
// with Mesa) and a first frame within milliseconds. Chosen before the first Qt Quick window
// exists, unless the environment asks for a renderer.
QWindow *withSoftwareRendering(QWindow *parent)
{
    static const bool chosen = [] {
        if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    Q_UNUSED(chosen);
    return parent;
}

} // namespace

PanelWindow::PanelWindow(SonosStore *store, AppUpdater *updater, qreal maxListHeight, QWindow *parent)
    : QQuickView(withSoftwareRendering(parent))
    , m_presenter(new PanelPresenter(this))
{
    m_presenter->setStore(store);
    m_presenter->setMaxListHeight(maxListHeight);
    setFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setResizeMode(QQuickView::SizeViewToRootObject);
    HalvaneQml::prepare(*engine());
    setInitialProperties({ { QStringLiteral("store"), QVariant::fromValue(store) },
        { QStringLiteral("updater"), QVariant::fromValue(updater) },
        { QStringLiteral("presenter"), QVariant::fromValue(m_presenter) } });
    setSource(HalvaneQml::view(QStringLiteral("PopoverView")));
    m_tokens = DesignTokens::forEngine(*engine());
    if (m_tokens) {
        auto paint = [this] { setColor(m_tokens->panelBackground()); };
        connect(m_tokens, &DesignTokens::darkChanged, this, paint);
        paint();
    }
    if (QQuickItem *root = panel()) {
        connect(root, &QQuickItem::implicitHeightChanged, this, [this] {
            applyPanelHeight();
            Q_EMIT panelHeightChanged(panelHeight());
        });
        applyPanelHeight();
    }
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
    setResizeMode(follows ? QQuickView::SizeViewToRootObject : QQuickView::SizeRootObjectToView);
    applyPanelHeight();
}

void PanelWindow::applyPanelHeight()
{
    QQuickItem *root = panel();
    if (!root || !m_followsPanelHeight) return;
    const qreal height = std::ceil(root->implicitHeight());
    if (height > 1) root->setHeight(height);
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
    QQuickView::keyPressEvent(event);
}
