import QtQuick
import Halvane

// The desktop's own tooltip for the control it sits in, after a short hover.
Item {
    id: root

    property string text
    property bool hovered: false

    onHoveredChanged: {
        if (hovered && text.length > 0)
            delay.restart()
        else {
            delay.stop()
            NativeToolTip.hide(root)
        }
    }
    onTextChanged: if (hovered) NativeToolTip.update(root, text)
    Component.onDestruction: NativeToolTip.hide(root)

    Timer {
        id: delay
        interval: 700
        onTriggered: NativeToolTip.show(root, root.text)
    }
}
