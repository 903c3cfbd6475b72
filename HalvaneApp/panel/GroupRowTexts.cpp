// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/GroupRowTexts.h"

#include <QCoreApplication>

namespace GroupRowTexts {

// Derives the fixed wording, symbol names and show-or-hide choices of a group's rows from the
// values passed in. The functions keep no state and can be called in any order, but some build on
// others: the subtitle asks for the title so as not to say "Paused" twice, and the context menu
// uses the same test as the home-theatre pills. GroupListModel calls the group-row functions from
// its role getters, both to answer reads and to detect changes, so equal input must give equal
// output.
QString nowPlayingTitle(const SonosGroup &group)
{
    if (group.nowPlaying.isTVInput) return QCoreApplication::translate("GroupRowTexts", "TV Audio");
    // A title of nothing but white space counts as missing and falls through to the transport
    // state.
    const QString title = group.nowPlaying.title.trimmed();
    if (!title.isEmpty()) return title;
    switch (group.transportState) {
    case TransportState::paused:
        return QCoreApplication::translate("GroupRowTexts", "Paused");
    case TransportState::playing:
    case TransportState::transitioning:
        return QCoreApplication::translate("GroupRowTexts", "Playing");
    case TransportState::stopped:
    case TransportState::unknown:
        break;
    }
    return QCoreApplication::translate("GroupRowTexts", "Not Playing");
}

// Collects the parts in display order, so a missing one leaves no stray separator. A paused track
// with an artist in a group of three gives artist, room count and "Paused"; on TV input only the
// room count can remain.
QString nowPlayingSubtitle(const SonosGroup &group)
{
    QStringList parts;
    const bool tv = group.nowPlaying.isTVInput;
    const QString artist = group.nowPlaying.artist.trimmed();
    if (!artist.isEmpty() && !tv) parts.append(artist);
    // Passing the member count as n lets Qt fill in %n and choose the plural form from the loaded
    // translation.
    if (group.isMultiSpeaker())
        parts.append(QCoreApplication::translate("GroupRowTexts", "%n room(s)", nullptr, int(group.members.size())));
    const QString paused = QCoreApplication::translate("GroupRowTexts", "Paused");
    // An untitled paused group already has "Paused" as its title, so the word is not repeated
    // here. Both sides of the comparison are translated, so it holds in every language.
    if (group.transportState == TransportState::paused && !tv && nowPlayingTitle(group) != paused) parts.append(paused);
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString playPauseSymbol(bool isPlaying)
{
    return isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

QString playPauseTooltip(bool isPlaying)
{
    return isPlaying ? QCoreApplication::translate("GroupRowTexts", "Pause")
                     : QCoreApplication::translate("GroupRowTexts", "Play");
}

// The name goes in after translation, so a translation can place %1 wherever its grammar needs it.
QString playPauseAccessibleName(bool isPlaying, const QString &displayName)
{
    return (isPlaying ? QCoreApplication::translate("GroupRowTexts", "Pause %1")
                      : QCoreApplication::translate("GroupRowTexts", "Play %1"))
        .arg(displayName);
}

QString nextTrackTooltip()
{
    return QCoreApplication::translate("GroupRowTexts", "Next Track");
}

// Transitioning is meant to count as playing here as it does for the play/pause button, since both
// ask TransportStates::isPlaying().
bool showsNextTrack(const SonosGroup &group)
{
    return TransportStates::isPlaying(group.transportState) && !group.nowPlaying.isTVInput;
}

// contextMenu() relies on the has_value() part of this test before it dereferences the settings.
bool showsHomeTheaterToggles(const SonosGroup &group)
{
    return group.nowPlaying.isTVInput && group.homeTheaterAudio.has_value();
}

// Each braced list fills ToggleTexts by position: title, symbol, tooltip, accessible name. Only
// the tooltip changes with the state for Speech, while Night also switches its symbol; the
// accessible name stays the same, so it does not tell whether the setting is on.
ToggleTexts toggleTexts(HomeTheaterSetting setting, bool isOn)
{
    if (setting == HomeTheaterSetting::speechEnhancement)
        //: The short title of the Speech Enhancement pill
        return { QCoreApplication::translate("GroupRowTexts", "Speech"), QStringLiteral("person.wave.2.fill"),
            isOn ? QCoreApplication::translate("GroupRowTexts", "Speech Enhancement: On \u2014 Click to turn off")
                 : QCoreApplication::translate(
                     "GroupRowTexts", "Speech Enhancement: Off \u2014 Boost TV dialogue clarity"),
            QCoreApplication::translate("GroupRowTexts", "Speech Enhancement") };
    //: The short title of the Night Sound pill
    return { QCoreApplication::translate("GroupRowTexts", "Night"),
        isOn ? QStringLiteral("moon.fill") : QStringLiteral("moon"),
        isOn ? QCoreApplication::translate("GroupRowTexts", "Night Sound: On \u2014 Click to turn off")
             : QCoreApplication::translate(
                 "GroupRowTexts", "Night Sound: Off \u2014 Reduce loud sounds and boost quiet audio"),
        QCoreApplication::translate("GroupRowTexts", "Night Sound") };
}

QString badgeSymbol(bool isHomeTheater)
{
    return isHomeTheater ? QStringLiteral("tv.and.hifispeaker.fill") : QStringLiteral("hifispeaker.fill");
}

double badgeGlyphSize(bool isHomeTheater)
{
    return isHomeTheater ? 10.5 : 12;
}

// Mute is looked at per speaker, so in one playing group a muted speaker's badge is dark while the
// others stay lit.
bool badgeIsActive(const SonosGroup &group, const SonosSpeaker &speaker)
{
    return TransportStates::isPlaying(group.transportState) && !speaker.isMuted;
}

QString handleTooltip(bool groupHasSeveralMembers)
{
    return groupHasSeveralMembers ? QCoreApplication::translate(
               "GroupRowTexts", "Drag onto another room to move it, or to the bottom of the menu to ungroup")
                                  : QCoreApplication::translate("GroupRowTexts", "Drag onto another room to group");
}

QString bondedSubText()
{
    return QCoreApplication::translate("GroupRowTexts", "with Sub");
}

QString notRespondingText()
{
    return QCoreApplication::translate("GroupRowTexts", "Not responding");
}

QList<MenuItem> contextMenu(const SonosSpeaker &speaker, const SonosGroup &group, const QList<SonosGroup> &groups)
{
    using Kind = MenuItem::Kind;
    using Command = MenuItem::Command;
    QList<MenuItem> items;

    QList<MenuItem> joins;
    // The speaker's own group is left out by coordinatorID. Each remaining group becomes a join
    // entry carrying its coordinatorID as the target, so the command does not depend on the
    // displayed name.
    for (const SonosGroup &other : groups)
        if (other.coordinatorID != group.coordinatorID)
            joins.append({ Kind::action, other.displayName(), Command::join, other.coordinatorID, {} });
    // With no other group to join, the submenu is left out rather than shown empty.
    if (!joins.isEmpty())
        items.append(
            { Kind::submenu, QCoreApplication::translate("GroupRowTexts", "Group With"), Command::none, {}, joins });
    if (group.isMultiSpeaker())
        items.append({ Kind::action, QCoreApplication::translate("GroupRowTexts", "Ungroup %1").arg(speaker.name),
            Command::ungroup, {}, {} });
    items.append(MenuItem::divider());
    // The label names what a click will do, not the present state: a muted speaker gets "Unmute".
    items.append({ Kind::action,
        speaker.isMuted ? QCoreApplication::translate("GroupRowTexts", "Unmute")
                        : QCoreApplication::translate("GroupRowTexts", "Mute"),
        Command::toggleMute, {}, {} });
    if (showsHomeTheaterToggles(group)) {
        // The dereference is valid only inside this branch, where the settings are known to exist.
        const HomeTheaterAudio &audio = *group.homeTheaterAudio;
        items.append(MenuItem::divider());
        items.append({ Kind::action,
            audio.speechEnhancement ? QCoreApplication::translate("GroupRowTexts", "Disable Speech Enhancement")
                                    : QCoreApplication::translate("GroupRowTexts", "Enable Speech Enhancement"),
            Command::toggleSpeechEnhancement, {}, {} });
        items.append({ Kind::action,
            audio.nightSound ? QCoreApplication::translate("GroupRowTexts", "Disable Night Sound")
                             : QCoreApplication::translate("GroupRowTexts", "Enable Night Sound"),
            Command::toggleNightSound, {}, {} });
    }
    return items;
}

} // namespace GroupRowTexts
