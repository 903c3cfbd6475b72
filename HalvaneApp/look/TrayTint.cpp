// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/TrayTint.h"

#include <QHash>

namespace TrayTint {

// Picks a light or dark symbol colour to contrast with a background, and finds such a background
// as the most frequent colour in the margin of an image.
QColor foregroundOn(const QColor &background)
{
    // Relative luminance (sRGB weights); the midpoint splits dark trays from light ones.
    const QColor c = background.toRgb();
    const double luminance = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
    return luminance < 0.5 ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1e, 0x1e, 0x1e);
}

std::optional<QColor> backgroundAround(const QImage &slot, int margin)
{
    const QImage image = slot.convertToFormat(QImage::Format_RGB32);
    // The margins must leave some interior between them: with margin 2, an image has to be at
    // least 5 pixels each way.
    if (image.isNull() || margin <= 0 || image.width() <= 2 * margin || image.height() <= 2 * margin)
        return std::nullopt;
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const bool rowInMargin = y < margin || y >= image.height() - margin;
        for (int x = 0; x < image.width(); ++x)
            if (rowInMargin || x < margin || x >= image.width() - margin) ++counts[image.pixel(x, y)];
    }
    QRgb best = 0;
    int bestCount = 0;
    // Hash order isn't fixed, so equal counts are settled by the smaller colour value, which gives
    // the same image the same answer each time.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount || (it.value() == bestCount && it.key() < best)) {
            best = it.key();
            bestCount = it.value();
        }
    return QColor::fromRgb(best);
}

} // namespace TrayTint
