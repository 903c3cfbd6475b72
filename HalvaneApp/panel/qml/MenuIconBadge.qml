// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// A symbol on a round badge: white on the accent colour while active, primary on a faint
// circle otherwise; the change is animated.
Item {
    id: root

    property string systemName
    property bool isActive: false
    property real size: 26
    property real glyphSize: 12

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: DesignTokens.primary
        opacity: root.isActive ? 0 : 0.1
        Behavior on opacity { MotionAnimation { motion: SonosMotion.Settle } }
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: DesignTokens.accent
        opacity: root.isActive ? 1 : 0
        Behavior on opacity { MotionAnimation { motion: SonosMotion.Settle } }
    }
    // Two tinted copies cross-fade rather than re-tinting one glyph on every frame.
    SymbolIcon {
        anchors.centerIn: parent
        name: root.systemName
        pointSize: root.glyphSize
        weight: "medium"
        color: DesignTokens.primary
        opacity: root.isActive ? 0 : 1
        Behavior on opacity { MotionAnimation { motion: SonosMotion.Settle } }
    }
    SymbolIcon {
        anchors.centerIn: parent
        name: root.systemName
        pointSize: root.glyphSize
        weight: "medium"
        color: DesignTokens.white
        opacity: root.isActive ? 1 : 0
        Behavior on opacity { MotionAnimation { motion: SonosMotion.Settle } }
    }
}
