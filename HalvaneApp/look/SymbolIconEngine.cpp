// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SymbolIconEngine.h"

#include "look/SymbolImages.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace {

// The drawing's height within the square: the rest is room around it.
constexpr double fill = 0.8;
constexpr double disabledOpacity = 0.4;

} // namespace

SymbolIconEngine::SymbolIconEngine(QString name, QColor color, QString themeName)
    : m_name(std::move(name))
    , m_color(color)
    , m_themeName(std::move(themeName))
{
}

QList<QSize> SymbolIconEngine::offeredSizes()
{
    return { QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64) };
}

QImage SymbolIconEngine::image(const QString &name, int side, const QColor &color)
{
    if (side <= 0) return {};
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    // A side of 22 gives 17.6, rounded to 18 pixels high; the lower bound keeps tiny icons from
    // vanishing.
    const int height = std::max(1, int(std::lround(side * fill)));
    // A wide symbol is capped at the square's side. It isn't squashed by that, because the
    // renderer keeps the aspect ratio and draws it smaller inside the given size.
    const int width = std::clamp(int(std::lround(height * SymbolImages::aspectRatio(name))), 1, side);
    const QImage symbol = SymbolImages::render(name, QSize(width, height), color);
    QPainter painter(&square);
    painter.drawImage((side - width) / 2, (side - height) / 2, symbol);
    return square;
}

QColor SymbolIconEngine::colorFor(QIcon::Mode mode) const
{
    QColor color = m_color;
    // Multiplying keeps a translucent colour's own alpha in play: 0.5 becomes 0.2 when disabled.
    if (mode == QIcon::Disabled) color.setAlphaF(float(color.alphaF() * disabledOpacity));
    return color;
}

void SymbolIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // The pixmap is drawn at the target device's pixel ratio, so it isn't enlarged on a dense
    // screen.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int side = std::min(rect.width(), rect.height());
    const QPixmap drawn = scaledPixmap(QSize(side, side), mode, state, ratio);
    // The target is in logical units, while the pixmap holds side times ratio pixels; a rect that
    // isn't square gets the icon in its middle.
    const QRect target(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
    painter->drawPixmap(target, drawn);
}

QPixmap SymbolIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SymbolIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale)
{
    // Rounding up avoids too few pixels at fractional scales: 22 at 1.25 is 27.5, so 28 are drawn.
    // The result is square on the shorter side, even when the requested size isn't.
    const int side = int(std::ceil(std::min(size.width(), size.height()) * scale));
    QPixmap pixmap = QPixmap::fromImage(image(m_name, side, colorFor(mode)));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return offeredSizes();
}

QString SymbolIconEngine::iconName()
{
    // The name is only reported; the pixels are drawn from m_name whatever the theme name is.
    return m_themeName.isEmpty() ? m_name : m_themeName;
}

QString SymbolIconEngine::key() const
{
    return QStringLiteral("HalvaneSymbol");
}

QIconEngine *SymbolIconEngine::clone() const
{
    return new SymbolIconEngine(m_name, m_color, m_themeName);
}

bool SymbolIconEngine::isNull()
{
    // An icon whose symbol has no drawing counts as null, although image() would still return a
    // transparent square for it.
    return !SymbolImages::exists(m_name);
}
