// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// What QML needs to place a symbol: its proportions and the address of its tinted image.
class SymbolCatalog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // The pixels per point the images are drawn for: the largest of the screens' ratios. One
    // value for all symbols, rather than a Screen attached to each.
    Q_PROPERTY(qreal devicePixelRatio READ devicePixelRatio NOTIFY devicePixelRatioChanged)

public:
    explicit SymbolCatalog(QObject *parent = nullptr);

    qreal devicePixelRatio() const { return m_devicePixelRatio; }

    // Width over height of the drawing.
    Q_INVOKABLE qreal aspectRatio(const QString &name) const;
    // The drawing's height in font sizes: 1 for most, more for tall symbols.
    Q_INVOKABLE qreal heightScale(const QString &name) const;
    // image://symbol/<name>/<aarrggbb>/<weight>; weight is "regular", "medium",
    // "semibold" or "bold".
    Q_INVOKABLE QUrl source(const QString &name, const QColor &color, const QString &weight) const;

Q_SIGNALS:
    void devicePixelRatioChanged();

private:
    void updateDevicePixelRatio();

    qreal m_devicePixelRatio = 1;
};
