// SPDX-License-Identifier: GPL-3.0-or-later
#include "devtools/WindowCapture.h"

#include "look/DesignTokens.h"
#include "look/SoftShadow.h"

#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <QCoroThread>

#include <memory>

namespace {

// Turns live windows into PNG files in three stages: grab() copies a window's pixels from its
// screen, a compose step paints them into a new picture, and writePng() encodes it. The
// single-window path puts a gradient and shadows behind the pixels, while the multi-window path
// stacks the images in list order. A failed isBlank() check ends a capture before anything is
// written. Composing needs only images and no windows, which lets captureOffMain() move it to a
// worker thread.
QImage composeWindows(const QList<QImage> &images)
{
    if (images.isEmpty()) return {};
    QImage picture(images.first().size(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(images.first().devicePixelRatio());
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The painter works in logical units once the picture has a pixel ratio: 640 × 800 pixels at
    // ratio 2 give a 320 × 400 target. Later images of another size are stretched to it.
    const QRectF target(QPointF(0, 0), QSizeF(picture.size()) / picture.devicePixelRatio());
    for (const QImage &image : images)
        p.drawImage(target, image);
    return picture;
}

} // namespace

namespace WindowCapture {

bool canCapture()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal");
}

QImage grab(QWindow *window)
{
    if (!window || !canCapture() || !window->isVisible()) return {};
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return {};
    QImage image = screen->grabWindow(window->winId()).toImage();
    if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

bool isBlank(const QImage &image)
{
    if (image.isNull()) return true;
    // The smooth reduction bounds the work to 1024 pixels whatever the window's size. The format
    // conversion lets each row be read as QRgb with plain, not premultiplied, alpha.
    const QImage sample
        = image.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_ARGB32);
    if (sample.isNull()) return true;
    bool transparent = true;
    bool flat = true;
    const QRgb first = sample.pixel(0, 0);
    for (int y = 0; y < sample.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(sample.constScanLine(y));
        for (int x = 0; x < sample.width(); ++x) {
            // Both flags start true and can only fall, so one pixel with alpha 9 or more clears
            // the first, and one that differs from the top-left pixel clears the second.
            transparent = transparent && qAlpha(line[x]) < 9;
            flat = flat && line[x] == first;
        }
    }
    return transparent || flat;
}

QImage gradient(const QSize &pixelSize, bool dark)
{
    // A new QImage holds undefined pixels; the opaque fill below covers them all.
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient g(QPointF(0, 0), QPointF(pixelSize.width(), pixelSize.height()));
    auto rgb = [](double r, double gr, double b) { return QColor::fromRgbF(float(r), float(gr), float(b)); };
    if (dark) {
        g.setColorAt(0, rgb(0.12, 0.20, 0.42));
        g.setColorAt(0.5, rgb(0.36, 0.14, 0.34));
        g.setColorAt(1, rgb(0.05, 0.07, 0.12));
    } else {
        g.setColorAt(0, rgb(0.55, 0.74, 0.96));
        g.setColorAt(0.5, rgb(0.97, 0.78, 0.74));
        g.setColorAt(1, rgb(0.80, 0.88, 0.74));
    }
    p.fillRect(image.rect(), g);
    return image;
}

QImage composeOverGradient(const QImage &windowImage, const QSize &pixelSize, const QPoint &windowOffset, bool dark)
{
    QImage picture = gradient(pixelSize, dark);
    const qreal dpr = windowImage.devicePixelRatio() > 0 ? windowImage.devicePixelRatio() : 1;
    const QSizeF windowSize = QSizeF(windowImage.size()) / dpr;
    // The offset arrives in device pixels but is painted in logical ones: 72 at ratio 2 becomes
    // 36. The ratio must be set on the picture before the painter opens for this to hold.
    const QPointF origin = QPointF(windowOffset) / dpr;
    picture.setDevicePixelRatio(dpr);

    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal radius = DesignTokens::menuCornerRadius;
    for (const DesignTokens::ShadowLayer &layer : DesignTokens::menuShadows) {
        const qreal alpha = dark ? layer.darkAlpha : layer.lightAlpha;
        const QImage shadow
            = SoftShadow::render(windowSize, radius, layer.blur, QColor(0, 0, 0, int(alpha * 255)), dpr);
        // The shadow image extends beyond the window by its spread on each side, so it is drawn
        // that much further up and left, then moved down by the layer's own offset.
        const qreal reach = SoftShadow::spread(layer.blur);
        p.drawImage(origin + QPointF(-reach, -reach + layer.offsetY), shadow);
    }
    QPainterPath shape;
    const QRectF frame(origin, windowSize);
    shape.addRoundedRect(frame, radius, radius);
    // The clip rounds the window's corners; restoring the state drops it again, so it does not cut
    // the edge line drawn next.
    p.save();
    p.setClipPath(shape);
    p.drawImage(frame, windowImage);
    p.restore();
    // The hairline edge of a menu window.
    p.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 36), 1));
    p.setBrush(Qt::NoBrush);
    // A pen 1 wide is centred on its path, so moving the path in by 0.5 keeps the whole line
    // inside the frame. The radius shrinks equally, from 10 to 9.5, to stay parallel to the
    // corner.
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    p.end();
    return picture;
}

bool writePng(const QImage &image, const QString &path)
{
    if (image.isNull()) return false;
    QImageWriter writer(path, "png");
    return writer.write(image);
}

bool captureOverGradient(QWindow *window, const QRect &screenRect, bool dark, const QString &path)
{
    const QImage image = grab(window);
    if (isBlank(image)) return false;
    const qreal dpr = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
    // With a margin of 36 the window starts 36 logical pixels into the rectangle, which at ratio 2
    // gives an offset of 72 device pixels.
    const QPoint offset = ((window->geometry().topLeft() - screenRect.topLeft()) * dpr);
    const QSize size = (QSizeF(screenRect.size()) * dpr).toSize();
    return writePng(composeOverGradient(image, size, offset, dark), path);
}

bool capture(const QList<QWindow *> &windows, const QRect &screenRect, const QString &path)
{
    Q_UNUSED(screenRect);
    QList<QImage> images;
    for (QWindow *window : windows)
        if (QImage image = grab(window); !image.isNull()) images.append(image);
    // Windows that gave no pixels have been left out, so the list can be empty and must be tested
    // before last(). Only the last image, the one painted on top, is checked for blankness.
    if (images.isEmpty() || isBlank(images.last())) return false;
    return writePng(composeWindows(images), path);
}

// The parameters are taken by value because a coroutine can outlive its caller's variables. A
// window deleted beforehand reads as null through its QPointer and is skipped.
QCoro::Task<bool> captureOffMain(QList<QPointer<QWindow>> windows, QRect screenRect, QString path)
{
    Q_UNUSED(screenRect);
    // Grabbing talks to the window system and stays on this thread; the rest moves off it.
    QList<QImage> images;
    for (const QPointer<QWindow> &window : windows)
        if (QImage image = grab(window); !image.isNull()) images.append(image);
    if (images.isEmpty() || isBlank(images.last())) co_return false;
    // The worker writes the result and this coroutine reads it only after the thread has finished,
    // so no lock is needed.
    auto ok = std::make_shared<bool>(false);
    std::unique_ptr<QThread> worker(
        QThread::create([images, path, ok] { *ok = writePng(composeWindows(images), path); }));
    worker->start();
    co_await qCoro(worker.get()).waitForFinished();
    co_return *ok;
}

} // namespace WindowCapture
