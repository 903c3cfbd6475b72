// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

// A soft shadow of a rounded rectangle: the shape filled with `color` and blurred by
// `blur` points (a Gaussian whose standard deviation is half of it). The item is larger than
// the shape by `reach` on every side (anchors.margins: -reach around the shape).
class SoftShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QColor color MEMBER m_color NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radius MEMBER m_radius NOTIFY appearanceChanged)
    Q_PROPERTY(qreal blur MEMBER m_blur NOTIFY appearanceChanged)
    Q_PROPERTY(qreal reach READ reach NOTIFY appearanceChanged)

public:
    explicit SoftShadow(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    qreal reach() const { return spread(m_blur); }

    // The blurred shape on a transparent image that is larger than `shapeSize` by
    // spread(blur) on every side, at `devicePixelRatio`.
    static QImage render(
        const QSizeF &shapeSize, qreal cornerRadius, qreal blur, const QColor &color, qreal devicePixelRatio = 1);
    // How far the shadow reaches beyond the shape.
    static qreal spread(qreal blur);

Q_SIGNALS:
    void appearanceChanged();

private:
    QColor m_color = QColor(0, 0, 0, 46);
    qreal m_radius = 0;
    qreal m_blur = 8;
};
