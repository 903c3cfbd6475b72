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
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            pointSize: 11
            weight: "semibold"
            color: DesignTokens.accent
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.speakerName
            textFormat: Text.PlainText
            color: DesignTokens.primary
            font.pixelSize: DesignTokens.statusSize
            font.weight: Font.Bold
            maximumLineCount: 1
        }
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.targetText.length > 0
            name: "arrow.right"
            pointSize: 9.5
            weight: "bold"
            color: DesignTokens.secondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.targetText.length > 0
            text: root.targetText
            textFormat: Text.PlainText
            color: DesignTokens.secondary
            font.pixelSize: DesignTokens.statusSize
            maximumLineCount: 1
        }
    }
}
