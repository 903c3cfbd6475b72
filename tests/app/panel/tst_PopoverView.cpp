#include "app/Translations.h"
#include "HouseholdBuilder.h"
#include "look/DesignTokens.h"
#include "panel/DropFrames.h"
#include "panel/GroupListModel.h"
#include "panel/MemberListModel.h"
#include "panel/NativeToolTip.h"
#include "panel/PanelPresenter.h"
#include "panel/PanelWindow.h"
#include "panel/SpeakerContextMenu.h"
#include "RecordingTransport.h"
#include "SteppedAnimations.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>
#include <functional>

using namespace std::chrono_literals;

namespace {

const QString kitchen = u"RINCON_K"_qs;
const QString patio = u"RINCON_P"_qs;
const QString den = u"RINCON_D"_qs;
const QString bedroom = u"RINCON_B"_qs;
const QString kitchenIP = u"192.0.2.21"_qs;
const QString patioIP = u"192.0.2.22"_qs;

// Kitchen + Patio playing a song, Den alone and paused with a title (main list), Bedroom
// alone with nothing at all (under "Other Rooms").
QList<SonosGroup> household()
{
    return HouseholdBuilder()
        .group(kitchen, u"Kitchen"_qs, kitchenIP, 25)
        .member(patio, u"Patio"_qs, patioIP, 40)
        .playing(u"Song"_qs, u"Band"_qs)
        .group(den, u"Den"_qs, u"192.0.2.23"_qs, 10)
        .paused(u"Tune"_qs)
        .group(bedroom, u"Bedroom"_qs, u"192.0.2.24"_qs, 30)
        .build();
}

QList<SonosGroup> rooms(int count)
{
    return HouseholdBuilder().rooms(count).build();
}

QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (!root) return nullptr;
    if (matches(root)) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, matches)) return found;
    return nullptr;
}

QList<QQuickItem *> findItems(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    QList<QQuickItem *> found;
    if (!root) return found;
    if (matches(root)) found.append(root);
    for (QQuickItem *child : root->childItems())
        found += findItems(child, matches);
    return found;
}

// The real panel in its window, on a store with a recording backend, on virtual time.
struct Panel {
    VirtualClock clock;
    RecordingTransport *backend = nullptr;
    std::unique_ptr<SonosStore> store;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<PanelWindow> window;
    std::unique_ptr<QAbstractItemModelTester> groupTester;
    std::unique_ptr<QAbstractItemModelTester> activeTester;
    std::unique_ptr<QAbstractItemModelTester> idleTester;
    QList<QUrl> openedURLs;

    enum class Start { loaded, unread };

    explicit Panel(QList<SonosGroup> groups = household(), qreal maxListHeight = 520, Start start = Start::loaded)
    {
        auto transport = std::make_unique<RecordingTransport>(clock, std::move(groups));
        backend = transport.get();
        store = std::make_unique<SonosStore>(std::move(transport), clock);
        groupTester = std::make_unique<QAbstractItemModelTester>(
            store->groupModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        if (start == Start::loaded) store->refresh(true);
        backend->clearCalls();
        updater = std::make_unique<AppUpdater>(u"1.2.0"_qs, AppUpdater::State::idle(), true, clock);
        updater->setUrlOpener([this](const QUrl &url) { openedURLs.append(url); });
        window = std::make_unique<PanelWindow>(store.get(), updater.get(), maxListHeight);
        window->setFlags(Qt::FramelessWindowHint); // a popup would grab the test's pointer
        activeTester = std::make_unique<QAbstractItemModelTester>(
            window->presenter()->activeGroups(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        idleTester = std::make_unique<QAbstractItemModelTester>(
            window->presenter()->idleGroups(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("panel window not exposed");
        settle();
    }

    // Lays out and draws one frame, so that positions are final.
    void settle()
    {
        window->grabWindow();
        QCoreApplication::processEvents(); // the window follows the panel's height on a zero timer
    }
    QQuickItem *root() const { return window->panel(); }
    QQuickItem *named(const QString &name) const
    {
        return findItem(root(), [&](QQuickItem *i) { return i->objectName() == name; });
    }
    QQuickItem *speakerRow(const QString &speakerID) const
    {
        return findItem(root(), [&](QQuickItem *i) {
            return i->objectName() == u"speakerRow"_qs && i->property("speakerID").toString() == speakerID
                && i->isVisible();
        });
    }
    QQuickItem *inRow(const QString &speakerID, const QString &name) const
    {
        return findItem(speakerRow(speakerID), [&](QQuickItem *i) { return i->objectName() == name; });
    }
    // The visible group section or idle row standing for a group.
    QQuickItem *section(const QString &groupID) const
    {
        return findItem(root(), [&](QQuickItem *i) {
            return i->property("coordinatorID").toString() == groupID && i->property("isTargeted").isValid()
                && i->isVisible();
        });
    }
    QPoint at(QQuickItem *item, QPointF local) const { return item->mapToScene(local).toPoint(); }
    QPoint centre(QQuickItem *item) const { return at(item, QPointF(item->width() / 2, item->height() / 2)); }
    // The header's status as shown; it changes once per turn of the event loop.
    QString header() const
    {
        QCoreApplication::processEvents();
        return named(u"headerStatusText"_qs)->property("text").toString();
    }

    void press(QPoint p) { QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, p); }
    void move(QPoint p) { QTest::mouseMove(window.get(), p); }
    void release(QPoint p) { QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, p); }

    // Keys go where the window system sends them: to an open menu, else to the panel.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (QWidget *menu = QApplication::activePopupWidget())
            QTest::keyClick(menu, key, modifiers);
        else
            QTest::keyClick(window.get(), key, modifiers);
    }
    void activate()
    {
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window.get())) qFatal("panel window not active");
    }
    // The focused control as "Kitchen muteButton" in a speaker row, else its object name
    // and text.
    QString focusedControl() const
    {
        QQuickItem *item = window->activeFocusItem();
        if (!item || item == root()) return u"none"_qs;
        for (QQuickItem *a = item; a; a = a->parentItem())
            if (a->objectName() == u"speakerRow"_qs)
                return findItem(a, [](QQuickItem *i) { return i->objectName() == u"speakerName"_qs; })
                           ->property("text")
                           .toString()
                    + u' ' + item->objectName();
        return item->objectName() + u' ' + item->property("text").toString();
    }
    QList<QQuickItem *> shownFocusRings() const
    {
        return findItems(root(), [](QQuickItem *i) { return i->objectName() == u"focusRing"_qs && i->isVisible(); });
    }

    qreal knobX(const QString &speakerID) const { return inRow(speakerID, u"volumeKnob"_qs)->x(); }
    // The point on the slider's track that stands for `volume`.
    QPoint sliderPoint(const QString &speakerID, double volume) const
    {
        QQuickItem *slider = inRow(speakerID, u"volumeSlider"_qs);
        const double travel = slider->width() - 16;
        return at(slider, QPointF(8 + travel * volume / 100, slider->height() / 2));
    }
    int shownVolume(const QString &id) const
    {
        for (const SonosGroup &g : store->groups())
            for (const SonosSpeaker &s : g.members)
                if (s.id == id) return s.volume;
        return -1;
    }
    SonosSpeaker &backendSpeaker(const QString &id)
    {
        for (SonosGroup &g : backend->groups)
            for (SonosSpeaker &s : g.members)
                if (s.id == id) return s;
        qFatal("no such speaker");
    }
};

QString accessibleName(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

QString accessibleDescription(QQuickItem *item)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(QAccessible::Description) : QString();
}

// The names of all a screen reader finds in the window.
QStringList accessibleTree(QWindow *window)
{
    QStringList names;
    const std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *node) {
        names << node->text(QAccessible::Name);
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface *child = node->child(i)) walk(child);
    };
    if (QAccessibleInterface *root = window->accessibleRoot()) walk(root);
    return names;
}

// Where the shown children of a column lie at this frame: whatever overlaps the one above, or
// leaves a band wider than `spacing` below it, or ends off `height`, is named in the result.
QString tilingFaults(QQuickItem *column, qreal spacing, qreal height)
{
    QList<QQuickItem *> shown;
    for (QQuickItem *item : column->childItems())
        if (item->isVisible() && item->height() > 0) shown.append(item);
    std::sort(shown.begin(), shown.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    QString faults;
    qreal end = 0;
    for (QQuickItem *item : shown) {
        const qreal gap = item->y() - end;
        if (gap < -0.5 || gap > spacing + 0.5)
            faults += u"%1 at %2 (previous ends at %3); "_qs.arg(QString::fromLatin1(item->metaObject()->className()))
                          .arg(item->y())
                          .arg(end);
        end = item->y() + item->height();
    }
    if (height >= 0 && qAbs(end - height) > 0.5) faults += u"shown down to %1 of %2; "_qs.arg(end).arg(height);
    return faults;
}

} // namespace

