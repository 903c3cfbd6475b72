// SPDX-License-Identifier: GPL-3.0-or-later
#include "Clock.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimerEvent>

namespace {

// Implements Clock on Qt's own clocks and timers. A wakeup is a QObject with one running timer, so
// destroying it ends the timer and the call never comes.
class SystemWakeup final : public QObject, public Clock::Wakeup {
public:
    SystemWakeup(std::chrono::milliseconds duration, std::function<void()> due)
        : m_due(std::move(due))
        , m_timerId(startTimer(duration))
    {
    }

protected:
    void timerEvent(QTimerEvent *event) override
    {
        if (event->timerId() != m_timerId) return;
        // Timers from startTimer() repeat, so without this a second event would call the emptied
        // m_due.
        killTimer(m_timerId);
        // Moved out first: the call may destroy this.
        const std::function<void()> due = std::move(m_due);
        // No member may be touched after this call, as the object may be gone.
        due();
    }

private:
    std::function<void()> m_due;
    int m_timerId;
};

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::milliseconds elapsed() const override { return std::chrono::milliseconds(m_timer.elapsed()); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { co_await QCoro::sleepFor(duration); }
    std::unique_ptr<Wakeup> wakeAfter(std::chrono::milliseconds duration, std::function<void()> due) override
    {
        return std::make_unique<SystemWakeup>(duration, std::move(due));
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

Clock &Clock::system()
{
    // Created on the first call, which is also where elapsed() starts counting.
    static SystemClock clock;
    return clock;
}
