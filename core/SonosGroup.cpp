// SPDX-License-Identifier: GPL-3.0-or-later
#include "SonosGroup.h"

#include "JsonDecoding.h"

#include <QCoreApplication>
#include <QJsonArray>

// Models a group of speakers with its playback state, gives it a display name and converts single
// groups or whole lists to and from JSON. Encoding and decoding delegate to the speaker,
// now-playing and home-theatre types for their nested objects. Decoding is all or nothing: the
// first error from any level is returned and no partial group or list comes out.
SonosGroup::SonosGroup(QString coordinatorID, QList<SonosSpeaker> members, TransportState transportState,
    NowPlaying nowPlaying, std::optional<HomeTheaterAudio> homeTheaterAudio)
    : coordinatorID(std::move(coordinatorID))
    , members(std::move(members))
    , transportState(transportState)
    , nowPlaying(std::move(nowPlaying))
    , homeTheaterAudio(homeTheaterAudio)
{
}

const SonosSpeaker *SonosGroup::coordinator() const
{
    // Points into the member list, so the result is valid only as long as that list is neither
    // changed nor destroyed.
    for (const SonosSpeaker &m : members)
        if (m.id == coordinatorID) return &m;
    // An id that matches no member is tolerated, as fromJson() doesn't check that the coordinator
    // is among the members.
    return members.isEmpty() ? nullptr : &members.first();
}

QString SonosGroup::displayName() const
{
    const SonosSpeaker *c = coordinator();
    // Reached only when the group has no members.
    if (!c) return QCoreApplication::translate("SonosGroup", "Group");
    if (members.size() == 1) return c->name;
    // Counts the members besides the one named: three speakers led by Kitchen give "Kitchen + 2".
    return c->name + QStringLiteral(" + ") + QString::number(members.size() - 1);
}

QJsonObject SonosGroup::toJson() const
{
    QJsonArray memberArray;
    for (const SonosSpeaker &m : members)
        memberArray.append(m.toJson());
    QJsonObject o {
        { QStringLiteral("coordinatorID"), coordinatorID },
        { QStringLiteral("members"), memberArray },
        { QStringLiteral("transportState"), TransportStates::rawValue(transportState) },
        { QStringLiteral("nowPlaying"), nowPlaying.toJson() },
    };
    // The key is absent, not null, when there is no such audio; fromJson() reads an absent key as
    // none.
    if (homeTheaterAudio) o.insert(QStringLiteral("homeTheaterAudio"), homeTheaterAudio->toJson());
    return o;
}

Result<SonosGroup> SonosGroup::fromJson(const QJsonObject &o)
{
    using namespace JsonDecoding;
    const QString ctx = QStringLiteral("group");
    auto coordinatorID = requiredString(o, QStringLiteral("coordinatorID"), ctx);
    if (!coordinatorID) return coordinatorID.error();
    auto memberArray = requiredArray(o, QStringLiteral("members"), ctx);
    if (!memberArray) return memberArray.error();
    // An empty array passes and gives a group without members.
    QList<SonosSpeaker> members;
    for (const QJsonValue &v : *memberArray) {
        if (!v.isObject())
            return decodingError(QStringLiteral("Every member of group \"%1\" must be an object.").arg(*coordinatorID));
        auto speaker = SonosSpeaker::fromJson(v.toObject());
        if (!speaker) return speaker.error();
        members.append(*speaker);
    }
    auto stateText = requiredString(o, QStringLiteral("transportState"), ctx);
    if (!stateText) return stateText.error();
    // The text must be one fromRawValue() knows; an unfamiliar one is an error and isn't mapped to
    // the unknown state.
    const auto state = TransportStates::fromRawValue(*stateText);
    if (!state) return decodingError(QStringLiteral("Unknown transport state \"%1\" in group.").arg(*stateText));
    auto nowPlayingObject = requiredObject(o, QStringLiteral("nowPlaying"), ctx);
    if (!nowPlayingObject) return nowPlayingObject.error();
    auto nowPlaying = NowPlaying::fromJson(*nowPlayingObject);
    if (!nowPlaying) return nowPlaying.error();
    auto htObject = optionalObject(o, QStringLiteral("homeTheaterAudio"), ctx);
    // Two layers: the Result tells whether the key could be read, the optional inside it whether
    // there was an object at all.
    if (!htObject) return htObject.error();
    std::optional<HomeTheaterAudio> ht;
    if (htObject.value()) {
        // The first star unwraps the Result, the second the optional; both were tested above.
        auto decoded = HomeTheaterAudio::fromJson(**htObject);
        if (!decoded) return decoded.error();
        ht = *decoded;
    }
    return SonosGroup(*coordinatorID, members, *state, *nowPlaying, ht);
}

namespace SonosGroups {

QJsonArray toJson(const QList<SonosGroup> &groups)
{
    QJsonArray array;
    for (const SonosGroup &g : groups)
        array.append(g.toJson());
    return array;
}

Result<QList<SonosGroup>> fromJson(const QJsonArray &array)
{
    QList<SonosGroup> groups;
    for (const QJsonValue &v : array) {
        // Tested first because toObject() turns a value of another type into an empty object,
        // which would then be reported as a missing key.
        if (!v.isObject()) return JsonDecoding::decodingError(QStringLiteral("Every group must be an object."));
        auto g = SonosGroup::fromJson(v.toObject());
        if (!g) return g.error();
        groups.append(*g);
    }
    return groups;
}

} // namespace SonosGroups
