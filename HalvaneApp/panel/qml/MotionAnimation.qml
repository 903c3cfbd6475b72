// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Halvane

// A number animation with one of the named motions of SonosMotion.
NumberAnimation {
    property int motion: SonosMotion.Settle

    duration: SonosMotion.duration(motion)
    easing: SonosMotion.easing(motion)
}
