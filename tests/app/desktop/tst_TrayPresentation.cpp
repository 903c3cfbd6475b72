// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ApplicationsMenuEntry.h"
#include "desktop/AutostartEntry.h"
#include "desktop/TrayFallback.h"
#include "desktop/TrayMenu.h"
#include "panel/MenuBarController.h"
#include "panel/PanelWindow.h"
#include "RecordingTransport.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using Presentation = MenuBarController::Presentation;

namespace {

// Tests how the panel shows itself with and without a tray, and what the icon's context menu does.
// The fixture puts a real controller on a store with a recording transport and on an updater, both
// given a virtual clock, and setTray() changes what the controller is told about the tray.
// TrayFallback and TrayMenu get a plain pointer to the controller, so they are created after the
// fixture and go before it. The fallback's delay is not tied to the virtual clock, which is why
// its effects are awaited with QTRY_VERIFY.
struct Fixture {
    // Declared first, so it is destroyed after the objects built on it.
    VirtualClock clock;
    std::unique_ptr<SonosStore> store;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<MenuBarController> controller;
    bool trayAvailable = true;

    Fixture()
    {
        store = std::make_unique<SonosStore>(std::make_unique<RecordingTransport>(clock), clock);
        updater = std::make_unique<AppUpdater>(u"1.2.0"_qs, AppUpdater::State::idle(), true, clock);
        controller = std::make_unique<MenuBarController>(store.get(), updater.get(), clock);
        // An empty handler keeps a quit request from ending the test process.
        controller->setQuitHandler([] {});
        setTray(trayAvailable);
    }
    // Resetting here, in the destructor's body, makes the controller go while trayAvailable, which
    // its callback reads, is still alive.
    ~Fixture() { controller.reset(); }
    void setTray(bool available)
    {
        trayAvailable = available;
        controller->setTrayAvailability([this] { return trayAvailable; }, [](const QString &) {});
    }
    // The type bits are compared as a whole, since Qt::Popup (9) contains the bit of Qt::Window
    // (1) and a plain flag test would also accept a popup.
    bool isWindow() const { return (controller->panelWindow()->flags() & Qt::WindowType_Mask) == Qt::Window; }
};

// The event goes straight to the window and is handled before this returns, so no keyboard focus
// is needed and callers can check the result at once.
void press(QWindow *window, int key)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

// How the panel shows without a tray, and the icon's context menu.
class TrayPresentationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowWhileThereIsNoTray();
    void windowThatGoesWithTheFocus();
    void contextMenu();
    void portableCopy();
};

void TrayPresentationTest::windowWhileThereIsNoTray()
{
    Fixture f;
    f.setTray(false);
    TrayFallback fallback(f.controller.get(), 5ms);
    // Nothing opens in the constructor; the window comes only after the delay, once the event loop
    // runs.
    QVERIFY(!f.controller->isOpen());
    QTRY_VERIFY(f.controller->isOpen());
    QVERIFY(fallback.isActive());
    QCOMPARE(f.controller->presentation(), Presentation::window);
    QVERIFY(f.isWindow());
    QCOMPARE(f.controller->panelWindow()->title(), u"Halvane"_qs);
    QCOMPARE(f.controller->panelWindow()->width(), 320);
    // The store has to follow the panel: it counts the menu as open while the panel shows and as
    // closed after Escape.
    QVERIFY(f.store->isMenuOpen());

    // Escape hides it; opening again (a second start) shows it.
    press(f.controller->panelWindow(), Qt::Key_Escape);
    QVERIFY(!f.controller->isOpen());
    QVERIFY(!f.store->isMenuOpen());
    f.controller->open();
    QVERIFY(f.controller->isOpen());
    QVERIFY(f.controller->panelWindow()->isVisible());
    // So does its close button, and it opens again after that too.
    QVERIFY(f.controller->panelWindow()->close());
    QVERIFY(!f.controller->isOpen());
    f.controller->open();
    QVERIFY(f.controller->panelWindow()->isVisible());
    // Closing the window only hides it: its contents are still there for the next opening.
    QVERIFY(f.controller->panelWindow()->panel());

    // A tray comes: the window goes, and the icon opens a popup from now on.
    f.setTray(true);
    QTRY_VERIFY(!f.controller->isOpen());
    QVERIFY(!fallback.isActive());
    QCOMPARE(f.controller->presentation(), Presentation::popup);
    QVERIFY(!f.isWindow());
    QVERIFY(f.controller->panelWindow()->flags().testFlag(Qt::Popup));

    // It goes away again: after the delay, the window again.
    f.setTray(false);
    // The same fallback object keeps watching, so losing the tray a second time works like the
    // first.
    QTRY_VERIFY(f.controller->isOpen());
    QCOMPARE(f.controller->presentation(), Presentation::window);
}

void TrayPresentationTest::windowThatGoesWithTheFocus()
{
    Fixture f;
    // This presentation is set before any fallback exists, and the later checks show that the
    // fallback keeps it instead of changing to window or popup.
    f.controller->setPresentation(Presentation::windowHidingOnFocusLoss);
    QVERIFY(f.isWindow());
    f.controller->open();
    QVERIFY(f.controller->isOpen());
    // Focus loss is sent by hand, as there is no other window here to take the focus.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(f.controller->panelWindow(), &out);
    QVERIFY(!f.controller->isOpen());

    // Without a tray it stays a window of that kind, also once a tray comes.
    TrayFallback fallback(f.controller.get(), 1ms);
    f.setTray(false);
    QTRY_VERIFY(f.controller->isOpen());
    QCOMPARE(f.controller->presentation(), Presentation::windowHidingOnFocusLoss);
    f.setTray(true);
    QTRY_VERIFY(!f.controller->isOpen());
    QCOMPARE(f.controller->presentation(), Presentation::windowHidingOnFocusLoss);
}

