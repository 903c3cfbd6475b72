#include "Clock.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QTimerEvent>

namespace {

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
        killTimer(m_timerId);
        // Moved out first: the call may destroy this.
        const std::function<void()> due = std::move(m_due);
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

    std::shared_ptr<void> callAfter(std::chrono::milliseconds duration, std::function<void()> wake) override
    {
        // The timer dies with its context, so a dropped handle cancels it.
        auto context = std::make_shared<QObject>();
        QTimer::singleShot(duration, context.get(), std::move(wake));
        return context;
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

std::shared_ptr<void> Clock::callAfter(std::chrono::milliseconds duration, std::function<void()> wake)
{
    auto pending = std::make_shared<bool>(true);
    [](Clock *clock, std::chrono::milliseconds d, std::weak_ptr<bool> pending,
        std::function<void()> wake) -> QCoro::Task<> {
        co_await clock->sleep(d);
        if (pending.lock()) wake();
    }(this, duration, pending, std::move(wake));
    return pending;
}

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
