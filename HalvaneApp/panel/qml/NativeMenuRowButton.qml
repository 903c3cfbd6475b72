// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Halvane

// A menu-like row: full width, at least 24 points high, a rounded highlight while hovered
// or pressed, secondary text while disabled. Shows `title` and `trailing` unless another
// contentItem is given.
T.AbstractButton {
    id: root

    property string trailing
    property string helpText
    readonly property color foreground: enabled ? DesignTokens.primary : DesignTokens.secondary

    hoverEnabled: true
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(DesignTokens.menuRowHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 9
    rightPadding: 9
    font.pixelSize: DesignTokens.bodySize
    focusPolicy: Qt.TabFocus
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: helpText.length > 0 ? helpText : trailing
    Accessible.ignored: !visible

    // A screen reader's press is a click (Qt's own does nothing for a templates button).
    function accessiblePressAction() {
        if (enabled)
            clicked()
    }

    contentItem: NativeMenuRowLabel {
        title: root.text
        trailing: root.trailing
        foreground: root.foreground
    }

    background: Rectangle {
        objectName: "Row"
        radius: DesignTokens.menuRowRadius
        color: DesignTokens.primary
        opacity: !root.enabled ? 0 : root.pressed ? DesignTokens.rowPressedOpacity
                                    : root.hovered ? DesignTokens.rowHoverOpacity : 0
    }

    HelpTip { text: root.helpText; hovered: root.hovered }
    // Inside the row's highlight: the rows lie edge to edge.
    FocusRing { shown: root.visualFocus; controlRadius: DesignTokens.menuRowRadius }
}
