// SPDX-License-Identifier: GPL-3.0-or-later
#include "look/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>
#include <vector>

namespace {

// One horizontal or vertical pass of a box blur over the alpha channel (stored in a
// Grayscale8 image), with edges treated as transparent.
void boxBlur(QImage &mask, int radius, bool horizontal)
{
    // A zero radius leaves the mask as it is, which is how render() draws an unblurred shape: blur
    // 0 gives a box of 0.
    if (radius <= 0) return;
    const int w = mask.width();
    const int h = mask.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // The results are written back into the mask in place, so the original values are copied
    // first: the sliding window still has to subtract pixels that were already overwritten.
    std::vector<int> line(static_cast<size_t>(length));
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> uchar & { return horizontal ? mask.scanLine(l)[i] : mask.scanLine(i)[l]; };
        for (int i = 0; i < length; ++i)
            line[static_cast<size_t>(i)] = at(i);
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[static_cast<size_t>(i)] : 0;
        for (int i = 0; i < length; ++i) {
            // Adding half the window rounds to nearest. The sum never exceeds 255 times the
            // window, so the quotient fits a byte. The divisor stays the full window near the
            // edges too, which makes the shape fade there.
            at(i) = static_cast<uchar>((sum + window / 2) / window);
            // The window moves by one pixel: the leftmost value leaves and the next on the right
            // enters, so the cost per pixel doesn't grow with the radius.
            const int out = i - radius;
            const int in = i + radius + 1;
            sum -= (out >= 0) ? line[static_cast<size_t>(out)] : 0;
            sum += (in < length) ? line[static_cast<size_t>(in)] : 0;
        }
    }
}

} // namespace

SoftShadow::SoftShadow(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &SoftShadow::appearanceChanged, this, [this] { update(); });
}

qreal SoftShadow::spread(qreal blur)
{
    // One and a half times blur is three standard deviations, beyond which a Gaussian is
    // practically gone. Blur 8 gives 12; a negative blur gives 0.
    return std::ceil(std::max<qreal>(0, blur) * 1.5);
}

QImage SoftShadow::render(
    const QSizeF &shapeSize, qreal cornerRadius, qreal blur, const QColor &color, qreal devicePixelRatio)
{
    const qreal margin = spread(blur);
    const QSize pixels = ((shapeSize + QSizeF(2 * margin, 2 * margin)) * devicePixelRatio).toSize();
    if (pixels.isEmpty()) return {};
    QImage mask(pixels, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(devicePixelRatio, devicePixelRatio);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(QPointF(margin, margin), shapeSize), cornerRadius, cornerRadius);
    }
    // Three box passes approximate a Gaussian of standard deviation blur / 2.
    const double sigma = blur / 2 * devicePixelRatio;
    // A box of width 2r + 1 has variance ((2r + 1)² − 1) / 12, and the variances of three passes
    // add up to sigma², which is solved for r here. Blur 8 at ratio 1: sigma 4, √65 / 2 − 0.5 ≈
    // 3.53, so r = 4, and three passes reach 12 pixels, just the margin.
    const int box = static_cast<int>(std::round(std::sqrt(12 * sigma * sigma / 3 + 1) / 2 - 0.5));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(mask, box, true);
        boxBlur(mask, box, false);
    }
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); ++y) {
        const uchar *in = mask.constScanLine(y);
        auto *out = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // Coverage scales the colour's own alpha: with alpha 46, a mask value of 255 gives 46
            // and 128 gives 23.
            const int a = in[x] * color.alpha() / 255;
            out[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    shadow.setDevicePixelRatio(devicePixelRatio);
    return shadow;
}

void SoftShadow::paint(QPainter *painter)
{
    const qreal margin = spread(m_blur);
    // The item's size includes the margin that render() adds again, so it is taken off first: an
    // item 124 wide with blur 8 holds a shape 100 wide.
    const QSizeF shape(width() - 2 * margin, height() - 2 * margin);
    if (shape.isEmpty()) return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1;
    painter->drawImage(QPointF(0, 0), render(shape, m_radius, m_blur, m_color, dpr));
}
