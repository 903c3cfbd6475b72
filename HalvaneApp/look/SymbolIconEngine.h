// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QIconEngine>
#include <QString>

// A QIcon of one of our symbol drawings in one colour, drawn afresh at whatever size is asked
// for (the tray asks for its own slot size, times the screen's pixel ratio), centred in a
// square with a little room around it like the desktop's own tray symbols.
class SymbolIconEngine final : public QIconEngine {
public:
    // `themeName`: the installed icon theme's name for the same symbol, which is what
    // iconName() reports (a StatusNotifierItem host loads it by that name); without one, the
    // symbol's own name.
    SymbolIconEngine(QString name, QColor color, QString themeName = {});

    // The sizes offered to trays that pick from a list (StatusNotifierItem sends pixmaps).
    static QList<QSize> offeredSizes();
    // The square image of `side` pixels that the icon shows.
    static QImage image(const QString &name, int side, const QColor &color);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override;
    QString key() const override;
    QIconEngine *clone() const override;
    bool isNull() override;

private:
    QColor colorFor(QIcon::Mode mode) const;

    QString m_name;
    QColor m_color;
    QString m_themeName;
};
