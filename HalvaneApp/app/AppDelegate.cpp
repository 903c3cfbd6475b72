#include "app/AppDelegate.h"

#include "Clock.h"
#include "devtools/PopoverInspector.h"
#include "EventSubscriptions.h"
#include "panel/MenuBarController.h"
#include "SonosUPnPClient.h"
#include "store/DemoData.h"
#include "store/DemoTransport.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

AppDelegate::AppDelegate(QStringList arguments, QStringList seedIPs, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_arguments(std::move(arguments))
    , m_seedIPs(std::move(seedIPs))
    , m_clock(clock)
{
}

AppDelegate::~AppDelegate() = default;

int AppDelegate::run(int argc, char **argv, const QStringList &seedIPs)
{
    // Without any window system Qt would abort with a plugin error; say what is missing.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("Halvane: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); the tray "
                   "icon needs one. For a text report of the household, run halvane --probe.\n",
            stderr);
        return 1;
    }
    QApplication app(argc, argv);
    // No main window: closing the panel (or any other window) must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationDisplayName(QStringLiteral("Halvane"));
    AppDelegate delegate(QApplication::arguments(), seedIPs, Clock::system());
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}

bool AppDelegate::isDemo(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--demo"));
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_controller) return;
    const bool demo = isDemo(m_arguments);
    std::unique_ptr<SonosTransport> backend;
    EventSubscriptions *events = nullptr;
    if (demo) {
        backend = std::make_unique<DemoTransport>(DemoData::sampleGroups());
    } else {
        auto client = std::make_unique<SonosUPnPClient>(m_seedIPs); // adds the cached addresses itself
        events = client->enableEvents(m_clock);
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
    m_controller = std::make_unique<MenuBarController>(m_store.get(), m_updater.get());
    m_store->startPolling(true);
    m_updater->startAutomaticChecks();
    startInspectorIfRequested();
}

void AppDelegate::startInspectorIfRequested()
{
    PopoverInspector::runIfRequested(m_store.get(), m_controller.get(), m_clock, m_arguments);
}
