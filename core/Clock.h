// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

// Wall time, monotonic time and sleeps, injected so that tests run every time window on
// virtual time. Production code uses Clock::system().
class Clock {
public:
    virtual ~Clock() = default;

    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary start; only differences mean anything.
    virtual std::chrono::milliseconds elapsed() const = 0;
    // Resumes the caller on the main event loop after `duration`.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;

    // A pending call of wakeAfter(); destroying it first cancels the call.
    class Wakeup {
    public:
        virtual ~Wakeup() = default;
    };
    // Calls `due` once on the main event loop after `duration` (ClockTimer builds on this).
    // `due` may destroy the returned Wakeup.
    virtual std::unique_ptr<Wakeup> wakeAfter(std::chrono::milliseconds duration, std::function<void()> due) = 0;

    static Clock &system();
};
