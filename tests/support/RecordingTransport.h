// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"
#include "Error.h"
#include "SonosTransport.h"

#include <QHash>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

// A backend for store tests: records every call as a line of text ("setVolume 10.0.0.1 30"),
// answers fetchGroups() with `groups` as they are when the call starts, and can be told per
// operation to fail or to take time, spent on the clock (a VirtualClock in tests).
class RecordingTransport final : public SonosTransport {
public:
    enum class Operation {
        fetchGroups,
        setVolume,
        setMute,
        joinGroup,
        ungroup,
        play,
        pause,
        nextTrack,
        setNightSound,
        setSpeechEnhancement,
        previousTrack,
        stop,
        groupVolume,
        setGroupVolume,
        setRelativeGroupVolume,
    };

    explicit RecordingTransport(Clock &clock, QList<SonosGroup> groups = {});

    QList<SonosGroup> groups;
    // When set, fetchTransportStates() answers with these and is recorded as
    // "fetchTransportStates" (taking the fetchGroups delay); otherwise it is a full fetch.
    std::optional<QList<SonosGroup>> transportStates;
    // When set, every call is also written here (it may outlive the backend).
    std::shared_ptr<QStringList> journal;

    // Every later call of `operation` fails with `error` (none: succeeds again).
    void setFailure(Operation operation, std::optional<Error> error);
    void setDelay(Operation operation, std::chrono::milliseconds delay);

    // The calls in the order they started; fetches are recorded as "fetchGroups".
    const QStringList &calls() const { return m_calls; }
    // Monotonic instants (the clock's elapsed time, ms) at which fetches started.
    const QList<qint64> &fetchTimes() const { return m_fetchTimes; }
    int fetchCount() const { return static_cast<int>(m_fetchTimes.size()); }
    // The calls other than fetches.
    QStringList commands() const;
    void clearCalls();

    static Error sampleError(); // a client error with the text "The operation couldn't be completed."

    QCoro::Task<Result<QList<SonosGroup>>> fetchGroups() override;
    QCoro::Task<Result<QList<SonosGroup>>> fetchTransportStates() override;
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
    QCoro::Task<Result<void>> command(Operation operation, QString line);
    // The group's volume as `groups` has it now; 0 for an unknown coordinator.
    int currentGroupVolume(const QString &coordinatorIP) const;
    void record(const QString &line);

    Clock &m_clock;
    QStringList m_calls;
    QList<qint64> m_fetchTimes;
    QHash<Operation, Error> m_failures;
    QHash<Operation, std::chrono::milliseconds> m_delays;
};
