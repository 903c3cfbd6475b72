// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DropTarget.h"

#include <QPointF>
#include <QString>

#include <optional>

// The drag chip that follows the pointer, and the ungroup zone's label.
namespace DragTexts {

QString chipSymbol(bool isHomeTheater); // "tv.and.hifispeaker.fill" / "hifispeaker.fill"
// After the arrow: "Ungroup", the target group's name, or empty without a target.
QString chipTargetText(const std::optional<DropTarget> &target, const QString &targetGroupName);
// The chip's centre: x clamped to 90…230 so it stays inside the 320-point panel, 14 points
// above the pointer.
QPointF chipCenter(const QPointF &dragLocation);

QString ungroupZoneText(bool isTargeted); // "Release to Ungroup" / "Drop Here to Ungroup"
QString ungroupZoneSymbol(); // "rectangle.portrait.and.arrow.right"

} // namespace DragTexts
