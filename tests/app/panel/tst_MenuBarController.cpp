// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SoftShadow.h"
#include "look/SymbolIconEngine.h"
#include "panel/GroupListModel.h"
#include "panel/MenuBarController.h"
#include "panel/PanelPresenter.h"
#include "panel/PanelSurface.h"
#include "panel/PanelWindow.h"
#include "panel/TrayIcon.h"
#include "RecordingTransport.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace std::chrono_literals;

namespace {

// The fixtures use these ids for speakers and also as group ids, so `den` names both Den's speaker
// and its group, and `frames` in the drag test can be keyed by it.
const QString kitchen = u"RINCON_K"_qs;
const QString patio = u"RINCON_P"_qs;
const QString den = u"RINCON_D"_qs;

// The offscreen screens this test runs on, side by side: visible heights 900, 688, 400, 250,
// and two short laptop screens.
struct ScreenSpec {
    // Looked up by screenRect() and also written as the screen's name into the configuration that
    // main() builds.
    const char *name;
    int x, width, height;
};
// Each x is the sum of the widths before it, such as 2640 = 1440 + 1200, so the screens touch
// without overlapping and a point belongs to one screen. Keep that when adding or resizing a
// screen, because the placement rows hold absolute coordinates derived from these numbers.
constexpr ScreenSpec screenSpecs[] = {
    { "tall", 0, 1440, 900 },
    { "exact", 1440, 1200, 688 },
    { "short", 2640, 1000, 400 },
    { "tiny", 3640, 800, 250 },
    { "420", 4440, 1024, 420 },
    { "300", 5464, 1024, 300 },
};

// The top edge is 0 for every screen, matching the y that main() writes to the configuration.
QRect screenRect(const char *name)
{
    for (const ScreenSpec &s : screenSpecs)
        if (qstrcmp(s.name, name) == 0) return QRect(s.x, 0, s.width, s.height);
    // An unknown name gives a null rectangle and no failure here. Fixture::open() would then
    // compute an icon at x = -1 - 30 = -31, off all the screens.
    return {};
}

// Builds a group of one speaker that shares the group's id and name. The volume also ends the
// speaker's address, so groups with different volumes get different addresses. Volumes 21 and 22
// would repeat the addresses that household() gives Kitchen and Patio.
SonosGroup group(const QString &id, const QString &name, TransportState state, int volume = 20)
{
    return SonosGroup(id, { SonosSpeaker(id, name, u"192.0.2.%1"_qs.arg(volume), volume) }, state,
        NowPlaying(u"Song"_qs, {}, {}, {}, false));
}

// Kitchen + Patio playing, Den paused.
QList<SonosGroup> household()
{
    // The order matters to callers: iconFollowsAnyPlaying() changes `groups[0].members[0]` as a
    // playing speaker, and waitsForATray() expects a tool tip made from the first group.
    return {
        SonosGroup(kitchen,
            { SonosSpeaker(kitchen, u"Kitchen"_qs, u"192.0.2.21"_qs, 25),
                SonosSpeaker(patio, u"Patio"_qs, u"192.0.2.22"_qs, 40) },
            TransportState::playing, NowPlaying(u"Song"_qs, u"Band"_qs, {}, {}, false)),
        group(den, u"Den"_qs, TransportState::paused, 10),
    };
}

// Five speakers: the list is taller than five estimated rows.
QList<SonosGroup> fiveSpeakers()
{
    // Five speakers in four groups, since Kitchen and Patio share one. Tests that count rows
    // therefore expect 5, not 4.
    QList<SonosGroup> groups = household();
    groups.append(group(u"RINCON_O"_qs, u"Office"_qs, TransportState::playing, 30));
    groups.append(group(u"RINCON_B"_qs, u"Bath"_qs, TransportState::playing, 35));
    return groups;
}

// Walks the visual tree depth first through childItems(), since items made by a QML view need not
// be QObject children of the panel. Visibility is not looked at, so a hidden row counts too.
void collectRows(QQuickItem *item, QList<QQuickItem *> &rows)
{
    if (item->objectName() == u"speakerRow") rows.append(item);
    for (QQuickItem *child : item->childItems())
        collectRows(child, rows);
}

// The pointers are borrowed from the scene and dangle once the panel drops its rows. Keep them in
// QPointer when the panel may close in between.
QList<QQuickItem *> speakerRows(QQuickItem *panel)
{
    QList<QQuickItem *> rows;
    collectRows(panel, rows);
    return rows;
}

// Share of the image's pixels that are drawn.
double coverage(const QImage &image)
{
    // Only pixels more than half opaque count, so the faint rim of an antialiased edge adds
    // nothing.
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) ++drawn;
    // The cast comes before the division, which would otherwise truncate to 0 or 1. An empty image
    // gives 0.0 / 0, not a number, and each comparison with that is false, so the callers' checks
    // fail on it.
    return double(drawn) / (image.width() * image.height());
}

// Records the key presses that reach an object, other than of the modifier keys themselves.
class KeyRecorder : public QObject {
public:
    QList<QKeyCombination> presses;

protected:
    // Returns false on each path, so the recorder only listens and the watched object still
    // handles its events. A key that a shortcut consumed earlier does not arrive here, which is
    // how the shortcut tests tell the two cases apart.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // QTest::keyClick() also sends presses for the modifiers it is given. Without this filter
        // Ctrl+Shift+R would record three presses instead of the one the test compares with.
        if (!QList<int> { Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta }.contains(key->key()))
            presses.append(key->keyCombination());
        return false;
    }
};

