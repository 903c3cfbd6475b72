// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

struct CommandLineOptions;
class Clock;
class MenuBarController;
class QWindow;
class SonosStore;

// A scripted look at the live panel (--inspect-popover [dir]): opens it from the tray icon,
// captures it, moves one speaker out of its group and back with captures after each step,
// writes a text report of the panel window's properties, and quits the program. It drives
// the real store, so without --demo the regrouping happens on the household's speakers.
namespace PopoverInspector {

inline const QString reportFileName = QStringLiteral("hierarchy.txt");
inline constexpr std::chrono::milliseconds settleTime { 800 };
inline constexpr std::chrono::milliseconds openDelay { 500 };
// Room around the window in the capture rectangle.
inline constexpr int captureMargin = 40;

// What the report says about the window at one step.
struct WindowFacts {
    QString className;
    QRect frame;
    bool visible = false;
    bool opaque = false;
    bool shadow = false;
    int level = 0;
    bool operator==(const WindowFacts &) const = default;
};

// The output directory the command line asks for (the argument after the first
// "--inspect-popover", or "inspect-shots" when the flag comes last), made absolute against the
// current directory. None when the flag is absent.
std::optional<QString> outputDirectory(const CommandLineOptions &options);

// X11 geometry notation, WIDTHxHEIGHT+X+Y.
QString frameText(const QRect &frame);
// The facts of a window as the window system sees them. The level is the Qt window type
// (Qt::Popup for the panel), which decides how the window manager stacks it.
WindowFacts describe(const QWindow *window);
// One step's block of the report: an empty line, "== " and the step, the facts, whether
// the PNG was written; each line ended by a line feed.
QString reportBlock(const QString &step, const WindowFacts &facts, bool captured);

using Terminate = std::function<void()>;

// Starts the script when the command line asks for it and returns at once. `store`, `controller`
// and `clock` must outlive the script (the program's object graph does); the script stops
// quietly if the store or the controller goes away. `terminate` ends the program at the
// end (default: quit the event loop).
void runIfRequested(SonosStore *store, MenuBarController *controller, Clock &clock, const CommandLineOptions &options,
    Terminate terminate = {});

} // namespace PopoverInspector
