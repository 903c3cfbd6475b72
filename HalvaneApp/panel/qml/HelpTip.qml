// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Halvane

// The desktop's own tooltip for the control it sits in, after a short rest of the pointer.
Item {
    id: root

    property string text
    property bool hovered: false

    onHoveredChanged: {
        if (hovered && text.length > 0)
            NativeToolTip.showAfterRest(root, text)
        else
            NativeToolTip.hide(root)
    }
    onTextChanged: if (hovered) NativeToolTip.update(root, text)
    Component.onDestruction: NativeToolTip.hide(root)
}
