// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/DesignTokens.h"
#include "look/SoftShadow.h"
#include "panel/PanelSurface.h"

#include <QTest>

using PanelSurface::WindowSystem;

// Checks, without opening a window, how the panel's surface is picked. A platform name maps to a
// window system, and that system plus the ownership of the compositing selection decides between a
// translucent, rounded panel with a shadow and a plain rectangle. The last test works out whether
// the margins of the translucent form leave room for the shadow layers.
Q_DECLARE_METATYPE(PanelSurface::WindowSystem)

class PanelSurfaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowSystem_data();
    void windowSystem();
    void choice_data();
    void choice();
    void marginsHoldTheWholeShadow();
};

void PanelSurfaceTest::windowSystem_data()
{
    QTest::addColumn<QString>("platform");
    QTest::addColumn<WindowSystem>("expected");
    QTest::newRow("xcb") << u"xcb"_qs << WindowSystem::x11;
    QTest::newRow("wayland") << u"wayland"_qs << WindowSystem::wayland;
    // An exact comparison with "wayland" would send this name to other, and the panel would lose
    // its translucency.
    QTest::newRow("wayland-egl") << u"wayland-egl"_qs << WindowSystem::wayland;
    QTest::newRow("offscreen") << u"offscreen"_qs << WindowSystem::other;
    QTest::newRow("minimal") << u"minimal"_qs << WindowSystem::other;
}

void PanelSurfaceTest::windowSystem()
{
    QFETCH(QString, platform);
    QFETCH(WindowSystem, expected);
    QCOMPARE(PanelSurface::windowSystem(platform), expected);
}

void PanelSurfaceTest::choice_data()
{
    QTest::addColumn<WindowSystem>("system");
    QTest::addColumn<bool>("selectionOwned");
    QTest::addColumn<bool>("translucent");
    QTest::newRow("X11 with a compositing manager") << WindowSystem::x11 << true << true;
    QTest::newRow("X11 without one") << WindowSystem::x11 << false << false;
    // Here and in the next row the flag contradicts the expected result, so a choice that reads it
    // outside X11 fails.
    QTest::newRow("Wayland") << WindowSystem::wayland << false << true;
    QTest::newRow("offscreen") << WindowSystem::other << true << false;
}

// Translucent: rounded like a menu with the shadow around it. Opaque: the plain rectangle,
// nothing around it that would show black.
void PanelSurfaceTest::choice()
{
    QFETCH(WindowSystem, system);
    QFETCH(bool, selectionOwned);
    QFETCH(bool, translucent);
    const PanelSurface::Choice choice = PanelSurface::choose(system, selectionOwned);
    QCOMPARE(choice.translucent, translucent);
    QCOMPARE(choice.cornerRadius, translucent ? DesignTokens::menuCornerRadius : 0.0);
    QCOMPARE(choice.shadowMargins, translucent ? PanelSurface::shadowMargins() : QMargins());
}

// Every shadow layer, offset as it is drawn, lies inside the window: none is cut off.
void PanelSurfaceTest::marginsHoldTheWholeShadow()
{
    const QMargins margins = PanelSurface::shadowMargins();
    const QRectF panel(0, 0, 320, 200);
    const QRectF window = panel.adjusted(-margins.left(), -margins.top(), margins.right(), margins.bottom());
    for (const DesignTokens::ShadowLayer &layer : DesignTokens::menuShadows) {
        const qreal reach = SoftShadow::spread(layer.blur);
        // The blur reaches equally far on all sides before the layer moves by offsetY. A positive
        // offset therefore needs reach + offsetY below the panel, but only reach - offsetY above
        // it.
        const QRectF shadow = panel.adjusted(-reach, -reach, reach, reach).translated(0, layer.offsetY);
        QVERIFY2(window.contains(shadow), qPrintable(QString::number(layer.blur)));
    }
    QVERIFY(margins.bottom() > margins.top()); // the wide shadow falls below the panel
}

QTEST_GUILESS_MAIN(PanelSurfaceTest)
#include "tst_PanelSurface.moc"
