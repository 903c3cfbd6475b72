// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// Refresh, the update row and Quit; while a speaker of a multi-room group is dragged they
// give way (still laid out, invisible) to the ungroup drop zone.
Item {
    id: root

    required property SonosStore store
    required property AppUpdater updater
    required property PanelPresenter presenter
    required property DropFrames frames

    readonly property bool showsUngroupZone: store.draggedSpeakerIsInMultiGroup

    implicitHeight: menuColumn.implicitHeight

    Column {
        id: menuColumn
        objectName: "footerMenu"
        width: parent.width
        opacity: root.showsUngroupZone ? 0 : 1
        enabled: !root.showsUngroupZone
        Behavior on opacity { MotionAnimation { motion: SonosMotion.QuickSettle } }

        NativeMenuRowButton {
            objectName: "refreshRow"
            width: parent.width
            text: PanelLabels.refreshTitle
            trailing: root.presenter.freshnessText
            enabled: !root.store.isRefreshing
            // The rows are still laid out under the zone, but not shown.
            Accessible.ignored: !visible || root.showsUngroupZone
            onClicked: root.store.refresh(true)
        }
        UpdateRowButton {
            width: parent.width
            updater: root.updater
            Accessible.ignored: !visible || root.showsUngroupZone
        }
        Item {
            width: parent.width
            implicitHeight: 11
            NativeMenuSeparator {
                x: 9
                y: 5
                width: parent.width - 18
            }
        }
        NativeMenuRowButton {
            objectName: "quitRow"
            width: parent.width
            text: PanelLabels.quitTitle
            trailing: PanelLabels.quitShortcutText
            Accessible.ignored: !visible || root.showsUngroupZone
            onClicked: Qt.quit()
        }
    }

    UngroupDropZone {
        id: zone
        objectName: "ungroupZone"
        anchors.fill: parent
        isTargeted: root.store.dropTargetKind === SonosStore.Ungroup
        text: root.presenter.ungroupZoneText
        opacity: root.showsUngroupZone ? 1 : 0
        // Visible (and so a target) from the moment it is shown, while it fades in.
        visible: root.showsUngroupZone || opacity > 0
        Behavior on opacity { MotionAnimation { motion: SonosMotion.QuickSettle } }
        onVisibleChanged: root.frames.republish()
    }

    // The zone's frame counts only while it is visible.
    Component.onCompleted: frames.registerUngroupZone(zone)
    Component.onDestruction: frames.unregisterUngroupZone(zone)
}
