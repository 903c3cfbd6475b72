// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvane

// A group's play/pause (or the TV symbol), what it plays, and next track or the two
// home-theatre pills.
RowLayout {
    id: root

    required property SonosStore store
    // The group's row of the group model (GroupListModel's roles). The model drops a row's
    // object a moment before the section that shows it goes: null then, and read as empty.
    required property var group

    spacing: 9
    Layout.minimumHeight: 26

    Item {
        Layout.preferredWidth: 26
        Layout.preferredHeight: 26
        Layout.alignment: Qt.AlignVCenter

        SymbolIcon {
            anchors.centerIn: parent
            visible: root.group?.isTVInput ?? false
            name: "tv"
            pointSize: 13
            weight: "medium"
            color: DesignTokens.secondary
        }
        GlyphButton {
            objectName: "playPauseButton"
            anchors.centerIn: parent
            visible: !(root.group?.isTVInput ?? false)
            size: 26
            symbol: root.group?.playPauseSymbol ?? ""
            pointSize: 13
            weight: "semibold"
            symbolColor: DesignTokens.primary
            text: root.group?.playPauseAccessibleName ?? ""
            helpText: root.group?.playPauseTooltip ?? ""
            Accessible.description: root.group?.displayName ?? ""
            onClicked: root.store.togglePlayPause(root.group.groupID)
        }
    }

    Column {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        // The flexible space of at least 4 points before the trailing controls.
        Layout.rightMargin: 4
        spacing: 1

        NowPlayingLine {
            objectName: "nowPlayingTitle"
            width: parent.width
            text: root.group?.titleText ?? ""
        }
        NowPlayingLine {
            objectName: "nowPlayingSubtitle"
            isTitle: false
            width: parent.width
            visible: text.length > 0
            text: root.group?.subtitleText ?? ""
            Accessible.ignored: !visible
        }
    }

    // Made the first time they show (a repeater of one or none): few groups ever play a
    // television. After that they hide as the other controls do.
    readonly property bool showsPills: group?.showsHomeTheaterToggles ?? false
    property bool pillsMade: false
    onShowsPillsChanged: if (showsPills) pillsMade = true
    Component.onCompleted: if (showsPills) pillsMade = true
    Repeater {
        model: root.pillsMade ? 1 : 0
        delegate: Row {
            Layout.alignment: Qt.AlignVCenter
            visible: root.showsPills
            spacing: 5

            TVAudioToggleButton {
                objectName: "speechToggle"
                isOn: root.group?.speechEnhancement ?? false
                texts: root.group?.speechToggle ?? ({})
                onClicked: root.store.toggleSpeechEnhancement(root.group.groupID)
            }
            TVAudioToggleButton {
                objectName: "nightToggle"
                isOn: root.group?.nightSound ?? false
                texts: root.group?.nightToggle ?? ({})
                onClicked: root.store.toggleNightSound(root.group.groupID)
            }
        }
    }

    GlyphButton {
        objectName: "nextTrackButton"
        Layout.alignment: Qt.AlignVCenter
        visible: !(root.group?.showsHomeTheaterToggles ?? false) && (root.group?.showsNextTrack ?? false)
        size: 26
        symbol: "forward.fill"
        pointSize: 12
        weight: "semibold"
        symbolColor: DesignTokens.secondary
        text: PanelLabels.nextTrackTooltip
        helpText: text
        Accessible.description: root.group?.displayName ?? ""
        onClicked: root.store.nextTrack(root.group.groupID)
    }
}