Q_DECLARE_METATYPE(AppUpdater::State)

class PopoverViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English plural forms ("1 room", "2 rooms") come from the English translation.
    void initTestCase() { Translations::install(QLocale(QLocale::English)); }
    void cleanup();
    void layoutSplitsOtherRooms();
    void sliderDragSendsDebouncedThenFinalValue();
    void trackClickCommitsOnce();
    void storeUpdateDuringDragDoesNotMoveTheKnob();
    void refreshKeepsDelegates();
    void pressWithoutMovingStartsNoDrag();
    void interruptedMotionsEndAtTheirFinalValues_data();
    void interruptedMotionsEndAtTheirFinalValues();
    void dropHighlightFadesInAndOut();
    void reorderNeverOverlapsNorLeavesBands_data();
    void reorderNeverOverlapsNorLeavesBands();
    void dragOntoAnotherGroupJoinsIt();
    void dragOntoUngroupZoneUngroups_data();
    void dragOntoUngroupZoneUngroups();
    void draggingASingleRoomKeepsTheFooter();
    void instructionsShowWhole_data();
    void instructionsShowWhole();
    void chipStaysInsideAndOffTheTarget_data();
    void chipStaysInsideAndOffTheTarget();
    void livePanelHasAnOutline();
    void tooltipsInThePanelsColours();
    void noHandleTooltipRightAfterADrop();
    void fontWeightsThatDejaVuHas();
    void materials_data();
    void materials();
    void framesFollowScrolling();
    void contextMenuEntries();
    void updateRow_data();
    void updateRow();
    void listScrolls_data();
    void listScrolls();
    void rowsBelowTheListComeAsItScrolls();
    void tooltipWaitsForTheRest();
    void accessibleNames();
    void presenterNotifiesOnlyOnChange();
    void footerFreshnessFollowsTheStoreAndTheClock();
    void markupInSpeakerDataIsShownAsText();
    void tabReachesEveryShownControlInOrder_data();
    void tabReachesEveryShownControlInOrder();
    void focusStartsOffUntilTab();
    void spaceAndEnterPressTheFocusedControl_data();
    void spaceAndEnterPressTheFocusedControl();
    void keysStepTheVolumeThroughTheDebounce_data();
    void keysStepTheVolumeThroughTheDebounce();
    void keyboardRegroupsThroughTheContextMenu_data();
    void keyboardRegroupsThroughTheContextMenu();
    void focusScrollsTheListToTheControl_data();
    void focusScrollsTheListToTheControl();
    void focusLeavesAControlThatHides_data();
    void focusLeavesAControlThatHides();
    void speakerNotRespondingShowsSo();
    void rowsKeepTheirPlaceUnderThePointer_data();
    void rowsKeepTheirPlaceUnderThePointer();
    void dropTargetFollowsTheContentUnderThePointer_data();
    void dropTargetFollowsTheContentUnderThePointer();
    void longNamesElideAndShowWholeInTooltips();
    void noHandleTooltipRightAfterAMenu();
    void tooltipsWrapAtThePanelsWidthInsideTheScreen();
    void tooltipPlacement_data();
    void tooltipPlacement();
};

