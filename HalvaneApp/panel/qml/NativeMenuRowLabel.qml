// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvane

// A menu row's title with an optional trailing text (a shortcut, a time, a version) that
// stays on one line at least 8 points from the title.
RowLayout {
    id: root

    property string title
    property string trailing
    property color foreground: DesignTokens.primary

    spacing: 8

    Text {
        textFormat: Text.PlainText
        Layout.fillWidth: true
        text: root.title
        color: root.foreground
        font.pixelSize: DesignTokens.bodySize
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }
    Text {
        textFormat: Text.PlainText
        // The flexible space of at least 8 points sits inside this margin.
        Layout.leftMargin: 8
        visible: root.trailing.length > 0
        text: root.trailing
        color: DesignTokens.tertiary
        font.pixelSize: DesignTokens.bodySize
        maximumLineCount: 1
        Accessible.ignored: true
    }
}
