// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/PanelSurface.h"

#include "look/DesignTokens.h"
#include "look/SoftShadow.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// The X screen of the display name, as in ":0.1" (0 when it names none).
int x11ScreenNumber()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(u':');
    // Searched from the last colon, so that dots in a host name before it do not count. For ":0.1"
    // the dot is at 2 and the result is 1; ":0" has none and gives 0.
    const qsizetype dot = display.indexOf(u'.', colon < 0 ? 0 : colon);
    if (dot < 0) return 0;
    bool ok = false;
    const int screen = display.mid(dot + 1).toInt(&ok);
    return ok && screen >= 0 ? screen : 0;
}

// A compositing manager owns a selection named after its screen, such as _NET_WM_CM_S0. Without an
// X11 connection the answer is false.
bool x11CompositorSelectionOwned()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(x11ScreenNumber());
    const auto free = [](void *reply) { std::free(reply); };
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(free)> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr),
        free);
    if (!atom || atom->atom == XCB_ATOM_NONE) return false; // nobody ever named it
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr), free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace

namespace PanelSurface {

WindowSystem windowSystem(const QString &platformName)
{
    if (platformName == u"xcb") return WindowSystem::x11;
    if (platformName.startsWith(u"wayland")) return WindowSystem::wayland;
    return WindowSystem::other;
}

// Without compositing the default Choice is returned. Wayland always composites, so the flag
// matters for X11 alone.
Choice choose(WindowSystem system, bool compositorSelectionOwned)
{
    const bool composited
        = system == WindowSystem::wayland || (system == WindowSystem::x11 && compositorSelectionOwned);
    if (!composited) return {};
    return { true, DesignTokens::menuCornerRadius, shadowMargins() };
}

// Each side takes the largest need of any layer. A reach of 20 with an offset of 8 needs 12 above
// and 28 below; a negative need leaves the side at 0.
QMargins shadowMargins()
{
    QMargins margins;
    for (const DesignTokens::ShadowLayer &layer : DesignTokens::menuShadows) {
        const int reach = int(std::ceil(SoftShadow::spread(layer.blur)));
        const int offset = int(std::ceil(layer.offsetY));
        margins.setLeft(std::max(margins.left(), reach));
        margins.setRight(std::max(margins.right(), reach));
        margins.setTop(std::max(margins.top(), reach - offset));
        margins.setBottom(std::max(margins.bottom(), reach + offset));
    }
    return margins;
}

bool compositorSelectionOwned()
{
    return windowSystem(QGuiApplication::platformName()) == WindowSystem::x11 && x11CompositorSelectionOwned();
}

// Nothing is cached: each call asks the X server again, so a compositor that starts or quits is
// noticed at the next call.
Choice current()
{
    return choose(windowSystem(QGuiApplication::platformName()), compositorSelectionOwned());
}

} // namespace PanelSurface