// A controller on a store with a recording backend, on virtual time, with a quit hook.
struct Fixture {
    // Declared first and so destroyed last, because the transport, the store, the updater and the
    // controller are all built on it. Time moves only when a test advances it.
    VirtualClock clock;
    // Borrowed: the store owns the transport, so this pointer is valid only as long as `store` is.
    RecordingTransport *backend = nullptr;
    std::unique_ptr<SonosStore> store;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<MenuBarController> controller;
    // Counts calls of the quit hook, so a test can trigger quitting without ending the test
    // process.
    int quits = 0;
    QStringList notices;
    // Read through the hook at each check, so changing it takes effect at the controller's next
    // look for a tray. It starts true, so a new fixture has its tray at once.
    bool trayAvailable = true;

    // The groups go to the recording backend. A test that needs them in the store before the panel
    // opens calls refresh() first.
    explicit Fixture(QList<SonosGroup> groups = {})
    {
        auto transport = std::make_unique<RecordingTransport>(clock, std::move(groups));
        // Taken before the move on the next line, after which the local pointer is empty.
        backend = transport.get();
        store = std::make_unique<SonosStore>(std::move(transport), clock);
        updater = std::make_unique<AppUpdater>(u"1.2.0"_qs, AppUpdater::State::idle(), true, clock);
        controller = std::make_unique<MenuBarController>(store.get(), updater.get(), clock);
        // Watches the panel's group model for the whole test and checks its signals and indexes on
        // each change. In QtTest mode a broken model rule fails whichever test is running, even
        // one that never looks at the model.
        tester = std::make_unique<QAbstractItemModelTester>(controller->panelWindow()->presenter()->groupModel(),
            QAbstractItemModelTester::FailureReportingMode::QtTest);
        // This hook and the tray hooks below capture `this`, so a Fixture has to stay at the
        // address where it was built.
        controller->setQuitHandler([this] { ++quits; });
        controller->setTrayAvailability([this] { return trayAvailable; }, [this](const QString &n) { notices << n; });
    }
    ~Fixture()
    {
        controller.reset(); // before the store it observes
    }

    PanelWindow *window() const { return controller->panelWindow(); }
    QQuickItem *panel() const { return window()->panel(); }
    // Fetches the backend's present groups into the store, then runs the pending events so that
    // queued updates have reached the icon and the panel before the test looks.
    void refresh()
    {
        store->refresh(true);
        QCoreApplication::processEvents();
    }
    // Opens the panel under an icon at the top right of `screen` and waits for it.
    void open(const char *screen = "tall")
    {
        // QRect::right() is x + width - 1, so on "tall" the icon starts at 1439 - 30 = 1409 and
        // covers 22 points from there. The panel cannot fit to the right of that and gets pushed
        // left.
        const QRect s = screenRect(screen);
        controller->open(QRect(s.right() - 30, s.top(), 22, 22));
        // A failing QVERIFY returns from this helper only. The failure is recorded, but the
        // calling test goes on with its next line.
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }
};

} // namespace

// QTest runs each private slot, and a slot ending in `_data` fills the table whose rows its
// namesake is run with. Tests that need a controller build their own Fixture, so no store or
// window carries over. The application palette is shared by all of them, which is why the
// brightness test puts it back.
class MenuBarControllerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void iconFollowsAnyPlaying();
    void iconFollowsTheDesktopsBrightness();
    void listHeightCap_data();
    void listHeightCap();
    void openingOnAScreen_data();
    void openingOnAScreen();
    void reopeningRebuildsOnlyOnAChange();
    void heightRule_data();
    void heightRule();
    void heightFollowsThePanel();
    void shortScreensKeepHeaderAndFooter_data();
    void shortScreensKeepHeaderAndFooter();
    void placement_data();
    void placement();
    void openAndCloseTellTheStore();
    void rowsExistOnlyWhileOpen();
    void shortcuts_data();
    void shortcuts();
    void ctrlQQuits();
    void panelQuitUsesTheSameHook();
    void closingMidDragLeavesNoDrag_data();
    void closingMidDragLeavesNoDrag();
    void waitsForATray();
};

