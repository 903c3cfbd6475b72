// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// One of our symbol drawings, tinted in `color`, as high as `pointSize` (tall symbols a
// little higher). With `replaceTransition` a change of `name` scales the old glyph down and the
// new one up while they cross-fade.
Item {
    id: root

    property string name
    property real pointSize: DesignTokens.bodySize
    property color color: DesignTokens.primary
    property string weight: "regular"
    property bool replaceTransition: false

    property string previousName: name

    readonly property real drawnHeight: pointSize * SymbolCatalog.heightScale(name)
    implicitWidth: Math.round(drawnHeight * SymbolCatalog.aspectRatio(name))
    implicitHeight: Math.round(drawnHeight)
    Accessible.ignored: true

    onNameChanged: {
        if (replaceTransition && previousName !== "" && previousName !== name) {
            // Made at the first change: most symbols never change, and every row has several.
            if (!swap)
                swap = swapComponent.createObject(root)
            swap.replace(previousName)
        }
        previousName = name
    }
    property var swap: null

    Image {
        id: current
        anchors.centerIn: parent
        width: root.width
        height: root.height
        source: SymbolCatalog.source(root.name, root.color, root.weight)
        sourceSize.width: Math.ceil(width * SymbolCatalog.devicePixelRatio)
        sourceSize.height: Math.ceil(height * SymbolCatalog.devicePixelRatio)
        cache: false
    }

    // The old glyph, shrinking and fading out while the new one grows in.
    Component {
        id: swapComponent
        Image {
            id: outgoing
            anchors.centerIn: parent
            z: -1
            sourceSize.width: Math.ceil(width * SymbolCatalog.devicePixelRatio)
            sourceSize.height: Math.ceil(height * SymbolCatalog.devicePixelRatio)
            cache: false
            opacity: 0
            visible: opacity > 0

            function replace(name: string) {
                source = SymbolCatalog.source(name, root.color, root.weight)
                height = Math.round(root.pointSize * SymbolCatalog.heightScale(name))
                width = Math.round(height * SymbolCatalog.aspectRatio(name))
                animation.restart()
            }

            ParallelAnimation {
                id: animation
                NumberAnimation { target: outgoing; property: "opacity"; from: 1; to: 0; duration: 160; easing.type: Easing.OutCubic }
                NumberAnimation { target: outgoing; property: "scale"; from: 1; to: 0.6; duration: 160; easing.type: Easing.OutCubic }
                NumberAnimation { target: current; property: "opacity"; from: 0; to: 1; duration: 160; easing.type: Easing.OutCubic }
                NumberAnimation { target: current; property: "scale"; from: 0.6; to: 1; duration: 200; easing.type: Easing.OutBack }
            }
        }
    }
}