void TrayPresentationTest::contextMenu()
{
    QTemporaryDir config;
    // Set before the menu is built, so that its check mark starts from an empty config directory
    // and not from the user's own autostart entry.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    Fixture f;
    TrayMenu menu(f.controller.get(), u"/usr/bin/halvane"_qs);
    QStringList labels;
    for (const QAction *action : menu.menu()->actions())
        if (!action->isSeparator()) labels << action->text();
    QCOMPARE(labels, QStringList({ u"Open Halvane"_qs, u"Start at Login"_qs, u"Quit Halvane"_qs }));
    QVERIFY(menu.startAtLogin()->isCheckable());
    QVERIFY(!menu.startAtLogin()->isChecked());

    // Triggering the action does both halves at once: it flips the check mark and writes or
    // removes the file.
    menu.startAtLogin()->trigger();
    QVERIFY(menu.startAtLogin()->isChecked());
    QVERIFY(QFile::exists(AutostartEntry::path()));
    menu.startAtLogin()->trigger();
    QVERIFY(!menu.startAtLogin()->isChecked());
    QVERIFY(!QFile::exists(AutostartEntry::path()));

    // The check mark is the file's, read when the menu opens.
    QString error;
    QVERIFY(AutostartEntry::setEnabled(true, u"/usr/bin/halvane"_qs, &error));
    // The file was changed behind the menu's back, and the mark stays as it was until the menu is
    // about to show.
    QVERIFY(!menu.startAtLogin()->isChecked());
    // Emits the signal by name, without putting the menu on the screen.
    QMetaObject::invokeMethod(menu.menu(), "aboutToShow");
    QVERIFY(menu.startAtLogin()->isChecked());

    menu.menu()->actions().constFirst()->trigger();
    QVERIFY(f.controller->isOpen());
}

// Run from an app directory, the menu offers its entry in the applications menu (ticked
// while it is there), and the tray icon's theme names come from the icons it carries.
void TrayPresentationTest::portableCopy()
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(u"config"_qs).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(u"data"_qs).toLocal8Bit());
    const QString app = home.filePath(u"Halvane.app"_qs);
    const QString data = QStringLiteral(HALVANE_TEST_FIXTURES) + u"/../../data/"_qs;
    const QString playing = u"io.github.tessmoor.Halvane-playing-symbolic"_qs;
    // Only the desktop entry and one status icon are supplied. The program itself is not needed,
    // as its path is merely named below and never started.
    QVERIFY(QDir().mkpath(app + u"/share/applications"_qs)
        && QDir().mkpath(app + u"/share/icons/hicolor/scalable/status"_qs));
    QVERIFY(QFile::copy(data + u"io.github.tessmoor.Halvane.desktop"_qs,
        app + u"/share/applications/io.github.tessmoor.Halvane.desktop"_qs));
    QVERIFY(QFile::copy(data + u"icons/hicolor/scalable/status/"_qs + playing + u".svg"_qs,
        app + u"/share/icons/hicolor/scalable/status/"_qs + playing + u".svg"_qs));

    Fixture f;
    TrayMenu menu(f.controller.get(), app + u"/bin/halvane"_qs);
    QStringList labels;
    for (const QAction *action : menu.menu()->actions())
        if (!action->isSeparator()) labels << action->text();
    QCOMPARE(labels,
        QStringList({ u"Open Halvane"_qs, u"Start at Login"_qs, u"Add to Applications Menu"_qs, u"Quit Halvane"_qs }));
    // The row starts unticked because the temporary data directory holds no entry yet.
    QVERIFY(menu.addToApplicationsMenu()->isCheckable() && !menu.addToApplicationsMenu()->isChecked());
    menu.addToApplicationsMenu()->trigger();
    QVERIFY(menu.addToApplicationsMenu()->isChecked());
    QVERIFY(QFile::exists(ApplicationsMenuEntry::path()));
    QVERIFY(QFile::exists(home.filePath(u"data/icons/hicolor/scalable/status/"_qs + playing + u".svg"_qs)));
    menu.addToApplicationsMenu()->trigger();
    QVERIFY(!menu.addToApplicationsMenu()->isChecked());
    QVERIFY(!QFile::exists(ApplicationsMenuEntry::path()));
    // Outside an app directory there is no such row.
    QVERIFY(!TrayMenu(f.controller.get(), u"/usr/bin/halvane"_qs).addToApplicationsMenu());

    const QStringList searched = QIcon::themeSearchPaths();
    const QString theme = QIcon::themeName();
    // Theme name and search paths are global to the process. The guard puts them back even when a
    // failed check leaves the function early.
    const auto restore = qScopeGuard([&] {
        QIcon::setThemeSearchPaths(searched);
        QIcon::setThemeName(theme);
    });
    // As on a desktop (offscreen names no theme and searches no system folder).
    QIcon::setThemeName(u"hicolor"_qs);
    QIcon::setThemeSearchPaths({ u"/usr/share/icons"_qs });
    // The icon must be unknown at this point, or finding it after the next call would not show
    // that it came from the app directory.
    QVERIFY(!QIcon::hasThemeIcon(playing));
    ApplicationsMenuEntry::useBundledIcons(app);
    QVERIFY(QIcon::hasThemeIcon(playing));
    QCOMPARE(QIcon::fromTheme(playing).name(), playing);
}

// Windows, a QMenu and theme icons need a full QApplication.
QTEST_MAIN(TrayPresentationTest)
#include "tst_TrayPresentation.moc"
