// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// Where a speaker is dropped to play on its own: a dashed outline that turns into a solid
// accent frame with "Release to Ungroup" while the pointer is over it.
Item {
    id: root

    property bool isTargeted: false
    // "Release to Ungroup" / "Drop Here to Ungroup" (PanelPresenter.ungroupZoneText).
    property string text

    implicitWidth: content.implicitWidth + 24
    implicitHeight: content.implicitHeight + 16

    Accessible.role: Accessible.StaticText
    Accessible.name: label.text
    // Only while a drag runs (it is hidden otherwise).
    Accessible.ignored: !visible

    readonly property color foreground: isTargeted ? DesignTokens.accent : DesignTokens.secondary

    Rectangle {
        id: fill
        anchors.fill: parent
        radius: DesignTokens.targetRadius
        color: root.isTargeted ? Qt.rgba(DesignTokens.accent.r, DesignTokens.accent.g, DesignTokens.accent.b, DesignTokens.targetFillOpacity)
                               : Qt.rgba(DesignTokens.primary.r, DesignTokens.primary.g, DesignTokens.primary.b, 0.04)
        Behavior on color { MotionColorAnimation { motion: SonosMotion.DragNudge } }
    }

    // Dashed 1-point outline inside the edge: 4 drawn, 3 gap.
    DashedOutline {
        anchors.fill: parent
        radius: DesignTokens.targetRadius
        lineWidth: 1
        dash: 4
        gap: 3
        color: Qt.rgba(DesignTokens.primary.r, DesignTokens.primary.g, DesignTokens.primary.b, 0.22)
        opacity: root.isTargeted ? 0 : 1
        Behavior on opacity { MotionAnimation { motion: SonosMotion.DragNudge } }
    }

    Rectangle {
        anchors.fill: parent
        radius: DesignTokens.targetRadius
        color: "transparent"
        border.width: 2
        border.color: Qt.rgba(DesignTokens.accent.r, DesignTokens.accent.g, DesignTokens.accent.b, DesignTokens.targetBorderOpacity)
        opacity: root.isTargeted ? 1 : 0
        Behavior on opacity { MotionAnimation { motion: SonosMotion.DragNudge } }
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: PanelLabels.ungroupZoneSymbol
            pointSize: 12
            weight: "medium"
            color: root.foreground
        }
        Text {
            id: label
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: root.foreground
            font.pixelSize: DesignTokens.bodySize
            font.weight: Font.Normal
            Accessible.ignored: true
        }
    }
}
