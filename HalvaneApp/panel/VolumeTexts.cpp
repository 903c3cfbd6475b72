// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/VolumeTexts.h"

#include <QCoreApplication>
#include <Qt>

#include <algorithm>
#include <cmath>

namespace VolumeTexts {

// Pure functions behind a volume slider: they turn a position into a whole volume, a key into a
// step, and a volume with its mute flag into a glyph name or translated text. Mute wins over the
// level wherever both are given.
int rounded(double value)
{
    // NaN would pass through the clamp, and converting it to int is undefined. Infinities give 0
    // here too, not 100.
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(std::round(value), 0.0, 100.0));
}

int keyStep(int key, int modifiers)
{
    // Qt may flag arrow keys as keypad keys, so that bit is masked out first; Shift or Ctrl still
    // gives 0.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return 0;
    switch (key) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        return 2;
    case Qt::Key_Left:
    case Qt::Key_Down:
        return -2;
    case Qt::Key_PageUp:
        return 10;
    case Qt::Key_PageDown:
        return -10;
    default:
        return 0;
    }
}

QString muteSymbol(int volume, bool isMuted)
{
    if (isMuted) return QStringLiteral("speaker.slash.fill");
    // The checks run upwards, so each needs only its upper bound: 33 gives one wave, 34 two, 67
    // three.
    if (volume <= 0) return QStringLiteral("speaker.fill");
    if (volume <= 33) return QStringLiteral("speaker.wave.1.fill");
    if (volume <= 66) return QStringLiteral("speaker.wave.2.fill");
    return QStringLiteral("speaker.wave.3.fill");
}

QString muteButtonLabel(const QString &speakerName, bool isMuted)
{
    return (isMuted ? QCoreApplication::translate("VolumeTexts", "Unmute %1")
                    : QCoreApplication::translate("VolumeTexts", "Mute %1"))
        .arg(speakerName);
}

QString sliderAccessibleName(const QString &speakerName)
{
    return QCoreApplication::translate("VolumeTexts", "%1 volume").arg(speakerName);
}

QString sliderAccessibleValue(int volume, bool isMuted)
{
    return isMuted ? QCoreApplication::translate("VolumeTexts", "Muted")
                   : QCoreApplication::translate("VolumeTexts", "%1 percent").arg(volume);
}

QString sliderTooltip(int volume, bool isMuted)
{
    return isMuted ? QCoreApplication::translate("VolumeTexts", "Muted")
                   : QCoreApplication::translate("VolumeTexts", "%1%").arg(volume);
}

} // namespace VolumeTexts
