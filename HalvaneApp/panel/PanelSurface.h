// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMargins>
#include <QString>

// How the live panel's window is drawn. Where a compositing manager blends windows, the
// panel is a translucent window with a menu's rounded corners and soft shadow, the shadow
// drawn in a margin around the panel; without one, translucent pixels would show black, so
// the panel is the opaque rectangle with its hairline outline. Either way the panel's own
// rectangle is where it always was: the margin only grows the window around it.
namespace PanelSurface {

enum class WindowSystem { x11, wayland, other };

struct Choice {
    bool translucent = false;
    qreal cornerRadius = 0;
    // The window's room around the panel for the shadow.
    QMargins shadowMargins;

    bool operator==(const Choice &) const = default;
};

// "xcb" is X11, "wayland" and its variants ("wayland-egl") are Wayland.
WindowSystem windowSystem(const QString &platformName);
// Wayland always composites; on X11 a compositing manager owns the _NET_WM_CM_S<screen>
// selection; anything else (offscreen, minimal) has none.
Choice choose(WindowSystem system, bool compositorSelectionOwned);
// The room the menu shadows need around a panel: their spread, shifted by their offsets.
QMargins shadowMargins();
// Asks the running window system whether a compositing manager runs (one round trip on X11).
bool compositorSelectionOwned();
// choose() for the running application.
Choice current();

} // namespace PanelSurface