// A menu a failed test left open would take the next test's keys.
void PopoverViewTest::cleanup()
{
    while (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
}

void PopoverViewTest::layoutSplitsOtherRooms()
{
    Panel p;
    QVERIFY(p.named(u"otherRooms"_qs)->isVisible());
    // Bedroom shows once, under "Other Rooms"; Den stays in the main list.
    QQuickItem *bedroomRow = p.speakerRow(bedroom);
    QVERIFY(bedroomRow);
    QVERIFY(p.named(u"otherRooms"_qs)->isAncestorOf(bedroomRow));
    QVERIFY(!p.named(u"otherRooms"_qs)->isAncestorOf(p.speakerRow(den)));
    QCOMPARE(p.header(), u"1 group playing"_qs);
    // The panel reports its whole height; the window follows it.
    QCOMPARE(p.window->height(), qCeil(p.window->panelHeight()));
}

void PopoverViewTest::sliderDragSendsDebouncedThenFinalValue()
{
    Panel p;
    QObject *control = p.inRow(kitchen, u"volumeSlider"_qs)->parent();
    QSignalSpy changes(control, SIGNAL(change(int)));
    QSignalSpy commits(control, SIGNAL(commit(int)));

    p.press(p.sliderPoint(kitchen, 25)); // on the knob: takes hold, changes nothing
    QCOMPARE(changes.count(), 0);
    for (int v = 26; v <= 40; ++v) { // small steps, faster than the debounce
        p.move(p.sliderPoint(kitchen, v));
        p.clock.advance(10ms);
    }
    QVERIFY(p.backend->commands().isEmpty());
    p.clock.advance(80ms); // the hand rests: the last value goes out
    QCOMPARE(p.backend->commands(), QStringList { u"setVolume %1 40"_qs.arg(kitchenIP) });
    for (int v = 41; v <= 47; ++v) {
        p.move(p.sliderPoint(kitchen, v));
        p.clock.advance(10ms);
    }
    p.release(p.sliderPoint(kitchen, 47));
    QCOMPARE(p.backend->commands(),
        (QStringList { u"setVolume %1 40"_qs.arg(kitchenIP), u"setVolume %1 47"_qs.arg(kitchenIP) }));
    p.clock.advance(200ms); // the superseded debounced send never follows
    QCOMPARE(p.backend->commands().size(), 2);
    QCOMPARE(changes.count(), 22);
    QCOMPARE(changes.last().at(0).toInt(), 47);
    QCOMPARE(commits.count(), 1);
    QCOMPARE(commits.first().at(0).toInt(), 47);
    QCOMPARE(p.shownVolume(kitchen), 47);
}

void PopoverViewTest::trackClickCommitsOnce()
{
    Panel p;
    QObject *control = p.inRow(kitchen, u"volumeSlider"_qs)->parent();
    QSignalSpy changes(control, SIGNAL(change(int)));
    QSignalSpy commits(control, SIGNAL(commit(int)));
    const QPoint target = p.sliderPoint(kitchen, 80);
    p.press(target);
    p.release(target);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(commits.count(), 1);
    QCOMPARE(commits.first().at(0).toInt(), changes.first().at(0).toInt());
    const int value = commits.first().at(0).toInt();
    QVERIFY2(qAbs(value - 80) <= 1, qPrintable(QString::number(value)));
    p.clock.advance(200ms);
    QCOMPARE(p.backend->commands(), QStringList { u"setVolume %1 %2"_qs.arg(kitchenIP).arg(value) });
}

void PopoverViewTest::storeUpdateDuringDragDoesNotMoveTheKnob()
{
    Panel p;
    p.press(p.sliderPoint(kitchen, 25));
    p.move(p.sliderPoint(kitchen, 60));
    p.settle();
    const qreal held = p.knobX(kitchen);
    // Past the volume lock, the speakers report 30 while the hand still holds the knob.
    p.clock.advance(1600ms);
    p.backendSpeaker(kitchen).volume = 30;
    p.store->refresh(false);
    QCOMPARE(p.shownVolume(kitchen), 30);
    p.settle();
    QCOMPARE(p.knobX(kitchen), held);

    p.release(p.sliderPoint(kitchen, 60));
    p.settle();
    QCOMPARE(p.shownVolume(kitchen), 60); // the commit, shown optimistically
    QCOMPARE(p.knobX(kitchen), held);
    // Released, the knob follows the store again.
    p.clock.advance(1600ms);
    p.backendSpeaker(kitchen).volume = 30;
    p.store->refresh(false);
    p.settle();
    QVERIFY(p.knobX(kitchen) < held - 20);
}

void PopoverViewTest::refreshKeepsDelegates()
{
    Panel p;
    QQuickItem *kitchenRow = p.speakerRow(kitchen);
    QQuickItem *patioRow = p.speakerRow(patio);
    const qreal patioKnob = p.knobX(patio);
    p.backendSpeaker(kitchen).volume = 70;
    p.store->refresh(true);
    p.settle();
    QCOMPARE(p.speakerRow(kitchen), kitchenRow);
    QCOMPARE(p.speakerRow(patio), patioRow);
    QCOMPARE(p.knobX(patio), patioKnob);
    QVERIFY(p.knobX(kitchen) > patioKnob);
}

void PopoverViewTest::interruptedMotionsEndAtTheirFinalValues_data()
{
    QTest::addColumn<int>("interruptAfterMs"); // into the new section's fade-in
    QTest::newRow("at once") << 0;
    QTest::newRow("mid-fade") << 48;
}

// A room that starts playing elsewhere joins the main list with a fade; the list changes again
// before the fade ends. Every section must end fully shown and in its place.
void PopoverViewTest::interruptedMotionsEndAtTheirFinalValues()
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
void PopoverViewTest::dropHighlightFadesInAndOut()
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

void PopoverViewTest::reorderNeverOverlapsNorLeavesBands_data()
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
void PopoverViewTest::reorderNeverOverlapsNorLeavesBands()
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

void PopoverViewTest::pressWithoutMovingStartsNoDrag()
{
    Panel p;
    QQuickItem *handle = p.inRow(patio, u"dragHandle"_qs);
    const QPoint start = p.centre(handle);
    p.press(start);
    p.move(start + QPoint(3, 0));
    QVERIFY(!p.store->isDragging());
    p.release(start + QPoint(3, 0));
    QVERIFY(!p.store->isDragging());
    QVERIFY(p.backend->commands().isEmpty());
}

void PopoverViewTest::dragOntoAnotherGroupJoinsIt()
{
    Panel p;
    QQuickItem *handle = p.inRow(patio, u"dragHandle"_qs);
    const QPoint start = p.centre(handle);
    p.press(start);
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
    QVERIFY(qAbs(chip->x() + chip->width() / 2 - qBound(90.0, pointer.x(), 230.0)) <= 0.5);

    p.release(p.centre(denSection));
    QVERIFY(!p.store->isDragging());
    QCOMPARE(p.backend->commands(), QStringList { u"joinGroup %1 %2"_qs.arg(patioIP, den) });
}

void PopoverViewTest::dragOntoUngroupZoneUngroups_data()
{
    QTest::addColumn<qreal>("aboveZone"); // 0: the zone's middle; else points over its top edge
    QTest::newRow("on the zone") << 0.0;
    QTest::newRow("5 points above it") << 5.0;
}

void PopoverViewTest::dragOntoUngroupZoneUngroups()
{
    QFETCH(qreal, aboveZone);
    Panel p;
    SteppedAnimations animations;
    QQuickItem *footer = p.named(u"footerMenu"_qs);
    QQuickItem *zone = p.named(u"ungroupZone"_qs);
    QVERIFY(footer->isEnabled());
    QVERIFY(!zone->property("isTargeted").toBool());
    const auto readOut = [&](const QString &name) { return accessibleTree(p.window.get()).contains(name); };
    QVERIFY(readOut(u"Refresh"_qs) && !readOut(u"Drop Here to Ungroup"_qs));

    const QPoint start = p.centre(p.inRow(patio, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(6, 0));
    // The footer rows give way to the zone.
    QVERIFY(!footer->isEnabled());
    QCOMPARE(p.store->draggedSpeakerIsInMultiGroup(), true);
    QVERIFY(p.root()->property("frames").value<DropFrames *>()->hasUngroupFrame());
    QCOMPARE(zone->property("isTargeted").toBool(), false);
    animations.step(1000ms); // the zone fades in
    p.settle();
    // A screen reader finds the zone in place of the rows it covers.
    QVERIFY(!readOut(u"Refresh"_qs) && !readOut(u"Quit Halvane"_qs) && readOut(u"Drop Here to Ungroup"_qs));

    const QPoint target = aboveZone > 0 ? p.at(zone, QPointF(zone->width() / 2, -aboveZone)) : p.centre(zone);
    p.move(target);
    QCOMPARE(p.store->activeDropTarget(), std::optional(DropTarget::ungroup()));
    QVERIFY(zone->property("isTargeted").toBool());
    QQuickItem *label
        = findItem(zone, [](QQuickItem *i) { return i->property("text").toString().contains(u"Ungroup"_qs); });
    QCOMPARE(label->property("text").toString(), u"Release to Ungroup"_qs);
    QCOMPARE(p.header(), u"Release to ungroup"_qs);
    QCOMPARE(p.named(u"dragChip"_qs)->property("targetText").toString(), u"Ungroup"_qs);

    p.release(target);
    QCOMPARE(p.backend->commands(), QStringList { u"ungroup %1"_qs.arg(patioIP) });
    QVERIFY(footer->isEnabled());
    animations.step(1000ms); // the zone fades out
    QVERIFY(readOut(u"Refresh"_qs) && !readOut(u"Release to Ungroup"_qs) && !readOut(u"Drop Here to Ungroup"_qs));
}

void PopoverViewTest::draggingASingleRoomKeepsTheFooter()
{
    Panel p;
    const QPoint start = p.centre(p.inRow(den, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(0, 8));
    QVERIFY(p.store->isDragging());
    QCOMPARE(p.header(), u"Drop on a room to group"_qs);
    QVERIFY(p.named(u"footerMenu"_qs)->isEnabled());
    QVERIFY(!p.root()->property("frames").value<DropFrames *>()->hasUngroupFrame());
    // Its own group is no target.
    p.move(p.centre(p.section(den)));
    QVERIFY(!p.store->activeDropTarget());
    p.release(p.centre(p.section(den)));
    QVERIFY(p.backend->commands().isEmpty());
}

void PopoverViewTest::instructionsShowWhole_data()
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
void PopoverViewTest::instructionsShowWhole()
{
    QFETCH(QString, speakerID);
    QFETCH(bool, toZone);
    QFETCH(QString, text);
    Panel p;
    const QPoint start = p.centre(p.inRow(speakerID, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(6, 0));
    p.settle();
    const QPoint at = toZone ? p.centre(p.named(u"ungroupZone"_qs)) : start + QPoint(6, 0);
    p.move(at);
    QCOMPARE(p.header(), text);
    p.settle();
    QQuickItem *status = p.named(u"headerStatusText"_qs);
    QVERIFY2(!status->property("truncated").toBool(), qPrintable(text));
    QCOMPARE(status->width(), status->implicitWidth());
    const QRectF shown = status->mapRectToItem(p.root(), QRectF(0, 0, status->width(), status->height()));
    QVERIFY(shown.left() >= 0 && shown.right() <= p.root()->width());
    p.release(at);
}

void PopoverViewTest::chipStaysInsideAndOffTheTarget_data()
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
void PopoverViewTest::chipStaysInsideAndOffTheTarget()
{
    QFETCH(QString, target);
    QFETCH(QPointF, along);
    QFETCH(QString, label);
    QList<SonosGroup> groups = household();
    groups[0].members[1].name = u"Dining Room"_qs;
    Panel p(groups);
    const QPoint start = p.centre(p.inRow(patio, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(6, 0));
    p.settle();
    QQuickItem *over = target.isEmpty() ? p.named(u"ungroupZone"_qs) : p.section(target);
    const QPoint at = p.at(over, QPointF(over->width() * along.x(), over->height() * along.y()));
    p.move(at);
    p.settle();
    QQuickItem *chip = p.named(u"dragChip"_qs);
    QVERIFY(!chip->property("targetText").toString().isEmpty());
    const QRectF chipRect(chip->x(), chip->y(), chip->width(), chip->height());
    QVERIFY2(chipRect.left() >= 0 && chipRect.right() <= p.root()->width(),
        qPrintable(u"%1…%2"_qs.arg(chipRect.left()).arg(chipRect.right())));
    QQuickItem *shown = findItem(target.isEmpty() ? over : over->parentItem(),
        [&](QQuickItem *i) { return i->inherits("QQuickText") && i->property("text").toString() == label; });
    QVERIFY(shown);
    const QRectF labelRect = shown->mapRectToItem(p.root(), QRectF(0, 0, shown->width(), shown->height()));
    QVERIFY2(!chipRect.intersects(labelRect),
        qPrintable(QDebug::toString(chipRect) + QDebug::toString(labelRect) + QDebug::toString(at)));
    p.release(at);
}

// The live panel draws a 1-point hairline in the separator colour around itself.
void PopoverViewTest::livePanelHasAnOutline()
{
    Panel p;
    QQuickItem *outline = p.named(u"panelOutline"_qs);
    QVERIFY(outline && outline->isVisible());
    QCOMPARE(outline->size(), p.root()->size());
    QObject *border = outline->property("border").value<QObject *>();
    QCOMPARE(border->property("width").toReal(), 1.0);
    QCOMPARE(border->property("color").value<QColor>(), p.window->tokens()->separator());
}

// A tooltip takes the panel's surface and label colours, not the widget style's yellow.
void PopoverViewTest::tooltipsInThePanelsColours()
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

// One wait serves every control: a tooltip hidden before its rest is over never shows, and a
// rest on another control replaces the one before.
void PopoverViewTest::tooltipWaitsForTheRest()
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

// DejaVu Sans, the fonts a Debian desktop has, comes in Book and Bold only: any other weight
// is drawn as one of them, not as asked.
void PopoverViewTest::fontWeightsThatDejaVuHas()
{
    QList<SonosGroup> groups = household();
    groups[1].nowPlaying = NowPlaying(u"TV"_qs, {}, {}, {}, true);
    Panel p(groups);
    p.updater->setState(AppUpdater::State::error(u"x"_qs));
    p.settle();
    const QList<QQuickItem *> texts = findItems(p.root(), [](QQuickItem *i) { return i->inherits("QQuickText"); });
    QVERIFY(texts.size() > 10);
    for (QQuickItem *text : texts) {
        const int weight = text->property("font").value<QFont>().weight();
        QVERIFY2(weight == QFont::Normal || weight == QFont::Bold,
            qPrintable(u"%1: %2"_qs.arg(text->property("text").toString()).arg(weight)));
    }
}

// After a drop the pointer rests on a handle; its tooltip waits until the pointer moves.
void PopoverViewTest::noHandleTooltipRightAfterADrop()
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

void PopoverViewTest::materials_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The slider's fill stands at least 3:1 against the panel (the contrast a control needs to be
// read), judged on the drawn pixels, and the track keeps its look; the chip's material lets
// what is under it show through.
void PopoverViewTest::materials()
{
    QFETCH(bool, dark);
    const DesignTokens::Palette &palette = DesignTokens::palette(dark);
    QVERIFY(palette.chipMaterial.alphaF() <= 0.85f);

    Panel p;
    DesignTokens::forEngine(*p.window->engine())
        ->setAppearance(dark ? DesignTokens::Appearance::Dark : DesignTokens::Appearance::Light);
    const QImage image = p.window->grabWindow();
    QQuickItem *slider = p.inRow(patio, u"volumeSlider"_qs); // at 40: the knob covers 40…56
    QVERIFY(slider);
    const auto pixel = [&](qreal x) {
        const QPointF at = slider->mapToScene(QPointF(x, slider->height() / 2)) * image.devicePixelRatio();
        return image.pixelColor(at.toPoint());
    };
    const auto luminance = [](QColor c) {
        const auto channel = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * channel(c.redF()) + 0.7152f * channel(c.greenF()) + 0.0722f * channel(c.blueF());
    };
    const float fill = luminance(pixel(12));
    const float panel = luminance(palette.panelBackground);
    const float contrast = (std::max(fill, panel) + 0.05f) / (std::min(fill, panel) + 0.05f);
    QVERIFY2(contrast >= 3, qPrintable(u"fill %1 against the panel: %2:1"_qs.arg(pixel(12).name()).arg(contrast)));

    const QColor track = pixel(slider->width() - 6);
    const QColor over = palette.sliderTrack;
    const auto blend = [&](float top, float under) { return top * over.alphaF() + under * (1 - over.alphaF()); };
    const QColor expected = QColor::fromRgbF(blend(over.redF(), palette.panelBackground.redF()),
        blend(over.greenF(), palette.panelBackground.greenF()), blend(over.blueF(), palette.panelBackground.blueF()));
    QVERIFY2(std::abs(track.red() - expected.red()) <= 2 && std::abs(track.green() - expected.green()) <= 2,
        qPrintable(track.name() + u" is not the track's "_qs + expected.name()));
}

void PopoverViewTest::framesFollowScrolling()
{
    Panel p(rooms(16));
    auto *frames = p.root()->property("frames").value<DropFrames *>();
    QQuickItem *list = p.named(u"roomList"_qs);
    const QString last = u"RINCON_15"_qs;
    const QRectF before = frames->groupFrames().value(last);
    QVERIFY(!before.isEmpty());
    QSignalSpy republished(frames, &DropFrames::groupFramesChanged);
    list->setProperty("contentY", 100);
    QCOMPARE(frames->groupFrames().value(last), before.translated(0, -100));
    QCOMPARE(republished.count(), 1);
    // A frame equal to the one held is not published again.
    frames->republish();
    QCOMPARE(republished.count(), 1);
}

void PopoverViewTest::contextMenuEntries()
{
    Panel p;
    auto lines = [](QMenu *menu) {
        QStringList out;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                out.append(u"-"_qs);
            else if (a->menu())
                for (QAction *child : a->menu()->actions())
                    out.append(a->text() + u" > "_qs + child->text());
            else
                out.append(a->text());
        }
        return out;
    };
    std::unique_ptr<QMenu> menu = SpeakerContextMenu::build(p.store.get(), patio, kitchen);
    QVERIFY(menu);
    QCOMPARE(lines(menu.get()),
        (QStringList { u"Group With > Den"_qs, u"Group With > Bedroom"_qs, u"Ungroup Patio"_qs, u"-"_qs, u"Mute"_qs }));
    std::unique_ptr<QMenu> single = SpeakerContextMenu::build(p.store.get(), den, den);
    QCOMPARE(lines(single.get()),
        (QStringList { u"Group With > Kitchen + 1"_qs, u"Group With > Bedroom"_qs, u"-"_qs, u"Mute"_qs }));

    menu->actions().at(0)->menu()->actions().at(0)->trigger(); // Group With > Den
    QCOMPARE(p.backend->commands(), QStringList { u"joinGroup %1 %2"_qs.arg(patioIP, den) });
    QVERIFY(!SpeakerContextMenu::build(p.store.get(), u"RINCON_gone"_qs, kitchen));
}

void PopoverViewTest::updateRow_data()
{
    using State = AppUpdater::State;
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<bool>("enabled");
    AppRelease release;
    release.version = SemanticVersion { 1, 3, 0 };
    QTest::newRow("idle") << State::idle() << u"Check for Updates…"_qs << u"v1.2.0"_qs << true;
    QTest::newRow("checking") << State::checking() << u"Checking for Updates…"_qs << QString() << false;
    QTest::newRow("up to date") << State::upToDate() << u"Up to Date"_qs << u"v1.2.0"_qs << true;
    QTest::newRow("available") << State::available(release) << u"Update to v1.3.0"_qs << QString() << true;
    QTest::newRow("downloading") << State::downloading(release) << u"Downloading v1.3.0…"_qs << QString() << false;
    QTest::newRow("installing") << State::installing(release) << u"Installing Update…"_qs << QString() << false;
    QTest::newRow("error") << State::error(u"GitHub returned HTTP 403."_qs) << u"Update Check Failed"_qs << u"Retry"_qs
                           << true;
    QTest::newRow("error with a release page") << State::error(u"x"_qs, QUrl(u"https://example.invalid/"_qs))
                                               << u"Update Check Failed"_qs << u"Download"_qs << true;
}

void PopoverViewTest::updateRow()
{
    QFETCH(AppUpdater::State, state);
    QFETCH(QString, title);
    QFETCH(QString, trailing);
    QFETCH(bool, enabled);
    Panel p;
    p.updater->setTargetAppPath(u"/opt/Halvane.app"_qs); // the rows of a copy that installs in place
    p.updater->setState(state);
    QQuickItem *row = p.named(u"updateRow"_qs);
    QCOMPARE(row->property("text").toString(), title);
    QCOMPARE(row->property("trailing").toString(), trailing);
    QCOMPARE(row->isEnabled(), enabled);
    // A click reaches the updater only where the row is enabled: a disabled updater answers
    // a check with "Up to Date".
    p.settle();
    QTest::mouseClick(p.window.get(), Qt::LeftButton, Qt::NoModifier, p.centre(row));
    QCOMPARE(p.updater->stateKind() == AppUpdater::StateKind::UpToDate,
        enabled && state.kind() != AppUpdater::StateKind::Available && !state.releaseURL().has_value());
}

void PopoverViewTest::listScrolls_data()
{
    QTest::addColumn<int>("speakers");
    QTest::addColumn<bool>("scrolls");
    // Decided on the laid-out list, not on an estimate per speaker (13 estimated rows fit).
    QTest::newRow("6 rooms fit") << 6 << false;
    QTest::newRow("7 rooms are taller than the cap") << 7 << true;
    QTest::newRow("13 rooms") << 13 << true;
}

void PopoverViewTest::listScrolls()
{
    QFETCH(int, speakers);
    QFETCH(bool, scrolls);
    Panel p(rooms(speakers));
    QQuickItem *list = p.named(u"roomList"_qs);
    const qreal content = list->property("contentHeight").toReal();
    QCOMPARE(list->property("interactive").toBool(), scrolls);
    QCOMPARE(list->height(), scrolls ? qMin(520.0, content) : content);
    QVERIFY(list->clip() == scrolls);

    // A list that scrolls shows its scroll bar before anyone scrolls it: drawn beside the rows.
    const QImage image = p.window->grabWindow();
    const qreal ratio = image.devicePixelRatio();
    const auto at = [&](qreal x, qreal y) { return image.pixel((list->mapToScene(QPointF(x, y)) * ratio).toPoint()); };
    bool drawn = false;
    for (int y = 10; y <= 40 && !drawn; ++y)
        drawn = at(list->width() - 4, y) != at(list->width() - 11, y); // the bar, the margin beside it
    QCOMPARE(drawn, scrolls);
}

// With rows made in view, a build makes the group headers and speaker rows that the list's
// cap can show and the rest as the list scrolls near them; the list is as high all along,
// and a room that comes later shows at once.
void PopoverViewTest::rowsBelowTheListComeAsItScrolls()
{
    // 41 groups, one with a subtitle and two rooms far down: a header not made yet is as high
    // as it will be.
    QList<SonosGroup> groups = rooms(40);
    groups.insert(20,
        HouseholdBuilder()
            .group(u"RINCON_A1"_qs, u"Atrium"_qs, u"192.0.2.201"_qs, 5)
            .member(u"RINCON_A2"_qs, u"Atrium Sub"_qs, u"192.0.2.202"_qs, 5)
            .playing(u"Song"_qs, u"Band"_qs)
            .build()
            .first());
    Panel p(groups);
    PanelPresenter *presenter = p.window->presenter();
    QQuickItem *list = p.named(u"roomList"_qs);
    QQuickItem *stack = p.named(u"roomStack"_qs);
    const qreal height = stack->implicitHeight();
    using Made = std::pair<qsizetype, qsizetype>; // play buttons, speaker rows
    const auto made = [&] {
        const auto count = [&](const QString &name) {
            return findItems(p.root(), [&](QQuickItem *i) { return i->objectName() == name; }).size();
        };
        return Made(count(u"playPauseButton"_qs), count(u"dragHandle"_qs));
    };
    QCOMPARE(made(), Made(41, 42));

    // A section is at least 46 points and 32 a row: the headers and rows whose tops may lie
    // above 520 and a row more.
    const Made first(8, 7);
    presenter->setBuildsRowsInView(true);
    presenter->setListBuilt(false);
    QCOMPARE(made(), Made(0, 0));
    presenter->setListBuilt(true);
    QCOMPARE(made(), first);
    p.settle();
    QCOMPARE(stack->implicitHeight(), height);
    QVERIFY(!p.inRow(u"RINCON_30"_qs, u"volumeSlider"_qs));

    list->setProperty("contentY", 2200);
    QCOMPARE(made(), Made(41, 42)); // down to 2200 + 2 × 520
    p.settle();
    QCOMPARE(stack->implicitHeight(), height);
    QVERIFY(p.inRow(u"RINCON_30"_qs, u"volumeSlider"_qs));

    // A build while the list stands scrolled makes what is in view.
    presenter->setListBuilt(false);
    presenter->setListBuilt(true);
    QVERIFY(p.inRow(u"RINCON_30"_qs, u"volumeSlider"_qs));

    // A build for a smaller cap (the last opening's screen) makes more once the cap grows.
    list->setProperty("contentY", 0);
    presenter->setListBuilt(false);
    presenter->setMaxListHeight(200);
    presenter->setListBuilt(true);
    QCOMPARE(made(), Made(4, 3));
    {
        // Rows not made stay so as they go: a bound raised first would make all of them.
        QSignalSpy bound(presenter, &PanelPresenter::buildsDownToChanged);
        presenter->setListBuilt(false);
        QCOMPARE(bound.count(), 0);
    }
    presenter->setMaxListHeight(200);
    presenter->setListBuilt(true);
    QCOMPARE(made(), Made(4, 3));
    presenter->setMaxListHeight(520);
    QCOMPARE(made(), first);

    // A new build starts from the top again; a room that joins it shows at once.
    presenter->setListBuilt(false);
    presenter->setListBuilt(true);
    QCOMPARE(made(), first);
    p.backend->groups = HouseholdBuilder().group(u"RINCON_NEW"_qs, u"Attic"_qs, u"192.0.2.200"_qs, 5).build() + groups;
    p.store->refresh(true);
    QCOMPARE(made(), Made(first.first, first.second + 1));
    QVERIFY(p.inRow(u"RINCON_NEW"_qs, u"volumeSlider"_qs));
}

void PopoverViewTest::accessibleNames()
{
    Panel p;
    QCOMPARE(accessibleName(p.inRow(kitchen, u"muteButton"_qs)), u"Mute Kitchen"_qs);
    QQuickItem *slider = p.inRow(kitchen, u"volumeSlider"_qs);
    QCOMPARE(accessibleName(slider), u"Kitchen volume"_qs);
    QCOMPARE(accessibleDescription(slider), u"25 percent"_qs);
    QQuickItem *play = findItem(
        p.section(kitchen)->parentItem(), [](QQuickItem *i) { return i->objectName() == u"playPauseButton"_qs; });
    QCOMPARE(accessibleName(play), u"Pause Kitchen + 1"_qs);
    QCOMPARE(accessibleDescription(p.inRow(patio, u"dragHandle"_qs)),
        u"Drag onto another room to move it, or to the bottom of the menu to ungroup"_qs);
    const QStringList tree = accessibleTree(p.window.get());
    QVERIFY(tree.contains(u"Other Rooms"_qs) && tree.contains(u"Bedroom volume"_qs));
}

void PopoverViewTest::presenterNotifiesOnlyOnChange()
{
    Panel p;
    auto *presenter = p.root()->property("presenter").value<PanelPresenter *>();
    QSignalSpy status(presenter, &PanelPresenter::statusTextChanged);
    QSignalSpy sections(presenter, &PanelPresenter::sectionsChanged);
    p.store->setVolume(kitchen, 60, true);
    p.store->toggleMute(patio);
    QCOMPARE(status.count(), 0);
    QCOMPARE(sections.count(), 0);

    // Den loses its title: it moves under "Other Rooms", once.
    p.backend->groups[1].nowPlaying = NowPlaying();
    p.clock.advance(2000ms);
    p.store->refresh(true);
    QCOMPARE(sections.count(), 1);
    QCOMPARE(presenter->idleGroupIDs(), (QStringList { den, bedroom }));
    QCOMPARE(status.count(), 0);
    p.settle();
    QVERIFY(p.named(u"otherRooms"_qs)->isAncestorOf(p.speakerRow(den)));

    p.store->updateDrag(patio, QPointF(10, 10), { { den, QRectF(0, 0, 50, 50) } }, std::nullopt);
    QCOMPARE(presenter->statusText(), u"Group with Den"_qs);
    status.clear();
    // Moving over the same target changes nothing the header shows.
    p.store->updateDrag(patio, QPointF(12, 12), { { den, QRectF(0, 0, 50, 50) } }, std::nullopt);
    QCOMPARE(status.count(), 0);
}

// The Refresh row's trailing text as the compiled panel shows it: through a whole refresh, then
// rebuilt every 15 s of the clock while the menu is open, across "Just now", "Ns ago" and
// "Nm ago".
void PopoverViewTest::footerFreshnessFollowsTheStoreAndTheClock()
{
    Panel p(household(), 520, Panel::Start::unread);
    QQuickItem *row = p.named(u"refreshRow"_qs);
    QVERIFY(row);
    const auto shown = [&] {
        QCoreApplication::processEvents();
        return row->property("trailing").toString();
    };
    QCOMPARE(shown(), u"Ctrl+R"_qs);

    p.backend->setDelay(RecordingTransport::Operation::fetchGroups, 1s);
    p.store->setMenuOpen(true); // refreshes on open; the timeline starts here
    QCOMPARE(shown(), u"Finding speakers…"_qs);
    QVERIFY(!row->isEnabled());
    p.clock.advance(1s);
    QCOMPARE(shown(), u"Just now"_qs);
    QVERIFY(row->isEnabled());

    p.clock.advance(14s); // 14 s after the update
    QCOMPARE(shown(), u"Just now"_qs);
    p.clock.advance(1s); // 15 s: the age counts from the update, not from the opening
    QCOMPARE(shown(), u"15s ago"_qs);
    p.clock.advance(13s);
    QCOMPARE(shown(), u"28s ago"_qs);
    p.clock.advance(1s); // 29 s
    QCOMPARE(shown(), u"29s ago"_qs);
    p.clock.advance(30s); // 59 s
    QCOMPARE(shown(), u"59s ago"_qs);
    p.clock.advance(15s); // 74 s
    QCOMPARE(shown(), u"1m ago"_qs);

    p.store->refresh(true);
    QCOMPARE(shown(), u"Refreshing…"_qs);
    p.clock.advance(1s);
    QCOMPARE(shown(), u"Just now"_qs);

    // Closed, the timeline stops; opened again, it starts anew.
    p.store->setMenuOpen(false);
    p.clock.advance(120s);
    QCOMPARE(shown(), u"Just now"_qs);
    p.backend->setDelay(RecordingTransport::Operation::fetchGroups, 0ms);
    p.store->setMenuOpen(true); // inside no pending window: refreshes at once
    QCOMPARE(shown(), u"Just now"_qs);
    p.clock.advance(30s);
    QCOMPARE(shown(), u"30s ago"_qs);
}

// Names and titles are the speakers' to choose: markup in them shows as its characters, and
// an image in it is never fetched (a listener of our own on loopback counts the attempts).
void PopoverViewTest::markupInSpeakerDataIsShownAsText()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress(u"127.0.0.99"_qs), 0));
    int connections = 0;
    connect(&listener, &QTcpServer::newConnection, &listener, [&] {
        while (QTcpSocket *socket = listener.nextPendingConnection()) {
            ++connections;
            socket->close();
        }
    });
    const QString image = u"<img src=\"http://127.0.0.99:%1/%2.png\">"_qs.arg(listener.serverPort());
    const QString kitchenName = image.arg(u"name"_qs) + u"<b>Kit</b> & Co"_qs;
    const QString title = image.arg(u"title"_qs) + u"<i>Song</i>"_qs;
    const QString artist = u"<u>Band</u>"_qs + image.arg(u"artist"_qs);
    const QString bedroomName = image.arg(u"idle"_qs) + u"<font color=red>Bed</font>"_qs;
    QList<SonosGroup> groups = household();
    groups[0].members[0].name = kitchenName;
    groups[0].nowPlaying = NowPlaying(title, artist, {}, {}, false);
    groups[2].members[0].name = bedroomName;
    Panel p(groups);

    QCOMPARE(findItem(p.section(kitchen)->parentItem(),
                 [](QQuickItem *i) { return i->objectName() == u"nowPlayingTitle"_qs; })
                 ->property("text"),
        QVariant(title));
    QCOMPARE(p.inRow(kitchen, u"speakerName"_qs)->property("text").toString(), kitchenName);
    QCOMPARE(p.inRow(bedroom, u"speakerName"_qs)->property("text").toString(), bedroomName);
    // The drag shows the name in the chip and the target's name in the header.
    p.store->updateDrag(kitchen, QPointF(10, 10), { { bedroom, QRectF(0, 0, 50, 50) } }, std::nullopt);
    QCOMPARE(p.window->presenter()->statusText(), u"Group with "_qs + bedroomName);
    QVERIFY(p.header().startsWith(u"Group with <img"_qs)); // the name elides inside it
    for (int i = 0; i < 10; ++i) {
        p.settle();
        QTest::qWait(2);
    }
    QCOMPARE(connections, 0);

    // Every text that carries markup is plain text, so its characters are what shows.
    const QList<QQuickItem *> marked = findItems(p.root(),
        [](QQuickItem *i) { return i->inherits("QQuickText") && i->property("text").toString().contains(u"<img"_qs); });
    QVERIFY2(marked.size() >= 6, qPrintable(QString::number(marked.size())));
    for (QQuickItem *text : marked)
        QVERIFY2(text->property("textFormat").toInt() == 0, qPrintable(text->property("text").toString()));

    // A tooltip built from a name shows the name as written.
    const QString muteLabel = p.inRow(kitchen, u"muteButton"_qs)->property("helpText").toString();
    QCOMPARE(muteLabel, u"Mute "_qs + kitchenName);
    QTextDocument tooltip;
    tooltip.setHtml(NativeToolTip::asShown(muteLabel));
    QCOMPARE(tooltip.toPlainText(), muteLabel);
    // The context menu's entries: "&" is no shortcut marker.
    std::unique_ptr<QMenu> menu = SpeakerContextMenu::build(p.store.get(), den, den);
    QCOMPARE(menu->actions().at(0)->menu()->actions().at(0)->text(),
        QString(kitchenName + u" + 1"_qs).replace(u"&"_qs, u"&&"_qs));
}

// Den plays its TV input with Night Sound on: its pills instead of play/pause and next track.
QList<SonosGroup> householdWithDenOnTV()
{
    QList<SonosGroup> groups = household();
    groups[1].nowPlaying = NowPlaying(u"TV"_qs, {}, {}, {}, true);
    groups[1].transportState = TransportState::playing;
    groups[1].homeTheaterAudio = HomeTheaterAudio { true, false };
    return groups;
}

// "Kitchen*" stands for the three stops of a speaker row: its name, mute button and slider.
QStringList expandedStops(const QStringList &stops)
{
    QStringList out;
    for (const QString &stop : stops) {
        if (!stop.endsWith(u'*')) {
            out.append(stop);
            continue;
        }
        const QString name = stop.chopped(1);
        out << name + u" dragHandle"_qs << name + u" muteButton"_qs << name + u" volumeSlider"_qs;
    }
    return out;
}

void PopoverViewTest::tabReachesEveryShownControlInOrder_data()
{
    QTest::addColumn<bool>("denOnTV");
    QTest::addColumn<QStringList>("stops");
    const QStringList footer { u"refreshRow Refresh"_qs, u"updateRow Check for Updates…"_qs,
        u"quitRow Quit Halvane"_qs };
    // Den is paused: no next track. No group on TV input: no pills.
    QTest::newRow("songs") << false
                           << (QStringList { u"playPauseButton Pause Kitchen + 1"_qs, u"nextTrackButton Next Track"_qs,
                                   u"Kitchen*"_qs, u"Patio*"_qs, u"playPauseButton Play Den"_qs, u"Den*"_qs,
                                   u"Bedroom*"_qs }
                                  + footer);
    // Den on TV: the pills instead of play/pause and next track.
    QTest::newRow("a room on TV") << true
                                  << (QStringList { u"playPauseButton Pause Kitchen + 1"_qs,
                                          u"nextTrackButton Next Track"_qs, u"Kitchen*"_qs, u"Patio*"_qs,
                                          u"speechToggle Speech"_qs, u"nightToggle Night"_qs, u"Den*"_qs,
                                          u"Bedroom*"_qs }
                                         + footer);
}

// Tab walks every control that shows, each with its focus ring and only that one, and wraps;
// Shift+Tab walks the same stops backwards. Hidden controls are never reached.
void PopoverViewTest::tabReachesEveryShownControlInOrder()
{
    QFETCH(bool, denOnTV);
    QFETCH(QStringList, stops);
    stops = expandedStops(stops);
    Panel p(denOnTV ? householdWithDenOnTV() : household());
    p.activate();

    QStringList forward;
    for (int i = 0; i < stops.size() + 1; ++i) {
        p.key(Qt::Key_Tab);
        forward.append(p.focusedControl());
        const QList<QQuickItem *> rings = p.shownFocusRings();
        QCOMPARE(rings.size(), 1);
        QCOMPARE(rings.first()->parentItem(), p.window->activeFocusItem());
    }
    QCOMPARE(forward, stops + QStringList { stops.first() });

    p.window->hide();
    p.window->show();
    p.activate();
    QStringList backward;
    for (int i = 0; i < stops.size(); ++i) {
        p.key(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(p.focusedControl());
    }
    QCOMPARE(backward, stops);
}

// The panel opens with nothing focused: no ring, and Space does nothing until a Tab. A click
// does not take the focus either, as in a menu.
void PopoverViewTest::focusStartsOffUntilTab()
{
    Panel p;
    p.activate();
    QCOMPARE(p.focusedControl(), u"none"_qs);
    QVERIFY(p.shownFocusRings().isEmpty());
    p.key(Qt::Key_Space);
    p.key(Qt::Key_Return);
    p.key(Qt::Key_Right);
    QTest::mouseClick(p.window.get(), Qt::LeftButton, Qt::NoModifier, p.centre(p.inRow(kitchen, u"muteButton"_qs)));
    QCOMPARE(p.focusedControl(), u"none"_qs);
    p.clock.advance(200ms);
    QCOMPARE(p.backend->commands(), QStringList { u"setMute %1 true"_qs.arg(kitchenIP) });

    p.key(Qt::Key_Tab);
    QCOMPARE(p.focusedControl(), u"playPauseButton Pause Kitchen + 1"_qs);
    // Closed and opened again, it starts afresh; Escape still closes from a focused control.
    p.key(Qt::Key_Escape);
    QVERIFY(!p.window->isVisible());
    p.window->show();
    p.activate();
    QCOMPARE(p.focusedControl(), u"none"_qs);
    QVERIFY(p.shownFocusRings().isEmpty());
}

void PopoverViewTest::spaceAndEnterPressTheFocusedControl_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("command");
    QTest::newRow("Space on play/pause") << 1 << int(Qt::Key_Space) << u"pause %1"_qs.arg(kitchenIP);
    QTest::newRow("Enter on next track") << 2 << int(Qt::Key_Return) << u"nextTrack %1"_qs.arg(kitchenIP);
    QTest::newRow("Space on a mute button") << 4 << int(Qt::Key_Space) << u"setMute %1 true"_qs.arg(kitchenIP);
    QTest::newRow("keypad Enter on the Night pill") << 10 << int(Qt::Key_Enter) << u"setNightSound 192.0.2.23 false"_qs;
    QTest::newRow("Space on the Speech pill") << 9 << int(Qt::Key_Space) << u"setSpeechEnhancement 192.0.2.23 true"_qs;
}

void PopoverViewTest::spaceAndEnterPressTheFocusedControl()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(QString, command);
    Panel p(householdWithDenOnTV());
    p.activate();
    for (int i = 0; i < tabs; ++i)
        p.key(Qt::Key_Tab);
    p.key(Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(p.backend->commands(), QStringList { command });
}

void PopoverViewTest::keysStepTheVolumeThroughTheDebounce_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("volume");
    QTest::newRow("arrows up") << false << QList<int> { Qt::Key_Right, Qt::Key_Up, Qt::Key_Right } << 31;
    QTest::newRow("arrows down") << false << QList<int> { Qt::Key_Left, Qt::Key_Down } << 21;
    QTest::newRow("pages, clamped") << false
                                    << QList<int> { Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_PageDown,
                                           Qt::Key_PageDown, Qt::Key_PageDown }
                                    << 0;
    QTest::newRow("a muted speaker, unmuted once") << true << QList<int> { Qt::Key_Right, Qt::Key_Right } << 29;
}

