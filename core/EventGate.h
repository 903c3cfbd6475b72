// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Clock.h"

// Between the event server and the parser, per subscription (keyed by its callback path):
// an event whose SEQ does not advance is dropped; while one event is parsed only the newest
// waiting one is kept; and a subscription sending more than a few events a second is slowed
// to that rate (said once in the log), so a storm costs a few parses a second, not thousands.
class EventGate final {
public:
    static constexpr int burst = 8;
    static constexpr std::chrono::milliseconds interval { 250 }; // one event per, after the burst
    static constexpr qint64 maxWaitingBytes = 8 * 1024 * 1024; // waiting bodies of all subscriptions

    enum class Verdict {
        taken, // parsed now or later (or replaced by a newer one)
        stale, // its SEQ does not advance
        full, // too many bytes wait already
    };
    // Starts the parse of `body`; parsed(key) is to be called when it is done.
    using Parse = std::function<void(const QString &key, QByteArray body)>;

    EventGate(Clock &clock, Parse parse);
    ~EventGate();

    Verdict offer(const QString &key, quint32 seq, QByteArray body);
    void parsed(const QString &key);
    // The subscription is gone (or starts again under a new key).
    void forget(const QString &key);
    // Whether this subscription is being held to the slow rate.
    bool isSlowed(const QString &key) const;
    qint64 waitingBytes() const { return m_waitingBytes; }

private:
    struct Flow {
        std::optional<quint32> lastSeq;
        bool parsing = false;
        std::optional<QByteArray> waiting;
        int tokens = burst;
        std::chrono::milliseconds refilledAt { 0 };
        bool slowed = false;
        std::unique_ptr<Clock::Wakeup> wakeup;
    };
    void refill(Flow &flow) const;
    void pump(const QString &key, Flow &flow);

    Clock &m_clock;
    Parse m_parse;
    std::map<QString, Flow> m_flows;
    qint64 m_waitingBytes = 0;
};
