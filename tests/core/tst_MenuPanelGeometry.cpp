// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuPanelGeometry.h"

#include <QTest>

#include <limits>

// All rectangles below are y-up: QRectF(x, bottom, width, height).
namespace {
// A 1512 × 982 laptop screen with a 32-point menu bar; the icon sits in the menu bar.
const QRectF laptop(0, 0, 1512, 982);
// The top edge is 950, which is also the bottom edge of the menu bar icons below.
const QRectF laptopVisible(0, 0, 1512, 950);
// The icon spans 1500 to 1524 and so passes the screen's right edge at 1512, which forces the
// panel to shift left.
const QRectF iconAt1500(1500, 950, 24, 32);

// A 1920 × 1080 desktop with a 40-point tray along the bottom.
const QRectF desktop(0, 0, 1920, 1080);
// The visible area starts at y 40 and still ends at the screen's top, 40 + 1040 = 1080.
const QRectF desktopVisible(0, 40, 1920, 1040);
// The icon's top is 36, under the visible bottom at 40, so it is the visible area that decides
// where the panel starts.
const QRectF trayIcon(1800, 4, 32, 32);
} // namespace

// Each test reads its rows from the function of the same name ending in _data. The expected
// numbers share two distances: 5 points between the panel and the bar or icon, and 8 points from
// the screen's sides and the far end of the visible area.
class TestMenuPanelGeometry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void frame_data()
    {
        QTest::addColumn<QSizeF>("content");
        QTest::addColumn<QRectF>("icon");
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<QRectF>("expected");
        const QSizeF panel(320, 600);
        // The panel would start at the icon's x of 1500 but is held at 1512 - 8 - 320 = 1184. Its
        // top is 950 - 5 = 945, so its bottom is 345.
        QTest::newRow("icon near the right edge")
            << panel << iconAt1500 << laptop << laptopVisible << QRectF(1184, 345, 320, 600);
        QTest::newRow("icon near the left edge")
            << panel << QRectF(2, 950, 24, 32) << laptop << laptopVisible << QRectF(8, 345, 320, 600);
        QTest::newRow("icon in the middle")
            << panel << QRectF(700, 950, 24, 32) << laptop << laptopVisible << QRectF(700, 345, 320, 600);
        // The visible top, 70 + 870 = 940, is lower than the icon's bottom at 950. The lower of
        // the two counts, which puts the panel's top at 935.
        QTest::newRow("visible top below the icon")
            << panel << iconAt1500 << laptop << QRectF(0, 70, 1512, 870) << QRectF(1184, 335, 320, 600);
        // Unrounded, the panel covers 100.5 to 420.5 across and 345.4 to 945.4 upwards. Low edges
        // round down and high edges up, giving 100 to 421 and 345 to 946, so both sizes grow by
        // one.
        QTest::newRow("fractions expand to whole points") << panel << QRectF(100.5, 950.4, 24, 32) << laptop
                                                          << QRectF(0, 0, 1512, 960.7) << QRectF(100, 345, 321, 601);
        // The bottom may not go below 0 + 8, so the height is 945 - 8 = 937 and the top stays
        // where it was.
        QTest::newRow("too tall: capped above the visible bottom")
            << QSizeF(320, 2000) << iconAt1500 << laptop << laptopVisible << QRectF(1184, 8, 320, 937);
        QTest::newRow("no content height: one point")
            << QSizeF(320, 0) << iconAt1500 << laptop << laptopVisible << QRectF(1184, 944, 320, 1);
        // The lowest allowed bottom, 948, is already above the top at 945. The height becomes 0
        // rather than negative, and the one-point minimum of the row before does not apply.
        QTest::newRow("no room: no height")
            << panel << iconAt1500 << laptop << QRectF(0, 940, 1512, 10) << QRectF(1184, 945, 320, 0);
        // Both sides keep their margin, so the width is 300 - 16 = 284.
        QTest::newRow("narrow screen caps the width") << panel << QRectF(280, 575, 20, 25) << QRectF(0, 0, 300, 600)
                                                      << QRectF(0, 0, 300, 575) << QRectF(8, 8, 284, 562);
        QTest::newRow("screen narrower than its margins: left margin, no width")
            << panel << QRectF(2, 575, 6, 25) << QRectF(0, 0, 10, 600) << QRectF(0, 0, 10, 575) << QRectF(8, 8, 0, 562);
        // The limit comes from this screen's own right edge, 1512 + 1920 = 3432, so x is 3432 - 8
        // - 320 = 3104.
        QTest::newRow("second screen to the right")
            << panel << QRectF(3400, 1050, 24, 30) << QRectF(1512, 0, 1920, 1080) << QRectF(1512, 0, 1920, 1050)
            << QRectF(3104, 445, 320, 600);
    }
    void frame()
    {
        QFETCH(QSizeF, content);
        QFETCH(QRectF, icon);
        QFETCH(QRectF, screen);
        QFETCH(QRectF, visible);
        QFETCH(QRectF, expected);
        QCOMPARE(MenuPanelGeometry::frame(content, icon, screen, visible), expected);
    }

    void frameAbove_data()
    {
        QTest::addColumn<QSizeF>("content");
        QTest::addColumn<QRectF>("icon");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<QRectF>("expected");
        const QSizeF panel(320, 600);
        // Above a tray the bottom edge is the fixed one: the higher of the icon's top (36) and the
        // visible bottom (40), plus 5.
        QTest::newRow("tray icon at the bottom right")
            << panel << trayIcon << desktopVisible << QRectF(1592, 45, 320, 600);
        QTest::newRow("icon reaching above the visible bottom")
            << panel << QRectF(100, 10, 32, 40) << desktopVisible << QRectF(100, 55, 320, 600);
        // The top stops at 1080 - 8 = 1072, which leaves 1072 - 45 = 1027.
        QTest::newRow("too tall: capped below the visible top")
            << QSizeF(320, 2000) << trayIcon << desktopVisible << QRectF(1592, 45, 320, 1027);
        QTest::newRow("fractions expand to whole points")
            << panel << QRectF(1800, 4.3, 32, 32) << QRectF(0, 30, 1920, 1050) << QRectF(1592, 41, 320, 601);
        QTest::newRow("no room: no height") << panel << trayIcon << QRectF(0, 40, 1920, 12) << QRectF(1592, 45, 320, 0);
    }
    void frameAbove()
    {
        QFETCH(QSizeF, content);
        QFETCH(QRectF, icon);
        QFETCH(QRectF, visible);
        QFETCH(QRectF, expected);
        // The screen is the same in every row, so it is passed here and has no column.
        QCOMPARE(MenuPanelGeometry::frameAbove(content, icon, desktop, visible), expected);
    }

    void maxHeight_data()
    {
        QTest::addColumn<double>("top");
        QTest::addColumn<QRectF>("visible");
        QTest::addColumn<double>("expected");
        // Values need a decimal point, as a column of double does not accept an int. The result is
        // 945 - 8 = 937.
        QTest::newRow("full screen") << 945.0 << laptopVisible << 937.0;
        QTest::newRow("dock below") << 945.0 << QRectF(0, 70, 1512, 880) << 867.0;
        QTest::newRow("never negative") << 5.0 << laptopVisible << 0.0;
    }
    void maxHeight()
    {
        QFETCH(double, top);
        QFETCH(QRectF, visible);
        QFETCH(double, expected);
        QCOMPARE(MenuPanelGeometry::maxHeight(top, visible), expected);
    }

    void resized_data()
    {
        QTest::addColumn<QRectF>("current");
        QTest::addColumn<double>("toHeight");
        QTest::addColumn<std::optional<QRectF>>("expected");
        const QRectF panel(1184, 345, 320, 600); // top edge 945
        // The empty value needs its full type to match the column; std::nullopt has a type of its
        // own.
        const auto none = std::optional<QRectF>();
        // The top edge stays at 945, so a new height moves the bottom: 945 - 700 = 245.
        QTest::newRow("grow, top fixed") << panel << 700.0 << std::optional(QRectF(1184, 245, 320, 700));
        QTest::newRow("shrink, rounded") << panel << 300.4 << std::optional(QRectF(1184, 645, 320, 300));
        QTest::newRow("half rounds away from zero") << panel << 600.5 << std::optional(QRectF(1184, 344, 320, 601));
        // 600.4 rounds to the present 600, and a height that doesn't change gives no new frame.
        QTest::newRow("within half a point") << panel << 600.4 << none;
        QTest::newRow("capped by the visible bottom") << panel << 5000.0 << std::optional(QRectF(1184, 8, 320, 937));
        QTest::newRow("at least one point") << panel << 0.0 << std::optional(QRectF(1184, 944, 320, 1));
        QTest::newRow("not a number") << panel << std::numeric_limits<double>::quiet_NaN() << none;
        QTest::newRow("top exactly 8 above the bottom") << QRectF(0, 0, 320, 8) << 100.0 << none;
        QTest::newRow("top 7 above the bottom") << QRectF(0, 0, 320, 7) << 100.0 << none;
        // The room is 8.4 - 8 = 0.4 points, which rounds to 0. The one-point minimum only holds
        // where a whole point fits, as in the next row.
        QTest::newRow("top 8.4 above: rounds to nothing") << QRectF(0, 0, 320, 8.4) << 100.0 << none;
        QTest::newRow("top 9 above: one point") << QRectF(0, 1, 320, 8) << 100.0 << std::optional(QRectF(0, 8, 320, 1));
    }
    void resized()
    {
        QFETCH(QRectF, current);
        QFETCH(double, toHeight);
        QFETCH(std::optional<QRectF>, expected);
        QCOMPARE(MenuPanelGeometry::resized(current, toHeight, laptopVisible), expected);
    }

    void flipped_data()
    {
        QTest::addColumn<QRectF>("yUp");
        QTest::addColumn<double>("desktopHeight");
        QTest::addColumn<QRectF>("yDown");
        // The new y is the desktop height less the old top edge: 1080 - (45 + 600) = 435.
        QTest::newRow("panel above the bottom tray")
            << QRectF(1592, 45, 320, 600) << 1080.0 << QRectF(1592, 435, 320, 600);
        QTest::newRow("panel under the top bar") << QRectF(1184, 345, 320, 600) << 982.0 << QRectF(1184, 37, 320, 600);
        QTest::newRow("whole desktop") << QRectF(0, 0, 1920, 1080) << 1080.0 << QRectF(0, 0, 1920, 1080);
    }
    void flipped()
    {
        QFETCH(QRectF, yUp);
        QFETCH(double, desktopHeight);
        QFETCH(QRectF, yDown);
        QCOMPARE(MenuPanelGeometry::flipped(yUp, desktopHeight), yDown);
        // The same formula turns the result back, so one function serves both directions.
        QCOMPARE(MenuPanelGeometry::flipped(yDown, desktopHeight), yUp);
    }
};

QTEST_GUILESS_MAIN(TestMenuPanelGeometry)
#include "tst_MenuPanelGeometry.moc"
