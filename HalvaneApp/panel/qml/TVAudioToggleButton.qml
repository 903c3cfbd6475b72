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

    Accessible.role: Accessible.Button
    Accessible.name: texts.accessibleName ?? ""
    Accessible.description: isOn ? qsTr("On") : qsTr("Off")
    Accessible.checkable: true
    Accessible.checked: isOn

    HelpTip { text: root.texts.tooltip ?? ""; hovered: root.hovered }
}
