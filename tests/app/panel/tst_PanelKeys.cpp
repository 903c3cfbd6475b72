// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"

namespace {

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

} // namespace

class PanelKeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English plural forms ("1 room", "2 rooms") come from the English translation.
    void initTestCase() { Translations::install(QLocale(QLocale::English)); }
    void cleanup();
    void contextMenuEntries();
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
    void tabAndShiftTabReachRoomsNotMadeYet();
};

// A menu a failed test left open would take the next test's keys.
void PanelKeysTest::cleanup()
{
    while (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
}

void PanelKeysTest::contextMenuEntries()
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

void PanelKeysTest::tabReachesEveryShownControlInOrder_data()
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
void PanelKeysTest::tabReachesEveryShownControlInOrder()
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
void PanelKeysTest::focusStartsOffUntilTab()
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

void PanelKeysTest::spaceAndEnterPressTheFocusedControl_data()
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

void PanelKeysTest::spaceAndEnterPressTheFocusedControl()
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

void PanelKeysTest::keysStepTheVolumeThroughTheDebounce_data()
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
void PanelKeysTest::keysStepTheVolumeThroughTheDebounce()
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

void PanelKeysTest::keyboardRegroupsThroughTheContextMenu_data()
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
void PanelKeysTest::keyboardRegroupsThroughTheContextMenu()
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
void PanelKeysTest::focusScrollsTheListToTheControl_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("inView");
    QTest::newRow("16 rooms, all rows made") << 16 << false;
    // Tab reaches the rows past those made first: the focus scrolls the list, which makes them.
    QTest::newRow("40 rooms, rows made in view") << 40 << true;
}

void PanelKeysTest::focusScrollsTheListToTheControl()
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

void PanelKeysTest::focusLeavesAControlThatHides_data()
{
    QTest::addColumn<int>("tabs");
    QTest::addColumn<QString>("then"); // the control before it, which takes the focus
    QTest::addColumn<QString>("command"); // what Space presses there
    QTest::newRow("next track, its group paused elsewhere")
        << 2 << u"playPauseButton Play Kitchen + 1"_qs << u"play %1"_qs.arg(kitchenIP);
    QTest::newRow("the Night pill, the TV gone") << 10 << u"playPauseButton Play Den"_qs << u"play 192.0.2.23"_qs;
}

// A focused control that hides hands the focus back, so Space never presses what is gone.
void PanelKeysTest::focusLeavesAControlThatHides()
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

// The tray's panel of a big household makes rows only as the list scrolls near them; Tab and
// Shift+Tab still reach every room, in the list's order both ways.
void PanelKeysTest::tabAndShiftTabReachRoomsNotMadeYet()
{
    Panel p(rooms(40));
    PanelPresenter *presenter = p.window->presenter();
    presenter->setBuildsRowsInView(true);
    presenter->setListBuilt(false);
    presenter->setListBuilt(true);
    p.settle();
    QVERIFY(!p.inRow(u"RINCON_39"_qs, u"volumeSlider"_qs)); // not made yet
    QStringList order;
    for (const SonosGroup &g : p.store->groups())
        order.append(g.members.first().name);
    p.activate();
    const auto roomsReached = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QStringList reached;
        for (int i = 0; i < 6 * 40; ++i) { // five stops a room and the footer's
            p.key(key, modifiers);
            const QString focused = p.focusedControl();
            if (focused.endsWith(u" dragHandle"_qs)) reached.append(focused.chopped(11));
        }
        reached.removeDuplicates();
        return reached;
    };
    QStringList backward = roomsReached(Qt::Key_Backtab, Qt::ShiftModifier);
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(backward, order);
    p.window->hide();
    presenter->setListBuilt(false);
    presenter->setListBuilt(true);
    p.window->show();
    p.activate();
    QCOMPARE(roomsReached(Qt::Key_Tab, Qt::NoModifier), order);
}

QTEST_MAIN(PanelKeysTest)
#include "tst_PanelKeys.moc"
