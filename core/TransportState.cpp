// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransportState.h"

#include <array>

namespace TransportStates {

namespace {
// Converts between playback states and their raw texts through one table scanned in both
// directions, so each pair is written once. A new state needs a row here, or rawValue turns it
// into "UNKNOWN".
constexpr std::array<std::pair<TransportState, const char16_t *>, 5> kRawValues { {
    { TransportState::playing, u"PLAYING" },
    { TransportState::paused, u"PAUSED_PLAYBACK" },
    { TransportState::stopped, u"STOPPED" },
    { TransportState::transitioning, u"TRANSITIONING" },
    { TransportState::unknown, u"UNKNOWN" },
} };
} // namespace

QString rawValue(TransportState state)
{
    for (const auto &[s, text] : kRawValues)
        if (s == state) return QString::fromUtf16(text);
    return QStringLiteral("UNKNOWN");
}

std::optional<TransportState> fromRawValue(const QString &text)
{
    for (const auto &[s, raw] : kRawValues)
        if (text == QStringView(raw)) return s;
    return std::nullopt;
}

TransportState fromUPnP(const QString &text)
{
    // Upper-casing lets "Playing" match the "PLAYING" row; a text without a row gives none, which
    // value_or turns into unknown.
    return fromRawValue(text.toUpper()).value_or(TransportState::unknown);
}

bool isPlaying(TransportState state)
{
    return state == TransportState::playing || state == TransportState::transitioning;
}

} // namespace TransportStates
