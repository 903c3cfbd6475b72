// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/NativeToolTip.h"

#include "look/DesignTokens.h"

#include <QApplication>
#include <QCursor>
#include <QFontMetrics>
#include <QLabel>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>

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

int NativeToolTip::wrapWidth()
{
    return int(DesignTokens::panelWidth);
}

QRect NativeToolTip::placed(const QRect &tip, const QPoint &cursor, const QRect &available)
{
    QRect r = tip;
    if (r.bottom() > available.bottom()) r.moveBottom(cursor.y() - 4);
    r.moveRight(std::min(r.right(), available.right()));
    r.moveLeft(std::max(r.left(), available.left()));
    r.moveBottom(std::min(r.bottom(), available.bottom()));
    r.moveTop(std::max(r.top(), available.top()));
    return r;
}

namespace {

// QToolTip's own window, which it keeps for the next tooltip while one shows; the one with
// `text` when that is given.
QLabel *tipLabel(const QString &text = {})
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *label = qobject_cast<QLabel *>(w);
            label && w->inherits("QTipLabel") && (text.isEmpty() || label->text() == text))
            return label;
    return nullptr;
}

} // namespace

QPalette NativeToolTip::palette(bool dark)
{
    const DesignTokens::Palette &colours = DesignTokens::palette(dark);
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, colours.panelBackground);
    // Opaque: the tooltip's window has no compositor behind it to blend with.
    QColor text = colours.primary;
    const QColor base = colours.panelBackground;
    // Mixes the text into the base by its alpha, channel by channel: white at alpha 0.85 over a
    // base of 0.2 gives 1 × 0.85 + 0.2 × 0.15 = 0.88, fully opaque.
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
    const QPoint cursor = QCursor::pos();
    if (QLabel *before = tipLabel()) {
        before->setMinimumSize(0, 0);
        before->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    QToolTip::showText(cursor, asShown(text));
    QLabel *tip = tipLabel(asShown(text));
    if (!tip) return;
    // Its own choice of size wraps a text at a fraction of the panel's width: one line as
    // wide as the text needs, up to the panel's width, and wrapped there.
    const QFontMetrics metrics(tip->font());
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = tip->contentsMargins();
    const int chrome = margins.left() + margins.right() + 2 * tip->margin() + 2;
    const int width = std::min(widest + chrome, wrapWidth());
    if (widest + chrome > wrapWidth()) tip->setText(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal));
    tip->setWordWrap(true);
    tip->setFixedSize(width, tip->heightForWidth(width));
    const QScreen *screen = QGuiApplication::screenAt(cursor);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) tip->move(placed(tip->frameGeometry(), cursor, screen->availableGeometry()).topLeft());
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
