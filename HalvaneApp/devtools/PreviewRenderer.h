// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Writes screenshots of the panel built from demo data: six fixed scenarios, each shown in
// its popup window and captured over a gradient, or drawn off screen on a flat background
// when the window system gives no pixels (offscreen platform, blank capture). Runs with no
// display at all: without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM it picks the
// offscreen platform itself.
namespace PreviewRenderer {

// Creates the application object when there is none. Prints one "Rendered …" line on
// standard output or "Failed to render …" on standard error per scenario. Returns 0.
int run(const QString &outputDirectory);

} // namespace PreviewRenderer
