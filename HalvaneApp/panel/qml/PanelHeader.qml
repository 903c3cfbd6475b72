// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvane

// "Sonos" and a one-line status, which cross-fades when it changes.
RowLayout {
    id: root

    property string statusText
    // The part of statusText that gives way when it is too long (a group's name in "Group
    // with %1"): the sentence around it, its verb too, stays whole.
    property string elidableName
    property bool accent: false

    spacing: 8
    Layout.minimumHeight: 18

    Text {
        id: title
        textFormat: Text.PlainText
        Layout.alignment: Qt.AlignBaseline
        text: PanelLabels.headerTitle
        color: DesignTokens.primary
        font.pixelSize: DesignTokens.bodySize
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // The flexible space of at least 8 points.
    Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }

    Item {
        id: status
        objectName: "headerStatus"
        Layout.alignment: Qt.AlignBaseline
        // All the width the title and the least space leave, so that instructions show whole
        // with wide fonts too; only a name in a status elides.
        Layout.maximumWidth: root.width - title.implicitWidth - 2 * root.spacing - 8
        implicitWidth: Math.max(current.implicitWidth, previous.opacity > 0 ? previous.implicitWidth : 0)
        implicitHeight: current.implicitHeight
        baselineOffset: current.baselineOffset

        Accessible.role: Accessible.StaticText
        Accessible.name: root.statusText

        TextMetrics { id: fullMetrics; font: current.font; text: root.statusText }
        TextMetrics { id: nameMetrics; font: current.font; text: root.elidableName }
        TextMetrics {
            id: elidedName
            font: current.font
            text: root.elidableName
            elide: Text.ElideRight
            elideWidth: Math.max(0, status.Layout.maximumWidth - (fullMetrics.advanceWidth - nameMetrics.advanceWidth) - 1)
        }
        readonly property string fitted: root.elidableName.length === 0
            || fullMetrics.advanceWidth <= status.Layout.maximumWidth
            || root.statusText.indexOf(root.elidableName) < 0
            ? root.statusText : root.statusText.replace(root.elidableName, elidedName.elidedText)

        property string shown: fitted
        readonly property color foreground: root.accent ? DesignTokens.accent : DesignTokens.secondary

        // Several changes in one turn (a drag sets the speaker, then the target) fade once.
        function crossFade() {
            if (shown === fitted)
                return
            previous.text = shown
            shown = fitted
            fade.restart()
        }
        onFittedChanged: Qt.callLater(status.crossFade)

        Text {
            id: previous
            textFormat: Text.PlainText
            anchors.right: parent.right
            width: Math.min(implicitWidth, status.width)
            opacity: 0
            color: status.foreground
            font.pixelSize: DesignTokens.statusSize
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
        Text {
            id: current
            objectName: "headerStatusText"
            textFormat: Text.PlainText
            anchors.right: parent.right
            width: Math.min(implicitWidth, status.width)
            text: status.shown
            color: status.foreground
            font.pixelSize: DesignTokens.statusSize
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }

        ParallelAnimation {
            id: fade
            MotionAnimation { target: previous; property: "opacity"; from: 1; to: 0; motion: SonosMotion.QuickSettle }
            MotionAnimation { target: current; property: "opacity"; from: 0; to: 1; motion: SonosMotion.QuickSettle }
        }
    }
}
