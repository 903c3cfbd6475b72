// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Halvane

// The keyboard's focus mark on a control: an accent ring that follows the control's shape,
// `outset` points beyond its edge (0: just inside it). Shown only while `shown`, which the
// control binds to focus that came from the keyboard.
Rectangle {
    id: root
    objectName: "focusRing"

    property bool shown: false
    property real outset: 0
    // The control's own corner radius; the ring keeps its distance around the corners.
    property real controlRadius: 0

    anchors.fill: parent
    anchors.margins: -outset
    radius: Math.max(0, controlRadius + outset)
    color: "transparent"
    border.width: DesignTokens.focusRingWidth
    border.color: DesignTokens.accent
    visible: shown
    z: 5
    Accessible.ignored: true
}
