// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>

class QWindow;

// Screen captures of our own windows to PNG, used by the preview renderer and the panel
// inspector. Captures come from the window system (QScreen::grabWindow); the offscreen
// platform has no window system to ask, and a capture that is empty or blank (fully
// transparent or one flat colour: the window was not drawn) counts as a failure, so
// callers fall back to drawing off screen.
namespace WindowCapture {

// The capture margin around a window, room for its shadow.
inline constexpr int margin = 36;

// `window` captured and drawn with a soft shadow over the light or dark gradient.
// `screenRect` is the area of the picture in screen coordinates: the window's frame grown
// by `margin` on every side.
bool captureOverGradient(QWindow *window, const QRect &screenRect, bool dark, const QString &path);
// The windows captured and drawn in order into one picture of the first one's size.
bool capture(const QList<QWindow *> &windows, const QRect &screenRect, const QString &path);
// capture(), with the composing and encoding on a worker thread.
QCoro::Task<bool> captureOffMain(QList<QPointer<QWindow>> windows, QRect screenRect, QString path);

// Whether there is a window system to capture from (not the offscreen platform).
bool canCapture();
// The window's pixels from the window system; null when there is none to ask or it
// refused.
QImage grab(QWindow *window);
// Fully transparent (every pixel of a 32 × 32 reduction has alpha below 9) or one flat
// colour.
bool isBlank(const QImage &image);
// The backdrop of the previews, from the top-left to the bottom-right corner.
QImage gradient(const QSize &pixelSize, bool dark);
// `windowImage` with rounded corners and a soft shadow over the gradient; the window's
// top-left corner sits at `windowOffset` (device pixels) in a picture of `pixelSize`.
QImage composeOverGradient(const QImage &windowImage, const QSize &pixelSize, const QPoint &windowOffset, bool dark);
bool writePng(const QImage &image, const QString &path);

} // namespace WindowCapture
