// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/TrayTint.h"

#include <QPainter>
#include <QTest>

// Checks the two steps of tinting a tray symbol: reading the panel's colour from the edge of a
// picture of the tray slot, and choosing an opaque light or dark foreground for such a colour. A
// picture that is missing or too small must give no colour rather than a guess.
class TrayTintTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void foregroundReadsOnTheBackground_data();
    void foregroundReadsOnTheBackground();
    void backgroundIsTheRingAroundTheSymbol();
};

void TrayTintTest::foregroundReadsOnTheBackground_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("light");
    QTest::newRow("black panel") << QColor(Qt::black) << true;
    QTest::newRow("Breeze dark") << QColor(0x31, 0x36, 0x3b) << true;
    QTest::newRow("saturated blue") << QColor(0x1e, 0x3a, 0xc8) << true;
    QTest::newRow("white panel") << QColor(Qt::white) << false;
    QTest::newRow("Adwaita light") << QColor(0xeb, 0xeb, 0xeb) << false;
}

void TrayTintTest::foregroundReadsOnTheBackground()
{
    QFETCH(QColor, background);
    QFETCH(bool, light);
    const QColor foreground = TrayTint::foregroundOn(background);
    QCOMPARE(foreground.alpha(), 255);
    QCOMPARE(foreground.lightness() > 128, light);
}

void TrayTintTest::backgroundIsTheRingAroundTheSymbol()
{
    // A dark slot with a light symbol filling most of it.
    QImage slot(22, 22, QImage::Format_RGB32);
    slot.fill(QColor(0x20, 0x20, 0x20));
    // Covers columns 3 to 18 and rows 2 to 19, leaving at least two dark pixels on each side. The
    // temporary painter ends with the statement, before the image is read.
    QPainter(&slot).fillRect(QRect(3, 2, 16, 18), Qt::white);
    QCOMPARE(TrayTint::backgroundAround(slot, 1), QColor(0x20, 0x20, 0x20));
    QCOMPARE(TrayTint::backgroundAround(QImage(), 1), std::nullopt);
    // In a 2 x 2 image each pixel lies on the border.
    QCOMPARE(TrayTint::backgroundAround(QImage(2, 2, QImage::Format_RGB32), 1), std::nullopt);
}

QTEST_MAIN(TrayTintTest)
#include "tst_TrayTint.moc"
