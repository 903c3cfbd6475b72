#pragma once

#include <QRectF>
#include <QSizeF>

#include <optional>

// Placing a panel under (or above) the tray icon. Rectangles here are in screen coordinates
// with the origin at the bottom left and y growing upwards: a QRectF's y() is its bottom edge
// and y() + height() its top edge. toScreenDown/fromScreenDown convert to and from Qt's
// y-down screen space.
namespace MenuPanelGeometry {

inline constexpr double gapBelowMenuBar = 5;
inline constexpr double screenMargin = 8;

QRectF frame(const QSizeF &contentSize, const QRectF &statusItemFrame, const QRectF &screenFrame,
             const QRectF &visibleFrame);
double maxHeight(double top, const QRectF &visibleFrame);
std::optional<QRectF> resized(const QRectF &current, double toHeight, const QRectF &visibleFrame);

// For a tray at the bottom of the screen: the same placement mirrored, opening upwards from
// the icon's top edge, never leaving the visible frame.
QRectF frameAbove(const QSizeF &contentSize, const QRectF &statusItemFrame, const QRectF &screenFrame,
                  const QRectF &visibleFrame);

// Converts between y-up rectangles and Qt's y-down coordinates on a desktop whose overall
// height is `desktopHeight` (the same formula both ways).
QRectF flipped(const QRectF &rect, double desktopHeight);

} // namespace MenuPanelGeometry
