// SPDX-License-Identifier: GPL-3.0-or-later
#include "MprisState.h"

#include "GroupVolume.h"
#include "TransportState.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusObjectPath>
#include <QStringList>

namespace {

// Radio and the TV input have no next or previous item.
bool canSkip(const NowPlaying &playing)
{
    // Converts one speaker group into MPRIS property values and finds which of them changed.
    // MprisState::of starts from a stopped state with the NoTrack id, returns that for a missing
    // or empty group, and otherwise fills in status, metadata, volume and the capability flags.
    // properties lists the fields under their D-Bus names and changedFrom compares two such maps,
    // so a field left out of properties would never be announced.
    static const QStringList streams { QStringLiteral("x-rincon-mp3radio:"), QStringLiteral("x-sonosapi-stream:"),
        QStringLiteral("x-sonosapi-radio:"), QStringLiteral("x-sonosapi-hls:"), QStringLiteral("aac:"),
        QStringLiteral("hls-radio:"), QStringLiteral("x-sonos-htastream:") };
    if (playing.isTVInput) return false;
    // The comparison is case-sensitive, and a URI that matches no prefix, even an empty one,
    // counts as skippable.
    for (const QString &prefix : streams)
        if (playing.trackURI.startsWith(prefix)) return false;
    return true;
}

// Object paths allow only [A-Za-z0-9_] in an element, so the item is named by a digest.
QDBusObjectPath trackID(const SonosGroup &group)
{
    // Both must be empty: a stream with only a title still gets an id of its own.
    if (group.nowPlaying.trackURI.isEmpty() && group.nowPlaying.title.isEmpty())
        return QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
    // The line breaks keep the parts distinct; without them "ab" with "c" and "a" with "bc" would
    // give one id. The coordinator is included, so the same track in two groups has two ids.
    const QByteArray digest = QCryptographicHash::hash(
        (group.coordinatorID + u'\n' + group.nowPlaying.trackURI + u'\n' + group.nowPlaying.title).toUtf8(),
        QCryptographicHash::Sha1);
    return QDBusObjectPath(QStringLiteral("/io/github/tessmoor/Halvane/track/t") + QString::fromLatin1(digest.toHex()));
}

} // namespace

MprisState MprisState::of(const SonosGroup *group, const QString &artUrl)
{
    MprisState state;
    state.metadata.insert(QStringLiteral("mpris:trackid"),
        QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
    if (!group || group->members.isEmpty()) return state;

    switch (group->transportState) {
    case TransportState::playing:
    // Shown as playing, so a transition does not flash up as "Stopped", which is what the default
    // branch leaves in place.
    case TransportState::transitioning:
        state.playbackStatus = QStringLiteral("Playing");
        break;
    case TransportState::paused:
        state.playbackStatus = QStringLiteral("Paused");
        break;
    default:
        break;
    }
    const NowPlaying &playing = group->nowPlaying;
    state.metadata.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackID(*group)));
    if (const QString title = playing.isTVInput ? QCoreApplication::translate("MprisState", "TV Audio") : playing.title;
        !title.isEmpty())
        state.metadata.insert(QStringLiteral("xesam:title"), title);
    // MPRIS defines xesam:artist as a list of strings, so the single name is wrapped in one.
    if (!playing.artist.isEmpty())
        state.metadata.insert(QStringLiteral("xesam:artist"), QStringList { playing.artist });
    if (!playing.album.isEmpty()) state.metadata.insert(QStringLiteral("xesam:album"), playing.album);
    if (!artUrl.isEmpty()) state.metadata.insert(QStringLiteral("mpris:artUrl"), artUrl);

    QList<int> volumes;
    for (const SonosSpeaker &m : group->members)
        volumes.append(m.volume);
    // Dividing by 100.0 avoids integer division: a group volume of 37 becomes 0.37, not 0.
    state.volume = GroupVolume::of(volumes) / 100.0;
    // As the panel: the TV input has no play/pause of its own.
    state.canPlay = !playing.isTVInput;
    state.canPause = !playing.isTVInput;
    state.canGoNext = canSkip(playing);
    state.canGoPrevious = state.canGoNext;
    return state;
}

QVariantMap MprisState::properties() const
{
    return {
        { QStringLiteral("PlaybackStatus"), playbackStatus },
        { QStringLiteral("Metadata"), metadata },
        { QStringLiteral("Volume"), volume },
        { QStringLiteral("CanPlay"), canPlay },
        { QStringLiteral("CanPause"), canPause },
        { QStringLiteral("CanGoNext"), canGoNext },
        { QStringLiteral("CanGoPrevious"), canGoPrevious },
    };
}

QVariantMap MprisState::changedFrom(const MprisState &other) const
{
    QVariantMap changed;
    const QVariantMap mine = properties();
    const QVariantMap theirs = other.properties();
    // Walking one map is enough because properties always returns the same keys. Metadata counts
    // as a single value, so a new title sends the whole metadata map.
    for (auto it = mine.cbegin(); it != mine.cend(); ++it)
        if (it.value() != theirs.value(it.key())) changed.insert(it.key(), it.value());
    return changed;
}
