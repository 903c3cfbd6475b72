// SPDX-License-Identifier: GPL-3.0-or-later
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
    // The idle side of the group model (PanelPresenter.idleGroups).
    required property var groups

    bottomPadding: 7
    Accessible.role: Accessible.Grouping
    Accessible.name: PanelLabels.otherRoomsTitle
    Accessible.ignored: !visible

    Text {
        textFormat: Text.PlainText
        x: DesignTokens.contentInset
        width: parent.width - 2 * DesignTokens.contentInset
        topPadding: 9
        bottomPadding: 3
        text: PanelLabels.otherRoomsTitle
        color: DesignTokens.secondary
        font.pixelSize: DesignTokens.captionSize
        font.weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
        Accessible.ignored: !visible
    }

    Repeater {
        model: root.groups
        delegate: Column {
            id: idleGroup

            required property string groupID
            required property MemberListModel members

            width: root.width

            Repeater {
                model: idleGroup.members
                delegate: Item {
                    id: padded
                    required property var model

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
                        presenter: root.presenter
                        groupID: idleGroup.groupID
                        model: padded.model
                    }
                }
            }
        }
    }
}
