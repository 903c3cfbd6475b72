/*
 * Answers QML's questions about texts, symbols and visibility by passing plain values on to the
 * text namespaces. Some of those functions take a whole SonosGroup, which a delegate doesn't have,
 * so a temporary one is built with just the fields at hand. The methods are static and keep no
 * state, so the answer depends on the arguments and on the function behind it.
 */
#include "panel/ViewTexts.h"

#include "panel/DragTexts.h"
#include "panel/GroupRowTexts.h"
#include "panel/PanelTexts.h"
#include "panel/UpdateRowTexts.h"
#include "panel/VolumeTexts.h"

namespace {

// The part of a group the row texts read, rebuilt from a delegate's roles.
SonosGroup groupFrom(
    bool isTVInput, const QString &title, const QString &artist, int memberCount, const QString &transportState)
{
    // Fields not set here keep their defaults. If a row text starts to read another field of the
    // group, that value must be passed through here too, or the text is made from the default.
    SonosGroup g;
    g.nowPlaying.isTVInput = isTVInput;
    g.nowPlaying.title = title;
    g.nowPlaying.artist = artist;
    // Raw text that names no known state becomes `unknown`, so the optional is never read while
    // empty.
    g.transportState = TransportStates::fromRawValue(transportState).value_or(TransportState::unknown);
    // Only the number of members is carried: 3 gives three default speakers without names or ids.
    // A negative count such as -1 becomes 0, because a list can't be resized below zero.
    g.members.resize(std::max(0, memberCount));
    return g;
}

// The keys are a contract with QML, which looks them up by name at run time. Renaming one here
// still compiles, but the QML that reads it then gets undefined.
QVariantMap toMap(const GroupRowTexts::ToggleTexts &t)
{
    return { { QStringLiteral("title"), t.title }, { QStringLiteral("symbol"), t.symbol },
        { QStringLiteral("tooltip"), t.tooltip }, { QStringLiteral("accessibleName"), t.accessibleName } };
}

} // namespace

ViewTexts::ViewTexts(QObject *parent)
    : QObject(parent)
{
}

QString ViewTexts::nowPlayingTitle(bool isTVInput, const QString &title, const QString &transportState)
{
    // The empty artist and the count of 1 are fillers, as this method is given neither. A title
    // that came to depend on them would need them as parameters.
    return GroupRowTexts::nowPlayingTitle(groupFrom(isTVInput, title, {}, 1, transportState));
}

QString ViewTexts::nowPlayingSubtitle(
    bool isTVInput, const QString &title, const QString &artist, int memberCount, const QString &transportState)
{
    return GroupRowTexts::nowPlayingSubtitle(groupFrom(isTVInput, title, artist, memberCount, transportState));
}

QString ViewTexts::playPauseSymbol(bool isPlaying)
{
    return GroupRowTexts::playPauseSymbol(isPlaying);
}
QString ViewTexts::playPauseTooltip(bool isPlaying)
{
    return GroupRowTexts::playPauseTooltip(isPlaying);
}

QString ViewTexts::playPauseAccessibleName(bool isPlaying, const QString &displayName)
{
    return GroupRowTexts::playPauseAccessibleName(isPlaying, displayName);
}

QString ViewTexts::nextTrackTooltip()
{
    return GroupRowTexts::nextTrackTooltip();
}

bool ViewTexts::showsNextTrack(bool isPlaying, bool isTVInput)
{
    SonosGroup g;
    // The flag has just two values, so everything that is not playing is passed on as `stopped`; a
    // paused group can't be told from a stopped one here.
    g.transportState = isPlaying ? TransportState::playing : TransportState::stopped;
    g.nowPlaying.isTVInput = isTVInput;
    return GroupRowTexts::showsNextTrack(g);
}

