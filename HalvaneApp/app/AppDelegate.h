// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/CommandLineOptions.h"

#include <QObject>

#include <memory>

class AppUpdater;
class Clock;
class CoverArtCache;
class MenuBarController;
class MprisService;
class SonosStore;

// The tray program: builds the object graph once the event loop runs and keeps it for the
// life of the process. Nothing is torn down explicitly; the process ends when the event loop
// does (Quit in the panel, Ctrl+Q, the end of an update).
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // `options` is the command line (its speakers are the addresses the client tries first);
    // `clock` drives the store's and the updater's timing and must outlive their tasks.
    AppDelegate(CommandLineOptions options, Clock &clock, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The start routine: a display (or a clear message and 1), a QApplication that lives in
    // the tray only, one instance per session, this delegate, the event loop. Returns the
    // loop's exit code when the program ends, 0 when an instance was already running.
    static int run(int argc, char **argv, const CommandLineOptions &options);

    // Runs once on the main thread when the application has started: backend, store,
    // updater (disabled in demo mode), controller; then polling and the update checks.
    void applicationDidFinishLaunching();

    SonosStore *store() const { return m_store.get(); }
    AppUpdater *updater() const { return m_updater.get(); }
    MenuBarController *controller() const { return m_controller.get(); }

private:
    // The panel inspector, when the command line asks for it (--inspect-popover).
    void startInspectorIfRequested();

    CommandLineOptions m_options;
    Clock &m_clock;
    // Declared in the order they are built, so they go in the reverse one.
    std::unique_ptr<SonosStore> m_store;
    std::unique_ptr<AppUpdater> m_updater;
    std::unique_ptr<MenuBarController> m_controller;
    std::unique_ptr<CoverArtCache> m_art; // none in demo mode: its addresses must not be asked
    std::unique_ptr<MprisService> m_mpris;
};
