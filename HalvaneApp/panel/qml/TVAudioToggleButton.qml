pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// One home-theatre setting as a pill: the symbol and the title, on or off.
TVTogglePillButton {
    id: root

    property string helpText
    property string accessibilityText

    Accessible.role: Accessible.Button
    Accessible.name: accessibilityText
    Accessible.description: isOn ? "On" : "Off"
    Accessible.checkable: true
    Accessible.checked: isOn

    HelpTip { text: root.helpText; hovered: root.hovered }
}
