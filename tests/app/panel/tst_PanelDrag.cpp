// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"

// Drives speaker drags with simulated mouse input and checks what the store, the header, the chip,
// the ungroup zone and the backend show for them. A test builds its own panel, presses on a drag
// handle, moves a few points to start the drag, moves on to a target and releases. Hovering only
// changes the store's active drop target and what is drawn from it; the command goes out on
// release. Group targets are checked against the frames that DropFrames holds in the root item's
// coordinates, which have to follow the list as it scrolls.
class PanelDragTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English plural forms ("1 room", "2 rooms") come from the English translation.
    void initTestCase() { Translations::install(QLocale(QLocale::English)); }
    // Qt Test finds this slot by its name and runs it after each test function and each data row,
    // passed or failed.
    void cleanup();
    void pressWithoutMovingStartsNoDrag();
    void dragOntoAnotherGroupJoinsIt();
    // Qt Test pairs a test with the slot of the same name plus _data and runs the test once for
    // each row, so the two have to be renamed together.
    void dragOntoUngroupZoneUngroups_data();
    void dragOntoUngroupZoneUngroups();
    void draggingASingleRoomKeepsTheFooter();
    void instructionsShowWhole_data();
    void instructionsShowWhole();
    void chipStaysInsideAndOffTheTarget_data();
    void chipStaysInsideAndOffTheTarget();
    void framesFollowScrolling();
    void dropTargetFollowsTheContentUnderThePointer_data();
    void dropTargetFollowsTheContentUnderThePointer();
};

