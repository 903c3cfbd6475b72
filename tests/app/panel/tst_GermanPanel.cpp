// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"
#include "panel/PanelWindow.h"
#include "RecordingTransport.h"
#include "SonosClientError.h"
#include "SteppedAnimations.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"

#include <QQuickItem>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

// The rooms that the scenes drag or drop on; the other IDs are written out where they are used.
const QString kitchen = u"RINCON_K"_qs;
const QString patio = u"RINCON_P"_qs;
const QString den = u"RINCON_D"_qs;

// A group of three playing, a television room with its two settings, a paused room, and a
// room with nothing going on ("Other Rooms").
QList<SonosGroup> household()
{
    // Kitchen and Lounge play, which gives "2 Gruppen spielen", and Kitchen's three speakers give
    // "3 Räume". The order matters as well: aLongNameElidesInsideTheSentence renames Den through
    // index 2.
    return {
        SonosGroup(kitchen,
            { SonosSpeaker(kitchen, u"Kitchen"_qs, u"192.0.2.21"_qs, 25),
                SonosSpeaker(patio, u"Patio"_qs, u"192.0.2.22"_qs, 40),
                SonosSpeaker(u"RINCON_H"_qs, u"Hall"_qs, u"192.0.2.23"_qs, 40) },
            TransportState::playing, NowPlaying(u"Song"_qs, u"Band"_qs, {}, {}, false)),
        SonosGroup(u"RINCON_T"_qs,
            { SonosSpeaker(u"RINCON_T"_qs, u"Lounge"_qs, u"192.0.2.24"_qs, 30, false, true, true) },
            TransportState::playing, NowPlaying(u"TV"_qs, {}, {}, {}, true), HomeTheaterAudio { false, true }),
        SonosGroup(den, { SonosSpeaker(den, u"Den"_qs, u"192.0.2.25"_qs, 10, true) }, TransportState::paused,
            NowPlaying(u"Tune"_qs, {}, {}, {}, false)),
        SonosGroup(u"RINCON_B"_qs, { SonosSpeaker(u"RINCON_B"_qs, u"Bedroom"_qs, u"192.0.2.26"_qs, 30) },
            TransportState::stopped, NowPlaying()),
    };
}

// Opacity is not passed down to an item's own property, so a text inside a faded-out parent still
// reports 1. Walking up to the root finds such a parent; any opacity above 0 counts as shown.
bool shown(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0) return false;
    return true;
}

// Goes through the whole item tree, parents before children. The type is tested by its class name
// because QQuickText is not part of Qt's public headers. Hidden and empty texts are left out, so a
// hidden German text cannot satisfy an expectation.
void collectTexts(QQuickItem *item, QList<QQuickItem *> &texts)
{
    if (item->inherits("QQuickText") && shown(item) && !item->property("text").toString().isEmpty()) texts.append(item);
    for (QQuickItem *child : item->childItems())
        collectTexts(child, texts);
}

// Names from the household (and the titles that play) may elide; nothing else may.
bool isElidableName(QQuickItem *text)
{
    // A text without an object name is not in the list and therefore has to fit.
    static const QStringList names { u"speakerName"_qs, u"nowPlayingTitle"_qs, u"nowPlayingSubtitle"_qs };
    return names.contains(text->objectName());
}

// What the panel is showing: four of the scenes are drags over the usual household, two have no
// groups at all. The updater's state is a column of its own and can be paired with any scene.
enum class Scene { household, dragFromGroup, overUngroup, overGroup, dragSingleRoom, nothingFound, unreachable };

} // namespace

// Needed so that QFETCH and the test table can carry these types in a QVariant.
Q_DECLARE_METATYPE(AppUpdater::State)
Q_DECLARE_METATYPE(Scene)

class GermanPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before any window exists, so the panels are built with German texts. The comparison
    // also proves that a German translation was found; without it every row would fail on its
    // expected texts.
    void initTestCase() { QCOMPARE(Translations::install(QLocale(u"de_DE"_qs)), u"de"_qs); }
    void cleanupTestCase() { Translations::install(QLocale(QLocale::English)); }
    void textsAreGermanAndWhole_data();
    void textsAreGermanAndWhole();
    void aLongNameElidesInsideTheSentence();
};

