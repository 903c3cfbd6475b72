pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvane

// A group's play/pause (or the TV symbol), what it plays, and next track or the two
// home-theatre pills.
RowLayout {
    id: root

    required property SonosStore store
    required property string groupID
    required property string displayName
    required property string transportState
    required property bool isPlaying
    required property string title
    required property string artist
    required property bool isTVInput
    required property bool hasHomeTheaterAudio
    required property bool nightSound
    required property bool speechEnhancement
    required property int memberCount

    readonly property string titleText: ViewTexts.nowPlayingTitle(isTVInput, title, transportState)
    readonly property string subtitleText: ViewTexts.nowPlayingSubtitle(isTVInput, title, artist, memberCount, transportState)
    readonly property bool showsToggles: ViewTexts.showsHomeTheaterToggles(isTVInput, hasHomeTheaterAudio)
    readonly property bool showsNext: ViewTexts.showsNextTrack(isPlaying, isTVInput)

    spacing: 9
    Layout.minimumHeight: 26

    // The wheel over the row turns the whole group's volume.
    WheelHandler {
        objectName: "groupVolumeWheel"
        onWheel: (event) => root.store.scrollGroupVolume(root.groupID, event.angleDelta.y)
    }

    Item {
        Layout.preferredWidth: 26
        Layout.preferredHeight: 26
        Layout.alignment: Qt.AlignVCenter

        SymbolIcon {
            anchors.centerIn: parent
            visible: root.isTVInput
            name: "tv"
            pointSize: 13
            weight: "medium"
            color: DesignTokens.secondary
        }
        GlyphButton {
            objectName: "playPauseButton"
            anchors.centerIn: parent
            visible: !root.isTVInput
            size: 26
            symbol: ViewTexts.playPauseSymbol(root.isPlaying)
            pointSize: 13
            weight: "semibold"
            symbolColor: DesignTokens.primary
            text: ViewTexts.playPauseAccessibleName(root.isPlaying, root.displayName)
            helpText: ViewTexts.playPauseTooltip(root.isPlaying)
            onClicked: root.store.togglePlayPause(root.groupID)
        }
    }

    Column {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        // The flexible space of at least 4 points before the trailing controls.
        Layout.rightMargin: 4
        spacing: 1

        Text {
            objectName: "nowPlayingTitle"
            width: parent.width
            text: root.titleText
            color: DesignTokens.primary
            font.pixelSize: DesignTokens.bodySize
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "nowPlayingSubtitle"
            width: parent.width
            visible: root.subtitleText.length > 0
            text: root.subtitleText
            color: DesignTokens.secondary
            font.pixelSize: DesignTokens.captionSize
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Row {
        Layout.alignment: Qt.AlignVCenter
        visible: root.showsToggles
        spacing: 5

        TVAudioToggleButton {
            objectName: "speechToggle"
            readonly property var texts: ViewTexts.speechToggle(root.speechEnhancement)
            isOn: root.speechEnhancement
            text: texts.title
            symbol: texts.symbol
            helpText: texts.tooltip
            accessibilityText: texts.accessibleName
            onClicked: root.store.toggleSpeechEnhancement(root.groupID)
        }
        TVAudioToggleButton {
            objectName: "nightToggle"
            readonly property var texts: ViewTexts.nightToggle(root.nightSound)
            isOn: root.nightSound
            text: texts.title
            symbol: texts.symbol
            helpText: texts.tooltip
            accessibilityText: texts.accessibleName
            onClicked: root.store.toggleNightSound(root.groupID)
        }
    }

    GlyphButton {
        objectName: "nextTrackButton"
        Layout.alignment: Qt.AlignVCenter
        visible: !root.showsToggles && root.showsNext
        size: 26
        symbol: "forward.fill"
        pointSize: 12
        weight: "semibold"
        symbolColor: DesignTokens.secondary
        text: ViewTexts.nextTrackTooltip()
        helpText: text
        onClicked: root.store.nextTrack(root.groupID)
    }
}
