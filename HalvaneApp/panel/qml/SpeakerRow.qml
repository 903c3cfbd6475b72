// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Halvane

// One speaker: its badge and name as the drag handle for regrouping, then its volume.
// A secondary click opens its context menu. The row is always as high; what it shows is made
// at once or, in the tray's panel of a big household, once the list scrolls near it
// (PanelPresenter.buildsRowsInView).
Item {
    id: root
    objectName: "speakerRow"

    required property SonosStore store
    required property DropFrames frames
    required property PanelPresenter presenter
    required property string groupID
    // The speaker's row of its group's MemberListModel.
    required property var model

    // The delegate's model row is null while a removed row is taken down.
    readonly property string speakerID: model ? model.speakerID : ""
    readonly property bool isBeingDragged: store.draggedSpeakerID === speakerID

    // Its height and the 4 points of spacing or padding that come with every row.
    readonly property real buildTicket: presenter.takeRowTicket(presenter.speakerRowHeight + 4)

    implicitHeight: presenter.speakerRowHeight
    opacity: isBeingDragged ? DesignTokens.draggedRowOpacity : 1
    Behavior on opacity { MotionAnimation { motion: SonosMotion.QuickSettle } }

    // The Menu key or Shift+F10 on any of the row's controls opens its menu under the name.
    function openMenuFromKeyboard() {
        const shown = content.itemAt(0)
        if (shown)
            SpeakerContextMenu.popupFromKeyboard(root.store, root.speakerID, root.groupID,
                                                 shown.mapToGlobal(0, shown.height))
    }
    Keys.onPressed: (event) => {
        if (SpeakerContextMenu.opensOnKey(event.key, event.modifiers)) {
            event.accepted = true
            root.openMenuFromKeyboard()
        }
    }

    // A repeater of one or none: unlike a Loader, it makes a bound delegate.
    Repeater {
        id: content
        model: root.model !== null && root.buildTicket < root.presenter.buildsDownTo ? 1 : 0

        delegate: Item {
            width: root.width
            height: root.height
            // A speaker whose reads keep failing shows dimmed, with no volume to turn: its
            // last values would be a guess.
            opacity: root.model.isResponding ? 1 : 0.5
            // Regrouped from its menu by the keyboard, the speaker keeps the focus in its new place.
            Component.onCompleted: if (SpeakerContextMenu.keyboardSpeakerID === root.speakerID) handle.forceActiveFocus(Qt.TabFocusReason)

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (eventPoint) => SpeakerContextMenu.popup(root.store, root.speakerID, root.groupID,
                                                                   root.mapToGlobal(eventPoint.position))
            }

            RowLayout {
                id: row
                anchors.fill: parent
                spacing: 8

                Item {
                    id: handle
                    objectName: "dragHandle"
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.model.name
                    Accessible.description: root.model.isResponding ? root.model.handleTooltip
                                                                    : PanelLabels.notRespondingText
                    Accessible.ignored: !visible

                    // The speaker itself, for the keyboard: its menu regroups it as a drag does.
                    activeFocusOnTab: true
                    Keys.onSpacePressed: root.openMenuFromKeyboard()
                    Keys.onReturnPressed: root.openMenuFromKeyboard()
                    Keys.onEnterPressed: root.openMenuFromKeyboard()
                    FocusRing { shown: handle.activeFocus; outset: 2; controlRadius: 8 }

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        spacing: 9

                        MenuIconBadge {
                            id: badge
                            anchors.verticalCenter: parent.verticalCenter
                            systemName: root.model.badgeSymbol
                            isActive: root.model.badgeIsActive
                            size: 26
                            glyphSize: root.model.badgeGlyphSize
                        }
                        Column {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - badge.width - parent.spacing
                            Text {
                                id: nameText
                                objectName: "speakerName"
                                width: parent.width
                                text: root.model.name
                                textFormat: Text.PlainText
                                color: DesignTokens.primary
                                font.pixelSize: DesignTokens.bodySize
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                Accessible.ignored: true
                            }
                            Text {
                                objectName: "speakerSubtitle"
                                textFormat: Text.PlainText
                                visible: root.model.hasBondedSub || !root.model.isResponding
                                text: root.model.isResponding ? PanelLabels.bondedSubText : PanelLabels.notRespondingText
                                color: DesignTokens.secondary
                                font.pointSize: DesignTokens.pointSize(10.5)
                                Accessible.ignored: true
                            }
                        }
                    }

                    MouseArea {
                        id: dragArea
                        objectName: "dragArea"
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton
                        hoverEnabled: true
                        preventStealing: true
                        cursorShape: root.isBeingDragged ? Qt.ClosedHandCursor : Qt.OpenHandCursor

                        property point pressPoint
                        property bool dragging: false
                        // The handle's tooltip waits for the pointer to move over it after a drag:
                        // right after a drop the pointer rests on some handle, and a long tooltip
                        // popping up there would be noise.
                        property bool tipArmed: true
                        property point restPoint: Qt.point(-1, -1)

                        // Likewise after a menu: its action done, the pointer rests where it chose.
                        function disarmTip() {
                            tipArmed = false
                            restPoint = Qt.point(-1, -1)
                        }
                        Connections {
                            target: root.store
                            function onIsDraggingChanged() { if (root.store.isDragging) dragArea.disarmTip() }
                        }
                        Connections {
                            target: SpeakerContextMenu
                            function onIsOpenChanged() { dragArea.disarmTip() }
                        }
                        onExited: tipArmed = !root.store.isDragging && !SpeakerContextMenu.isOpen
                        onContainsMouseChanged: if (containsMouse && !tipArmed) restPoint = Qt.point(mouseX, mouseY)

                        onPressed: (mouse) => {
                            pressPoint = Qt.point(mouse.x, mouse.y)
                            dragging = false
                        }
                        onPositionChanged: (mouse) => {
                            if (!pressed) {
                                if (tipArmed || root.store.isDragging || SpeakerContextMenu.isOpen)
                                    return
                                if (restPoint.x < 0)
                                    restPoint = Qt.point(mouse.x, mouse.y)
                                else if (Math.hypot(mouse.x - restPoint.x, mouse.y - restPoint.y) >= 3)
                                    tipArmed = true
                                return
                            }
                            if (!dragging && Math.hypot(mouse.x - pressPoint.x, mouse.y - pressPoint.y) < 4)
                                return
                            dragging = true
                            root.frames.moveDrag(root.store, root.speakerID, mapToItem(root.frames.space, mouse.x, mouse.y))
                        }
                        onReleased: {
                            if (!dragging)
                                return
                            dragging = false
                            root.store.endDrag()
                        }
                        onCanceled: {
                            if (!dragging)
                                return
                            dragging = false
                            root.store.cancelDrag()
                        }

                        HelpTip {
                            objectName: "handleTip"
                            // A name cut short shows whole here.
                            text: nameText.truncated ? root.model.name + "\n" + root.model.handleTooltip
                                                     : root.model.handleTooltip
                            hovered: dragArea.containsMouse && !dragArea.pressed && dragArea.tipArmed
                        }
                    }
                }

                VolumeControl {
                    objectName: "volumeControl"
                    Layout.alignment: Qt.AlignVCenter
                    enabled: root.model.isResponding
                    speakerName: root.model.name
                    volume: root.model.volume
                    isMuted: root.model.isMuted
                    onToggleMute: root.store.toggleMute(root.speakerID)
                    onChange: (value) => root.store.setVolume(root.speakerID, value, false)
                    onCommit: (value) => root.store.setVolume(root.speakerID, value, true)
                }
            }
        }
    }
}