void MenuBarControllerTest::iconFollowsAnyPlaying()
{
    // Starts without groups, which has to look the same as a household where nothing plays.
    Fixture f;
    QCOMPARE(f.controller->statusIconName(), u"hifispeaker"_qs);
    QCOMPARE(f.controller->statusItem()->icon().name(), u"hifispeaker"_qs);
    QCOMPARE(f.controller->statusItem()->toolTip(), u"Halvane — no music playing"_qs);
    // Kept for two uses: the filled symbol must cover clearly more than this one, and the icon
    // must return to exactly this picture at the end.
    const QImage idle = f.controller->statusItem()->icon().pixmap(QSize(22, 22)).toImage();
    // Created after the controller, so whatever happened during construction is not counted.
    QSignalSpy changes(f.controller.get(), &MenuBarController::statusIconChanged);

    f.backend->groups = household();
    f.refresh();
    QCOMPARE(changes.count(), 1);
    QCOMPARE(f.controller->statusIconName(), u"hifispeaker.fill"_qs);
    QCOMPARE(f.controller->statusItem()->icon().name(), u"hifispeaker.fill"_qs);
    // The filled symbol at the size the tray asks for, drawn afresh (not a scaled bitmap).
    for (int side : { 16, 22, 44 }) {
        // Sizes are compared in pixels, which equals the requested size because main() sets a
        // device pixel ratio of 1.
        const QImage active = f.controller->statusItem()->icon().pixmap(QSize(side, side)).toImage();
        QCOMPARE(active.size(), QSize(side, side));
    }
    const QImage active = f.controller->statusItem()->icon().pixmap(QSize(22, 22)).toImage();
    QVERIFY(coverage(idle) > 0.1);
    // The names alone could change while the same picture is drawn. The margin asks for an extra
    // tenth of the whole image, more than antialiasing differences would give.
    QVERIFY(coverage(active) > coverage(idle) + 0.1);

    // Still playing after other changes, and with a second group playing: no new image.
    f.backend->groups[0].members[0].volume = 60;
    f.refresh();
    f.backend->groups.append(group(u"RINCON_X"_qs, u"Extra"_qs, TransportState::playing));
    f.refresh();
    // Shows that the refreshes did arrive, so the unchanged signal count below means no new icon
    // and not a missed update.
    QCOMPARE(f.store->groups().size(), 3);
    QCOMPARE(changes.count(), 1);

    // Nothing plays any more.
    for (SonosGroup &g : f.backend->groups)
        g.transportState = TransportState::paused;
    f.refresh();
    QCOMPARE(changes.count(), 2);
    QCOMPARE(f.controller->statusIconName(), u"hifispeaker"_qs);
    // Pixel for pixel equality works because both pictures are drawn at the same size with the
    // same palette.
    QCOMPARE(f.controller->statusItem()->icon().pixmap(QSize(22, 22)).toImage(), idle);
}

// Drawn dark on a light desktop, light on a dark one, and redrawn when the desktop changes.
void MenuBarControllerTest::iconFollowsTheDesktopsBrightness()
{
    Fixture f;
    // Averages the lightness of fully opaque pixels only, leaving out soft edges. With no such
    // pixel it returns -1, which both checks below reject, so an empty icon cannot pass as dark.
    const auto lightness = [&f] {
        const QImage image = f.controller->statusItem()->icon().pixmap(QSize(32, 32)).toImage();
        int sum = 0, count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255) {
                    sum += QColor(image.pixel(x, y)).lightness();
                    ++count;
                }
        return count ? sum / count : -1;
    };
    // The palette belongs to the application and not to the fixture. It is kept here so the last
    // line can restore it for the tests that follow.
    const QPalette original = QGuiApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QGuiApplication::setPalette(light);
    QVERIFY(lightness() >= 0 && lightness() < 80);
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    dark.setColor(QPalette::WindowText, Qt::white);
    QGuiApplication::setPalette(dark);
    QVERIFY(lightness() > 180);
    // Brightness changes how the symbol is drawn but not which symbol it is.
    QCOMPARE(f.controller->statusItem()->icon().name(), u"hifispeaker"_qs);
    QGuiApplication::setPalette(original);
}

void MenuBarControllerTest::listHeightCap_data()
{
    QTest::addColumn<qreal>("visibleHeight");
    QTest::addColumn<qreal>("cap");
    // The rows describe the visible height less 168, held between 160 and 520. So 400 gives 232,
    // 900 would give 732 and is cut to 520, and 250 would give 82 and is raised to 160.
    QTest::newRow("900") << 900.0 << 520.0;
    QTest::newRow("688: exactly the largest") << 688.0 << 520.0;
    QTest::newRow("400") << 400.0 << 232.0;
    QTest::newRow("328: exactly the smallest") << 328.0 << 160.0;
    QTest::newRow("250") << 250.0 << 160.0;
    QTest::newRow("0") << 0.0 << 160.0;
}

void MenuBarControllerTest::listHeightCap()
{
    QFETCH(qreal, visibleHeight);
    QFETCH(qreal, cap);
    // Static and free of any window, so no Fixture is needed here.
    QCOMPARE(MenuBarController::listHeightCap(visibleHeight), cap);
}

void MenuBarControllerTest::openingOnAScreen_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<qreal>("cap");
    // The same caps as in listHeightCap_data(), now reached through real screens of those heights.
    QTest::newRow("900") << u"tall"_qs << 520.0;
    QTest::newRow("688") << u"exact"_qs << 520.0;
    QTest::newRow("400") << u"short"_qs << 232.0;
    QTest::newRow("250") << u"tiny"_qs << 160.0;
}

// The cap comes from the screen the icon is on and the room under it, and reaches the panel's
// list.
void MenuBarControllerTest::openingOnAScreen()
{
    QFETCH(QString, screen);
    QFETCH(qreal, cap);
    Fixture f(household());
    f.refresh();
    f.open(qPrintable(screen));
    // The window has to move to the icon's screen, since the cap is taken from there and not from
    // the primary screen.
    QCOMPARE(f.window()->screen()->geometry(), screenRect(qPrintable(screen)));
    // Within the screen's bound, what the room under the icon leaves after header and footer.
    const qreal room = screenRect(qPrintable(screen)).height() - 27 - 8;
    // Header and footer are measured after opening, so the expectation follows the real panel. On
    // the 250 screen the room is 250 - 27 - 8 = 215, so a chrome of more than 55 pushes the list
    // below the cap of 160.
    const qreal fitted = std::min(cap, room - f.window()->chromeHeight());
    QCOMPARE(f.controller->lastMaxListHeight(), fitted);
    QCOMPARE(f.panel()->property("maxListHeight").toReal(), fitted);
}