// A menu a failed test left open would take the next test's keys.
void PanelDragTest::cleanup()
{
    // activePopupWidget() gives only the popup on top, so a menu with its submenu open takes more
    // than one pass.
    while (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
}

void PanelDragTest::pressWithoutMovingStartsNoDrag()
{
    Panel p;
    QQuickItem *handle = p.inRow(patio, u"dragHandle"_qs);
    const QPoint start = p.centre(handle);
    p.press(start);
    // 3 points are too few to start a drag, while the 5 of the next test are enough. A new
    // threshold has to stay between the two or these tests change meaning.
    p.move(start + QPoint(3, 0));
    QVERIFY(!p.store->isDragging());
    p.release(start + QPoint(3, 0));
    QVERIFY(!p.store->isDragging());
    QVERIFY(p.backend->commands().isEmpty());
}

void PanelDragTest::dragOntoAnotherGroupJoinsIt()
{
    Panel p;
    QQuickItem *handle = p.inRow(patio, u"dragHandle"_qs);
    const QPoint start = p.centre(handle);
    p.press(start);
    // Just past the threshold the pointer is still on Patio's own group, so there is no target yet
    // and the header gives the general instructions.
    p.move(start + QPoint(0, 5));
    QVERIFY(p.store->isDragging());
    QCOMPARE(p.store->draggedSpeakerID(), std::optional(patio));
    QCOMPARE(p.header(), u"Drop on a room, or below to ungroup"_qs);
    QVERIFY(p.speakerRow(patio)->property("isBeingDragged").toBool());
    QVERIFY(!p.speakerRow(kitchen)->property("isBeingDragged").toBool());

    QQuickItem *denSection = p.section(den);
    p.move(p.centre(denSection));
    QCOMPARE(p.store->activeDropTarget(), std::optional(DropTarget::group(den)));
    QCOMPARE(p.header(), u"Group with Den"_qs);
    QVERIFY(denSection->property("isTargeted").toBool());
    QVERIFY(!p.section(bedroom)->property("isTargeted").toBool());
    QQuickItem *chip = p.named(u"dragChip"_qs);
    QCOMPARE(chip->property("speakerName").toString(), u"Patio"_qs);
    QCOMPARE(chip->property("targetText").toString(), u"Den"_qs);
    // The chip floats 14 points above the pointer, clamped into the panel.
    const QPointF pointer = p.root()->mapFromScene(QPointF(p.centre(denSection)));
    // The chip is centred on the pointer, but its centre stays between 90 and 230: a pointer at
    // 160 gives 160, one at 40 gives 90. Half a point is allowed for rounding.
    QVERIFY(qAbs(chip->x() + chip->width() / 2 - qBound(90.0, pointer.x(), 230.0)) <= 0.5);

    p.release(p.centre(denSection));
    QVERIFY(!p.store->isDragging());
    // The speaker is named by its IP and the group by its coordinator's ID. Comparing the whole
    // list also proves that hovering sent nothing.
    QCOMPARE(p.backend->commands(), QStringList { u"joinGroup %1 %2"_qs.arg(patioIP, den) });
}

void PanelDragTest::dragOntoUngroupZoneUngroups_data()
{
    QTest::addColumn<qreal>("aboveZone"); // 0: the zone's middle; else points over its top edge
    QTest::newRow("on the zone") << 0.0;
    // The zone takes drops a little beyond its top edge, so a pointer that stops just short of it
    // still ungroups.
    QTest::newRow("5 points above it") << 5.0;
}

void PanelDragTest::dragOntoUngroupZoneUngroups()
{
    QFETCH(qreal, aboveZone);
    Panel p;
    SteppedAnimations animations;
    QQuickItem *footer = p.named(u"footerMenu"_qs);
    QQuickItem *zone = p.named(u"ungroupZone"_qs);
    QVERIFY(footer->isEnabled());
    QVERIFY(!zone->property("isTargeted").toBool());
    // The tree is read afresh on each call, so the same check serves before, during and after the
    // drag.
    const auto readOut = [&](const QString &name) { return accessibleTree(p.window.get()).contains(name); };
    QVERIFY(readOut(u"Refresh"_qs) && !readOut(u"Drop Here to Ungroup"_qs));

    const QPoint start = p.centre(p.inRow(patio, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(6, 0));
    // The footer rows give way to the zone.
    QVERIFY(!footer->isEnabled());
    QCOMPARE(p.store->draggedSpeakerIsInMultiGroup(), true);
    // The zone can be a target only once its frame is published, which happens for a speaker that
    // has a group to leave. Starting the drag does not target it yet.
    QVERIFY(p.root()->property("frames").value<DropFrames *>()->hasUngroupFrame());
    QCOMPARE(zone->property("isTargeted").toBool(), false);
    animations.step(1000ms); // the zone fades in
    p.settle();
    // A screen reader finds the zone in place of the rows it covers.
    QVERIFY(!readOut(u"Refresh"_qs) && !readOut(u"Quit Halvane"_qs) && readOut(u"Drop Here to Ungroup"_qs));

    // A negative y in the zone's own coordinates lies above its top edge: 5 points above is y =
    // -5, at half the width.
    const QPoint target = aboveZone > 0 ? p.at(zone, QPointF(zone->width() / 2, -aboveZone)) : p.centre(zone);
    p.move(target);
    QCOMPARE(p.store->activeDropTarget(), std::optional(DropTarget::ungroup()));
    QVERIFY(zone->property("isTargeted").toBool());
    // Both of the zone's texts, "Drop Here to Ungroup" and "Release to Ungroup", contain this
    // word, so the label is found whichever it shows and the exact text is compared afterwards.
    QQuickItem *label
        = findItem(zone, [](QQuickItem *i) { return i->property("text").toString().contains(u"Ungroup"_qs); });
    QCOMPARE(label->property("text").toString(), u"Release to Ungroup"_qs);
    QCOMPARE(p.header(), u"Release to ungroup"_qs);
    QCOMPARE(p.named(u"dragChip"_qs)->property("targetText").toString(), u"Ungroup"_qs);

    p.release(target);
    QCOMPARE(p.backend->commands(), QStringList { u"ungroup %1"_qs.arg(patioIP) });
    // The footer takes input again as soon as the button is up, before the fade is stepped; what
    // is read out is checked after it.
    QVERIFY(footer->isEnabled());
    animations.step(1000ms); // the zone fades out
    QVERIFY(readOut(u"Refresh"_qs) && !readOut(u"Release to Ungroup"_qs) && !readOut(u"Drop Here to Ungroup"_qs));
}

void PanelDragTest::draggingASingleRoomKeepsTheFooter()
{
    Panel p;
    const QPoint start = p.centre(p.inRow(den, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(0, 8));
    QVERIFY(p.store->isDragging());
    QCOMPARE(p.header(), u"Drop on a room to group"_qs);
    QVERIFY(p.named(u"footerMenu"_qs)->isEnabled());
    // Den is alone in its group and has nothing to leave, so no ungroup frame is published, the
    // footer stays usable and the header does not mention ungrouping.
    QVERIFY(!p.root()->property("frames").value<DropFrames *>()->hasUngroupFrame());
    // Its own group is no target.
    p.move(p.centre(p.section(den)));
    QVERIFY(!p.store->activeDropTarget());
    p.release(p.centre(p.section(den)));
    QVERIFY(p.backend->commands().isEmpty());
}

void PanelDragTest::instructionsShowWhole_data()
{
    QTest::addColumn<QString>("speakerID");
    QTest::addColumn<bool>("toZone");
    QTest::addColumn<QString>("text");
    QTest::newRow("from a group") << patio << false << u"Drop on a room, or below to ungroup"_qs;
    QTest::newRow("over the zone") << patio << true << u"Release to ungroup"_qs;
    QTest::newRow("a single room") << den << false << u"Drop on a room to group"_qs;
}

// Instructions are never elided at the panel's width, with the fonts the test machine has
// (DejaVu Sans on Debian, wider than most).
void PanelDragTest::instructionsShowWhole()
{
    QFETCH(QString, speakerID);
    QFETCH(bool, toZone);
    QFETCH(QString, text);
    Panel p;
    const QPoint start = p.centre(p.inRow(speakerID, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(6, 0));
    p.settle();
    // Off the zone, the pointer stays where the drag began. Over another room the header would
    // name that group instead of giving instructions.
    const QPoint at = toZone ? p.centre(p.named(u"ungroupZone"_qs)) : start + QPoint(6, 0);
    p.move(at);
    QCOMPARE(p.header(), text);
    // The new text has to be laid out before its width is measured.
    p.settle();
    QQuickItem *status = p.named(u"headerStatusText"_qs);
    QVERIFY2(!status->property("truncated").toBool(), qPrintable(text));
    // Not being truncated is not enough: the item must also have the full width of its text, and
    // below, lie inside the panel, since a whole text could still run past the edge.
    QCOMPARE(status->width(), status->implicitWidth());
    const QRectF shown = status->mapRectToItem(p.root(), QRectF(0, 0, status->width(), status->height()));
    QVERIFY(shown.left() >= 0 && shown.right() <= p.root()->width());
    p.release(at);
}

void PanelDragTest::chipStaysInsideAndOffTheTarget_data()
{
    QTest::addColumn<QString>("target"); // empty: the ungroup zone
    QTest::addColumn<QPointF>("along"); // where on the target the pointer is, in its size
    QTest::addColumn<QString>("label");
    QTest::newRow("zone, left edge") << QString() << QPointF(0.02, 0.5) << u"Release to Ungroup"_qs;
    QTest::newRow("zone, middle") << QString() << QPointF(0.5, 0.5) << u"Release to Ungroup"_qs;
    QTest::newRow("zone, right edge, low") << QString() << QPointF(0.98, 0.9) << u"Release to Ungroup"_qs;
    QTest::newRow("an Other Rooms row") << bedroom << QPointF(0.3, 0.8) << u"Bedroom"_qs;
    QTest::newRow("a group, on its speaker") << den << QPointF(0.5, 0.8) << u"Den"_qs;
}

// A long "Dining Room → Ungroup" is kept whole inside the panel and off the zone's label.
void PanelDragTest::chipStaysInsideAndOffTheTarget()
{
    QFETCH(QString, target);
    QFETCH(QPointF, along);
    QFETCH(QString, label);
    QList<SonosGroup> groups = household();
    // This is Patio under a longer name, set before the panel is built from the groups. Its ID is
    // unchanged, so it is still looked up as patio.
    groups[0].members[1].name = u"Dining Room"_qs;
    Panel p(groups);
    const QPoint start = p.centre(p.inRow(patio, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(6, 0));
    p.settle();
    QQuickItem *over = target.isEmpty() ? p.named(u"ungroupZone"_qs) : p.section(target);
    // The fractions are scaled to the item: on one 200 by 50, (0.98, 0.9) is the point (196, 45).
    const QPoint at = p.at(over, QPointF(over->width() * along.x(), over->height() * along.y()));
    p.move(at);
    p.settle();
    QQuickItem *chip = p.named(u"dragChip"_qs);
    // A chip without a target would be shorter and prove nothing about the long text.
    QVERIFY(!chip->property("targetText").toString().isEmpty());
    const QRectF chipRect(chip->x(), chip->y(), chip->width(), chip->height());
    QVERIFY2(chipRect.left() >= 0 && chipRect.right() <= p.root()->width(),
        qPrintable(u"%1…%2"_qs.arg(chipRect.left()).arg(chipRect.right())));
    // Only text items with exactly this label count. For a room the search starts at the section's
    // parent, to take in what lies beside the section.
    QQuickItem *shown = findItem(target.isEmpty() ? over : over->parentItem(),
        [&](QQuickItem *i) { return i->inherits("QQuickText") && i->property("text").toString() == label; });
    QVERIFY(shown);
    const QRectF labelRect = shown->mapRectToItem(p.root(), QRectF(0, 0, shown->width(), shown->height()));
    // Rectangles that merely share an edge do not intersect, so the chip may touch the label but
    // not cover it.
    QVERIFY2(!chipRect.intersects(labelRect),
        qPrintable(QDebug::toString(chipRect) + QDebug::toString(labelRect) + QDebug::toString(at)));
    p.release(at);
}

void PanelDragTest::framesFollowScrolling()
{
    Panel p(rooms(16));
    auto *frames = p.root()->property("frames").value<DropFrames *>();
    QQuickItem *list = p.named(u"roomList"_qs);
    const QString last = u"RINCON_15"_qs;
    const QRectF before = frames->groupFrames().value(last);
    // value() returns an empty rectangle for an unknown ID, so this proves that the last room has
    // a frame at all.
    QVERIFY(!before.isEmpty());
    QSignalSpy republished(frames, &DropFrames::groupFramesChanged);
    list->setProperty("contentY", 100);
    // Scrolling down by 100 moves the content up by 100, so a frame at y = 700 is now at 600. The
    // new frames are there at once, without settling, and one signal covers all of them.
    QCOMPARE(frames->groupFrames().value(last), before.translated(0, -100));
    QCOMPARE(republished.count(), 1);
    // A frame equal to the one held is not published again.
    frames->republish();
    QCOMPARE(republished.count(), 1);
}

void PanelDragTest::dropTargetFollowsTheContentUnderThePointer_data()
{
    QTest::addColumn<QString>("scroll");
    QTest::newRow("8 wheel notches") << u"wheel"_qs;
    QTest::newRow("pointer at the bottom edge") << u"edge"_qs;
}

// While a drag is on, the list scrolls by the wheel or by itself with the pointer near its
// bottom edge, and the target (the header, the highlight, the drop) is always the room under
// the pointer as the content stands.
void PanelDragTest::dropTargetFollowsTheContentUnderThePointer()
{
    QFETCH(QString, scroll);
    SteppedAnimations animations;
    Panel p(rooms(16), 300);
    auto *frames = p.root()->property("frames").value<DropFrames *>();
    QQuickItem *list = p.named(u"roomList"_qs);
    // The list has to be taller than its view, or nothing below would scroll.
    QVERIFY(list->property("interactive").toBool());
    const QPoint start = p.centre(p.inRow(u"RINCON_00"_qs, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(0, 6));
    QVERIFY(p.store->isDragging());
    const qreal listBottom = list->mapToScene(QPointF(0, list->height())).y();
    // 8 points from the bottom edge the list scrolls by itself; the wheel case keeps 100 points
    // away, so that the wheel does the scrolling.
    const QPoint pointer
        = scroll == u"edge" ? QPoint(start.x(), int(listBottom) - 8) : QPoint(start.x(), int(listBottom) - 100);
    p.move(pointer);
    const std::optional<DropTarget> before = p.store->activeDropTarget();
    QVERIFY(before);
    if (scroll == u"wheel") {
        for (int i = 0; i < 8; ++i) {
            // An angle of -120 is one standard notch downwards. The left button is reported as
            // held because the drag is still on.
            QWheelEvent wheel(pointer, p.window->mapToGlobal(QPointF(pointer)), QPoint(), QPoint(0, -120),
                Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(p.window.get(), &wheel);
            animations.step(16ms);
        }
    }
    // No mouse move is sent after the one above, so a target worked out only on moves would be
    // stale by now.
    animations.step(1500ms);
    p.settle();
    QVERIFY2(list->property("contentY").toReal() > 40, qPrintable(list->property("contentY").toString()));

    // The room whose frame holds the pointer now.
    const QPointF at = p.root()->mapFromScene(QPointF(pointer));
    QString under;
    // The expected room is worked out here from the frames, apart from the store's own answer. A
    // pointer in a gap between frames leaves it empty and fails the next check.
    for (auto it = frames->groupFrames().cbegin(); it != frames->groupFrames().cend(); ++it)
        if (it.value().contains(at)) under = it.key();
    QVERIFY(!under.isEmpty());
    // If the same room were still under the pointer, a stale target would pass unnoticed.
    QVERIFY(under != before->coordinatorID);
    QCOMPARE(p.store->activeDropTarget(), std::optional(DropTarget::group(under)));
    QCOMPARE(p.header(), u"Group with %1"_qs.arg(p.store->groupName(under)));
    p.release(pointer);
    QCOMPARE(p.backend->commands(), QStringList { u"joinGroup 192.0.2.100 %1"_qs.arg(under) });
}

QTEST_MAIN(PanelDragTest)
#include "tst_PanelDrag.moc"
