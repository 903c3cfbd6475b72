// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/DropFrames.h"

#include "store/SonosStore.h"

#include <QQuickItem>

// Tracks the rectangles of the drop targets in the coordinates of one shared space item and feeds
// them to the store's drag. Registering or unregistering a target leads to republish, which
// measures everything again and signals only real differences. moveDrag remembers the last pointer
// position, so republish can repeat the drag update when targets move under a resting pointer.
DropFrames::DropFrames(QObject *parent)
    : QObject(parent)
{
}

void DropFrames::setSpace(QQuickItem *space)
{
    if (space == m_space) return;
    m_space = space;
    Q_EMIT spaceChanged();
    republish();
}

QVariantMap DropFrames::groupFramesMap() const
{
    QVariantMap map;
    for (auto it = m_groupFrames.cbegin(); it != m_groupFrames.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void DropFrames::registerGroupTarget(const QString &coordinatorID, QQuickItem *item)
{
    if (coordinatorID.isEmpty() || !item) return;
    m_groupTargets[coordinatorID].append(item);
    republish();
}

void DropFrames::unregisterGroupTarget(const QString &coordinatorID, QQuickItem *item)
{
    auto it = m_groupTargets.find(coordinatorID);
    if (it == m_groupTargets.end()) return;
    // Also clears entries whose item has since been deleted.
    it->removeIf([item](const QPointer<QQuickItem> &p) { return !p || p == item; });
    if (it->isEmpty()) m_groupTargets.erase(it);
    republish();
}

void DropFrames::registerUngroupZone(QQuickItem *item)
{
    m_ungroupZone = item;
    republish();
}

void DropFrames::unregisterUngroupZone(QQuickItem *item)
{
    // A late call from an old item must not remove the zone that has replaced it.
    if (m_ungroupZone && m_ungroupZone != item) return;
    m_ungroupZone = nullptr;
    republish();
}

std::optional<QRectF> DropFrames::frameOf(const QQuickItem *item) const
{
    // A hidden item has no frame, so nothing can be dropped on it.
    if (!item || !m_space || !item->isVisible()) return std::nullopt;
    return item->mapRectToItem(m_space, QRectF(0, 0, item->width(), item->height()));
}

void DropFrames::republish()
{
    QHash<QString, QRectF> frames;
    // When several items share an id, the last visible one supplies the frame.
    for (auto it = m_groupTargets.cbegin(); it != m_groupTargets.cend(); ++it)
        for (const QPointer<QQuickItem> &item : it.value())
            if (const std::optional<QRectF> frame = frameOf(item)) frames.insert(it.key(), *frame);
    const bool groupsMoved = frames != m_groupFrames;
    if (groupsMoved) {
        m_groupFrames = std::move(frames);
        Q_EMIT groupFramesChanged();
    }

    std::optional<QRectF> ungroup = frameOf(m_ungroupZone);
    // Extends the zone up and down by the same amount, leaving its width alone.
    if (ungroup) ungroup = ungroup->adjusted(0, -ungroupFrameGrowth, 0, ungroupFrameGrowth);
    const bool ungroupMoved = ungroup != m_ungroupFrame;
    if (ungroupMoved) {
        m_ungroupFrame = ungroup;
        Q_EMIT ungroupFrameChanged();
    }

    // Comes before the resend, so a finished drag or a deleted store is not updated again.
    if (m_drag && (!m_drag->store || !m_drag->store->isDragging())) m_drag.reset();
    if (m_drag && (groupsMoved || ungroupMoved))
        m_drag->store->updateDrag(m_drag->speakerID, m_drag->location, m_groupFrames, m_ungroupFrame);
}

void DropFrames::moveDrag(SonosStore *store, const QString &speakerID, const QPointF &location)
{
    // Forgets the old position first; otherwise republish could send it again just before the new
    // one.
    m_drag.reset();
    republish();
    if (!store) return;
    store->updateDrag(speakerID, location, m_groupFrames, m_ungroupFrame);
    // Set only after updateDrag, so a republish triggered during that call finds no drag to
    // repeat.
    m_drag = Drag { store, speakerID, location };
}