void MenuBarControllerTest::reopeningRebuildsOnlyOnAChange()
{
    Fixture f(household());
    f.refresh();
    // The signal belongs to a property declared in QML and has no C++ member pointer, hence the
    // string form of SIGNAL.
    QSignalSpy rebuilt(f.panel(), SIGNAL(maxListHeightChanged()));
    // Built with 520: a tall screen changes nothing.
    f.open("tall");
    f.controller->close();
    QCOMPARE(rebuilt.count(), 0);
    f.open("short");
    f.controller->close();
    f.open("short");
    f.controller->close();
    // Two openings on "short" count once: the first lowers the height, the second finds it already
    // set. Going back to "tall" raises it again and makes the second change.
    QCOMPARE(rebuilt.count(), 1);
    f.open("tall");
    QCOMPARE(rebuilt.count(), 2);
    QCOMPARE(f.controller->lastMaxListHeight(), 520.0);
}

void MenuBarControllerTest::heightRule_data()
{
    QTest::addColumn<qreal>("before");
    QTest::addColumn<qreal>("reported");
    QTest::addColumn<qreal>("after");
    // Neither value survives as a window size, so the rows below expect the old height to stay.
    const qreal nan = std::numeric_limits<qreal>::quiet_NaN();
    const qreal inf = std::numeric_limits<qreal>::infinity();
    QTest::newRow("312.2 is applied as 313") << 200.0 << 312.2 << 313.0;
    // Rounding up comes before the comparison: 312.6 becomes 313, equal to the present height, so
    // small jitter in the layout does not resize the window.
    QTest::newRow("312.6 at 313 changes nothing") << 313.0 << 312.6 << 313.0;
    QTest::newRow("313.4 at 313 becomes 314") << 313.0 << 313.4 << 314.0;
    QTest::newRow("313.0 at 313.0 changes nothing") << 313.0 << 313.0 << 313.0;
    QTest::newRow("shrinks") << 313.0 << 120.1 << 121.0;
    QTest::newRow("not a number") << 313.0 << nan << 313.0;
    QTest::newRow("infinite") << 313.0 << inf << 313.0;
    QTest::newRow("1 is too small") << 313.0 << 1.0 << 313.0;
    QTest::newRow("0.4 rounds up to 1, too small") << 313.0 << 0.4 << 313.0;
    // The limit is tested on the rounded value: 0.4 becomes 1 and is refused, while 1.2 becomes 2
    // and is accepted.
    QTest::newRow("1.2 rounds up to 2") << 313.0 << 1.2 << 2.0;
    QTest::newRow("negative") << 313.0 << -50.0 << 313.0;
}

void MenuBarControllerTest::heightRule()
{
    QFETCH(qreal, before);
    QFETCH(qreal, reported);
    QFETCH(qreal, after);
    Fixture f(household());
    // The starting height goes through the same rule. The values in the table are whole and above
    // 1, so they are taken unchanged.
    f.controller->applyMeasuredHeight(before);
    QCOMPARE(f.controller->contentHeight(), before);
    QCOMPARE(f.window()->size(), QSize(320, int(before)));
    f.controller->applyMeasuredHeight(reported);
    QCOMPARE(f.controller->contentHeight(), after);
    // The window's size is checked next to the stored height, so the two cannot drift apart. The
    // width stays 320 whatever is reported.
    QCOMPARE(f.window()->size(), QSize(320, int(after)));
}

// The real panel's height reaches the window, also while it is open.
void MenuBarControllerTest::heightFollowsThePanel()
{
    Fixture f;
    // Read before the panel was ever opened: the height is already measured by then, so the first
    // opening does not start from nothing.
    const qreal empty = f.controller->contentHeight();
    QVERIFY(empty > 1);
    QCOMPARE(empty, std::ceil(f.window()->panelHeight()));
    f.open();
    f.backend->groups = household();
    f.refresh();
    // Layout may take some turns of the event loop after the rows arrive, so this waits instead of
    // comparing at once.
    QTRY_VERIFY(f.controller->contentHeight() > empty);
    QCOMPARE(f.controller->contentHeight(), std::ceil(f.window()->panelHeight()));
    QCOMPARE(f.window()->height(), int(f.controller->contentHeight()));
    QCOMPARE(f.window()->width(), 320);

    // Closed, the panel has no rows and is drawn once more to let go of them: the window
    // keeps the height that the next opening shows.
    const qreal open = f.controller->contentHeight();
    f.controller->close();
    // Renders a frame of the hidden window, which makes the panel lay itself out without its rows.
    f.window()->grabWindow();
    QCoreApplication::processEvents();
    // Proves that the panel itself did shrink. Without this the two checks below would pass even
    // if nothing had been held back.
    QVERIFY(f.window()->panelHeight() < open);
    QCOMPARE(f.controller->contentHeight(), open);
    QCOMPARE(f.window()->height(), int(open));
}

