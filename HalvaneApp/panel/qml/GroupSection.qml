// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// One group, as the delegate of the main list: a separator above all but the first, then
// its now-playing row above a row per speaker. The whole padded section is the drop target
// for the group. Everything it shows comes from its row of the group model.
Column {
    id: root

    required property SonosStore store
    required property DropFrames frames
    required property PanelPresenter presenter
    // The row of the group model (GroupListModel's roles).
    required property var model
    required property int index
    // The heights of a now-playing title's line and of its subtitle's (PopoverView).
    required property var headerLines

    NativeMenuSeparator {
        visible: root.index > 0
        x: DesignTokens.contentInset
        width: parent.width - 2 * DesignTokens.contentInset
    }

    Item {
        width: parent.width
        implicitHeight: column.implicitHeight + 18

        Accessible.role: Accessible.Grouping
        Accessible.name: root.model.displayName

        DropTargetFrame {
            coordinatorID: root.model.groupID
            isTargeted: root.store.dropTargetKind === SonosStore.Group && root.store.dropTargetGroupID === root.model.groupID
            frames: root.frames
        }

        Column {
            id: column
            objectName: "sectionRows"
            x: DesignTokens.contentInset
            y: 9
            width: parent.width - 2 * DesignTokens.contentInset
            // Rows take their new places at once, like the sections: a gliding row would
            // cross the one that joined or stick out of the section.
            spacing: 4

            // Made at once or, with rows made in view, once the list scrolls near it; until
            // then it keeps the height it will have (headerLines: one line of its title and
            // of its subtitle).
            Item {
                id: header
                readonly property real buildTicket: root.presenter.takeRowTicket(46) // 26, 2 and the section's 18
                property Item shown: null
                width: parent.width
                implicitHeight: (shown ? shown.implicitHeight
                    : Math.max(26, root.headerLines.title + (root.model?.subtitleText ? 1 + root.headerLines.subtitle : 0))) + 2
                Repeater {
                    id: nowPlaying
                    model: header.buildTicket < root.presenter.buildsDownTo ? 1 : 0
                    onItemAdded: (index, item) => header.shown = item
                    delegate: NowPlayingRow {
                        width: header.width
                        store: root.store
                        group: root.model
                    }
                }
            }

            Repeater {
                model: root.model.members
                delegate: SpeakerRow {
                    width: column.width
                    store: root.store
                    frames: root.frames
                    presenter: root.presenter
                    groupID: root.model.groupID
                }
            }
        }
    }
}
