// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DropTarget.h"
#include "GroupingAction.h"
#include "SonosGroup.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

// The pure logic of regrouping by drag and drop, and the one canonical order of groups and
// members. Points and frames are in the panel's coordinate space (y grows downwards).
namespace GroupingPlanner {

// Min edges inside, max edges outside, after normalising negative sizes; empty holds nothing.
bool contains(const QRectF &rect, const QPointF &point);

std::optional<DropTarget> resolveDropTarget(const QString &draggedSpeakerID, const QPointF &point,
    const QList<SonosGroup> &groups, const QHash<QString, QRectF> &groupFrames,
    const std::optional<QRectF> &ungroupFrame);

GroupingAction action(
    const QString &speakerID, const std::optional<DropTarget> &droppingOn, const QList<SonosGroup> &groups);

// The household as it will be after `action`; unchanged (and unsorted) when it cannot apply.
QList<SonosGroup> applying(const GroupingAction &action, const QList<SonosGroup> &groups);

// Coordinator first, then names in collation order; stable.
QList<SonosSpeaker> sortMembers(QList<SonosSpeaker> members, const QString &coordinatorID);
// Playing groups first, then coordinator names in collation order; stable.
QList<SonosGroup> sortGroups(QList<SonosGroup> groups);

} // namespace GroupingPlanner
