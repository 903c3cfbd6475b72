// SPDX-License-Identifier: GPL-3.0-or-later
#include "PanelFixture.h"

class PanelLayoutTest : public QObject {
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
    void livePanelHasAnOutline();
    void fontWeightsThatDejaVuHas();
    void materials_data();
    void materials();
    void updateRow_data();
    void updateRow();
    void listScrolls_data();
    void listScrolls();
    void rowsBelowTheListComeAsItScrolls();
    void presenterNotifiesOnlyOnChange();
    void footerFreshnessFollowsTheStoreAndTheClock();
    void markupInSpeakerDataIsShownAsText();
    void speakerNotRespondingShowsSo();
    void rowsKeepTheirPlaceUnderThePointer_data();
    void rowsKeepTheirPlaceUnderThePointer();
};

// A menu a failed test left open would take the next test's keys.
void PanelLayoutTest::cleanup()
{
    while (QWidget *menu = QApplication::activePopupWidget())
        menu->close();
}

void PanelLayoutTest::layoutSplitsOtherRooms()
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

void PanelLayoutTest::sliderDragSendsDebouncedThenFinalValue()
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

void PanelLayoutTest::trackClickCommitsOnce()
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

void PanelLayoutTest::storeUpdateDuringDragDoesNotMoveTheKnob()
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

void PanelLayoutTest::refreshKeepsDelegates()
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

// The live panel draws a 1-point hairline in the separator colour around itself.
void PanelLayoutTest::livePanelHasAnOutline()
{
    Panel p;
    QQuickItem *outline = p.named(u"panelOutline"_qs);
    QVERIFY(outline && outline->isVisible());
    QCOMPARE(outline->size(), p.root()->size());
    QObject *border = outline->property("border").value<QObject *>();
    QCOMPARE(border->property("width").toReal(), 1.0);
    QCOMPARE(border->property("color").value<QColor>(), p.window->tokens()->separator());
}

// DejaVu Sans, the fonts a Debian desktop has, comes in Book and Bold only: any other weight
// is drawn as one of them, not as asked.
void PanelLayoutTest::fontWeightsThatDejaVuHas()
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

void PanelLayoutTest::materials_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// The slider's fill stands at least 3:1 against the panel (the contrast a control needs to be
// read), judged on the drawn pixels, and the track keeps its look; the chip's material lets
// what is under it show through.
void PanelLayoutTest::materials()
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

void PanelLayoutTest::updateRow_data()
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

void PanelLayoutTest::updateRow()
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

void PanelLayoutTest::listScrolls_data()
{
    QTest::addColumn<int>("speakers");
    QTest::addColumn<bool>("scrolls");
    // Decided on the laid-out list, not on an estimate per speaker (13 estimated rows fit).
    QTest::newRow("6 rooms fit") << 6 << false;
    QTest::newRow("7 rooms are taller than the cap") << 7 << true;
    QTest::newRow("13 rooms") << 13 << true;
}

void PanelLayoutTest::listScrolls()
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
void PanelLayoutTest::rowsBelowTheListComeAsItScrolls()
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

void PanelLayoutTest::presenterNotifiesOnlyOnChange()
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
void PanelLayoutTest::footerFreshnessFollowsTheStoreAndTheClock()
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
void PanelLayoutTest::markupInSpeakerDataIsShownAsText()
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

// A member whose reads keep failing shows dimmed with "Not responding" under its name and a
// volume that takes no hand nor key, instead of an idle room at volume 0; its group mate stays
// as it was, and the row comes back once it answers.
void PanelLayoutTest::speakerNotRespondingShowsSo()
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

void PanelLayoutTest::rowsKeepTheirPlaceUnderThePointer_data()
{
    QTest::addColumn<QString>("holder"); // what rests on the panel while the order changes
    QTest::newRow("pointer") << u"pointer"_qs;
    QTest::newRow("keyboard focus") << u"focus"_qs;
    QTest::newRow("nothing: re-sorts at once") << QString();
}

// Den starts to play and the household re-sorts it above Kitchen: while the pointer rests on
// the panel or a control has the keyboard focus, the groups shown keep their places (a room
// that comes shows at once, one that goes leaves); once both have left, the new order shows.
void PanelLayoutTest::rowsKeepTheirPlaceUnderThePointer()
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

QTEST_MAIN(PanelLayoutTest)
#include "tst_PanelLayout.moc"