void MenuBarControllerTest::shortScreensKeepHeaderAndFooter_data()
{
    QTest::addColumn<QString>("screen");
    // Whether the list is taller than the height it gets, so that it has to be scrollable.
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("1440x900") << u"tall"_qs << false;
    QTest::newRow("1024x420") << u"420"_qs << true;
    QTest::newRow("1024x300") << u"300"_qs << true;
    QTest::newRow("800x250") << u"tiny"_qs << true;
}

// The whole panel fits the room under the icon: the header and the whole footer show, and the
// list scrolls in what is left.
void MenuBarControllerTest::shortScreensKeepHeaderAndFooter()
{
    QFETCH(QString, screen);
    QFETCH(bool, scrolls);
    Fixture f(fiveSpeakers());
    f.refresh();
    f.open(qPrintable(screen));
    QTRY_COMPARE(f.controller->contentHeight(), std::ceil(f.window()->panelHeight()));
    // Leaves 8 points free at the left, right and bottom. The top is not reduced, because the icon
    // already keeps the panel away from it.
    const QRect visible = f.window()->screen()->availableGeometry().adjusted(8, 0, -8, -8);
    QVERIFY2(visible.contains(f.window()->geometry()), qPrintable(screen));
    QCOMPARE(f.window()->height(), int(f.controller->contentHeight())); // nothing cut off
    QQuickItem *list = f.panel()->findChild<QQuickItem *>(u"roomList"_qs);
    QCOMPARE(list->property("interactive").toBool(), scrolls);
    // Being interactive is not enough: there must be content beyond the visible part to scroll to.
    if (scrolls) QVERIFY(list->property("contentHeight").toReal() > list->height());
    QQuickItem *quit = f.panel()->findChild<QQuickItem *>(u"quitRow"_qs);
    QVERIFY(quit && quit->isVisible());
    // isVisible() is also true for an item lying past the window's edge, so the row's bottom is
    // mapped into window coordinates and compared with the height.
    QVERIFY(quit->mapToScene(QPointF(0, quit->height())).y() <= f.window()->height());
    QQuickItem *header = f.panel()->findChild<QQuickItem *>(u"headerStatusText"_qs);
    QVERIFY(header && header->mapToScene(QPointF(0, 0)).y() >= 0);
}

void MenuBarControllerTest::placement_data()
{
    // Icon rectangles are in coordinates of the whole desktop, so the x picks the screen: 2610
    // lies on "exact", 3700 on "tiny".
    QTest::addColumn<QRect>("icon");
    QTest::addColumn<int>("x");
    // The panel's top edge when it opens downwards, else its bottom edge (exclusive).
    QTest::addColumn<int>("edge");
    QTest::addColumn<bool>("upwards");
    // The room there is on the screen for the panel's height.
    QTest::addColumn<int>("room");
    // A compositor blends the window: its shadow grows the window, not the panel.
    QTest::addColumn<bool>("composited");
    // The panel hangs 5 points below the icon, its left edge under the icon's, kept 8 points
    // inside the screen's edges.
    QTest::newRow("top right") << QRect(1410, 0, 22, 22) << 1440 - 8 - 320 << 22 + 5 << false << 900 - 27 - 8 << false;
    // The icon's left edge at 2 is closer than the 8 points allowed, so x becomes 8. The icon ends
    // at 2 + 22 = 24, which puts the panel's top at 29 and leaves 900 - 29 - 8 = 863.
    QTest::newRow("top left") << QRect(2, 2, 22, 22) << 8 << 24 + 5 << false << 900 - 29 - 8 << false;
    QTest::newRow("top middle") << QRect(700, 0, 22, 22) << 700 << 27 << false << 900 - 27 - 8 << false;
    // A tray at the bottom: the panel opens upwards, its bottom 5 points above the icon.
    QTest::newRow("bottom right") << QRect(1410, 878, 22, 22) << 1440 - 8 - 320 << 878 - 5 << true << 878 - 5 - 8
                                  << false;
    // The limits are those of the icon's own screen, which ends at 2640. Starting at 2610 the
    // panel would reach 2930, so its left edge moves back to 2640 - 8 - 320 = 2312.
    QTest::newRow("second screen") << QRect(2610, 0, 22, 22) << 1440 + 1200 - 8 - 320 << 27 << false << 688 - 27 - 8
                                   << false;
    // Taller than the room below the icon: as high as the screen allows, 8 from the bottom.
    QTest::newRow("clipped") << QRect(3700, 0, 22, 22) << 3700 << 27 << false << 250 - 27 - 8 << false;
    // The composited rows repeat the numbers of their plain counterparts, because only the window
    // around the panel may differ.
    QTest::newRow("top right, composited")
        << QRect(1410, 0, 22, 22) << 1440 - 8 - 320 << 22 + 5 << false << 900 - 27 - 8 << true;
    QTest::newRow("bottom right, composited")
        << QRect(1410, 878, 22, 22) << 1440 - 8 - 320 << 878 - 5 << true << 878 - 5 - 8 << true;
}

