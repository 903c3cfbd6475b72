// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosGroup.h"

#include <QList>
#include <QString>

// Texts and choices of one group's rows: the now-playing row (titles, play/pause, next
// track, the home-theatre pills) and each speaker row (badge, handle, context menu).
namespace GroupRowTexts {

// "TV Audio", the trimmed title, or a word for the transport state.
QString nowPlayingTitle(const SonosGroup &group);
// Artist, room count and "Paused" as apply, joined by " · "; empty when none applies.
QString nowPlayingSubtitle(const SonosGroup &group);

QString playPauseSymbol(bool isPlaying); // "pause.fill" / "play.fill"
QString playPauseTooltip(bool isPlaying); // "Pause" / "Play"
QString playPauseAccessibleName(bool isPlaying, const QString &displayName);
QString nextTrackTooltip();
// The next-track button shows only for a playing group that is not on its TV input.
bool showsNextTrack(const SonosGroup &group);
// The pills show only on TV input with known settings.
bool showsHomeTheaterToggles(const SonosGroup &group);

enum class HomeTheaterSetting { speechEnhancement, nightSound };
struct ToggleTexts {
    QString title;
    QString symbol;
    QString tooltip;
    QString accessibleName;

    bool operator==(const ToggleTexts &) const = default;
};
ToggleTexts toggleTexts(HomeTheaterSetting setting, bool isOn);

QString badgeSymbol(bool isHomeTheater); // "tv.and.hifispeaker.fill" / "hifispeaker.fill"
double badgeGlyphSize(bool isHomeTheater); // 10.5 / 12
// Lit while the group plays and the speaker is audible.
bool badgeIsActive(const SonosGroup &group, const SonosSpeaker &speaker);
QString handleTooltip(bool groupHasSeveralMembers);
QString bondedSubText(); // "with Sub"
QString notRespondingText(); // "Not responding", under a speaker whose reads keep failing

// One entry of a speaker row's context menu, in display order.
struct MenuItem {
    enum class Kind { action, divider, submenu };
    enum class Command { none, join, ungroup, toggleMute, toggleSpeechEnhancement, toggleNightSound };

    Kind kind = Kind::action;
    QString title;
    Command command = Command::none;
    QString targetCoordinatorID; // join only
    QList<MenuItem> children; // submenu only

    static MenuItem divider() { return { Kind::divider, {}, Command::none, {}, {} }; }
    bool operator==(const MenuItem &) const = default;
};

// "Group With" (other groups), "Ungroup …", a divider, Mute/Unmute, and the two
// home-theatre entries when the group is on TV input with known settings.
QList<MenuItem> contextMenu(const SonosSpeaker &speaker, const SonosGroup &group, const QList<SonosGroup> &groups);

} // namespace GroupRowTexts
