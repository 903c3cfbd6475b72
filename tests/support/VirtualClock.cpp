// SPDX-License-Identifier: GPL-3.0-or-later
#include "VirtualClock.h"

#include <QCoreApplication>

#include <algorithm>

// Holds simulated time as an elapsed counter and a list of pending entries, and runs those entries
// as advance() moves the counter. A coroutine in sleep() parks its handle through the awaiter,
// while wakeAfter() parks a callback through a wakeup object; both join one list with a deadline
// and a running number. advance() runs them on the caller's stack. A wakeup and the clock point at
// each other, so whichever goes first has to cut the link.
struct VirtualClock::Awaiter {
    VirtualClock *clock;
    std::chrono::milliseconds deadline;

    // Even a sleep of zero suspends; advance(0) is enough to resume it.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h)
    {
        clock->m_sleepers.push_back({ deadline, clock->m_nextOrder++, h });
    }
    void await_resume() const noexcept { }
};

struct VirtualWakeup final : Clock::Wakeup {
    VirtualClock *clock = nullptr; // null once fired or once the clock is gone
    std::function<void()> due;

    // Destroying a pending wakeup cancels it.
    ~VirtualWakeup() override
    {
        if (!clock) return;
        std::erase_if(clock->m_sleepers, [this](const VirtualClock::Sleeper &s) { return s.wakeup == this; });
    }
};

VirtualClock::VirtualClock(QDateTime start)
    : m_start(std::move(start))
{
}

VirtualClock::~VirtualClock()
{
    // Coroutines still asleep are never resumed; keep their frames reachable so that the
    // leak checker does not report what the test abandoned on purpose.
    static auto *abandoned = new std::vector<std::coroutine_handle<>>;
    for (const Sleeper &s : m_sleepers) {
        // The caller owns the wakeup and may keep it longer than the clock.
        if (s.wakeup)
            s.wakeup->clock = nullptr;
        else
            abandoned->push_back(s.handle);
    }
}

QDateTime VirtualClock::now() const
{
    return m_start.addMSecs((m_elapsed + m_wallOffset).count());
}

QCoro::Task<> VirtualClock::sleep(std::chrono::milliseconds duration)
{
    // A negative duration counts as zero.
    co_await Awaiter { this, m_elapsed + std::max(duration, std::chrono::milliseconds(0)) };
}

std::unique_ptr<Clock::Wakeup> VirtualClock::wakeAfter(std::chrono::milliseconds duration, std::function<void()> due)
{
    auto wakeup = std::make_unique<VirtualWakeup>();
    wakeup->clock = this;
    wakeup->due = std::move(due);
    m_sleepers.push_back(
        { m_elapsed + std::max(duration, std::chrono::milliseconds(0)), m_nextOrder++, {}, wakeup.get() });
    return wakeup;
}

std::optional<std::chrono::milliseconds> VirtualClock::nextDeadline() const
{
    if (m_sleepers.empty()) return std::nullopt;
    return std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper &a, const Sleeper &b) {
        return a.deadline < b.deadline;
    })->deadline;
}

void VirtualClock::advance(std::chrono::milliseconds duration)
{
    // From 100 ms, advance(50) gives 150: a sleeper resumed at 120 that sleeps 20 more is due at
    // 140 and still runs in this call.
    const auto target = m_elapsed + duration;
    for (;;) {
        QCoreApplication::sendPostedEvents();
        auto due = std::min_element(m_sleepers.begin(), m_sleepers.end(), [](const Sleeper &a, const Sleeper &b) {
            return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
        });
        if (due == m_sleepers.end() || due->deadline > target) break;
        // Copied and erased first, because what runs next may change the vector.
        const Sleeper s = *due;
        m_sleepers.erase(due);
        m_elapsed = std::max(m_elapsed, s.deadline);
        if (s.wakeup) {
            s.wakeup->clock = nullptr;
            // Moved out first: the call may destroy the wakeup.
            const std::function<void()> due = std::move(s.wakeup->due);
            due();
        } else {
            s.handle.resume();
        }
    }
    m_elapsed = target;
    QCoreApplication::sendPostedEvents();
}