void MenuBarControllerTest::placement()
{
    QFETCH(QRect, icon);
    QFETCH(int, x);
    QFETCH(int, edge);
    QFETCH(bool, upwards);
    QFETCH(int, room);
    QFETCH(bool, composited);
    Fixture f(household());
    PanelSurface::Choice surface = PanelSurface::choose(PanelSurface::WindowSystem::x11, composited);
    // Captures `surface` by reference, so the assignment further down reaches the controller at
    // its next opening without setting the chooser again.
    f.controller->setSurfaceChooser([&] { return surface; });
    f.refresh();
    f.controller->open(icon);
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    QCOMPARE(f.window()->screen(), QGuiApplication::screenAt(icon.center()));
    const int content = int(f.controller->contentHeight());
    // Guards the calculation below: an unmeasured panel of hardly any height would satisfy the
    // geometry checks without showing much.
    QVERIFY(content > 200);
    const int height = std::min(content, room);
    // For a panel that opens upwards, `edge` is the bottom, so the top depends on the height. With
    // the icon at 878 the edge is 873, and a panel 300 high would start at 573.
    const QRect panel(x, upwards ? edge - height : edge, 320, height);
    QCOMPARE(f.window()->panelGeometry(), panel);
    QCOMPARE(f.window()->geometry(), panel.marginsAdded(surface.shadowMargins));
    // Inside the window the panel is shifted by the left and top shadow margins. This and the
    // geometry check above together put it at the right place on the screen.
    QCOMPARE(f.panel()->mapToScene(QPointF(0, 0)), QPointF(f.window()->panelRect().topLeft()));
    QCOMPARE(f.panel()->size(), QSizeF(panel.size()));
    QCOMPARE(f.panel()->property("cornerRadius").toReal(), surface.cornerRadius);
    // With a compositor the window's own background is fully transparent, so only the shadow and
    // the panel show. Without one it has to be opaque.
    QCOMPARE(f.window()->color().alpha(), composited ? 0 : 255);
    // Shadows lie around the panel where they show; hidden, they keep no picture.
    const auto shadowsFit = [&](bool shown) {
        // Direct children only, so a shadow used somewhere inside the panel is not mistaken for
        // one around it.
        const QList<SoftShadow *> shadows
            = f.window()->contentItem()->findChildren<SoftShadow *>(Qt::FindDirectChildrenOnly);
        // The check for an empty list comes first because all_of() is true for an empty range, and
        // a window without shadows would pass.
        return !shadows.isEmpty() && std::ranges::all_of(shadows, [&](SoftShadow *shadow) {
            const QRectF frame(shadow->position(), shadow->size());
            // A shown shadow has to contain the panel's rectangle less one point at the top and
            // the bottom. A hidden one must have shrunk to an empty frame.
            return shadow->isVisible() == shown
                && (shown ? frame.contains(QRectF(f.window()->panelRect()).adjusted(0, 1, 0, -1)) : frame.isEmpty());
        });
    };
    QVERIFY(shadowsFit(composited));

    // The compositor comes or goes before the next opening: the panel stays where it was.
    f.controller->close();
    surface = PanelSurface::choose(PanelSurface::WindowSystem::x11, !composited);
    f.controller->open(icon);
    QVERIFY(QTest::qWaitForWindowExposed(f.window()));
    // The margins change with the surface and the window's geometry with them, but the panel's
    // place on the screen must not move.
    QCOMPARE(f.window()->panelGeometry(), panel);
    QCOMPARE(f.window()->geometry(), panel.marginsAdded(surface.shadowMargins));
    QCOMPARE(f.window()->color().alpha(), composited ? 255 : 0);
    QVERIFY(shadowsFit(!composited));
}

void MenuBarControllerTest::openAndCloseTellTheStore()
{
    Fixture f(household());
    QVERIFY(!f.store->isPolling());
    QSignalSpy opened(f.controller.get(), &MenuBarController::opened);
    QSignalSpy closed(f.controller.get(), &MenuBarController::closed);
    f.open();
    QVERIFY(f.controller->isOpen());
    QVERIFY(f.window()->isVisible());
    QVERIFY(f.store->isMenuOpen());
    QVERIFY(f.store->isPolling());
    // The clock has not been advanced, so this fetch cannot come from a polling interval.
    QVERIFY(f.backend->fetchCount() >= 1); // the initial refresh runs at once
    QCOMPARE(opened.count(), 1);
    f.controller->toggle(); // a second click on the icon
    QVERIFY(!f.controller->isOpen());
    QVERIFY(!f.window()->isVisible());
    QVERIFY(!f.store->isMenuOpen());
    // Closing ends the menu's open state but not the polling, so the tray icon can keep following
    // what plays.
    QVERIFY(f.store->isPolling());
    QCOMPARE(closed.count(), 1);
    f.controller->toggle();
    QVERIFY(f.controller->isOpen());
}

