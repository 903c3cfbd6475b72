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

    Component.onCompleted: frames.registerGroupTarget(coordinatorID, root)
    Component.onDestruction: frames.unregisterGroupTarget(coordinatorID, root)
    onVisibleChanged: frames.republish()

    Rectangle {
        objectName: "dropHighlight"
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
            opacity: root.isTargeted ? DesignTokens.targetFillOpacity : 0
            Behavior on opacity { MotionAnimation { motion: SonosMotion.DragNudge } }
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "transparent"
            border.width: 2
            border.color: DesignTokens.accent
            opacity: root.isTargeted ? DesignTokens.targetBorderOpacity : 0
            Behavior on opacity { MotionAnimation { motion: SonosMotion.DragNudge } }
        }
    }
}
