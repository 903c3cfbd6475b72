// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>

#include <optional>

// The colour of the tray symbol drawn by us (the XEmbed tray shows our pixmap as it is): it
// follows the tray's own background, which may be dark under a light application palette.
namespace TrayTint {

// The opaque foreground that reads on `background`: near-white on dark, near-black on light.
QColor foregroundOn(const QColor &background);

// The tray's background from a picture of the icon's slot: the most frequent colour of its
// outer ring `margin` pixels wide, or none when the picture is too small.
std::optional<QColor> backgroundAround(const QImage &slot, int margin);

} // namespace TrayTint