bool ViewTexts::showsHomeTheaterToggles(bool isTVInput, bool hasHomeTheaterAudio)
{
    SonosGroup g;
    g.nowPlaying.isTVInput = isTVInput;
    // What counts is that the optional is filled. The settings inside are defaults and say nothing
    // about the real night or speech state, which goes through speechToggle() and nightToggle().
    if (hasHomeTheaterAudio) g.homeTheaterAudio = HomeTheaterAudio {};
    return GroupRowTexts::showsHomeTheaterToggles(g);
}

QVariantMap ViewTexts::speechToggle(bool isOn)
{
    return toMap(GroupRowTexts::toggleTexts(GroupRowTexts::HomeTheaterSetting::speechEnhancement, isOn));
}

QVariantMap ViewTexts::nightToggle(bool isOn)
{
    return toMap(GroupRowTexts::toggleTexts(GroupRowTexts::HomeTheaterSetting::nightSound, isOn));
}

QString ViewTexts::badgeSymbol(bool isHomeTheater)
{
    return GroupRowTexts::badgeSymbol(isHomeTheater);
}
qreal ViewTexts::badgeGlyphSize(bool isHomeTheater)
{
    return GroupRowTexts::badgeGlyphSize(isHomeTheater);
}

bool ViewTexts::badgeIsActive(bool groupIsPlaying, bool isMuted)
{
    SonosGroup g;
    // The badge depends on the group's state and on one speaker's mute, so a temporary of each is
    // built. The speaker is not put into the group's members.
    g.transportState = groupIsPlaying ? TransportState::playing : TransportState::stopped;
    SonosSpeaker s;
    s.isMuted = isMuted;
    return GroupRowTexts::badgeIsActive(g, s);
}

QString ViewTexts::handleTooltip(bool groupHasSeveralMembers)
{
    return GroupRowTexts::handleTooltip(groupHasSeveralMembers);
}

QString ViewTexts::bondedSubText()
{
    return GroupRowTexts::bondedSubText();
}

int ViewTexts::roundedVolume(double value)
{
    return VolumeTexts::rounded(value);
}
QString ViewTexts::muteSymbol(int volume, bool isMuted)
{
    return VolumeTexts::muteSymbol(volume, isMuted);
}

QString ViewTexts::muteButtonLabel(const QString &speakerName, bool isMuted)
{
    return VolumeTexts::muteButtonLabel(speakerName, isMuted);
}

QString ViewTexts::sliderAccessibleName(const QString &speakerName)
{
    return VolumeTexts::sliderAccessibleName(speakerName);
}

QString ViewTexts::sliderAccessibleValue(int volume, bool isMuted)
{
    return VolumeTexts::sliderAccessibleValue(volume, isMuted);
}

QString ViewTexts::sliderTooltip(int volume, bool isMuted)
{
    return VolumeTexts::sliderTooltip(volume, isMuted);
}

QString ViewTexts::chipSymbol(bool isHomeTheater)
{
    return DragTexts::chipSymbol(isHomeTheater);
}
QPointF ViewTexts::chipCenter(QPointF dragLocation)
{
    return DragTexts::chipCenter(dragLocation);
}
QString ViewTexts::ungroupZoneText(bool isTargeted)
{
    return DragTexts::ungroupZoneText(isTargeted);
}
QString ViewTexts::ungroupZoneSymbol()
{
    return DragTexts::ungroupZoneSymbol();
}

QString ViewTexts::headerTitle()
{
    return PanelTexts::headerTitle();
}
QString ViewTexts::refreshTitle()
{
    return PanelTexts::refreshTitle();
}
QString ViewTexts::quitTitle()
{
    return PanelTexts::quitTitle();
}
QString ViewTexts::quitShortcutText()
{
    return PanelTexts::quitShortcutText();
}
QString ViewTexts::otherRoomsTitle()
{
    return PanelTexts::otherRoomsTitle();
}
QString ViewTexts::loadingText()
{
    return PanelTexts::loadingText();
}
QString ViewTexts::emptyStateDetail()
{
    return PanelTexts::emptyStateDetail();
}
QString ViewTexts::installText()
{
    // This button text comes from UpdateRowTexts, so it shares the translation context of the
    // update row's other texts.
    return UpdateRowTexts::installText();
}
