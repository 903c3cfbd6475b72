pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// "Other Rooms": the single rooms with nothing going on, one speaker row each; every row is
// the drop target for its room.
Column {
    id: root

    required property SonosStore store
    required property DropFrames frames
    required property PanelPresenter presenter

    bottomPadding: 7
    Accessible.role: Accessible.Grouping
    Accessible.name: ViewTexts.otherRoomsTitle()

    Text {
        x: DesignTokens.contentInset
        width: parent.width - 2 * DesignTokens.contentInset
        topPadding: 9
        bottomPadding: 3
        text: ViewTexts.otherRoomsTitle()
        color: DesignTokens.secondary
        font.pixelSize: DesignTokens.captionSize
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Repeater {
        model: root.store.groupModel
        delegate: Column {
            id: idleGroup

            required property string groupID
            required property bool isPlaying
            required property bool isMultiSpeaker
            required property MemberListModel members

            width: root.width
            visible: root.presenter.idleGroupIDs.indexOf(groupID) >= 0

            Repeater {
                model: idleGroup.visible ? idleGroup.members : null
                delegate: Item {
                    id: padded
                    required property string speakerID
                    required property string name
                    required property int volume
                    required property bool isMuted
                    required property bool isHomeTheater
                    required property bool hasBondedSub

                    width: idleGroup.width
                    implicitHeight: speakerRow.implicitHeight + 4

                    DropTargetFrame {
                        coordinatorID: idleGroup.groupID
                        isTargeted: root.store.dropTargetKind === SonosStore.Group
                                    && root.store.dropTargetGroupID === idleGroup.groupID
                        frames: root.frames
                    }
                    SpeakerRow {
                        id: speakerRow
                        x: DesignTokens.contentInset
                        y: 2
                        width: parent.width - 2 * DesignTokens.contentInset
                        store: root.store
                        frames: root.frames
                        speakerID: padded.speakerID
                        name: padded.name
                        volume: padded.volume
                        isMuted: padded.isMuted
                        isHomeTheater: padded.isHomeTheater
                        hasBondedSub: padded.hasBondedSub
                        groupID: idleGroup.groupID
                        groupIsPlaying: idleGroup.isPlaying
                        groupHasSeveralMembers: idleGroup.isMultiSpeaker
                    }
                }
            }
        }
    }
}
