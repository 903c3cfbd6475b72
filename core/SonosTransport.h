// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HouseholdSnapshot.h"
#include "ReadPlan.h"
#include "Result.h"
#include "SonosGroup.h"

#include <QCoroTask>
#include <QList>
#include <QString>

// The one interface through which the store reads and changes a household. Arguments are
// taken by value: a coroutine must own what it reads after its first suspension. Any text
// may arrive as an address; implementations must not crash on it.
class SonosTransport {
public:
    virtual ~SonosTransport() = default;

    // A complete snapshot, groups and members in the planner's canonical order.
    virtual QCoro::Task<Result<QList<SonosGroup>>> fetchGroups() = 0;
    // What the tray icon shows while the panel is closed: the groups with their members and
    // transport states. Volume, mute, now playing and home-theatre settings may be left at
    // their defaults; the store keeps the ones it shows. Backends without a cheaper read
    // give the full snapshot.
    virtual QCoro::Task<Result<QList<SonosGroup>>> fetchTransportStates() { return fetchGroups(); }
    // What the store polls: the topology and what `plan` asks for (see ReadPlan), with the
    // speakers that did not answer. Backends that cannot read less read as fetchGroups or
    // fetchTransportStates do and name no speaker.
    virtual QCoro::Task<Result<HouseholdSnapshot>> fetch(ReadPlan plan)
    {
        QCoro::Task<Result<QList<SonosGroup>>> read = plan.transportOnly ? fetchTransportStates() : fetchGroups();
        Result<QList<SonosGroup>> groups = co_await read;
        if (!groups) co_return groups.error();
        co_return HouseholdSnapshot { std::move(groups.value()), {}, plan.transportOnly };
    }
    // Absolute volume of one speaker (not the group).
    virtual QCoro::Task<Result<void>> setVolume(QString ip, int volume) = 0;
    virtual QCoro::Task<Result<void>> setMute(QString ip, bool muted) = 0;
    // The speaker at memberIP leaves its group and joins the group coordinated by coordinatorUUID.
    virtual QCoro::Task<Result<void>> joinGroup(QString memberIP, QString coordinatorUUID) = 0;
    virtual QCoro::Task<Result<void>> ungroup(QString memberIP) = 0;
    virtual QCoro::Task<Result<void>> play(QString coordinatorIP) = 0;
    virtual QCoro::Task<Result<void>> pause(QString coordinatorIP) = 0;
    virtual QCoro::Task<Result<void>> nextTrack(QString coordinatorIP) = 0;
    virtual QCoro::Task<Result<void>> setNightSound(QString coordinatorIP, bool enabled) = 0;
    virtual QCoro::Task<Result<void>> setSpeechEnhancement(QString coordinatorIP, bool enabled) = 0;
    virtual QCoro::Task<Result<void>> previousTrack(QString coordinatorIP) = 0;
    virtual QCoro::Task<Result<void>> stop(QString coordinatorIP) = 0;
    // The group's volume (0…100), asked of its coordinator. Setting it scales the members from
    // the speaker's last snapshot of their levels, so they keep their relative levels:
    // `snapshotFirst` takes a new one (at the start of a gesture; later steps scale from it, so
    // a trip through silence keeps the ratios). The relative form snapshots first and answers
    // the new group volume.
    virtual QCoro::Task<Result<int>> groupVolume(QString coordinatorIP) = 0;
    virtual QCoro::Task<Result<void>> setGroupVolume(QString coordinatorIP, int volume, bool snapshotFirst) = 0;
    virtual QCoro::Task<Result<int>> setRelativeGroupVolume(QString coordinatorIP, int adjustment) = 0;
};
