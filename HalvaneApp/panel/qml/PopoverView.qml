// SPDX-License-Identifier: GPL-3.0-or-later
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
    required property PanelPresenter presenter
    // The list cap, which the presenter holds.
    readonly property real maxListHeight: presenter.maxListHeight
    // The live window draws the menu surface; the flat preview frames the panel itself.
    property bool drawsBackground: true
    // A translucent live window rounds the surface and its outline like a menu's.
    property real cornerRadius: 0

    readonly property alias frames: dropFrames
    // The room list's share of the panel's height (0 while the empty state shows); the rest
    // is the header and footer, which always stay in view.
    readonly property real listViewHeight: roomList.visible ? roomList.height : 0

    width: DesignTokens.panelWidth
    implicitWidth: DesignTokens.panelWidth
    implicitHeight: content.implicitHeight

    DropFrames {
        id: dropFrames
        space: root
    }

    // One line of a now-playing title and of its subtitle: a group header not made yet keeps
    // the height it will have.
    Item {
        id: nowPlayingLines
        visible: false
        readonly property real title: titleLine.implicitHeight
        readonly property real subtitle: subtitleLine.implicitHeight
        NowPlayingLine { id: titleLine; text: "Ag"; Accessible.ignored: true }
        NowPlayingLine { id: subtitleLine; isTitle: false; text: "Ag"; Accessible.ignored: true }
    }

    // A focused control that goes away (next track when its group pauses, the pills when the
    // TV stops) hands the focus to the control before it: keys never act on what is hidden.
    Connections {
        target: root.Window.activeFocusItem
        ignoreUnknownSignals: true
        function onVisibleChanged() {
            const item = root.Window.activeFocusItem
            if (item && !item.visible)
                item.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
        }
    }

    // Rows never move from under the pointer nor from under a focused control: the groups keep
    // their order while either is on the panel, and re-sort once both have left it.
    HoverHandler { id: pointerOver }
    readonly property bool hasFocusedControl: {
        const item = root.Window.activeFocusItem
        for (let a = item ? item.parent : null; a; a = a.parent)
            if (a === root)
                return true
        return false
    }
    Binding {
        target: root.presenter
        property: "holdsOrder"
        value: root.Window.visibility !== Window.Hidden && (pointerOver.hovered || root.hasFocusedControl)
    }

    // Whether the list scrolls is decided on its laid-out height.
    Binding {
        target: root.presenter
        property: "listContentHeight"
        value: stack.implicitHeight
    }

    Rectangle {
        anchors.fill: parent
        visible: root.drawsBackground
        radius: root.cornerRadius
        color: DesignTokens.panelBackground
    }

    Column {
        id: content
        width: parent.width
        onHeightChanged: dropFrames.republish()

        // 6 above the header, 8 below.
        Item {
            width: parent.width
            implicitHeight: Math.max(18, header.implicitHeight) + 14
            PanelHeader {
                id: header
                x: DesignTokens.contentInset
                y: 6
                width: parent.width - 2 * DesignTokens.contentInset
                statusText: root.presenter.statusText
                elidableName: root.presenter.statusName
                accent: root.store.isDragging
            }
        }

        NativeMenuSeparator {
            x: DesignTokens.contentInset
            width: parent.width - 2 * DesignTokens.contentInset
        }

        EmptyState {
            objectName: "emptyState"
            visible: !root.presenter.hasGroups
            width: parent.width
            showsMessage: root.presenter.emptyStateShowsMessage
            title: root.presenter.emptyStateTitle
            detail: root.presenter.emptyStateDetail
        }

        Flickable {
            id: roomList
            objectName: "roomList"
            visible: root.presenter.hasGroups
            width: parent.width
            height: root.presenter.listViewHeight
            contentWidth: width
            contentHeight: stack.implicitHeight
            interactive: root.presenter.scrolls
            clip: root.presenter.scrolls
            boundsBehavior: Flickable.StopAtBounds
            onContentYChanged: {
                dropFrames.republish()
                // The rows a screen below what shows are made before they scroll in.
                root.presenter.showRowsDownTo(contentY + 2 * height)
            }

            // A build made while the list stands scrolled shows what is in view.
            Connections {
                target: root.presenter
                function onListBuiltChanged() {
                    if (root.presenter.listBuilt)
                        root.presenter.showRowsDownTo(roomList.contentY + roomList.height)
                }
            }

            // A drag near the list's top or bottom edge scrolls it that way; the targets follow
            // the content under the pointer (DropFrames).
            readonly property real edgeZone: 28
            readonly property real dragY: root.store.isDragging ? root.store.dragLocation.y - y : NaN
            readonly property int dragEdge: !root.presenter.scrolls || isNaN(dragY) ? 0
                : dragY < edgeZone && contentY > 0 ? -1
                : dragY > height - edgeZone && contentY < contentHeight - height ? 1 : 0
            SmoothedAnimation {
                target: roomList
                property: "contentY"
                running: roomList.dragEdge !== 0
                to: roomList.dragEdge < 0 ? 0 : Math.max(0, roomList.contentHeight - roomList.height)
                velocity: 400
            }

            // A control that the keyboard focuses scrolls into view.
            function showFocused() {
                const item = root.Window.activeFocusItem
                if (!root.presenter.scrolls || !item)
                    return
                let inList = false
                for (let a = item; a && !inList; a = a.parent)
                    inList = a === roomList.contentItem
                if (!inList)
                    return
                const span = item.mapToItem(roomList.contentItem, 0, 0, item.width, item.height)
                contentY = root.presenter.listContentYShowing(contentY, span.y, span.y + span.height)
            }
            Connections {
                target: root.Window.window
                function onActiveFocusItemChanged() { roomList.showFocused() }
            }

            T.ScrollBar.vertical: T.ScrollBar {
                id: scrollBar
                // Shown while the list is longer than its view, so that one sees there is more;
                // stronger while it scrolls or is pointed at.
                policy: root.presenter.scrolls ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
                Accessible.ignored: !root.presenter.scrolls
                width: 8
                padding: 2
                contentItem: Rectangle {
                    objectName: "scrollBarThumb"
                    implicitWidth: 4
                    radius: 2
                    color: DesignTokens.primary
                    visible: root.presenter.scrolls
                    opacity: scrollBar.active || scrollBar.hovered ? 0.35 : 0.2
                    Behavior on opacity { NumberAnimation { duration: 300 } }
                }
            }

            Column {
                id: stack
                objectName: "roomStack"
                width: roomList.width
                onPositioningComplete: dropFrames.republish()

                // Sections never slide: one that changes place would cross the others, and
                // sections whose heights change at once would open bands or overlap while
                // they glide. They take their new places at once; a new one fades in with
                // the motion the store gave that change. A move stops a fade still running
                // on the same section, so the move finishes the fade: no section is left
                // half shown. A hidden panel (the list built as it opens) lays out at once.
                move: Transition {
                    enabled: root.Window.visibility !== Window.Hidden
                    MotionAnimation { property: "opacity"; to: 1; motion: root.store.lastMotion }
                }
                add: Transition {
                    enabled: root.Window.visibility !== Window.Hidden
                    MotionAnimation { property: "opacity"; from: 0; to: 1; motion: root.store.lastMotion }
                }

                Repeater {
                    model: root.presenter.activeGroups
                    delegate: GroupSection {
                        width: stack.width
                        headerLines: nowPlayingLines
                        store: root.store
                        frames: dropFrames
                        presenter: root.presenter
                    }
                }

                NativeMenuSeparator {
                    visible: root.presenter.hasActiveGroups && root.presenter.hasIdleGroups
                    x: DesignTokens.contentInset
                    width: parent.width - 2 * DesignTokens.contentInset
                }

                IdleRoomsSection {
                    objectName: "otherRooms"
                    visible: root.presenter.hasIdleGroups
                    width: parent.width
                    store: root.store
                    frames: dropFrames
                    presenter: root.presenter
                    groups: root.presenter.idleGroups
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
                presenter: root.presenter
                frames: dropFrames
            }
        }
    }

    // A separator-coloured hairline around the live panel, so that it stands apart from a
    // desktop of its own colour with or without a compositor's shadow.
    Rectangle {
        objectName: "panelOutline"
        anchors.fill: parent
        z: 9
        visible: root.drawsBackground
        radius: root.cornerRadius
        color: "transparent"
        border.width: 1
        border.color: DesignTokens.separator
    }

    // The drag chip floats above everything and takes no pointer input. It is kept whole
    // inside the panel and sits above the pointer's row; over the ungroup zone, a target of
    // one room or one whose top is near, above the target itself, so that it never hides the
    // target's label. With no room above, it goes below.
    DragChip {
        id: chip
        objectName: "dragChip"
        readonly property real pointerY: root.presenter.chipCenter.y + 14
        readonly property int targetKind: root.store.dropTargetKind
        readonly property rect targetFrame: targetKind === SonosStore.Ungroup ? dropFrames.ungroupFrame
            : targetKind === SonosStore.Group ? (dropFrames.groupFrames[root.store.dropTargetGroupID] ?? Qt.rect(0, 0, 0, 0))
            : Qt.rect(0, 0, 0, 0)
        readonly property bool clearsTarget: targetFrame.height > 0
            && (targetKind === SonosStore.Ungroup || targetFrame.height <= 90 || pointerY - targetFrame.y <= 60)
        // 24 clears the label of a row up to 32 points high that the pointer is on.
        readonly property real bottomEdge: clearsTarget ? Math.min(pointerY, targetFrame.y) - 6 : pointerY - 24
        x: Math.round(Math.max(4, Math.min(root.width - width - 4, root.presenter.chipCenter.x - width / 2)))
        y: Math.round(bottomEdge - height >= 2 ? bottomEdge - height
            : Math.min(root.height - height - 2, (clearsTarget ? targetFrame.y + targetFrame.height : pointerY) + 8))
        z: 10
        speakerName: root.store.draggedSpeakerName
        maximumWidth: root.width - 8
        symbol: root.presenter.chipSymbol
        targetText: root.presenter.chipTargetText
        opacity: root.store.isDragging ? 1 : 0
        scale: root.store.isDragging ? 1 : 0.92
        visible: opacity > 0
        Behavior on opacity { MotionAnimation { motion: SonosMotion.QuickSettle } }
        Behavior on scale { MotionAnimation { motion: SonosMotion.QuickSettle } }
    }
}
