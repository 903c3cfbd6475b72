// SPDX-License-Identifier: GPL-3.0-or-later
pragma ComponentBehavior: Bound
import QtQuick
import Halvane

// The flat stand-in for a captured menu: the panel on a window-coloured rounded card with a
// hairline edge, 24 points in from a plain grey backdrop.
Rectangle {
    id: root

    required property SonosStore store
    required property AppUpdater updater
    property real panelHeight: 120

    width: DesignTokens.panelWidth + 48
    height: panelHeight + 48
    color: DesignTokens.dark ? Qt.rgba(0.12, 0.12, 0.12, 1) : Qt.rgba(0.86, 0.86, 0.86, 1)

    Rectangle {
        x: 24
        y: 24
        width: DesignTokens.panelWidth
        height: root.panelHeight
        radius: 18
        color: DesignTokens.windowBackground
        border.width: 1
        border.color: DesignTokens.separator

        PopoverView {
            store: root.store
            updater: root.updater
            presenter: PanelPresenter { store: root.store }
            drawsBackground: false
        }
    }
}
