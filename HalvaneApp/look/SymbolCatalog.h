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

public:
    explicit SymbolCatalog(QObject *parent = nullptr);

    // Width over height of the drawing.
    Q_INVOKABLE qreal aspectRatio(const QString &name) const;
    // The drawing's height in font sizes: 1 for most, more for tall symbols.
    Q_INVOKABLE qreal heightScale(const QString &name) const;
    // image://symbol/<name>/<aarrggbb>/<weight>; weight is "regular", "medium",
    // "semibold" or "bold".
    Q_INVOKABLE QUrl source(const QString &name, const QColor &color, const QString &weight) const;
};
