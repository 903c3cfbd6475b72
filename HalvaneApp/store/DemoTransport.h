// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosTransport.h"
#include "TransportState.h"

#include <QHash>

#include <functional>

// A household kept in memory that answers every command by changing itself, so the whole
// panel can be tried and photographed without speakers ("--demo"). Nothing ever fails and
// nothing waits, so each operation completes before the next one starts.
class DemoTransport final : public SonosTransport {
public:
    // Usually DemoData::sampleGroups(); kept in the given order until a grouping re-sorts it.
    explicit DemoTransport(QList<SonosGroup> groups);

    QCoro::Task<Result<QList<SonosGroup>>> fetchGroups() override;
    QCoro::Task<Result<void>> setVolume(QString ip, int volume) override;
    QCoro::Task<Result<void>> setMute(QString ip, bool muted) override;
    QCoro::Task<Result<void>> joinGroup(QString memberIP, QString coordinatorUUID) override;
    QCoro::Task<Result<void>> ungroup(QString memberIP) override;
    QCoro::Task<Result<void>> play(QString coordinatorIP) override;
    QCoro::Task<Result<void>> pause(QString coordinatorIP) override;
    QCoro::Task<Result<void>> nextTrack(QString coordinatorIP) override;
    QCoro::Task<Result<void>> setNightSound(QString coordinatorIP, bool enabled) override;
    QCoro::Task<Result<void>> setSpeechEnhancement(QString coordinatorIP, bool enabled) override;
    QCoro::Task<Result<void>> previousTrack(QString coordinatorIP) override;
    QCoro::Task<Result<void>> stop(QString coordinatorIP) override;
    QCoro::Task<Result<int>> groupVolume(QString coordinatorIP) override;
    QCoro::Task<Result<void>> setGroupVolume(QString coordinatorIP, int volume, bool snapshotFirst) override;
    QCoro::Task<Result<int>> setRelativeGroupVolume(QString coordinatorIP, int adjustment) override;

private:
    // The first speaker with this address, all groups' members taken in order as one list.
    std::optional<QString> speakerID(const QString &ip) const;
    // Edits, in every group, the first member with this address.
    void mutateSpeaker(const QString &ip, const std::function<void(SonosSpeaker &)> &edit);
    // Sets the state of the first group whose coordinator has this address.
    void setState(const QString &coordinatorIP, TransportState state);
    // The first group whose coordinator has this address, or none.
    SonosGroup *groupCoordinatedBy(const QString &coordinatorIP);
    // The members' volumes of the group whose coordinator has this address (empty: none).
    QList<int> memberVolumes(const QString &coordinatorIP);

    QList<SonosGroup> m_groups;
    QHash<QString, QList<int>> m_snapshots; // group volume snapshots by coordinator address
};
