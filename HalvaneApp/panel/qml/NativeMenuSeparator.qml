// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Halvane

// A one-point line in the separator colour across the width the parent gives it; parents
// add their own insets. Never read by accessibility tools.
Rectangle {
    implicitHeight: 1
    color: DesignTokens.separator
    Accessible.ignored: true
}
