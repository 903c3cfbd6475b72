// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"

class PanelMotionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English plural forms ("1 room", "2 rooms") come from the English translation.
    void initTestCase() { Translations::install(QLocale(QLocale::English)); }
    void cleanup();
    void interruptedMotionsEndAtTheirFinalValues_data();
    void interruptedMotionsEndAtTheirFinalValues();
    void dropHighlightFadesInAndOut();
    void reorderNeverOverlapsNorLeavesBands_data();
    void reorderNeverOverlapsNorLeavesBands();
};

// A menu a failed test left open would take the next test's keys.
void PanelMotionTest::cleanup()
{
    while (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
}

void PanelMotionTest::interruptedMotionsEndAtTheirFinalValues_data()
{
    QTest::addColumn<int>("interruptAfterMs"); // into the new section's fade-in
    QTest::newRow("at once") << 0;
    QTest::newRow("mid-fade") << 48;
}

// A room that starts playing elsewhere joins the main list with a fade; the list changes again
// before the fade ends. Every section must end fully shown and in its place.
void PanelMotionTest::interruptedMotionsEndAtTheirFinalValues()
{
    QFETCH(int, interruptAfterMs);
    Panel p;
    SteppedAnimations animations;
    p.store->setMenuOpen(true); // changes that come in while it is open move
    p.backend->groups[2].transportState = TransportState::playing;
    p.backend->groups[2].nowPlaying = NowPlaying(u"Other"_qs, {}, {}, {}, false);
    p.clock.advance(2000ms);
    p.store->refresh(true);
    p.settle();
    animations.step(std::chrono::milliseconds(interruptAfterMs));
    // Den loses its title and goes to "Other Rooms": Bedroom's section moves up.
    p.backend->groups[1].nowPlaying = NowPlaying();
    p.backend->groups[1].transportState = TransportState::stopped;
    p.clock.advance(2000ms);
    p.store->refresh(true);
    p.settle();
    animations.step(3000ms);
    p.settle();

    QCOMPARE(p.root()->property("presenter").value<PanelPresenter *>()->activeGroupIDs(),
        (QStringList { kitchen, bedroom }));
    QQuickItem *stack = p.section(kitchen)->parentItem()->parentItem()->parentItem();
    qreal expectedY = 0;
    int shown = 0;
    for (QQuickItem *item : stack->childItems()) {
        if (!item->isVisible() || item->height() <= 0) continue; // what the column leaves out
        QCOMPARE(item->opacity(), 1.0);
        QCOMPARE(item->y(), expectedY);
        expectedY += item->height();
        ++shown;
    }
    QCOMPARE(shown, 4); // two sections, the separator, "Other Rooms"
    QVERIFY(p.section(bedroom)->isVisible());
}

// A group's highlight is made the first time a drag targets it, and fades in from nothing
// then as every later time; it fades out when the drag ends. No other group has one.
void PanelMotionTest::dropHighlightFadesInAndOut()
{
    Panel p;
    SteppedAnimations animations;
    const auto highlights
        = [&] { return findItems(p.root(), [](QQuickItem *i) { return i->objectName() == u"dropHighlight"_qs; }); };
    QVERIFY(highlights().isEmpty());
    const auto shown = [&] {
        const QList<QQuickItem *> made = highlights();
        return made.size() == 1 && p.section(den)->isAncestorOf(made.first())
            ? std::ranges::max(made.first()->childItems(), {}, &QQuickItem::opacity)->opacity()
            : -1.0;
    };
    p.store->updateDrag(patio, QPointF(10, 10), { { den, QRectF(0, 0, 50, 50) } }, std::nullopt);
    p.settle();
    animations.step(16ms);
    const qreal first = shown();
    QVERIFY2(first >= 0 && first < 0.5, qPrintable(QString::number(first)));
    animations.step(1000ms);
    const qreal full = shown();
    QVERIFY2(full > first && full > 0.5, qPrintable(QString::number(full)));
    p.store->cancelDrag();
    animations.step(1000ms);
    QCOMPARE(shown(), 0.0);
}

void PanelMotionTest::reorderNeverOverlapsNorLeavesBands_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a group starts playing and moves up") << 0;
    QTest::newRow("a room joins a group above") << 1;
    QTest::newRow("an idle room joins a group") << 2;
    QTest::newRow("a speaker leaves its group") << 3;
    QTest::newRow("a room leaves the main list") << 4;
    QTest::newRow("an idle room starts playing") << 5;
}

