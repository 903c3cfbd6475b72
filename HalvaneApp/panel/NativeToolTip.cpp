#include "panel/NativeToolTip.h"

#include "look/DesignTokens.h"

#include <QApplication>
#include <QCursor>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextDocument>
#include <QToolTip>

namespace {

// QToolTip needs widgets; a QGuiApplication (the preview renderer) shows none.
bool canShow()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QString NativeToolTip::asShown(const QString &text)
{
    // QToolTip guesses rich text from the first tag; names from the network are plain.
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

QPalette NativeToolTip::palette(bool dark)
{
    const DesignTokens::Palette &colours = DesignTokens::palette(dark);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, colours.panelBackground);
    // Opaque: the tooltip's window has no compositor behind it to blend with.
    QColor text = colours.primary;
    const QColor base = colours.panelBackground;
    const double a = text.alphaF();
    text = QColor::fromRgbF(float(text.redF() * a + base.redF() * (1 - a)),
        float(text.greenF() * a + base.greenF() * (1 - a)), float(text.blueF() * a + base.blueF() * (1 - a)));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Window, colours.panelBackground);
    palette.setColor(QPalette::WindowText, text);
    return palette;
}

NativeToolTip::NativeToolTip(QObject *parent)
    : QObject(parent)
{
    m_rest.setSingleShot(true);
    m_rest.setInterval(700);
    connect(&m_rest, &QTimer::timeout, this, [this] {
        if (m_waiting) show(m_waiting, m_waitingText);
        m_waiting = nullptr;
    });
}

void NativeToolTip::showAfterRest(QQuickItem *owner, const QString &text)
{
    if (!owner || text.isEmpty()) return;
    m_waiting = owner;
    m_waitingText = text;
    m_rest.start();
}

void NativeToolTip::show(QQuickItem *owner, const QString &text)
{
    if (!owner || text.isEmpty() || !canShow()) return;
    m_owner = owner;
    QQmlEngine *engine = qmlEngine(owner);
    const DesignTokens *tokens = engine ? DesignTokens::forEngine(*engine) : nullptr;
    QToolTip::setPalette(palette(tokens && tokens->isDark()));
    QToolTip::showText(QCursor::pos(), asShown(text));
}

void NativeToolTip::update(QQuickItem *owner, const QString &text)
{
    if (owner && owner == m_waiting) m_waitingText = text;
    if (owner && owner == m_owner && QToolTip::isVisible()) show(owner, text);
}

void NativeToolTip::hide(QQuickItem *owner)
{
    if (owner && owner == m_waiting) {
        m_rest.stop();
        m_waiting = nullptr;
    }
    if (!owner || owner != m_owner) return;
    m_owner = nullptr;
    if (canShow()) QToolTip::hideText();
}
