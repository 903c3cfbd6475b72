// SPDX-License-Identifier: GPL-3.0-or-later
import QtQuick
import Halvane

// A colour animation with one of the named motions of SonosMotion.
ColorAnimation {
    property int motion: SonosMotion.Settle

    duration: SonosMotion.duration(motion)
    easing: SonosMotion.easing(motion)
}
