#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE(<QQuickItem>)
class QQuickItem;

// Tooltips as the desktop draws them (QToolTip), in their own window: the panel is small,
// and a tooltip drawn inside it would be clipped at its edges.
class NativeToolTip : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NativeToolTip(QObject *parent = nullptr);

    // Shows `text` at the pointer for `owner`, replacing any other tooltip.
    Q_INVOKABLE void show(QQuickItem *owner, const QString &text);
    // Changes the text if `owner`'s tooltip is showing.
    Q_INVOKABLE void update(QQuickItem *owner, const QString &text);
    // Hides the tooltip if it is `owner`'s.
    Q_INVOKABLE void hide(QQuickItem *owner);

    // What QToolTip is given for a plain `text`: escaped, so that no markup in it counts.
    static QString asShown(const QString &text);
    // The tooltip's colours in the panel's appearance: its surface and label colours, not
    // the widget style's default.
    static QPalette palette(bool dark);

private:
    QPointer<QQuickItem> m_owner;
};
