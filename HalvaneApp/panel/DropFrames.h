// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <optional>

Q_MOC_INCLUDE(<QQuickItem>)
class QQuickItem;
Q_MOC_INCLUDE("store/SonosStore.h")
class SonosStore;

// The drop-target frames of the panel in its coordinate space "sonos-menu-space" (the
// `space` item: origin top left, y down). Group sections and idle room rows register under
// their coordinatorID, the footer registers the ungroup zone while it shows. Frames are
// measured again on every pointer move of a drag and whenever the panel reports that its
// layout moved (scrolling, regrouping, resizing); the published values change only when a
// frame really changed.
class DropFrames : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem *space READ space WRITE setSpace NOTIFY spaceChanged)
    Q_PROPERTY(QVariantMap groupFrames READ groupFramesMap NOTIFY groupFramesChanged)
    Q_PROPERTY(bool hasUngroupFrame READ hasUngroupFrame NOTIFY ungroupFrameChanged)
    Q_PROPERTY(QRectF ungroupFrame READ ungroupFrameRect NOTIFY ungroupFrameChanged)

public:
    // The ungroup zone reaches this far above and below what is drawn.
    static constexpr qreal ungroupFrameGrowth = 6;

    explicit DropFrames(QObject *parent = nullptr);

    QQuickItem *space() const { return m_space; }
    void setSpace(QQuickItem *space);

    const QHash<QString, QRectF> &groupFrames() const { return m_groupFrames; }
    const std::optional<QRectF> &ungroupFrame() const { return m_ungroupFrame; }
    QVariantMap groupFramesMap() const;
    bool hasUngroupFrame() const { return m_ungroupFrame.has_value(); }
    QRectF ungroupFrameRect() const { return m_ungroupFrame.value_or(QRectF()); }

    // Several items may stand for one group while it moves between the main list and
    // "Other Rooms"; the last one registered that is visible counts.
    Q_INVOKABLE void registerGroupTarget(const QString &coordinatorID, QQuickItem *item);
    Q_INVOKABLE void unregisterGroupTarget(const QString &coordinatorID, QQuickItem *item);
    Q_INVOKABLE void registerUngroupZone(QQuickItem *item);
    Q_INVOKABLE void unregisterUngroupZone(QQuickItem *item);

    // Measures every registered item again.
    Q_INVOKABLE void republish();
    // One pointer move of a speaker-row drag: the frames as they are now go to the store.
    // Until the drag ends, frames that move under the resting pointer (the list scrolls) go
    // to the store too, so the target is what the pointer is on after any scroll.
    Q_INVOKABLE void moveDrag(SonosStore *store, const QString &speakerID, const QPointF &location);

Q_SIGNALS:
    void spaceChanged();
    void groupFramesChanged();
    void ungroupFrameChanged();

private:
    std::optional<QRectF> frameOf(const QQuickItem *item) const;

    QPointer<QQuickItem> m_space;
    QHash<QString, QList<QPointer<QQuickItem>>> m_groupTargets;
    QPointer<QQuickItem> m_ungroupZone;
    QHash<QString, QRectF> m_groupFrames;
    std::optional<QRectF> m_ungroupFrame;
    struct Drag {
        QPointer<SonosStore> store;
        QString speakerID;
        QPointF location;
    };
    std::optional<Drag> m_drag; // the last move of a drag in progress
};
