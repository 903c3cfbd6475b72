// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"

class PanelTooltipsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English plural forms ("1 room", "2 rooms") come from the English translation.
    void initTestCase() { Translations::install(QLocale(QLocale::English)); }
    void cleanup();
    void tooltipsInThePanelsColours();
    void noHandleTooltipRightAfterADrop();
    void tooltipWaitsForTheRest();
    void longNamesElideAndShowWholeInTooltips();
    void noHandleTooltipRightAfterAMenu();
    void tooltipsWrapAtThePanelsWidthInsideTheScreen();
    void tooltipPlacement_data();
    void tooltipPlacement();
};

// A menu a failed test left open would take the next test's keys.
void PanelTooltipsTest::cleanup()
{
    while (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
}

// A tooltip takes the panel's surface and label colours, not the widget style's yellow.
void PanelTooltipsTest::tooltipsInThePanelsColours()
{
    Panel p;
    QQuickItem *mute = p.inRow(kitchen, u"muteButton"_qs);
    NativeToolTip tip;
    tip.show(mute, u"Mute Kitchen"_qs);
    QTRY_VERIFY(QToolTip::isVisible());
    const DesignTokens *tokens = p.window->tokens();
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), tokens->panelBackground());
    const QColor text = QToolTip::palette().color(QPalette::ToolTipText);
    QCOMPARE(text.alpha(), 255);
    QVERIFY(qAbs(text.lightness() - tokens->panelBackground().lightness()) > 128);
    tip.hide(mute);
    QTRY_VERIFY(!QToolTip::isVisible()); // it fades out
}

// After a drop the pointer rests on a handle; its tooltip waits until the pointer moves.
void PanelTooltipsTest::noHandleTooltipRightAfterADrop()
{
    Panel p;
    QQuickItem *patioTip = p.inRow(patio, u"handleTip"_qs);
    QVERIFY(patioTip);
    const QPoint start = p.centre(p.inRow(patio, u"dragHandle"_qs));
    p.move(start);
    QVERIFY(patioTip->property("hovered").toBool()); // an ordinary hover
    p.press(start);
    p.move(start + QPoint(0, 6));
    QVERIFY(p.store->isDragging());
    QVERIFY(!patioTip->property("hovered").toBool());
    // Dropped on its own group, which changes nothing: the pointer rests on Kitchen's handle.
    const QPoint drop = p.centre(p.inRow(kitchen, u"dragHandle"_qs));
    p.move(drop);
    p.release(drop);
    QVERIFY(!p.store->isDragging());
    QVERIFY(p.backend->commands().isEmpty());
    p.move(drop);
    p.settle();
    QQuickItem *kitchenTip = p.inRow(kitchen, u"handleTip"_qs);
    QVERIFY(!kitchenTip->property("hovered").toBool());
    p.move(drop + QPoint(1, 0)); // a tremor is no move
    p.settle();
    QVERIFY(!kitchenTip->property("hovered").toBool());
    p.move(drop + QPoint(6, 0));
    p.settle();
    QVERIFY(kitchenTip->property("hovered").toBool());
}

// One wait serves every control: a tooltip hidden before its rest is over never shows, and a
// rest on another control replaces the one before.
void PanelTooltipsTest::tooltipWaitsForTheRest()
{
    Panel p;
    QQuickItem *mute = p.inRow(kitchen, u"muteButton"_qs);
    QQuickItem *slider = p.inRow(kitchen, u"volumeSlider"_qs);
    NativeToolTip tip;
    QCOMPARE(tip.restDelay(), 700);
    tip.showAfterRest(mute, u"Mute Kitchen"_qs);
    QVERIFY(tip.isWaitingFor(mute));
    tip.showAfterRest(slider, u"Kitchen volume"_qs);
    QVERIFY(!tip.isWaitingFor(mute) && tip.isWaitingFor(slider));
    tip.hide(mute); // not the one waiting
    QVERIFY(tip.isWaitingFor(slider));
    tip.hide(slider);
    QVERIFY(!tip.isWaitingFor(slider));

    tip.setRestDelay(0);
    tip.showAfterRest(mute, u"Mute Kitchen"_qs);
    tip.update(mute, u"Unmute Kitchen"_qs);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), NativeToolTip::asShown(u"Unmute Kitchen"_qs));
    tip.hide(mute);
    QTRY_VERIFY(!QToolTip::isVisible());
}

