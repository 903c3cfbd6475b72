// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// Makes its parent a drop target for one group: registers the parent's frame with the
// panel's DropFrames and draws the highlight behind it while the store targets it.
Item {
    id: root

    required property string coordinatorID
    required property bool isTargeted
    required property DropFrames frames

    anchors.fill: parent
    z: -1

    Component.onCompleted: {
        frames.registerGroupTarget(coordinatorID, root)
        if (isTargeted) highlightMade = true
    }
    Component.onDestruction: frames.unregisterGroupTarget(coordinatorID, root)
    onVisibleChanged: frames.republish()

    // Made the first time the group is a target (a repeater of one or none): most groups
    // never are. It then fades in from nothing, as it does every later time.
    property bool highlightMade: false
    onIsTargetedChanged: if (isTargeted) highlightMade = true
    Repeater {
        model: root.highlightMade ? 1 : 0
        delegate: Rectangle {
            id: highlight
            objectName: "dropHighlight"
            property bool shown: false
            Component.onCompleted: shown = true
            anchors.fill: parent
            anchors.leftMargin: 5
            anchors.rightMargin: 5
            anchors.topMargin: 2
            anchors.bottomMargin: 2
            radius: DesignTokens.targetRadius
            color: "transparent"

            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: DesignTokens.accent
                opacity: highlight.shown && root.isTargeted ? DesignTokens.targetFillOpacity : 0
                Behavior on opacity { MotionAnimation { motion: SonosMotion.DragNudge } }
            }
            Rectangle {
                anchors.fill: parent
                radius: parent.radius
                color: "transparent"
                border.width: 2
                border.color: DesignTokens.accent
                opacity: highlight.shown && root.isTargeted ? DesignTokens.targetBorderOpacity : 0
                Behavior on opacity { MotionAnimation { motion: SonosMotion.DragNudge } }
            }
        }
    }
}