// A closed panel holds no row objects; opening builds them all, whole in its first frame even
// when the last change was animated.
void MenuBarControllerTest::rowsExistOnlyWhileOpen()
{
    // QML reports such an error only as a warning, which would otherwise leave the test green.
    QTest::failOnWarning(QRegularExpression(u"TypeError"_qs)); // a binding read a row already gone
    Fixture f(household());
    f.refresh();
    f.window()->settle();
    // The store has its groups by now, so the missing rows are due to the closed panel and not to
    // missing data.
    QCOMPARE(speakerRows(f.panel()).size(), 0);

    f.open();
    f.backend->groups = fiveSpeakers();
    f.refresh();
    // Makes sure the change above really was the animated kind. Otherwise the opacity checks at
    // the end would prove nothing about a leftover animation.
    QCOMPARE(f.store->lastMotion(), SonosMotion::Kind::Settle);
    // QPointer turns null when its object is destroyed, which lets the test watch the rows go
    // after closing. Plain pointers would dangle there.
    QList<QPointer<QQuickItem>> rows;
    for (QQuickItem *row : speakerRows(f.panel()))
        rows.append(row);
    QCOMPARE(rows.size(), 5);
    f.controller->close();
    // Rows may be deleted only once the event loop runs, so this waits for it.
    QTRY_VERIFY(std::ranges::all_of(rows, [](const QPointer<QQuickItem> &row) { return row.isNull(); }));
    QCOMPARE(speakerRows(f.panel()).size(), 0);

    // Calls the controller directly, because Fixture::open() waits for exposure and runs events.
    // Here the rows are inspected as soon as open() returns, before an animation could finish.
    f.controller->open(QRect(screenRect("tall").right() - 30, 0, 22, 22));
    const QList<QQuickItem *> shown = speakerRows(f.panel());
    QCOMPARE(shown.size(), 5);
    // An item's opacity property leaves out that of its parents, so a row of opacity 1 in a faded
    // container would still look faded. The walk checks each ancestor below the panel.
    for (QQuickItem *row : shown)
        for (QQuickItem *item = row; item != f.panel(); item = item->parentItem())
            QCOMPARE(item->opacity(), 1.0);
    QCOMPARE(f.controller->contentHeight(), std::ceil(f.window()->panelHeight()));
}

void MenuBarControllerTest::shortcuts_data()
{
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("refreshes");
    // Only Ctrl on its own may trigger the refresh. The rows after it each add a modifier or drop
    // Ctrl.
    QTest::newRow("Ctrl+R") << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+R") << (Qt::ControlModifier | Qt::ShiftModifier) << false;
    QTest::newRow("Alt+Ctrl+R") << (Qt::ControlModifier | Qt::AltModifier) << false;
    QTest::newRow("Meta+Ctrl+R") << (Qt::ControlModifier | Qt::MetaModifier) << false;
    QTest::newRow("plain r") << Qt::KeyboardModifiers() << false;
}

void MenuBarControllerTest::shortcuts()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, refreshes);
    Fixture f(household());
    f.open();
    // Key events go to the item with active focus, so without this the recorder on the panel would
    // miss the keys that no shortcut takes.
    f.panel()->forceActiveFocus();
    QVERIFY(f.panel()->hasActiveFocus());
    KeyRecorder recorder;
    f.panel()->installEventFilter(&recorder);
    // Opening the panel already fetched once, and that must not count towards the key press.
    f.backend->clearCalls();
    QTest::keyClick(f.window(), Qt::Key_R, modifiers);
    // Exactly one refresh (the panel's own shortcut does not fire as well), or none.
    QCOMPARE(f.backend->fetchCount(), refreshes ? 1 : 0);
    // A shortcut that fires consumes the key, so nothing reaches the panel. Otherwise the key
    // passes through with its modifiers unchanged, as the next line checks.
    QCOMPARE(recorder.presses.isEmpty(), refreshes);
    if (!refreshes) QCOMPARE(recorder.presses, QList<QKeyCombination> { QKeyCombination(modifiers, Qt::Key_R) });
    QVERIFY(f.controller->isOpen());
    QCOMPARE(f.quits, 0);
}

void MenuBarControllerTest::ctrlQQuits()
{
    Fixture f(household());
    f.open();
    f.panel()->forceActiveFocus();
    KeyRecorder recorder;
    f.panel()->installEventFilter(&recorder);
    QTest::keyClick(f.window(), Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(f.quits, 1);
    // Quitting closes the panel as well and tells the store, although the hook in this fixture
    // only counts.
    QVERIFY(!f.controller->isOpen());
    QVERIFY(!f.window()->isVisible());
    QVERIFY(!f.store->isMenuOpen());
    QVERIFY(recorder.presses.isEmpty());
}

void MenuBarControllerTest::panelQuitUsesTheSameHook()
{
    Fixture f(household());
    f.open();
    // Qt.quit() in QML emits this signal of the engine, so the test takes the row's path without
    // having to find and click it.
    Q_EMIT f.window()->engine()->quit(); // what the panel's "Quit Halvane" row does
    QCOMPARE(f.quits, 1);
    QVERIFY(!f.controller->isOpen());
}

void MenuBarControllerTest::closingMidDragLeavesNoDrag_data()
{
    // Each way of closing takes a different route: a key, a click beyond the window, a click
    // within the window but off the panel, and the icon's toggle.
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape") << u"escape"_qs;
    QTest::newRow("click outside") << u"outside"_qs;
    QTest::newRow("click on the shadow") << u"shadow"_qs;
    QTest::newRow("click on the icon") << u"icon"_qs;
}

void MenuBarControllerTest::closingMidDragLeavesNoDrag()
{
    QFETCH(QString, how);
    Fixture f(household());
    // The shadow row clicks 3 points left of the panel and still has to hit the window, which
    // takes a surface with a shadow margin on that side.
    f.controller->setSurfaceChooser([] { return PanelSurface::choose(PanelSurface::WindowSystem::wayland, false); });
    f.refresh();
    f.open();
    f.backend->clearCalls();
    // Patio dragged onto Den's section.
    const QHash<QString, QRectF> frames { { den, QRectF(0, 200, 320, 60) } };
    // The point (150, 230) lies in Den's frame, which spans y 200 to 260, and above the last
    // rectangle, which starts at 300. So the drop target is a group.
    f.store->updateDrag(patio, QPointF(150, 230), frames, QRectF(0, 300, 320, 40));
    QVERIFY(f.store->isDragging());
    // There must be a live target before closing, or the checks for nothing dropped would pass
    // trivially.
    QCOMPARE(f.store->dropTargetKind(), SonosStore::DropTargetKind::Group);

    if (how == u"escape")
        QTest::keyClick(f.window(), Qt::Key_Escape);
    else if (how == u"outside")
        QTest::mouseClick(f.window(), Qt::LeftButton, {}, QPoint(-40, 10));
    else if (how == u"shadow") // inside the window, 3 points left of the panel
        QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.window()->panelRect().topLeft() + QPoint(-3, 40));
    else
        f.controller->toggle();

    QVERIFY(!f.controller->isOpen());
    QVERIFY(!f.window()->isVisible());
    QVERIFY(!f.store->isDragging());
    QCOMPARE(f.store->draggedSpeakerID(), std::nullopt);
    QCOMPARE(f.store->activeDropTarget(), std::nullopt);
    // Gives any command that was put off on the clock time to be sent before the list is checked.
    f.clock.advance(std::chrono::seconds(3));
    QCOMPARE(f.backend->commands(), QStringList()); // nothing was dropped
    QCOMPARE(f.store->groups(), household());
}

