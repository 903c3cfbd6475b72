// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Halvane

// A capsule button 22 points high: accent with white text while on, a faint primary
// capsule while off that darkens on hover and press. Turning on or off is animated; hover
// and press are not.
T.AbstractButton {
    id: root

    property bool isOn: false
    property string symbol

    readonly property color offForeground: hovered ? DesignTokens.primary : DesignTokens.secondary

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: 0
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 22

    // A screen reader's press is a click (Qt's own does nothing for a templates button).
    function accessiblePressAction() {
        if (enabled)
            clicked()
    }

    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = root.height / 2
            const cx = Math.min(Math.max(point.x, r), root.width - r)
            const dx = point.x - cx
            const dy = point.y - r
            return point.x >= 0 && point.x <= root.width && dx * dx + dy * dy <= r * r
        }
    }

    component PillLabel: Row {
        id: label
        property color foreground
        spacing: 4
        SymbolIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            pointSize: 10
            weight: "semibold"
            color: label.foreground
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            color: label.foreground
            font.pixelSize: 11
            font.weight: Font.Normal
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }

    contentItem: Item {
        implicitWidth: offLabel.implicitWidth
        implicitHeight: offLabel.implicitHeight
        PillLabel {
            id: offLabel
            anchors.centerIn: parent
            foreground: root.offForeground
            opacity: root.isOn ? 0 : 1
            Behavior on opacity { MotionAnimation { motion: SonosMotion.Settle } }
        }
        PillLabel {
            anchors.centerIn: parent
            foreground: DesignTokens.white
            opacity: root.isOn ? 1 : 0
            Behavior on opacity { MotionAnimation { motion: SonosMotion.Settle } }
        }
    }

    // Beyond the capsule, so that it shows around an accent pill too.
    FocusRing { shown: root.visualFocus; outset: 3; controlRadius: root.height / 2 }

    background: Item {
        objectName: "PillBody"
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: DesignTokens.primary
            opacity: root.pressed ? 0.16 : root.hovered ? 0.13 : 0.08
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: DesignTokens.accent
            opacity: root.isOn ? 1 : 0
            Behavior on opacity { MotionAnimation { motion: SonosMotion.Settle } }
            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: DesignTokens.panelBackground
                opacity: root.pressed ? 0.18 : 0
            }
        }
    }
}
