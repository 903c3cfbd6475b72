// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SonosTransport.h"

// A backend that reaches nothing: an empty household, and every command succeeds without
// effect. Preview stores use it so that a screenshot can never touch the network.
class NoOpTransport final : public SonosTransport {
public:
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
};
