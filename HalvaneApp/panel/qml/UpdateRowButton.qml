// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvane

// The footer's update row: what the updater is doing, and the one action it offers.
NativeMenuRowButton {
    id: root

    required property AppUpdater updater

    UpdateRowPresenter {
        id: presenter
        updater: root.updater
    }

    objectName: "updateRow"
    text: presenter.title
    trailing: presenter.trailing
    helpText: presenter.tooltip
    enabled: presenter.enabled
    onClicked: root.updater.handlePrimaryAction()

    contentItem: Item {
        implicitWidth: presenter.isAvailable ? available.implicitWidth : plain.implicitWidth
        implicitHeight: presenter.isAvailable ? available.implicitHeight : plain.implicitHeight

        NativeMenuRowLabel {
            id: plain
            anchors.fill: parent
            visible: !presenter.isAvailable
            title: root.text
            trailing: root.trailing
            foreground: root.foreground
        }

        RowLayout {
            id: available
            anchors.fill: parent
            visible: presenter.isAvailable
            spacing: 6

            Rectangle {
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 6
                implicitHeight: 6
                radius: 3
                color: DesignTokens.accent
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.text
                color: root.foreground
                font.pixelSize: DesignTokens.bodySize
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                textFormat: Text.PlainText
                // The flexible space of at least 8 points sits inside this margin.
                Layout.leftMargin: 8
                text: PanelLabels.installText
                color: DesignTokens.accent
                font.pixelSize: DesignTokens.statusSize
                font.weight: Font.Normal
            }
        }
    }
}
