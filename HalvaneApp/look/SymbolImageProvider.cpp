// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SymbolImageProvider.h"

#include "look/SymbolImages.h"

#include <cmath>

namespace {

// Turns an image id into a rendered symbol: the id is split at its slashes into name, colour and
// weight, the pixel size is completed from the symbol's aspect ratio, and SymbolImages draws or
// reuses the image. Absent or unknown parts fall back to defaults, black and regular, rather than
// failing the request.
SymbolImages::Weight weightNamed(QStringView text)
{
    if (text == u"medium") return SymbolImages::Weight::medium;
    if (text == u"semibold") return SymbolImages::Weight::semibold;
    if (text == u"bold") return SymbolImages::Weight::bold;
    return SymbolImages::Weight::regular;
}

} // namespace

SymbolImageProvider::SymbolImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage SymbolImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QStringList parts = id.split(QLatin1Char('/'));
    const QString name = parts.value(0);
    // The colour arrives without its #, which fromString() needs to read it as hexadecimal digits.
    QColor color = parts.size() > 1 ? QColor::fromString(QLatin1Char('#') + parts.at(1)) : QColor(Qt::black);
    if (!color.isValid()) color = Qt::black;
    const SymbolImages::Weight weight = weightNamed(parts.size() > 2 ? QStringView(parts.at(2)) : QStringView());

    // Without a requested size, one point per pixel at 16 points.
    const double aspect = SymbolImages::aspectRatio(name);
    QSize pixels = requestedSize;
    // A dimension of zero or less counts as open and follows from the other: height 32 with aspect
    // 1.5 gives width 48. When both are given they are used as they are.
    if (pixels.width() <= 0 && pixels.height() <= 0)
        pixels = QSize(qRound(16 * aspect), 16);
    else if (pixels.width() <= 0)
        pixels.setWidth(std::max(1, qRound(pixels.height() * aspect)));
    else if (pixels.height() <= 0)
        pixels.setHeight(std::max(1, qRound(pixels.width() / aspect)));
    const QImage image = SymbolImages::render(name, pixels, color, weight);
    if (size) *size = image.size();
    return image;
}
