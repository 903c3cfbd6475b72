// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// A speaker's mute button and volume slider. It shows `volume` except while the user moves
// the knob: then it follows the hand (store updates do not make it jump), reports every
// value through change() and the final one through commit() on release, after which it
// shows `volume` again.
Row {
    id: root

    property string speakerName
    property int volume: 0
    property bool isMuted: false

    signal toggleMute()
    signal change(int value)
    signal commit(int value)

    // The value under the user's hand, NaN outside an interaction.
    property real dragValue: NaN
    readonly property bool interacting: !isNaN(dragValue)
    readonly property int shownVolume: interacting ? texts.rounded(dragValue) : volume

    VolumePresenter {
        id: texts
        speakerName: root.speakerName
        volume: root.shownVolume
        isMuted: root.isMuted
    }

    spacing: 3

    GlyphButton {
        id: muteButton
        objectName: "muteButton"
        anchors.verticalCenter: parent.verticalCenter
        size: 22
        symbol: texts.muteSymbol
        pointSize: 11.5
        weight: "medium"
        symbolColor: root.isMuted ? DesignTokens.tertiary : DesignTokens.secondary
        text: texts.muteButtonLabel
        helpText: text
        onClicked: root.toggleMute()
    }

    // The slider: a track with a white fill and a round knob. Pressing the track moves the
    // knob there; pressing the knob takes hold of it where it was grabbed.
    Item {
        id: slider
        objectName: "volumeSlider"
        anchors.verticalCenter: parent.verticalCenter
        width: 116
        height: 20
        opacity: root.isMuted ? 0.45 : 1
        Behavior on opacity { MotionAnimation { motion: SonosMotion.Settle } }

        // Read by the accessibility bridge of a slider.
        readonly property real value: root.interacting ? root.dragValue : root.volume
        readonly property real minimumValue: 0
        readonly property real maximumValue: 100

        readonly property real knobSize: 16
        readonly property real travel: width - knobSize
        readonly property real knobX: value / 100 * travel

        function valueAt(x: real): real {
            return Math.max(0, Math.min(100, (x - knobSize / 2) / travel * 100))
        }

        Accessible.role: Accessible.Slider
        Accessible.name: texts.sliderAccessibleName
        Accessible.description: texts.sliderAccessibleValue
        Accessible.ignored: !visible

        // A screen reader's increase and decrease actions step as the arrow keys do.
        function accessibleIncreaseAction() { root.step(texts.keyStep(Qt.Key_Up, Qt.NoModifier)) }
        function accessibleDecreaseAction() { root.step(texts.keyStep(Qt.Key_Down, Qt.NoModifier)) }

        // The keys step the volume as the hand does, through change(): the store debounces
        // a burst of them and sends the last.
        activeFocusOnTab: true
        Keys.onPressed: (event) => {
            const step = texts.keyStep(event.key, event.modifiers)
            if (step === 0 || root.interacting)
                return
            event.accepted = true
            root.step(step)
        }
        FocusRing { shown: slider.activeFocus; outset: 2; controlRadius: slider.height / 2 }

        Rectangle {
            id: track
            x: 1
            y: Math.round((parent.height - height) / 2)
            width: parent.width - 2
            height: 4
            radius: 2
            color: DesignTokens.sliderTrack
            Rectangle {
                width: slider.knobX + slider.knobSize / 2
                height: parent.height
                radius: 2
                color: DesignTokens.sliderFill
            }
            // A hairline keeps the track's extent visible where the fill meets a light panel.
            Rectangle {
                anchors.fill: parent
                radius: 2
                color: "transparent"
                border.width: 1
                border.color: DesignTokens.sliderTrackEdge
            }
        }

        Rectangle {
            objectName: "volumeKnob"
            x: Math.round(slider.knobX)
            y: Math.round((parent.height - height) / 2)
            width: slider.knobSize
            height: slider.knobSize
            radius: width / 2
            color: DesignTokens.sliderKnob
            border.width: 1
            border.color: DesignTokens.sliderKnobBorder
        }

        MouseArea {
            id: sliderArea
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true

            property real grabOffset: 0

            onPressed: (mouse) => {
                const knobCenter = slider.knobX + slider.knobSize / 2
                if (Math.abs(mouse.x - knobCenter) <= slider.knobSize / 2) {
                    grabOffset = mouse.x - knobCenter
                } else {
                    grabOffset = 0
                    root.moveTo(slider.valueAt(mouse.x))
                }
            }
            onPositionChanged: (mouse) => {
                if (pressed)
                    root.moveTo(slider.valueAt(mouse.x - grabOffset))
            }
            onReleased: root.finishInteraction()
            onCanceled: root.finishInteraction()
        }

        HelpTip { text: texts.sliderTooltip; hovered: sliderArea.containsMouse && !sliderArea.pressed }
    }

    function moveTo(value: real) {
        if (interacting && value === dragValue)
            return
        dragValue = value
        change(texts.rounded(value))
    }

    // A step of the keys or a screen reader while no knob is held.
    function step(delta: int) {
        if (interacting)
            return
        const value = Math.max(0, Math.min(100, volume + delta))
        if (value !== volume)
            change(value)
    }

    function finishInteraction() {
        if (!interacting)
            return
        const value = texts.rounded(dragValue)
        dragValue = NaN
        // From here on the store's value shows again; it already holds `value`.
        commit(value)
    }
}
