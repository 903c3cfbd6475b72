// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/DragTexts.h"

#include <QCoreApplication>

#include <algorithm>

namespace DragTexts {

// Supplies the symbol names, translated labels and position for the drag chip and the ungroup
// zone, as free functions that keep no state.
QString chipSymbol(bool isHomeTheater)
{
    return isHomeTheater ? QStringLiteral("tv.and.hifispeaker.fill") : QStringLiteral("hifispeaker.fill");
}

QString chipTargetText(const std::optional<DropTarget> &target, const QString &targetGroupName)
{
    if (!target) return {};
    // Only the fixed word is translated; the group's name is shown as given.
    return target->kind == DropTarget::Kind::ungroup ? QCoreApplication::translate("DragTexts", "Ungroup")
                                                     : targetGroupName;
}

QPointF chipCenter(const QPointF &dragLocation)
{
    // A pointer at (40, 200) gives (90, 186). Only x is limited, so y can go negative near the
    // top.
    return { std::clamp(dragLocation.x(), 90.0, 230.0), dragLocation.y() - 14 };
}

QString ungroupZoneText(bool isTargeted)
{
    return isTargeted ? QCoreApplication::translate("DragTexts", "Release to Ungroup")
                      : QCoreApplication::translate("DragTexts", "Drop Here to Ungroup");
}

QString ungroupZoneSymbol()
{
    return QStringLiteral("rectangle.portrait.and.arrow.right");
}

} // namespace DragTexts
