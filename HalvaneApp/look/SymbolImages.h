// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

// Our own drawings of the named symbols (HalvaneApp/look/symbols/<name>.svg), rendered in one
// colour. A drawing's units are twentieths of the font size it stands beside: a view box 20
// units high is as high as the font's point size, a taller one (a tall symbol) stands out
// above and below. Its width varies. Strokes carry the weight: heavier weights thicken them.
namespace SymbolImages {

enum class Weight { regular, medium, semibold, bold };

bool exists(const QString &name);
// Width divided by height of the drawing; 1 for an unknown name.
double aspectRatio(const QString &name);
// Height of the drawing in units of the font size (the view box height / 20); 1 when unknown.
double heightScale(const QString &name);
// The symbol filling `pixelSize`, in `color`; a transparent image for an unknown name.
QImage render(const QString &name, const QSize &pixelSize, const QColor &color, Weight weight = Weight::regular);
// How much thicker the strokes are drawn at `weight`.
double strokeScale(Weight weight);

} // namespace SymbolImages
