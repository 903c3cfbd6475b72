// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Halvane

// One line of a group's now-playing text: the title, or the subtitle below it. The panel
// also measures one of each to keep the height of a header not made yet. A line cut short
// shows whole in its tooltip.
Text {
    id: line
    property bool isTitle: true

    textFormat: Text.PlainText
    color: isTitle ? DesignTokens.primary : DesignTokens.secondary
    font.pixelSize: isTitle ? DesignTokens.bodySize : DesignTokens.captionSize
    font.weight: isTitle ? Font.Bold : Font.Normal
    elide: Text.ElideRight
    maximumLineCount: 1
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    HoverHandler { id: hover; enabled: line.truncated }
    HelpTip {
        objectName: "lineTip"
        text: line.text
        hovered: hover.hovered && line.truncated
    }
}