// Each row names a scene, an updater state and texts that must be among those on display. The list
// need not be complete: the checks for cut or overflowing text cover whatever else is visible.
void GermanPanelTest::textsAreGermanAndWhole_data()
{
    using State = AppUpdater::State;
    QTest::addColumn<Scene>("scene");
    QTest::addColumn<State>("update");
    QTest::addColumn<QStringList>("expected");
    AppRelease release;
    // Newer than the 1.2.0 that the updater is told it runs, and shown in the texts as "v1.3.0".
    release.version = SemanticVersion { 1, 3, 0 };

    QTest::newRow("household") << Scene::household << State::idle()
                               << QStringList { u"2 Gruppen spielen"_qs, u"Band · 3 Räume"_qs, u"TV-Ton"_qs,
                                      u"Sprache"_qs, u"Nacht"_qs, u"Pausiert"_qs, u"mit Sub"_qs, u"Weitere Räume"_qs,
                                      u"Aktualisieren"_qs, u"Nach Updates suchen…"_qs, u"Halvane beenden"_qs,
                                      u"Strg+Q"_qs };
    // The ungroup zone takes the footer's place during a drag.
    QTest::newRow("drag from a group") << Scene::dragFromGroup << State::idle()
                                       << QStringList { u"Auf Raum ziehen oder unten lösen"_qs,
                                              u"Hier ablegen, um aus der Gruppe zu lösen"_qs };
    QTest::newRow("over the ungroup zone") << Scene::overUngroup << State::idle()
                                           << QStringList { u"Loslassen: aus der Gruppe lösen"_qs,
                                                  u"Loslassen, um aus der Gruppe zu lösen"_qs, u"Aus Gruppe lösen"_qs };
    QTest::newRow("over a group") << Scene::overGroup << State::idle() << QStringList { u"Mit Den gruppieren"_qs };
    QTest::newRow("drag a single room") << Scene::dragSingleRoom << State::idle()
                                        << QStringList { u"Zum Gruppieren auf Raum ziehen"_qs };
    QTest::newRow("up to date") << Scene::household << State::upToDate()
                                << QStringList { u"Auf dem neuesten Stand"_qs };
    QTest::newRow("checking") << Scene::household << State::checking() << QStringList { u"Suche nach Updates…"_qs };
    QTest::newRow("available") << Scene::household << State::available(release)
                               << QStringList { u"Auf v1.3.0 aktualisieren"_qs, u"Installieren"_qs };
    QTest::newRow("downloading") << Scene::household << State::downloading(release)
                                 << QStringList { u"v1.3.0 wird geladen…"_qs };
    QTest::newRow("update failed") << Scene::household << State::error(u"x"_qs)
                                   << QStringList { u"Update-Fehler"_qs, u"Wiederholen"_qs };
    // Differs from the row above only in having a release page, which turns the button from
    // "Wiederholen" into "Herunterladen".
    QTest::newRow("update failed, release page")
        << Scene::household << State::error(u"x"_qs, QUrl(u"https://example.invalid/"_qs))
        << QStringList { u"Update-Fehler"_qs, u"Herunterladen"_qs };
    // Two subjects in one row: the empty panel's message and the updater's installing text are
    // independent and can be checked together.
    QTest::newRow("nothing found") << Scene::nothingFound << State::installing(release)
                                   << QStringList { u"Keine Sonos-Lautsprecher gefunden"_qs,
                                          u"Dieser Computer muss im selben Netzwerk sein wie die Lautsprecher."_qs,
                                          u"Update wird installiert…"_qs };
    QTest::newRow("unreachable") << Scene::unreachable << State::idle() << QStringList { u"Sonos nicht erreichbar"_qs };
}

