// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/DashedOutline.h"

#include <QPainter>
#include <QPen>

// Strokes a dashed rounded rectangle that repaints whenever one of its properties changes, since
// they share one signal that the constructor ties to update().
DashedOutline::DashedOutline(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &DashedOutline::appearanceChanged, this, [this] { update(); });
}

void DashedOutline::paint(QPainter *painter)
{
    if (m_lineWidth <= 0) return;
    QPen pen(m_color, m_lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // QPen counts dashes in line widths.
    pen.setDashPattern({ m_dash / m_lineWidth, m_gap / m_lineWidth });
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A stroke is centred on its path: a width of 2 needs an inset of 1 to stay within the item.
    const qreal inset = m_lineWidth / 2;
    const QRectF r = boundingRect().adjusted(inset, inset, -inset, -inset);
    const qreal radius = std::max<qreal>(0, m_radius - inset);
    painter->drawRoundedRect(r, radius, radius);
}
