// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Halvane

// A round button around one symbol: a circle that shows on hover and press, hit only inside
// the circle.
T.AbstractButton {
    id: root

    property real size: 26
    property string symbol
    property real pointSize: DesignTokens.bodySize
    property string weight: "semibold"
    property color symbolColor: DesignTokens.primary
    property string helpText

    hoverEnabled: true
    implicitWidth: size
    implicitHeight: size
    padding: 0
    // Tab reaches it; a click does not take the focus, as in a menu.
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: helpText
    // A hidden button is not read out either.
    Accessible.ignored: !visible

    // A screen reader's press is a click (Qt's own does nothing for a templates button).
    function accessiblePressAction() {
        if (enabled)
            clicked()
    }

    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = root.size / 2
            const dx = point.x - root.width / 2
            const dy = point.y - root.height / 2
            return dx * dx + dy * dy <= r * r
        }
    }

    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            name: root.symbol
            pointSize: root.pointSize
            weight: root.weight
            color: root.symbolColor
            replaceTransition: true
        }
    }

    background: Rectangle {
        objectName: "GlyphBody"
        radius: width / 2
        color: DesignTokens.primary
        opacity: !root.enabled ? 0 : root.pressed ? DesignTokens.glyphPressedOpacity
                                    : root.hovered ? DesignTokens.glyphHoverOpacity : 0
    }

    HelpTip { text: root.helpText; hovered: root.hovered }
    FocusRing { shown: root.visualFocus; outset: 2; controlRadius: root.size / 2 }
}
