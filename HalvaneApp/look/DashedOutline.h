// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A dashed rounded-rectangle outline drawn inside the item's edge (butt caps, miter joins).
// Qt Quick Shapes of Qt 6.4 draw dashes unsmoothed; QPainter keeps them crisp.
class DashedOutline : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor color MEMBER m_color NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius MEMBER m_radius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal lineWidth MEMBER m_lineWidth NOTIFY appearanceChanged)
    Q_PROPERTY(qreal dash MEMBER m_dash NOTIFY appearanceChanged)
    Q_PROPERTY(qreal gap MEMBER m_gap NOTIFY appearanceChanged)

public:
    explicit DashedOutline(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void appearanceChanged();

private:
    QColor m_color = Qt::black;
    qreal m_radius = 10;
    qreal m_lineWidth = 1;
    qreal m_dash = 4;
    qreal m_gap = 3;
};
