// SPDX-License-Identifier: GPL-3.0-or-later
#include "MenuPanelGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace MenuPanelGeometry {

namespace {

// y grows upwards: a rectangle's y() is its bottom edge.
double bottomEdge(const QRectF &r)
{
    return r.y();
}
double topEdge(const QRectF &r)
{
    return r.y() + r.height();
}

// The smallest rectangle of whole points that contains (x, y, width, height).
QRectF integral(double x, double y, double width, double height)
{
    const double left = std::floor(x);
    const double bottom = std::floor(y);
    return QRectF(left, bottom, std::ceil(x + width) - left, std::ceil(y + height) - bottom);
}

// The panel's width and left edge: under the icon, inside the screen's margins, the left
// margin winning on a screen too narrow for both. A screen narrower than two margins gets a
// panel of no width rather than a negative one.
std::pair<double, double> horizontalPlacement(
    double contentWidth, const QRectF &statusItemFrame, const QRectF &screenFrame)
{
    const double width = std::max(0.0, std::min(contentWidth, screenFrame.width() - 2 * screenMargin));
    double x = std::min(statusItemFrame.x(), screenFrame.x() + screenFrame.width() - screenMargin - width);
    x = std::max(x, screenFrame.x() + screenMargin);
    return { x, width };
}

double panelHeight(double contentHeight, double room)
{
    return std::min(std::max(contentHeight, 1.0), std::max(room, 0.0));
}

} // namespace

QRectF frame(
    const QSizeF &contentSize, const QRectF &statusItemFrame, const QRectF &screenFrame, const QRectF &visibleFrame)
{
    const double top = std::min(bottomEdge(statusItemFrame), topEdge(visibleFrame)) - gapBelowMenuBar;
    const auto [x, width] = horizontalPlacement(contentSize.width(), statusItemFrame, screenFrame);
    const double height = panelHeight(contentSize.height(), top - bottomEdge(visibleFrame) - screenMargin);
    return integral(x, top - height, width, height);
}

QRectF frameAbove(
    const QSizeF &contentSize, const QRectF &statusItemFrame, const QRectF &screenFrame, const QRectF &visibleFrame)
{
    const double bottom = std::max(topEdge(statusItemFrame), bottomEdge(visibleFrame)) + gapBelowMenuBar;
    const auto [x, width] = horizontalPlacement(contentSize.width(), statusItemFrame, screenFrame);
    const double height = panelHeight(contentSize.height(), topEdge(visibleFrame) - screenMargin - bottom);
    return integral(x, bottom, width, height);
}

double maxHeight(double top, const QRectF &visibleFrame)
{
    return std::max(0.0, top - bottomEdge(visibleFrame) - screenMargin);
}

std::optional<QRectF> resized(const QRectF &current, double toHeight, const QRectF &visibleFrame)
{
    // A height that is not a number would otherwise slip through min/max as "all the room".
    if (!std::isfinite(toHeight)) return std::nullopt;
    const double top = topEdge(current);
    const double available = top - bottomEdge(visibleFrame) - screenMargin;
    const double wanted = std::max(toHeight, 1.0);
    if (!(available > 0)) return std::nullopt;
    const double height = std::round(std::min(available, wanted));
    if (height > 0 && std::abs(height - current.height()) > 0.5)
        return QRectF(current.x(), top - height, current.width(), height);
    return std::nullopt;
}

QRectF flipped(const QRectF &rect, double desktopHeight)
{
    return QRectF(rect.x(), desktopHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

} // namespace MenuPanelGeometry
