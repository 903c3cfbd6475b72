pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// One group: its now-playing row above a row per speaker. The whole padded section is the
// drop target for the group.
Item {
    id: root

    required property SonosStore store
    required property DropFrames frames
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
    required property bool isMultiSpeaker
    required property int memberCount
    required property MemberListModel members

    implicitWidth: DesignTokens.panelWidth
    implicitHeight: column.implicitHeight + 18

    Accessible.role: Accessible.Grouping
    Accessible.name: displayName

    DropTargetFrame {
        coordinatorID: root.groupID
        isTargeted: root.store.dropTargetKind === SonosStore.Group && root.store.dropTargetGroupID === root.groupID
        frames: root.frames
    }

    Column {
        id: column
        x: DesignTokens.contentInset
        y: 9
        width: parent.width - 2 * DesignTokens.contentInset
        spacing: 4

        move: Transition {
            NumberAnimation {
                properties: "y"
                duration: SonosMotion.duration(root.store.lastMotion)
                easing: SonosMotion.easing(root.store.lastMotion)
            }
        }

        Item {
            width: parent.width
            implicitHeight: nowPlaying.implicitHeight + 2
            NowPlayingRow {
                id: nowPlaying
                width: parent.width
                store: root.store
                groupID: root.groupID
                displayName: root.displayName
                transportState: root.transportState
                isPlaying: root.isPlaying
                title: root.title
                artist: root.artist
                isTVInput: root.isTVInput
                hasHomeTheaterAudio: root.hasHomeTheaterAudio
                nightSound: root.nightSound
                speechEnhancement: root.speechEnhancement
                memberCount: root.memberCount
            }
        }

        Repeater {
            model: root.members
            delegate: SpeakerRow {
                width: column.width
                store: root.store
                frames: root.frames
                groupID: root.groupID
                groupIsPlaying: root.isPlaying
                groupHasSeveralMembers: root.isMultiSpeaker
            }
        }
    }
}