// Sections take their new places without crossing: at every frame the shown sections, and the
// rows inside each, follow each other without overlap and without a band between them. Only a
// section that was not there before fades in; the others stay whole.
void PanelMotionTest::reorderNeverOverlapsNorLeavesBands()
{
    QFETCH(int, change);
    QList<SonosGroup> groups = household();
    groups[0].transportState = TransportState::paused;
    groups.move(1, 0); // none plays: Den, then Kitchen + Patio, by name
    Panel p(groups);
    SteppedAnimations animations;
    p.store->setMenuOpen(true); // changes that come in while it is open move
    p.settle(); // the refresh of the opening
    p.clock.advance(2000ms);
    QQuickItem *stack = p.named(u"roomStack"_qs);
    QVERIFY(stack);
    QCOMPARE(tilingFaults(stack, 0, stack->height()), QString());
    const QList<SonosGroup> before = p.store->groups();
    const QList<QQuickItem *> shownBefore = stack->childItems();
    PanelPresenter *presenter = p.window->presenter();
    const QStringList activeBefore = presenter->activeGroupIDs();
    const QStringList idleBefore = presenter->idleGroupIDs();
    QHash<QString, QQuickItem *> sectionsBefore;
    for (const SonosGroup &g : before)
        sectionsBefore.insert(g.coordinatorID, p.section(g.coordinatorID));
    switch (change) {
    case 0: // the client's order puts it first
        p.backend->groups[1].transportState = TransportState::playing;
        p.backend->groups.move(1, 0);
        p.store->refresh(true);
        break;
    case 1:
        p.store->joinGroup(den, kitchen);
        break;
    case 2:
        p.store->joinGroup(bedroom, kitchen);
        break;
    case 3:
        p.store->ungroupSpeaker(patio);
        break;
    case 4:
        p.backend->groups[0].nowPlaying = NowPlaying();
        p.backend->groups[0].transportState = TransportState::stopped;
        p.store->refresh(true);
        break;
    case 5:
        p.backend->groups[2].transportState = TransportState::playing;
        p.backend->groups.move(2, 0);
        p.store->refresh(true);
        break;
    }
    p.settle();
    QVERIFY(p.store->groups() != before);
    // A group that stays on its side keeps its section, also when it moves.
    for (const QString &id : presenter->activeGroupIDs())
        if (activeBefore.contains(id)) QCOMPARE(p.section(id), sectionsBefore.value(id));
    for (const QString &id : presenter->idleGroupIDs())
        if (idleBefore.contains(id)) QCOMPARE(p.section(id), sectionsBefore.value(id));
    for (int frame = 0; frame < 50; ++frame) {
        p.settle();
        const QString at = u"frame %1: "_qs.arg(frame);
        QCOMPARE(at + tilingFaults(stack, 0, stack->height()), at);
        for (QQuickItem *rows : findItems(stack, [](QQuickItem *i) { return i->objectName() == u"sectionRows"_qs; }))
            if (rows->isVisible()) QCOMPARE(at + tilingFaults(rows, 4, -1), at);
        for (QQuickItem *item : stack->childItems())
            if (shownBefore.contains(item)) QCOMPARE(item->opacity(), 1.0);
        animations.step(16ms);
    }
}

QTEST_MAIN(PanelMotionTest)
#include "tst_PanelMotion.moc"
