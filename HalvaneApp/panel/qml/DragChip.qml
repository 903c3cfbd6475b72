// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// The capsule that follows the pointer during a room drag: the speaker, and once over a
// target an arrow and where it will go. Takes no pointer input.
Item {
    id: root

    property string speakerName
    // The chip's speaker symbol (PanelPresenter.chipSymbol).
    property string symbol
    // "Ungroup", a group's name, or empty when nothing is under the pointer.
    property string targetText
    // The widest the chip may be (the panel's width less its margins): long names elide, each
    // keeping a part, and the arrow always shows.
    property real maximumWidth: Infinity

    readonly property bool hasTarget: targetText.length > 0
    // What the two names may take together, and each one's share of it.
    readonly property real textRoom: maximumWidth - 22 - icon.implicitWidth - content.spacing
        - (hasTarget ? arrow.implicitWidth + 2 * content.spacing : 0)
    readonly property real nameWidth: !hasTarget ? Math.min(nameText.implicitWidth, textRoom)
        : Math.min(nameText.implicitWidth, Math.max(textRoom / 2, textRoom - targetLabel.implicitWidth))
    readonly property real targetWidth: Math.min(targetLabel.implicitWidth, textRoom - nameWidth)

    implicitWidth: content.implicitWidth + 22
    implicitHeight: content.implicitHeight + 12
    enabled: false

    Accessible.ignored: true

    SoftShadow {
        anchors.fill: capsule
        anchors.margins: -reach
        anchors.topMargin: -reach + 3
        anchors.bottomMargin: -reach - 3
        radius: capsule.radius
        blur: 8
        color: Qt.rgba(0, 0, 0, 0.18)
    }

    Rectangle {
        id: capsule
        anchors.fill: parent
        radius: height / 2
        color: DesignTokens.chipMaterial
        border.width: 1
        border.color: DesignTokens.chipBorder
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 6

        SymbolIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            pointSize: 11
            weight: "semibold"
            color: DesignTokens.accent
        }
        Text {
            id: nameText
            objectName: "chipSpeakerName"
            anchors.verticalCenter: parent.verticalCenter
            width: root.nameWidth
            text: root.speakerName
            textFormat: Text.PlainText
            color: DesignTokens.primary
            font.pixelSize: DesignTokens.statusSize
            font.weight: Font.Bold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        SymbolIcon {
            id: arrow
            objectName: "chipArrow"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasTarget
            name: "arrow.right"
            pointSize: 9.5
            weight: "bold"
            color: DesignTokens.secondary
        }
        Text {
            id: targetLabel
            objectName: "chipTargetName"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.hasTarget
            width: root.targetWidth
            elide: Text.ElideRight
            text: root.targetText
            textFormat: Text.PlainText
            color: DesignTokens.secondary
            font.pixelSize: DesignTokens.statusSize
            maximumLineCount: 1
        }
    }
}