void MenuBarControllerTest::waitsForATray()
{
    Fixture f;
    QCOMPARE(f.notices, QStringList());
    QVERIFY(!f.controller->isWaitingForTray());

    f.trayAvailable = false;
    // Installing the hooks looks for a tray at once, so the notice arrives without advancing the
    // clock.
    f.controller->setTrayAvailability([&f] { return f.trayAvailable; }, [&f](const QString &n) { f.notices << n; });
    QCOMPARE(f.notices.size(), 1);
    QVERIFY(f.notices[0].startsWith(u"Halvane: there is no system tray"_qs));
    QVERIFY(f.controller->isWaitingForTray());
    // Looked for again, quietly, until one comes.
    int checks = 0;
    f.controller->setTrayAvailability(
        [&f, &checks] {
            ++checks;
            return f.trayAvailable;
        },
        [&f](const QString &n) { f.notices << n; });
    // The new hook is asked straight away too, but the controller is already waiting and gives no
    // second notice.
    QCOMPARE(checks, 1);
    const auto interval = std::chrono::milliseconds(TrayIcon::trayCheckIntervalMs);
    // One millisecond short of the interval nothing may happen. The next millisecond completes it
    // and brings the second check.
    f.clock.advance(interval - 1ms);
    QCOMPARE(checks, 1);
    f.clock.advance(1ms);
    QCOMPARE(checks, 2);
    // Three more intervals bring three more checks, 2 + 3 = 5, so the check repeats and is not a
    // single retry.
    f.clock.advance(interval * 3);
    QCOMPARE(checks, 5);
    QCOMPARE(f.notices.size(), 1);

    f.backend->groups = household();
    f.refresh();
    // Kept only to compare addresses. It must not be dereferenced after the tray appears, since
    // the icon behind it gets replaced.
    const QSystemTrayIcon *before = f.controller->statusItem();
    f.trayAvailable = true;
    // Changing the flag does nothing by itself; the tray is noticed at the next scheduled check.
    QVERIFY(f.controller->isWaitingForTray());
    f.clock.advance(interval);
    QVERIFY(!f.controller->isWaitingForTray());
    // The second notice comes with the tray's arrival, after all the unsuccessful checks stayed
    // silent.
    QCOMPARE(f.notices.size(), 2);
    // A fresh icon for the tray that came, showing what plays.
    QVERIFY(f.controller->statusItem() != before);
    QCOMPARE(f.controller->statusItem()->icon().name(), u"hifispeaker.fill"_qs);
    // The text is built from the first group: Kitchen, plus 1 for Patio, then the title and the
    // artist.
    QCOMPARE(f.controller->statusItem()->toolTip(), u"Kitchen + 1 — Song — Band"_qs);
    f.controller->toggle();
    QVERIFY(f.controller->isOpen());
}

// Four offscreen screens of the heights the cap is tested with, side by side.
int main(int argc, char **argv)
{
    // Holds the screen configuration and is removed with its contents when main() returns, so it
    // outlives the application object.
    QTemporaryDir dir;
    QJsonArray screens;
    for (const ScreenSpec &s : screenSpecs)
        screens.append(QJsonObject { { u"name"_qs, QString::fromLatin1(s.name) }, { u"x"_qs, s.x }, { u"y"_qs, 0 },
            { u"width"_qs, s.width }, { u"height"_qs, s.height }, { u"logicalDpi"_qs, 96 },
            { u"logicalBaseDpi"_qs, 96 }, { u"dpr"_qs, 1 } });
    const QString config = dir.filePath(u"screens.json"_qs);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    file.write(QJsonDocument(QJsonObject { { u"screens"_qs, screens } }).toJson());
    // Closing flushes the buffered JSON, so the platform plugin finds a complete file when it
    // reads it.
    file.close();
    // Has to be set before QApplication is constructed, since the constructor picks and configures
    // the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    // If the configuration did not take effect, geometry checks would fail in confusing ways, so
    // the run stops here with a clear message instead.
    if (QGuiApplication::screens().size() != int(std::size(screenSpecs)))
        qFatal("the offscreen screens were not set up");
    MenuBarControllerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_MenuBarController.moc"