// Builds the panel for one row, brings it into the scene, lets the animations end and then
// measures each visible text. A text passes when it is neither cut nor wider than its item nor
// outside the panel's sides; after that the expected texts are looked up among those seen.
void GermanPanelTest::textsAreGermanAndWhole()
{
    QFETCH(Scene, scene);
    QFETCH(AppUpdater::State, update);
    QFETCH(QStringList, expected);

    SteppedAnimations animations;
    VirtualClock clock;
    // Both scenes start without groups; "unreachable" differs in that the fetch itself fails.
    const bool empty = scene == Scene::nothingFound || scene == Scene::unreachable;
    auto transport = std::make_unique<RecordingTransport>(clock, empty ? QList<SonosGroup>() : household());
    // Has to be set before the transport is moved into the store and before the first refresh asks
    // for groups.
    if (scene == Scene::unreachable)
        transport->setFailure(RecordingTransport::Operation::fetchGroups, SonosClientError::noSpeakersFound());
    SonosStore store(std::move(transport), clock);
    store.refresh(true);
    AppUpdater updater(u"1.2.0"_qs, update, true, clock);
    updater.setTargetAppPath(u"/opt/Halvane.app"_qs); // the row that offers an install
    PanelWindow window(&store, &updater, 520);
    window.setFlags(Qt::FramelessWindowHint);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The zone covers y 2000 to 2080, far below the point (100, 100) used by most scenes, while
    // (100, 2020) lies inside it.
    const QRectF ungroupZone(0, 2000, 320, 80); // frames of our own: only the target matters here
    switch (scene) {
    case Scene::dragFromGroup:
        // With no group frames and a point outside the zone, the drag is over nothing and the
        // header gives its general hint.
        store.updateDrag(patio, QPointF(100, 100), {}, ungroupZone);
        break;
    case Scene::overUngroup:
        store.updateDrag(patio, QPointF(100, 2020), {}, ungroupZone);
        break;
    case Scene::overGroup:
        // Den's frame covers y 50 to 150, so the point (100, 100) is over it and the header names
        // Den.
        store.updateDrag(patio, QPointF(100, 100), { { den, QRectF(0, 50, 320, 100) } }, ungroupZone);
        break;
    case Scene::dragSingleRoom:
        store.updateDrag(den, QPointF(100, 100), {}, ungroupZone);
        break;
    default:
        break;
    }
    // Takes the animations forward by a fixed time instead of waiting. Measured at the start of a
    // fade, a text could still have opacity 0 and be missed by collectTexts.
    animations.step(1500ms);
    // The picture is thrown away; rendering a frame makes the scene finish its layout, so the
    // widths read below are current.
    window.grabWindow();

    QQuickItem *root = window.panel();
    QVERIFY(root);
    QList<QQuickItem *> texts;
    collectTexts(root, texts);
    QStringList seen;
    for (QQuickItem *text : std::as_const(texts)) {
        const QString shownText = text->property("text").toString();
        // Recorded before the elidable names are skipped, so that those can be expected too.
        seen.append(shownText);
        if (isElidableName(text)) continue;
        // An item's position is relative to its parent, so the rectangle is mapped to the panel
        // before its edges are compared.
        const QRectF inPanel = text->mapRectToItem(root, QRectF(0, 0, text->width(), text->height()));
        const QString what = u"\""_qs + shownText + u"\" "_qs;
        QVERIFY2(!text->property("truncated").toBool(),
            qPrintable(what + u"is cut (%1 of %2 wide)"_qs.arg(text->width()).arg(text->implicitWidth())));
        // Catches what "truncated" does not: a single-line text without eliding is painted past
        // its item and never counts as cut. Half a pixel is allowed for rounding, so 100.4 in a
        // width of 100 passes and 101 fails.
        if (text->property("wrapMode").toInt() == 0) // Text.NoWrap
            QVERIFY2(text->property("implicitWidth").toReal() <= text->width() + 0.5,
                qPrintable(what + u"is wider than its place"_qs));
        QVERIFY2(inPanel.left() >= -0.5 && inPanel.right() <= root->width() + 0.5,
            qPrintable(what + u"sticks out of the panel"_qs));
    }
    // Each expected text must equal a whole displayed text, not just part of one. On failure the
    // message lists everything that was seen.
    for (const QString &text : std::as_const(expected))
        QVERIFY2(seen.contains(text), qPrintable(text + u" not among: "_qs + seen.join(u" | "_qs)));
}

// "Mit … gruppieren" keeps its verb: the group's name gives way, not the sentence.
void GermanPanelTest::aLongNameElidesInsideTheSentence()
{
    SteppedAnimations animations;
    VirtualClock clock;
    QList<SonosGroup> groups = household();
    // Den's only speaker, so the long name also becomes the name of the group that the drag is
    // over.
    groups[2].members[0].name = u"Arbeitszimmer im Dachgeschoss am Fenster"_qs;
    auto transport = std::make_unique<RecordingTransport>(clock, groups);
    SonosStore store(std::move(transport), clock);
    store.refresh(true);
    AppUpdater updater(u"1.2.0"_qs, AppUpdater::State::idle(), true, clock);
    PanelWindow window(&store, &updater, 520);
    window.setFlags(Qt::FramelessWindowHint);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The same drag as in the overGroup scene, over Den's frame.
    store.updateDrag(patio, QPointF(100, 100), { { den, QRectF(0, 50, 320, 100) } }, QRectF(0, 2000, 320, 80));
    animations.step(1500ms);
    window.grabWindow();
    QQuickItem *status = nullptr;
    QList<QQuickItem *> texts;
    collectTexts(window.panel(), texts);
    // Stays null when the header text is hidden or absent, and the QVERIFY below then ends the
    // test before it is used.
    for (QQuickItem *text : std::as_const(texts))
        if (text->objectName() == u"headerStatusText") status = text;
    QVERIFY(status);
    const QString shown = status->property("text").toString();
    // The ellipsis must come before the verb, as in "Mit Arbeits… gruppieren". The shortened name
    // is thus already part of the text, and the text item itself must have nothing left to cut;
    // eliding the whole sentence would lose "gruppieren".
    QVERIFY2(shown.startsWith(u"Mit Arbeits"_qs) && shown.endsWith(u"… gruppieren"_qs), qPrintable(shown));
    QVERIFY2(!status->property("truncated").toBool(), qPrintable(shown));
}

// Real windows are shown and rendered, so this needs a GUI application, unlike tests that use
// QTEST_GUILESS_MAIN.
QTEST_MAIN(GermanPanelTest)
#include "tst_GermanPanel.moc"
