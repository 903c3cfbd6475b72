pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Halvane

// The panel: a header with a one-line status, the room list (or its empty state), and a
// footer of menu rows. Its own coordinate space is "sonos-menu-space": drop-target frames
// and drag locations are measured from its top-left corner. Its implicitHeight is the
// panel's measured height.
Item {
    id: root
    objectName: "sonos-menu-space"

    required property SonosStore store
    required property AppUpdater updater
    property real maxListHeight: 520
    // The live window draws the menu surface; the flat preview frames the panel itself.
    property bool drawsBackground: true

    readonly property alias presenter: presenter
    readonly property alias frames: frames

    width: DesignTokens.panelWidth
    implicitWidth: DesignTokens.panelWidth
    implicitHeight: content.implicitHeight

    PanelPresenter {
        id: presenter
        store: root.store
        maxListHeight: root.maxListHeight
    }
    DropFrames {
        id: frames
        space: root
    }

    Rectangle {
        anchors.fill: parent
        visible: root.drawsBackground
        color: DesignTokens.panelBackground
    }

    Column {
        id: content
        width: parent.width
        onHeightChanged: frames.republish()

        // 6 above the header, 8 below.
        Item {
            width: parent.width
            implicitHeight: Math.max(18, header.implicitHeight) + 14
            PanelHeader {
                id: header
                x: DesignTokens.contentInset
                y: 6
                width: parent.width - 2 * DesignTokens.contentInset
                statusText: presenter.statusText
                accent: root.store.isDragging
            }
        }

        NativeMenuSeparator {
            x: DesignTokens.contentInset
            width: parent.width - 2 * DesignTokens.contentInset
        }

        EmptyState {
            objectName: "emptyState"
            visible: !presenter.hasGroups
            width: parent.width
            showsMessage: presenter.emptyStateShowsMessage
            title: presenter.emptyStateTitle
        }

        Flickable {
            id: roomList
            objectName: "roomList"
            visible: presenter.hasGroups
            width: parent.width
            height: presenter.scrolls ? presenter.scrollViewHeight(stack.implicitHeight) : stack.implicitHeight
            contentWidth: width
            contentHeight: stack.implicitHeight
            interactive: presenter.scrolls
            clip: presenter.scrolls
            boundsBehavior: Flickable.StopAtBounds
            onContentYChanged: frames.republish()

            T.ScrollBar.vertical: T.ScrollBar {
                id: scrollBar
                policy: presenter.scrolls ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOff
                width: 8
                padding: 2
                contentItem: Rectangle {
                    implicitWidth: 4
                    radius: 2
                    color: DesignTokens.primary
                    opacity: scrollBar.active || scrollBar.hovered ? 0.35 : 0
                    Behavior on opacity { NumberAnimation { duration: 300 } }
                }
            }

            Column {
                id: stack
                width: roomList.width
                onPositioningComplete: frames.republish()

                // Regrouping and refreshes move sections with the motion the store gave
                // that change; new sections fade in with it.
                move: Transition {
                    NumberAnimation {
                        properties: "y"
                        duration: SonosMotion.duration(root.store.lastMotion)
                        easing: SonosMotion.easing(root.store.lastMotion)
                    }
                }
                add: Transition {
                    NumberAnimation {
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: SonosMotion.duration(root.store.lastMotion)
                        easing: SonosMotion.easing(root.store.lastMotion)
                    }
                }

                Repeater {
                    model: root.store.groupModel
                    delegate: Column {
                        id: activeGroup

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

                        readonly property int activeIndex: presenter.activeGroupIDs.indexOf(groupID)

                        width: stack.width
                        // An idle group shows under "Other Rooms" instead.
                        visible: activeIndex >= 0

                        NativeMenuSeparator {
                            visible: activeGroup.activeIndex > 0
                            x: DesignTokens.contentInset
                            width: parent.width - 2 * DesignTokens.contentInset
                        }
                        GroupSection {
                            width: parent.width
                            store: root.store
                            frames: frames
                            groupID: activeGroup.groupID
                            displayName: activeGroup.displayName
                            transportState: activeGroup.transportState
                            isPlaying: activeGroup.isPlaying
                            title: activeGroup.title
                            artist: activeGroup.artist
                            isTVInput: activeGroup.isTVInput
                            hasHomeTheaterAudio: activeGroup.hasHomeTheaterAudio
                            nightSound: activeGroup.nightSound
                            speechEnhancement: activeGroup.speechEnhancement
                            isMultiSpeaker: activeGroup.isMultiSpeaker
                            memberCount: activeGroup.memberCount
                            members: activeGroup.members
                        }
                    }
                }

                NativeMenuSeparator {
                    visible: presenter.activeGroupIDs.length > 0 && presenter.idleGroupIDs.length > 0
                    x: DesignTokens.contentInset
                    width: parent.width - 2 * DesignTokens.contentInset
                }

                IdleRoomsSection {
                    objectName: "otherRooms"
                    visible: presenter.idleGroupIDs.length > 0
                    width: parent.width
                    store: root.store
                    frames: frames
                    presenter: presenter
                }
            }
        }

        NativeMenuSeparator {
            x: DesignTokens.contentInset
            width: parent.width - 2 * DesignTokens.contentInset
        }

        // 5 around the footer, 1 below it.
        Item {
            width: parent.width
            implicitHeight: footer.implicitHeight + 6
            PanelFooter {
                id: footer
                x: 5
                y: 5
                width: parent.width - 10
                store: root.store
                updater: root.updater
                frames: frames
            }
        }
    }

    Shortcut {
        sequence: "Ctrl+R"
        onActivated: root.store.refresh(true)
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: Qt.quit()
    }

    // The drag chip floats above everything and takes no pointer input.
    DragChip {
        id: chip
        objectName: "dragChip"
        readonly property point center: ViewTexts.chipCenter(root.store.dragLocation)
        x: Math.round(center.x - width / 2)
        y: Math.round(center.y - height / 2)
        z: 10
        speakerName: root.store.draggedSpeakerName
        isHomeTheater: root.store.draggedSpeakerIsHomeTheater
        targetText: presenter.chipTargetText
        opacity: root.store.isDragging ? 1 : 0
        scale: root.store.isDragging ? 1 : 0.92
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: SonosMotion.duration(SonosMotion.QuickSettle); easing: SonosMotion.easing(SonosMotion.QuickSettle) } }
        Behavior on scale { NumberAnimation { duration: SonosMotion.duration(SonosMotion.QuickSettle); easing: SonosMotion.easing(SonosMotion.QuickSettle) } }
    }
}
