// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"

#include <QObject>

#include <chrono>
#include <memory>

// A timer on an injected clock, shaped like QTimer: single-shot or repeating, restartable.
// On Clock::system() it is a plain Qt timer; on a test's virtual clock it fires only when
// the test moves time.
class ClockTimer final : public QObject {
    Q_OBJECT

public:
    explicit ClockTimer(Clock &clock, QObject *parent = nullptr);
    ~ClockTimer() override;

    // Restarts an active timer, as QTimer does.
    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isActive() const { return m_pending != nullptr; }

    // (Re)starts the countdown from now.
    void start();
    void start(std::chrono::milliseconds interval);
    void stop();

Q_SIGNALS:
    void timeout();

private:
    void fire();

    Clock &m_clock;
    std::chrono::milliseconds m_interval { 0 };
    bool m_singleShot = false;
    std::unique_ptr<Clock::Wakeup> m_pending;
};
