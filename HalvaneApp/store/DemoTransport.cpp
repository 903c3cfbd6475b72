// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/DemoTransport.h"

#include "GroupingPlanner.h"
#include "GroupVolume.h"

// Answers transport commands by editing the list of groups it holds, so a later fetch shows what
// earlier commands did. Speaker commands find a member by its address, playback, equaliser and
// group volume commands find a group by its coordinator's address, and regrouping replaces the
// whole list with what GroupingPlanner returns. An address that matches nothing leaves the list
// alone and still reports success, and the two track skips change nothing. Group volume also keeps
// the members' starting levels per coordinator address and scales later targets from them.
DemoTransport::DemoTransport(QList<SonosGroup> groups)
    : m_groups(std::move(groups))
{
}

QCoro::Task<Result<QList<SonosGroup>>> DemoTransport::fetchGroups()
{
    // A copy: QCoro moves from an lvalue handed to co_return.
    co_return Result<QList<SonosGroup>>(m_groups);
}

QCoro::Task<Result<void>> DemoTransport::setVolume(QString ip, int volume)
{
    mutateSpeaker(ip, [volume](SonosSpeaker &s) { s.volume = volume; });
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::setMute(QString ip, bool muted)
{
    mutateSpeaker(ip, [muted](SonosSpeaker &s) { s.isMuted = muted; });
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::joinGroup(QString memberIP, QString coordinatorUUID)
{
    // The planner works on speaker ids while the caller knows only an address, so the address is
    // translated first.
    if (const auto id = speakerID(memberIP))
        m_groups = GroupingPlanner::applying(GroupingAction::join(*id, coordinatorUUID), m_groups);
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::ungroup(QString memberIP)
{
    if (const auto id = speakerID(memberIP))
        m_groups = GroupingPlanner::applying(GroupingAction::ungroup(*id), m_groups);
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::play(QString coordinatorIP)
{
    setState(coordinatorIP, TransportState::playing);
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::pause(QString coordinatorIP)
{
    setState(coordinatorIP, TransportState::paused);
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::nextTrack(QString)
{
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::setNightSound(QString coordinatorIP, bool enabled)
{
    if (SonosGroup *group = groupCoordinatedBy(coordinatorIP)) {
        // Both settings are stored as one value, so the one not being set is carried over. A group
        // without settings counts as having it off.
        const bool speech = group->homeTheaterAudio && group->homeTheaterAudio->speechEnhancement;
        group->homeTheaterAudio = HomeTheaterAudio { enabled, speech };
    }
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::setSpeechEnhancement(QString coordinatorIP, bool enabled)
{
    if (SonosGroup *group = groupCoordinatedBy(coordinatorIP)) {
        const bool night = group->homeTheaterAudio && group->homeTheaterAudio->nightSound;
        group->homeTheaterAudio = HomeTheaterAudio { night, enabled };
    }
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::previousTrack(QString)
{
    co_return {};
}

QCoro::Task<Result<void>> DemoTransport::stop(QString coordinatorIP)
{
    setState(coordinatorIP, TransportState::stopped);
    co_return {};
}

QCoro::Task<Result<int>> DemoTransport::groupVolume(QString coordinatorIP)
{
    co_return GroupVolume::of(memberVolumes(coordinatorIP));
}

QCoro::Task<Result<void>> DemoTransport::setGroupVolume(QString coordinatorIP, int volume, bool snapshotFirst)
{
    SonosGroup *group = groupCoordinatedBy(coordinatorIP);
    if (!group) co_return {};
    // A missing snapshot reads as an empty list, so the size check also forces the first one.
    // Otherwise the old levels are kept, and a series of targets scales from the same start.
    if (snapshotFirst || m_snapshots.value(coordinatorIP).size() != group->members.size())
        m_snapshots.insert(coordinatorIP, memberVolumes(coordinatorIP));
    const QList<int> scaled = GroupVolume::scaled(m_snapshots.value(coordinatorIP), volume);
    // Levels are matched by position, which needs one scaled value for each member, in member
    // order.
    for (qsizetype i = 0; i < group->members.size(); ++i)
        group->members[i].volume = scaled[i];
    co_return {};
}

QCoro::Task<Result<int>> DemoTransport::setRelativeGroupVolume(QString coordinatorIP, int adjustment)
{
    // The adjustment counts from the current group level and stops at the ends: 95 with +10 gives
    // 100, and 5 with -10 gives 0.
    const int target = std::clamp(GroupVolume::of(memberVolumes(coordinatorIP)) + adjustment, 0, 100);
    co_await setGroupVolume(coordinatorIP, target, true);
    // Computed again from the members, so the answer is the level they now show and not the target
    // asked for.
    co_return GroupVolume::of(memberVolumes(coordinatorIP));
}

QList<int> DemoTransport::memberVolumes(const QString &coordinatorIP)
{
    QList<int> volumes;
    if (const SonosGroup *group = groupCoordinatedBy(coordinatorIP))
        for (const SonosSpeaker &m : group->members)
            volumes.append(m.volume);
    return volumes;
}

std::optional<QString> DemoTransport::speakerID(const QString &ip) const
{
    for (const SonosGroup &g : m_groups)
        for (const SonosSpeaker &m : g.members)
            if (m.ip == ip) return m.id;
    return std::nullopt;
}

void DemoTransport::mutateSpeaker(const QString &ip, const std::function<void(SonosSpeaker &)> &edit)
{
    for (SonosGroup &g : m_groups) {
        for (SonosSpeaker &m : g.members) {
            if (m.ip == ip) {
                edit(m);
                break;
            }
        }
    }
}

void DemoTransport::setState(const QString &coordinatorIP, TransportState state)
{
    if (SonosGroup *group = groupCoordinatedBy(coordinatorIP)) group->transportState = state;
}

// The result points into m_groups, so it must not be used after joinGroup or ungroup has replaced
// the list.
SonosGroup *DemoTransport::groupCoordinatedBy(const QString &coordinatorIP)
{
    for (SonosGroup &g : m_groups) {
        const SonosSpeaker *c = g.coordinator();
        if (c && c->ip == coordinatorIP) return &g;
    }
    return nullptr;
}
