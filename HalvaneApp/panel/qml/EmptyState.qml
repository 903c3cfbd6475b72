// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// What the room list shows without rooms: the loading row while looking, else a message.
Column {
    id: root

    property bool showsMessage: false
    property string title
    property string detail: PanelLabels.emptyStateDetail

    spacing: 4
    topPadding: 12
    bottomPadding: 12
    leftPadding: DesignTokens.contentInset
    rightPadding: DesignTokens.contentInset

    Row {
        visible: !root.showsMessage
        spacing: 8
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: 16
            Accessible.name: PanelLabels.loadingText
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: PanelLabels.loadingText
            color: DesignTokens.secondary
            font.pixelSize: DesignTokens.bodySize
        }
    }

    Text {
        objectName: "emptyStateTitle"
        visible: root.showsMessage
        text: root.title
        textFormat: Text.PlainText
        color: DesignTokens.primary
        font.pixelSize: DesignTokens.bodySize
        font.weight: Font.Normal
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }
    Text {
        textFormat: Text.PlainText
        visible: root.showsMessage
        width: root.width - root.leftPadding - root.rightPadding
        text: root.detail
        color: DesignTokens.secondary
        font.pixelSize: DesignTokens.captionSize
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }
}
