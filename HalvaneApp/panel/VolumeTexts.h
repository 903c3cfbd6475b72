// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The volume control's glyph, tooltips and accessibility texts, its rounding and its keys.
namespace VolumeTexts {

// Nearest whole number, halves away from zero (49.5 gives 50), clamped to 0…100.
int rounded(double value);
// How far a key moves a focused slider: the arrows 2 (Right and Up louder), Page Up and Page
// Down 10; 0 for any other key, and for any modifier but the keypad's.
int keyStep(int key, int modifiers);

// "speaker.slash.fill" when muted, else by level: 0, 1–33, 34–66, 67 and above.
QString muteSymbol(int volume, bool isMuted);
// "Unmute Kitchen" / "Mute Kitchen": the mute button's tooltip and accessibility name.
QString muteButtonLabel(const QString &speakerName, bool isMuted);
QString sliderAccessibleName(const QString &speakerName); // "Kitchen volume"
QString sliderAccessibleValue(int volume, bool isMuted); // "40 percent" / "Muted"
QString sliderTooltip(int volume, bool isMuted); // "40%" / "Muted"

} // namespace VolumeTexts