// The chip always fits in the panel, both names showing in part and the arrow between them; a
// name or title cut short in a row shows whole in its tooltip.
void PanelTooltipsTest::longNamesElideAndShowWholeInTooltips()
{
    const QString longName = u"Living Room Speaker by the Big Window"_qs;
    const QString longTarget = u"Downstairs Guest Bedroom at the End of the Hall"_qs;
    const QString longTitle = u"A Song Whose Title Goes On and On Far Past the Panel's Edge"_qs;
    SteppedAnimations animations;
    QList<SonosGroup> groups = household();
    groups[0].members[1].name = longName;
    groups[0].nowPlaying = NowPlaying(longTitle, u"Band"_qs, {}, {}, false);
    groups[1].members[0].name = longTarget;
    Panel p(groups);

    QQuickItem *name = p.inRow(patio, u"speakerName"_qs);
    QVERIFY(name->property("truncated").toBool());
    QVERIFY(p.inRow(patio, u"handleTip"_qs)->property("text").toString().startsWith(longName + u'\n'));
    QVERIFY(!p.inRow(kitchen, u"handleTip"_qs)->property("text").toString().contains(u"Kitchen"_qs));
    QQuickItem *title
        = findItem(p.root(), [](QQuickItem *i) { return i->objectName() == u"nowPlayingTitle"_qs && i->isVisible(); });
    QVERIFY(title->property("truncated").toBool());
    QQuickItem *titleTip = findItem(title, [](QQuickItem *i) { return i->objectName() == u"lineTip"_qs; });
    QCOMPARE(titleTip->property("text").toString(), longTitle);
    p.move(p.centre(title));
    QVERIFY(titleTip->property("hovered").toBool());

    const QPoint start = p.centre(p.inRow(patio, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(0, 6));
    p.move(p.centre(p.section(den)));
    QCOMPARE(p.store->activeDropTarget(), std::optional(DropTarget::group(den)));
    animations.step(500ms);
    p.settle();
    QQuickItem *chip = p.named(u"dragChip"_qs);
    const QRectF chipInPanel = chip->mapRectToItem(p.root(), QRectF(0, 0, chip->width(), chip->height()));
    QVERIFY2(chipInPanel.left() >= 0 && chipInPanel.right() <= p.root()->width(),
        qPrintable(QString::number(chip->width())));
    for (const QString &part : { u"chipSpeakerName"_qs, u"chipTargetName"_qs }) {
        QQuickItem *text = findItem(chip, [&](QQuickItem *i) { return i->objectName() == part; });
        QVERIFY2(text->width() >= 40, qPrintable(part + u" "_qs + QString::number(text->width())));
        QVERIFY(text->property("truncated").toBool());
    }
    QQuickItem *arrow = findItem(chip, [](QQuickItem *i) { return i->objectName() == u"chipArrow"_qs; });
    const QRectF arrowInPanel = arrow->mapRectToItem(p.root(), QRectF(0, 0, arrow->width(), arrow->height()));
    QVERIFY(arrow->isVisible() && arrowInPanel.right() <= chipInPanel.right());
    p.release(p.centre(p.section(den)));
}

// After a menu's action the pointer rests on some handle; its tooltip waits until it moves.
void PanelTooltipsTest::noHandleTooltipRightAfterAMenu()
{
    Panel p;
    QQuickItem *tip = p.inRow(patio, u"handleTip"_qs);
    const QPoint at = p.centre(p.inRow(patio, u"dragHandle"_qs));
    p.move(at);
    QVERIFY(tip->property("hovered").toBool());
    QTest::mouseClick(p.window.get(), Qt::RightButton, Qt::NoModifier, at);
    QTRY_VERIFY(QApplication::activePopupWidget());
    QVERIFY(!tip->property("hovered").toBool());
    p.key(Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCoreApplication::processEvents();
    p.move(at + QPoint(1, 0)); // a tremor is no move
    p.settle();
    QVERIFY(!tip->property("hovered").toBool());
    p.move(at + QPoint(7, 0));
    p.settle();
    QVERIFY(tip->property("hovered").toBool());
}

// A long tooltip wraps at the panel's width (not a third of it), and a short one stays on one
// line; both lie inside the screen's available area.
void PanelTooltipsTest::tooltipsWrapAtThePanelsWidthInsideTheScreen()
{
    Panel p;
    QQuickItem *mute = p.inRow(kitchen, u"muteButton"_qs);
    NativeToolTip tip;
    const QString text = u"Drag onto another room to group it with that room, or below the list to ungroup it"_qs;
    QCursor::setPos(p.window->screen()->availableGeometry().bottomRight() - QPoint(5, 5));
    for (const QString &shown : { text, u"Mute Kitchen"_qs }) {
        tip.show(mute, shown);
        QTRY_VERIFY(QToolTip::isVisible());
        QWidget *label = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QTipLabel") && w->isVisible()) label = w;
        QVERIFY(label);
        if (shown == text)
            QVERIFY2(label->width() > 240 && label->width() <= NativeToolTip::wrapWidth(),
                qPrintable(QString::number(label->width())));
        else
            QVERIFY2(label->width() < 150, qPrintable(QString::number(label->width())));
        QVERIFY2(p.window->screen()->availableGeometry().contains(label->frameGeometry()),
            qPrintable(u"%1,%2 %3×%4"_qs.arg(label->x()).arg(label->y()).arg(label->width()).arg(label->height())));
        tip.hide(mute);
        QTRY_VERIFY(!QToolTip::isVisible());
    }
}

void PanelTooltipsTest::tooltipPlacement_data()
{
    QTest::addColumn<QRect>("tip"); // where QToolTip put it, on a screen whose bar takes y ≥ 1040
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QRect>("placed");
    QTest::newRow("room below") << QRect(100, 520, 200, 40) << QPoint(98, 500) << QRect(100, 520, 200, 40);
    QTest::newRow("under the bar: above the pointer")
        << QRect(100, 1030, 200, 40) << QPoint(98, 1010) << QRect(100, 967, 200, 40);
    QTest::newRow("past the right edge") << QRect(1800, 520, 200, 40) << QPoint(1798, 500) << QRect(1720, 520, 200, 40);
    QTest::newRow("past the left edge") << QRect(-30, 520, 200, 40) << QPoint(2, 500) << QRect(0, 520, 200, 40);
}

void PanelTooltipsTest::tooltipPlacement()
{
    QFETCH(QRect, tip);
    QFETCH(QPoint, cursor);
    QFETCH(QRect, placed);
    QCOMPARE(NativeToolTip::placed(tip, cursor, QRect(0, 0, 1920, 1040)), placed);
}

QTEST_MAIN(PanelTooltipsTest)
#include "tst_PanelTooltips.moc"
