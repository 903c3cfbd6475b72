// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"

#include "app/Translations.h"
#include "Clock.h"
#include "desktop/AccessibleApplication.h"
#include "desktop/ApplicationsMenuEntry.h"
#include "desktop/DisplayChoice.h"
#include "desktop/QuitSignals.h"
#include "desktop/SingleInstance.h"
#include "desktop/TrayFallback.h"
#include "desktop/TrayMenu.h"
#include "devtools/PopoverInspector.h"
#include "EventSubscriptions.h"
#include "HalvaneVersion.h"
#include "media/CoverArtCache.h"
#include "media/MprisService.h"
#include "panel/MenuBarController.h"
#include "panel/PanelWindow.h"
#include "SonosUPnPClient.h"
#include "store/DemoData.h"
#include "store/DemoTransport.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "UserSettings.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

void printLine(const QString &line)
{
    std::fputs(qUtf8Printable(line + u'\n'), stderr);
    std::fflush(stderr);
}

// Qt ends the process with a fatal message when its window system cannot start (a display
// that went away between our look and Qt's); that is said plainly and ends with 1 instead.
void platformFailure(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtFatalMsg) {
        std::fputs(qUtf8Printable(message + u'\n'), stderr);
        return;
    }
    printLine(QStringLiteral("Halvane: the graphical session cannot be used (") + message
        + QStringLiteral("); the tray icon needs one. For a text report of the household, run halvane --probe."));
    std::_Exit(1);
}

} // namespace

AppDelegate::AppDelegate(CommandLineOptions options, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(clock)
{
}

AppDelegate::~AppDelegate() = default;

int AppDelegate::run(int argc, char **argv, const CommandLineOptions &options)
{
    const DisplayChoice::Choice display
        = DisplayChoice::choose(DisplayChoice::current(), &DisplayChoice::socketAccepts);
    if (display.error) {
        printLine(*display.error);
        return 1;
    }
    DisplayChoice::ApplicationArguments arguments(argc, argv, display.platform);
    AccessibleApplication::install();
    const QtMessageHandler previous = qInstallMessageHandler(&platformFailure);
    QApplication app(arguments.count(), arguments.values());
    qInstallMessageHandler(previous);
    // No main window: closing the panel (or any other window) must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // Before any window: the class of their WM_CLASS ("halvane", "Halvane"), which the desktop
    // entry's StartupWMClass names.
    QApplication::setApplicationName(QStringLiteral("Halvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Halvane"));
    QApplication::setApplicationVersion(QStringLiteral(HALVANE_BUILD_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tessmoor.Halvane"));
    // Every window's icon (the no-tray window's in the task bar): the installed one, else ours.
    QGuiApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("io.github.tessmoor.Halvane"), QIcon(QStringLiteral(":/icons/io.github.tessmoor.Halvane.svg"))));
    Translations::install();

    // One tray program per session; the panel inspector is a developer's tool, not one of them.
    SingleInstance instance;
    if (!options.inspectDirectory && instance.claim() == SingleInstance::Role::second) {
        if (instance.activateFirst()) return 0;
        printLine(QStringLiteral("Halvane: ") + tr("the running Halvane did not answer; starting another one."));
    }

    // A portable copy (an app directory) brings its own icons.
    if (const std::optional<QString> app = AppUpdater::runningAppPath(QCoreApplication::applicationDirPath()))
        ApplicationsMenuEntry::useBundledIcons(*app);
    AppDelegate delegate(options, Clock::system());
    // Logging out ends the program as its Quit row does, subscriptions cancelled.
    QuitSignals quitSignals;
    connect(&quitSignals, &QuitSignals::received, &delegate, [&delegate] {
        if (MenuBarController *controller = delegate.controller()) controller->close();
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    std::unique_ptr<TrayMenu> menu;
    std::unique_ptr<TrayFallback> fallback;
    QTimer::singleShot(0, &delegate, [&] {
        delegate.applicationDidFinishLaunching();
        MenuBarController *controller = delegate.controller();
        // A popup cannot be placed under the icon there; a window that goes with the focus can.
        if (QGuiApplication::platformName() == u"wayland")
            controller->setPresentation(MenuBarController::Presentation::windowHidingOnFocusLoss);
        menu = std::make_unique<TrayMenu>(controller, QCoreApplication::applicationFilePath());
        if (!options.inspectDirectory) fallback = std::make_unique<TrayFallback>(controller);
        // Another start (a keyboard shortcut bound to halvane, say) toggles the panel; a window
        // of its own that is open behind others comes to the front instead.
        connect(&instance, &SingleInstance::activationRequested, controller, [controller] {
            const bool inFront = controller->presentation() == MenuBarController::Presentation::popup
                || controller->panelWindow()->isActive();
            if (controller->isOpen() && inFront)
                controller->close();
            else
                controller->open();
        });
        if (instance.takePendingActivation()) controller->open();
    });
    return app.exec();
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_controller) return;
    const bool demo = m_options.demo;
    std::unique_ptr<SonosTransport> backend;
    EventSubscriptions *events = nullptr;
    if (demo) {
        backend = std::make_unique<DemoTransport>(DemoData::sampleGroups());
    } else {
        // Adds the cached addresses itself.
        auto client = std::make_unique<SonosUPnPClient>(
            m_options.speakers, SonosUPnPClient::defaultIdleLimit, SonosUPnPClient::defaultRequestLimit, m_clock);
        events = client->enableEvents(m_clock);
        events->setEventPort(m_options.eventPort.value_or(UserSettings::eventPort()));
        backend = std::move(client);
    }
    m_store = std::make_unique<SonosStore>(std::move(backend), m_clock);
    if (events) {
        m_store->attachEvents(events);
        // Speakers would keep notifying a closed port until the subscriptions time out.
        connect(qApp, &QCoreApplication::aboutToQuit, events,
            [events] { events->unsubscribeAllBeforeExit(std::chrono::milliseconds(1500)); });
    }
    m_updater = std::make_unique<AppUpdater>(std::nullopt, AppUpdater::State::idle(), demo, m_clock);
    m_controller = std::make_unique<MenuBarController>(m_store.get(), m_updater.get(), m_clock);
    if (!demo) m_art = std::make_unique<CoverArtCache>();
    m_mpris = std::make_unique<MprisService>(
        *m_store, m_art.get(), [this] { m_controller->open(); },
        [this] {
            // As Ctrl+Q: the panel closes while the event loop still runs, then the program ends.
            m_controller->close();
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        });
    m_mpris->start(); // without a session bus the program runs on unannounced
    m_store->startPolling(true);
    // A packaged build leaves updates to the package manager: no checks of its own, and its
    // update row opens the release page instead of installing in place.
    if (HALVANE_AUTOMATIC_UPDATES)
        m_updater->startAutomaticChecks();
    else
        m_updater->setTargetAppPath(std::nullopt);
    startInspectorIfRequested();
}

void AppDelegate::startInspectorIfRequested()
{
    PopoverInspector::runIfRequested(m_store.get(), m_controller.get(), m_clock, m_options);
}
