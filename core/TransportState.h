// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// Playback state of a group, in the speakers' own words.
enum class TransportState { playing, paused, stopped, transitioning, unknown };

namespace TransportStates {

// "PLAYING", "PAUSED_PLAYBACK", "STOPPED", "TRANSITIONING", "UNKNOWN".
QString rawValue(TransportState state);
// Exact, case-sensitive match of a raw text.
std::optional<TransportState> fromRawValue(const QString &text);
// What a speaker reports, in any letter case; anything else is `unknown`.
TransportState fromUPnP(const QString &text);
// A group that is starting up already counts as playing.
bool isPlaying(TransportState state);

} // namespace TransportStates
