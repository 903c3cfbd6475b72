// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"

#include <QTimeZone>

#include <coroutine>
#include <optional>
#include <vector>

struct VirtualWakeup;

// A clock that only moves when a test says so. Sleepers resume in deadline order (then in
// the order they went to sleep) from advance(), with posted events delivered after each.
class VirtualClock final : public Clock {
public:
    explicit VirtualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(12, 0), QTimeZone::utc()));
    ~VirtualClock() override;

    QDateTime now() const override;
    std::chrono::milliseconds elapsed() const override { return m_elapsed; }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
    std::unique_ptr<Wakeup> wakeAfter(std::chrono::milliseconds duration, std::function<void()> due) override;

    // Moves time forward by `duration`, running everything that falls due on the way (sleepers
    // and wakeups alike).
    void advance(std::chrono::milliseconds duration);
    // Moves only the wall clock (a user changing the system time).
    void shiftWallClock(std::chrono::milliseconds offset) { m_wallOffset += offset; }
    // Sleeping coroutines and pending wakeups.
    int sleepers() const { return static_cast<int>(m_sleepers.size()); }
    // Deadline of the earliest sleeper or wakeup, if any.
    std::optional<std::chrono::milliseconds> nextDeadline() const;

private:
    struct Sleeper {
        std::chrono::milliseconds deadline;
        quint64 order;
        std::coroutine_handle<> handle; // or, for a wakeup:
        VirtualWakeup *wakeup = nullptr;
    };
    struct Awaiter;
    friend struct VirtualWakeup;

    QDateTime m_start;
    std::chrono::milliseconds m_elapsed { 0 };
    std::chrono::milliseconds m_wallOffset { 0 };
    quint64 m_nextOrder = 0;
    std::vector<Sleeper> m_sleepers;
};
