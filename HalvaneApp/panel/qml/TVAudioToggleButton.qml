// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// One home-theatre setting as a pill: the symbol and the title, on or off.
TVTogglePillButton {
    id: root

    // {title, symbol, tooltip, accessibleName} (GroupListModel's speechToggle, nightToggle).
    property var texts: ({})

    text: texts.title ?? ""
    symbol: texts.symbol ?? ""

    // The button's own check state is what Qt reports to screen readers (it overrides
    // Accessible.checked). A click flips it from C++, which keeps this binding, just before
    // the store flips isOn.
    checkable: true
    checked: isOn

    Accessible.role: Accessible.CheckBox
    Accessible.name: texts.accessibleName ?? ""
    Accessible.description: isOn ? qsTr("On") : qsTr("Off")
    Accessible.ignored: !visible
    // Toggling is a click too: Qt's own would flip the check state and leave the store alone.
    function accessibleToggleAction() {
        accessiblePressAction()
    }

    HelpTip { text: root.texts.tooltip ?? ""; hovered: root.hovered }
}
