// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// Placing a panel under (or above) the tray icon. Rectangles here are in screen coordinates
// with the origin at the bottom left and y growing upwards: a QRectF's y() is its bottom edge
// and y() + height() its top edge. `flipped` converts to and from Qt's y-down screen space.
namespace MenuPanelGeometry {

inline constexpr double gapBelowMenuBar = 5;
inline constexpr double screenMargin = 8;

// The panel under the icon: top a gap below the icon (or the visible top), clamped into the
// screen's margins, expanded to whole points.
QRectF frame(
    const QSizeF &contentSize, const QRectF &statusItemFrame, const QRectF &screenFrame, const QRectF &visibleFrame);
// Room between `top` and the visible bottom, less the margin; never negative.
double maxHeight(double top, const QRectF &visibleFrame);
// `current` grown or shrunk to `toHeight` with its top edge fixed; none when there is no room
// or the height would not change by more than half a point.
std::optional<QRectF> resized(const QRectF &current, double toHeight, const QRectF &visibleFrame);

// For a tray at the bottom of the screen: the same placement mirrored, opening upwards from
// the icon's top edge, never leaving the visible frame.
QRectF frameAbove(
    const QSizeF &contentSize, const QRectF &statusItemFrame, const QRectF &screenFrame, const QRectF &visibleFrame);

// Converts between y-up rectangles and Qt's y-down coordinates on a desktop whose overall
// height is `desktopHeight` (the same formula both ways).
QRectF flipped(const QRectF &rect, double desktopHeight);

} // namespace MenuPanelGeometry
