#include "Clock.h"

#include <QCoroTimer>
#include <QElapsedTimer>

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }

    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    std::chrono::milliseconds elapsed() const override { return std::chrono::milliseconds(m_timer.elapsed()); }
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override { co_await QCoro::sleepFor(duration); }

private:
    QElapsedTimer m_timer;
};

} // namespace

Clock &Clock::system()
{
    static SystemClock clock;
    return clock;
}
