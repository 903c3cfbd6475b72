// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClockTimer.h"

ClockTimer::ClockTimer(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

ClockTimer::~ClockTimer() = default;

void ClockTimer::setInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
    if (isActive()) start();
}

void ClockTimer::start()
{
    m_pending = m_clock.wakeAfter(m_interval, [this] { fire(); });
}

void ClockTimer::start(std::chrono::milliseconds interval)
{
    m_interval = interval;
    start();
}

void ClockTimer::stop()
{
    m_pending.reset();
}

void ClockTimer::fire()
{
    // The wakeup that called this is spent; a repeating timer counts from now again.
    if (m_singleShot)
        m_pending.reset();
    else
        start();
    Q_EMIT timeout();
}
