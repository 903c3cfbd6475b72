// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Window
import Halvane

// A small indeterminate progress spinner: twelve spokes, brightest at the leading one.
Item {
    id: root

    property real size: 16
    // Turns only while it can be seen: the panel's window may be hidden with it inside.
    readonly property bool running: visible && Window.window !== null && Window.window.visible

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: "Loading"
    Accessible.ignored: !visible

    Item {
        id: spokes
        anchors.fill: parent
        property int step: 0

        Repeater {
            model: 12
            Rectangle {
                id: spoke
                required property int index
                x: (spokes.width - width) / 2
                y: 0
                width: Math.max(1.5, root.size / 9)
                height: root.size * 0.3
                radius: width / 2
                color: DesignTokens.primary
                opacity: 0.15 + 0.7 * (((index - spokes.step + 12) % 12) / 11)
                transform: Rotation {
                    origin.x: spoke.width / 2
                    origin.y: root.size / 2
                    angle: spoke.index * 30
                }
            }
        }

        Timer {
            interval: 80
            repeat: true
            running: root.running
            onTriggered: spokes.step = (spokes.step + 1) % 12
        }
    }
}