// A burst of keys on Kitchen's slider shows each step at once and sends only the last value,
// 75 ms after the last key, as a drag does.
void PopoverViewTest::keysStepTheVolumeThroughTheDebounce()
{
    QFETCH(bool, muted);
    QFETCH(QList<int>, keys);
    QFETCH(int, volume);
    QList<SonosGroup> groups = household();
    groups[0].members[0].isMuted = muted;
    Panel p(groups);
    p.activate();
    for (int i = 0; i < 5; ++i)
        p.key(Qt::Key_Tab);
    QCOMPARE(p.focusedControl(), u"Kitchen volumeSlider"_qs);
    for (int k : keys) {
        p.key(Qt::Key(k));
        p.clock.advance(30ms);
    }
    QCOMPARE(p.shownVolume(kitchen), volume);
    QVERIFY(p.backend->commands().isEmpty());
    p.clock.advance(50ms);
    QStringList expected { u"setVolume %1 %2"_qs.arg(kitchenIP).arg(volume) };
    if (muted) expected.prepend(u"setMute %1 false"_qs.arg(kitchenIP));
    QCOMPARE(p.backend->commands(), expected);
    p.clock.advance(500ms);
    QCOMPARE(p.backend->commands(), expected);
    // The knob shows the stepped value; Shift or Ctrl with an arrow is no step.
    p.settle();
    QCOMPARE(p.knobX(kitchen), volume / 100.0 * (116 - 16));
    p.key(Qt::Key_Right, Qt::ShiftModifier);
    p.key(Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(p.shownVolume(kitchen), volume);
}

void PopoverViewTest::keyboardRegroupsThroughTheContextMenu_data()
{
    QTest::addColumn<int>("tabs"); // to a control of Patio's row
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift+F10 on the name") << 6 << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    QTest::newRow("the Menu key on the slider") << 8 << int(Qt::Key_Menu) << int(Qt::NoModifier);
    QTest::newRow("Enter on the name") << 6 << int(Qt::Key_Return) << int(Qt::NoModifier);
}

// Patio goes from Kitchen's group to Bedroom's by keys alone: its menu opens with the first
// entry chosen, Right opens "Group With", Down chooses the second room, Enter joins.
void PopoverViewTest::keyboardRegroupsThroughTheContextMenu()
{
    QFETCH(int, tabs);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    Panel p;
    p.activate();
    for (int i = 0; i < tabs; ++i)
        p.key(Qt::Key_Tab);
    QVERIFY(p.focusedControl().startsWith(u"Patio "_qs));
    p.key(Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(menu && menu->activeAction());
    QCOMPARE(menu->activeAction()->text(), u"Group With"_qs);
    // It opens under the speaker's name.
    QQuickItem *handle = p.inRow(patio, u"dragHandle"_qs);
    QCOMPARE(menu->pos(), handle->mapToGlobal(QPointF(0, handle->height())).toPoint());

    p.key(Qt::Key_Right);
    auto *rooms = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    QVERIFY(rooms && rooms != menu);
    QVERIFY(rooms->activeAction());
    QCOMPARE(rooms->activeAction()->text(), u"Den"_qs);
    p.key(Qt::Key_Down);
    QCOMPARE(rooms->activeAction()->text(), u"Bedroom"_qs);
    p.key(Qt::Key_Return);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(p.backend->commands(), QStringList { u"joinGroup %1 %2"_qs.arg(patioIP, bedroom) });
    QCOMPARE(p.store->groups().at(0).members.size(), 1); // shown at once

    // The speaker keeps the focus in its new group.
    QCOMPARE(p.focusedControl(), u"Patio dragHandle"_qs);
    QVERIFY(p.section(bedroom)->parentItem()->isAncestorOf(p.window->activeFocusItem()));

    // Escape closes a menu and nothing else: the panel stays open, the focus where it was.
    p.key(Qt::Key_Menu);
    QVERIFY(QApplication::activePopupWidget());
    p.key(Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QVERIFY(p.window->isVisible());
    QCOMPARE(p.backend->commands().size(), 1);
    QCOMPARE(p.focusedControl(), u"Patio dragHandle"_qs);
}

// In a list that scrolls, Tab brings each control into view with its ring, down to the last
// room and back up on Shift+Tab; the footer is always in view and moves nothing.
void PopoverViewTest::focusScrollsTheListToTheControl_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("inView");
    QTest::newRow("16 rooms, all rows made") << 16 << false;
    // Tab reaches the rows past those made first: the focus scrolls the list, which makes them.
    QTest::newRow("40 rooms, rows made in view") << 40 << true;
}

void PopoverViewTest::focusScrollsTheListToTheControl()
{
    QFETCH(int, count);
    QFETCH(bool, inView);
    Panel p(rooms(count));
    PanelPresenter *presenter = p.window->presenter();
    presenter->setBuildsRowsInView(inView);
    presenter->setListBuilt(false);
    presenter->setListBuilt(true);
    p.settle();
    p.activate();
    QQuickItem *list = p.named(u"roomList"_qs);
    QVERIFY(list->property("interactive").toBool());
    const auto wholeInView = [&] {
        QQuickItem *item = p.window->activeFocusItem();
        const QRectF shown = item->mapRectToItem(list, QRectF(-4, -4, item->width() + 8, item->height() + 8));
        return shown.top() >= 0 && shown.bottom() <= list->height();
    };
    int moves = 0;
    qreal lastY = 0;
    for (int i = 0; i < count * 5; ++i) { // play/pause, next track, name, mute, slider per room
        p.key(Qt::Key_Tab);
        QVERIFY2(wholeInView(), qPrintable(p.focusedControl()));
        const qreal y = list->property("contentY").toReal();
        QVERIFY(y >= lastY);
        moves += y > lastY;
        lastY = y;
    }
    QCOMPARE(p.focusedControl(), u"Room %1 volumeSlider"_qs.arg(count - 1));
    QVERIFY(moves > 5);
    p.key(Qt::Key_Tab);
    QCOMPARE(p.focusedControl(), u"refreshRow Refresh"_qs);
    QCOMPARE(list->property("contentY").toReal(), lastY);
    for (int i = 0; i < count * 5; ++i) {
        p.key(Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY2(wholeInView(), qPrintable(p.focusedControl()));
    }
    QCOMPARE(p.focusedControl(), u"playPauseButton Pause Room 0"_qs);
    QVERIFY(list->property("contentY").toReal() < 20);
}

void PopoverViewTest::focusLeavesAControlThatHides_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("then"); // the control before it, which takes the focus
    QTest::addColumn<QString>("command"); // what Space presses there
    QTest::newRow("next track, its group paused elsewhere")
        << 2 << u"playPauseButton Play Kitchen + 1"_qs << u"play %1"_qs.arg(kitchenIP);
    QTest::newRow("the Night pill, the TV gone") << 10 << u"playPauseButton Play Den"_qs << u"play 192.0.2.23"_qs;
}

// A focused control that hides hands the focus back, so Space never presses what is gone.
void PopoverViewTest::focusLeavesAControlThatHides()
{
    QFETCH(int, tabs);
    QFETCH(QString, then);
    QFETCH(QString, command);
    Panel p(householdWithDenOnTV());
    p.activate();
    for (int i = 0; i < tabs; ++i)
        p.key(Qt::Key_Tab);
    const QString focused = p.focusedControl();
    QVERIFY2(focused.startsWith(u"nextTrackButton"_qs) || focused.startsWith(u"nightToggle"_qs), qPrintable(focused));
    for (SonosGroup &group : p.backend->groups) {
        group.transportState = TransportState::paused;
        group.nowPlaying = NowPlaying(u"Song"_qs, {}, {}, {}, false);
    }
    p.clock.advance(3s);
    p.store->refresh(true);
    QCOMPARE(p.focusedControl(), then);
    QCOMPARE(p.shownFocusRings().size(), 1);
    p.key(Qt::Key_Space);
    QCOMPARE(p.backend->commands(), QStringList { command });
}

QTEST_MAIN(PopoverViewTest)
#include "tst_PopoverView.moc"

// A member whose reads keep failing shows dimmed with "Not responding" under its name and a
// volume that takes no hand nor key, instead of an idle room at volume 0; its group mate stays
// as it was, and the row comes back once it answers.
void PopoverViewTest::speakerNotRespondingShowsSo()
{
    Panel p;
    p.backendSpeaker(patio).isResponding = false;
    p.store->refresh(true);
    p.settle();
    const auto subtitle = [&](const QString &id) {
        QQuickItem *line = p.inRow(id, u"speakerSubtitle"_qs);
        return line && line->isVisible() ? line->property("text").toString() : QString();
    };
    const auto dimmed
        = [&](const QString &id) { return p.inRow(id, u"dragHandle"_qs)->parentItem()->parentItem()->opacity() < 1; };
    QCOMPARE(subtitle(patio), u"Not responding"_qs);
    QVERIFY(dimmed(patio));
    QVERIFY(!p.inRow(patio, u"volumeControl"_qs)->isEnabled());
    QCOMPARE(subtitle(kitchen), QString());
    QVERIFY(!dimmed(kitchen));
    QVERIFY(p.inRow(kitchen, u"volumeControl"_qs)->isEnabled());

    const QPoint track = p.sliderPoint(patio, 80);
    p.press(track);
    p.release(track);
    QTest::mouseClick(p.window.get(), Qt::LeftButton, Qt::NoModifier, p.centre(p.inRow(patio, u"muteButton"_qs)));
    p.clock.advance(1s);
    QCOMPARE(p.backend->commands(), QStringList());
    QCOMPARE(p.shownVolume(patio), 40);

    p.backendSpeaker(patio).isResponding = true;
    p.store->refresh(true);
    p.settle();
    QCOMPARE(subtitle(patio), QString());
    QVERIFY(!dimmed(patio));
    QVERIFY(p.inRow(patio, u"volumeControl"_qs)->isEnabled());
}

void PopoverViewTest::rowsKeepTheirPlaceUnderThePointer_data()
{
    QTest::addColumn<QString>("holder"); // what rests on the panel while the order changes
    QTest::newRow("pointer") << u"pointer"_qs;
    QTest::newRow("keyboard focus") << u"focus"_qs;
    QTest::newRow("nothing: re-sorts at once") << QString();
}

// Den starts to play and the household re-sorts it above Kitchen: while the pointer rests on
// the panel or a control has the keyboard focus, the groups shown keep their places (a room
// that comes shows at once, one that goes leaves); once both have left, the new order shows.
void PopoverViewTest::rowsKeepTheirPlaceUnderThePointer()
{
    QFETCH(QString, holder);
    Panel p;
    const auto above = [&](const QString &a, const QString &b) {
        p.settle();
        return p.section(a)->mapToScene(QPointF()).y() < p.section(b)->mapToScene(QPointF()).y();
    };
    QVERIFY(above(kitchen, den));
    QEvent leave(QEvent::Leave); // the pointer is elsewhere
    QCoreApplication::sendEvent(p.window.get(), &leave);
    if (holder == u"pointer") {
        p.move(p.centre(p.inRow(den, u"dragHandle"_qs)));
    } else if (holder == u"focus") {
        p.activate();
        p.key(Qt::Key_Tab);
        QVERIFY(p.focusedControl() != u"none");
    }
    const QPoint denAt = p.centre(p.section(den));

    QList<SonosGroup> sorted = p.backend->groups;
    SonosGroup denGroup = sorted.takeAt(1);
    denGroup.transportState = TransportState::playing;
    sorted.prepend(denGroup);
    sorted.prepend(
        HouseholdBuilder().group(u"RINCON_A"_qs, u"Attic"_qs, u"192.0.2.30"_qs, 5).playing(u"Hit"_qs).build().first());
    p.backend->groups = sorted;
    p.store->refresh(true);
    QCOMPARE(p.store->groups().at(1).coordinatorID, den);
    QVERIFY(p.section(u"RINCON_A"_qs)); // the new room shows at once
    if (holder.isEmpty()) {
        QVERIFY(above(den, kitchen));
        return;
    }
    QVERIFY(above(kitchen, den));
    QVERIFY(above(u"RINCON_A"_qs, kitchen));

    // Gone groups leave while the others keep their order.
    p.backend->groups.removeFirst();
    p.store->refresh(true);
    QVERIFY(!p.section(u"RINCON_A"_qs));
    QVERIFY(above(kitchen, den));
    if (holder == u"pointer") {
        QCOMPARE(p.centre(p.section(den)).y() < denAt.y() + 1, true); // never further down
        QCoreApplication::sendEvent(p.window.get(), &leave);
    } else {
        p.root()->forceActiveFocus();
    }
    QVERIFY(above(den, kitchen));
}

void PopoverViewTest::dropTargetFollowsTheContentUnderThePointer_data()
{
    QTest::addColumn<QString>("scroll");
    QTest::newRow("8 wheel notches") << u"wheel"_qs;
    QTest::newRow("pointer at the bottom edge") << u"edge"_qs;
}

// While a drag is on, the list scrolls by the wheel or by itself with the pointer near its
// bottom edge, and the target (the header, the highlight, the drop) is always the room under
// the pointer as the content stands.
void PopoverViewTest::dropTargetFollowsTheContentUnderThePointer()
{
    QFETCH(QString, scroll);
    SteppedAnimations animations;
    Panel p(rooms(16), 300);
    auto *frames = p.root()->property("frames").value<DropFrames *>();
    QQuickItem *list = p.named(u"roomList"_qs);
    QVERIFY(list->property("interactive").toBool());
    const QPoint start = p.centre(p.inRow(u"RINCON_00"_qs, u"dragHandle"_qs));
    p.press(start);
    p.move(start + QPoint(0, 6));
    QVERIFY(p.store->isDragging());
    const qreal listBottom = list->mapToScene(QPointF(0, list->height())).y();
    const QPoint pointer
        = scroll == u"edge" ? QPoint(start.x(), int(listBottom) - 8) : QPoint(start.x(), int(listBottom) - 100);
    p.move(pointer);
    const std::optional<DropTarget> before = p.store->activeDropTarget();
    QVERIFY(before);
    if (scroll == u"wheel") {
        for (int i = 0; i < 8; ++i) {
            QWheelEvent wheel(pointer, p.window->mapToGlobal(QPointF(pointer)), QPoint(), QPoint(0, -120),
                Qt::LeftButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(p.window.get(), &wheel);
            animations.step(16ms);
        }
    }
    animations.step(1500ms);
    p.settle();
    QVERIFY2(list->property("contentY").toReal() > 40, qPrintable(list->property("contentY").toString()));

    // The room whose frame holds the pointer now.
    const QPointF at = p.root()->mapFromScene(QPointF(pointer));
    QString under;
    for (auto it = frames->groupFrames().cbegin(); it != frames->groupFrames().cend(); ++it)
        if (it.value().contains(at)) under = it.key();
    QVERIFY(!under.isEmpty());
    QVERIFY(under != before->coordinatorID);
    QCOMPARE(p.store->activeDropTarget(), std::optional(DropTarget::group(under)));
    QCOMPARE(p.header(), u"Group with %1"_qs.arg(p.store->groupName(under)));
    p.release(pointer);
    QCOMPARE(p.backend->commands(), QStringList { u"joinGroup 192.0.2.100 %1"_qs.arg(under) });
}

// The chip always fits in the panel, both names showing in part and the arrow between them; a
// name or title cut short in a row shows whole in its tooltip.
void PopoverViewTest::longNamesElideAndShowWholeInTooltips()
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
void PopoverViewTest::noHandleTooltipRightAfterAMenu()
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
void PopoverViewTest::tooltipsWrapAtThePanelsWidthInsideTheScreen()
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

void PopoverViewTest::tooltipPlacement_data()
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

void PopoverViewTest::tooltipPlacement()
{
    QFETCH(QRect, tip);
    QFETCH(QPoint, cursor);
    QFETCH(QRect, placed);
    QCOMPARE(NativeToolTip::placed(tip, cursor, QRect(0, 0, 1920, 1040)), placed);
}
