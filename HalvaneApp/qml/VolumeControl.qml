pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Halvane

// A speaker's mute button and volume slider. It shows `volume` except while the user moves
// the knob: then it follows the hand (store updates do not make it jump), reports every
// value through change() and the final one through commit() on release.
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
    readonly property int shownVolume: interacting ? ViewTexts.roundedVolume(dragValue) : volume

    spacing: 3

    GlyphButton {
        id: muteButton
        objectName: "muteButton"
        anchors.verticalCenter: parent.verticalCenter
        size: 22
        symbol: ViewTexts.muteSymbol(root.shownVolume, root.isMuted)
        pointSize: 11.5
        weight: "medium"
        symbolColor: root.isMuted ? DesignTokens.tertiary : DesignTokens.secondary
        text: ViewTexts.muteButtonLabel(root.speakerName, root.isMuted)
        helpText: text
        onClicked: root.toggleMute()
    }

    T.Slider {
        id: slider
        objectName: "volumeSlider"
        anchors.verticalCenter: parent.verticalCenter
        width: 116
        implicitHeight: 20
        from: 0
        to: 100
        stepSize: 0
        live: true
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        value: root.volume
        opacity: root.isMuted ? 0.45 : 1
        Behavior on opacity { NumberAnimation { duration: SonosMotion.duration(SonosMotion.Settle); easing: SonosMotion.easing(SonosMotion.Settle) } }

        Accessible.role: Accessible.Slider
        Accessible.name: ViewTexts.sliderAccessibleName(root.speakerName)
        Accessible.description: ViewTexts.sliderAccessibleValue(root.shownVolume, root.isMuted)

        onMoved: {
            root.dragValue = value
            root.change(ViewTexts.roundedVolume(value))
            // Keys and the wheel have no release: each of their steps is final.
            if (!pressed)
                root.finishInteraction()
        }
        onPressedChanged: if (!pressed) root.finishInteraction()

        background: Item {
            implicitWidth: 116
            implicitHeight: 20
            Rectangle {
                id: track
                x: slider.leftPadding + 1
                y: Math.round((parent.height - height) / 2)
                width: parent.width - slider.leftPadding - slider.rightPadding - 2
                height: 4
                radius: 2
                color: DesignTokens.sliderTrack
                Rectangle {
                    width: Math.max(height, slider.visualPosition * parent.width)
                    height: parent.height
                    radius: 2
                    color: DesignTokens.sliderFill
                }
            }
        }

        handle: Rectangle {
            x: Math.round(slider.leftPadding + slider.visualPosition * (slider.availableWidth - width))
            y: Math.round((slider.height - height) / 2)
            implicitWidth: 16
            implicitHeight: 16
            radius: 8
            color: DesignTokens.sliderKnob
            border.width: 1
            border.color: DesignTokens.sliderKnobBorder
        }

        HelpTip { text: ViewTexts.sliderTooltip(root.shownVolume, root.isMuted); hovered: slider.hovered }
    }

    function finishInteraction() {
        if (!interacting)
            return
        const value = ViewTexts.roundedVolume(dragValue)
        dragValue = NaN
        // Back to the store's value, which it has already set to that value.
        slider.value = Qt.binding(() => root.volume)
        commit(value)
    }
}
