// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QTimer>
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
    // Shows it once the pointer has rested on `owner` for restDelay(), unless hidden before.
    // One timer for all: the panel has a tooltip on every control of every row.
    Q_INVOKABLE void showAfterRest(QQuickItem *owner, const QString &text);
    bool isWaitingFor(const QQuickItem *owner) const { return owner && owner == m_waiting && m_rest.isActive(); }
    int restDelay() const { return m_rest.interval(); }
    void setRestDelay(int ms) { m_rest.setInterval(ms); }
    // Changes the text if `owner`'s tooltip is showing or waiting.
    Q_INVOKABLE void update(QQuickItem *owner, const QString &text);
    // Hides the tooltip, shown or waiting, if it is `owner`'s.
    Q_INVOKABLE void hide(QQuickItem *owner);

    // What QToolTip is given for a plain `text`: escaped, so that no markup in it counts.
    static QString asShown(const QString &text);
    // Tooltips wrap at the panel's width.
    static int wrapWidth();
    // Where a tooltip of `tip`'s size shown for the pointer at `cursor` goes: inside the
    // screen's available area (never under a desktop bar), above the pointer when there is
    // no room below it.
    static QRect placed(const QRect &tip, const QPoint &cursor, const QRect &available);
    // The tooltip's colours in the panel's appearance: its surface and label colours, not
    // the widget style's default.
    static QPalette palette(bool dark);

private:
    QPointer<QQuickItem> m_owner;
    QPointer<QQuickItem> m_waiting;
    QString m_waitingText;
    QTimer m_rest;
};
