#include "panel/GroupRowTexts.h"

namespace GroupRowTexts {

QString nowPlayingTitle(const SonosGroup &group)
{
    if (group.nowPlaying.isTVInput) return QStringLiteral("TV Audio");
    const QString title = group.nowPlaying.title.trimmed();
    if (!title.isEmpty()) return title;
    switch (group.transportState) {
    case TransportState::paused:
        return QStringLiteral("Paused");
    case TransportState::playing:
    case TransportState::transitioning:
        return QStringLiteral("Playing");
    case TransportState::stopped:
    case TransportState::unknown:
        break;
    }
    return QStringLiteral("Not Playing");
}

QString nowPlayingSubtitle(const SonosGroup &group)
{
    QStringList parts;
    const bool tv = group.nowPlaying.isTVInput;
    const QString artist = group.nowPlaying.artist.trimmed();
    if (!artist.isEmpty() && !tv) parts.append(artist);
    if (group.isMultiSpeaker()) parts.append(QString::number(group.members.size()) + QStringLiteral(" rooms"));
    if (group.transportState == TransportState::paused && !tv && nowPlayingTitle(group) != QStringLiteral("Paused"))
        parts.append(QStringLiteral("Paused"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString playPauseSymbol(bool isPlaying)
{
    return isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
}

QString playPauseTooltip(bool isPlaying)
{
    return isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play");
}

QString playPauseAccessibleName(bool isPlaying, const QString &displayName)
{
    return (isPlaying ? QStringLiteral("Pause ") : QStringLiteral("Play ")) + displayName;
}

QString nextTrackTooltip()
{
    return QStringLiteral("Next Track");
}

bool showsNextTrack(const SonosGroup &group)
{
    return TransportStates::isPlaying(group.transportState) && !group.nowPlaying.isTVInput;
}

bool showsHomeTheaterToggles(const SonosGroup &group)
{
    return group.nowPlaying.isTVInput && group.homeTheaterAudio.has_value();
}

ToggleTexts toggleTexts(HomeTheaterSetting setting, bool isOn)
{
    if (setting == HomeTheaterSetting::speechEnhancement)
        return { QStringLiteral("Speech"), QStringLiteral("person.wave.2.fill"),
            isOn ? QStringLiteral("Speech Enhancement: On \u2014 Click to turn off")
                 : QStringLiteral("Speech Enhancement: Off \u2014 Boost TV dialogue clarity"),
            QStringLiteral("Speech Enhancement") };
    return { QStringLiteral("Night"), isOn ? QStringLiteral("moon.fill") : QStringLiteral("moon"),
        isOn ? QStringLiteral("Night Sound: On \u2014 Click to turn off")
             : QStringLiteral("Night Sound: Off \u2014 Reduce loud sounds and boost quiet audio"),
        QStringLiteral("Night Sound") };
}

QString badgeSymbol(bool isHomeTheater)
{
    return isHomeTheater ? QStringLiteral("tv.and.hifispeaker.fill") : QStringLiteral("hifispeaker.fill");
}

double badgeGlyphSize(bool isHomeTheater)
{
    return isHomeTheater ? 10.5 : 12;
}

bool badgeIsActive(const SonosGroup &group, const SonosSpeaker &speaker)
{
    return TransportStates::isPlaying(group.transportState) && !speaker.isMuted;
}

QString handleTooltip(bool groupHasSeveralMembers)
{
    return groupHasSeveralMembers
        ? QStringLiteral("Drag onto another room to move it, or to the bottom of the menu to ungroup")
        : QStringLiteral("Drag onto another room to group");
}

QString bondedSubText()
{
    return QStringLiteral("with Sub");
}

QList<MenuItem> contextMenu(const SonosSpeaker &speaker, const SonosGroup &group, const QList<SonosGroup> &groups)
{
    using Kind = MenuItem::Kind;
    using Command = MenuItem::Command;
    QList<MenuItem> items;

    QList<MenuItem> joins;
    for (const SonosGroup &other : groups)
        if (other.coordinatorID != group.coordinatorID)
            joins.append({ Kind::action, other.displayName(), Command::join, other.coordinatorID, {} });
    if (!joins.isEmpty()) items.append({ Kind::submenu, QStringLiteral("Group With"), Command::none, {}, joins });
    if (group.isMultiSpeaker())
        items.append({ Kind::action, QStringLiteral("Ungroup ") + speaker.name, Command::ungroup, {}, {} });
    items.append(MenuItem::divider());
    items.append({ Kind::action, speaker.isMuted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
        Command::toggleMute, {}, {} });
    if (showsHomeTheaterToggles(group)) {
        const HomeTheaterAudio &audio = *group.homeTheaterAudio;
        items.append(MenuItem::divider());
        items.append({ Kind::action,
            audio.speechEnhancement ? QStringLiteral("Disable Speech Enhancement")
                                    : QStringLiteral("Enable Speech Enhancement"),
            Command::toggleSpeechEnhancement, {}, {} });
        items.append({ Kind::action,
            audio.nightSound ? QStringLiteral("Disable Night Sound") : QStringLiteral("Enable Night Sound"),
            Command::toggleNightSound, {}, {} });
    }
    return items;
}

} // namespace GroupRowTexts
