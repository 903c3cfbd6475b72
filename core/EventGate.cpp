// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventGate.h"

#include "LogCategories.h"

namespace {

// UPnP counts SEQ up from 0 and wraps from 2^32 − 1 to 1.
bool advances(quint32 last, quint32 seq)
{
    if (seq > last) return true;
    // A last value of 0xFFFFFFFF accepts 1 as the next one, and the window of 65535 numbers allows
    // for events lost around the wrap. An equal number, or 3 after 5, does not advance.
    return last >= 0xFFFF0000u && seq != 0 && seq <= 0xFFFFu;
}

} // namespace

EventGate::EventGate(Clock &clock, Parse parse)
    : m_clock(clock)
    , m_parse(std::move(parse))
{
}

EventGate::~EventGate() = default;

EventGate::Verdict EventGate::offer(const QString &key, quint32 seq, QByteArray body)
{
    const auto found = m_flows.find(key);
    if (found != m_flows.end() && found->second.lastSeq && !advances(*found->second.lastSeq, seq))
        return Verdict::stale;
    // The waiting body that this one replaces gives its bytes back, so it does not count against
    // the limit. A full verdict leaves lastSeq alone, so the same SEQ can be offered again.
    const qint64 replaced = found != m_flows.end() && found->second.waiting ? found->second.waiting->size() : 0;
    if (m_waitingBytes - replaced + body.size() > maxWaitingBytes) return Verdict::full;
    Flow &flow = found != m_flows.end() ? found->second : m_flows[key];
    if (found == m_flows.end()) flow.refilledAt = m_clock.elapsed();
    flow.lastSeq = seq;
    m_waitingBytes += body.size() - replaced;
    flow.waiting = std::move(body);
    pump(key, flow);
    return Verdict::taken;
}

void EventGate::refill(Flow &flow) const
{
    const std::chrono::milliseconds now = m_clock.elapsed();
    const auto earned = (now - flow.refilledAt) / interval;
    if (earned <= 0) return;
    flow.tokens = static_cast<int>(std::min<qint64>(burst, flow.tokens + earned));
    // Moves on by whole intervals so that the remainder still counts: 600 ms after the last refill
    // earns 2 tokens and leaves 100 ms towards the third.
    flow.refilledAt += earned * interval;
    if (flow.tokens == burst) flow.refilledAt = now;
}

void EventGate::pump(const QString &key, Flow &flow)
{
    if (flow.parsing || !flow.waiting || flow.wakeup) return;
    refill(flow);
    if (flow.tokens == 0) {
        if (!flow.slowed) {
            flow.slowed = true;
            qCWarning(lcClient).noquote() << "events on" << key << "come faster than" << 1000 / interval.count()
                                          << "a second; taking only the newest at that rate";
        }
        const auto wait = flow.refilledAt + interval - m_clock.elapsed();
        // The flow is looked up again because forget() may have erased it. The handle is moved out
        // before pump(), which returns at once while wakeup is set.
        flow.wakeup = m_clock.wakeAfter(wait, [this, key] {
            const auto it = m_flows.find(key);
            if (it == m_flows.end()) return;
            std::unique_ptr<Clock::Wakeup> done = std::move(it->second.wakeup);
            pump(key, it->second);
        });
        return;
    }
    --flow.tokens;
    // Set before m_parse so that the bookkeeping is complete if parsed() is called from inside it.
    // Until then offer() just replaces the waiting body.
    flow.parsing = true;
    QByteArray body = std::move(*flow.waiting);
    flow.waiting.reset();
    m_waitingBytes -= body.size();
    m_parse(key, std::move(body));
}

void EventGate::parsed(const QString &key)
{
    const auto it = m_flows.find(key);
    if (it == m_flows.end()) return;
    it->second.parsing = false;
    pump(key, it->second);
}

void EventGate::forget(const QString &key)
{
    const auto it = m_flows.find(key);
    if (it == m_flows.end()) return;
    if (it->second.waiting) m_waitingBytes -= it->second.waiting->size();
    m_flows.erase(it);
}

bool EventGate::isSlowed(const QString &key) const
{
    const auto it = m_flows.find(key);
    return it != m_flows.end() && it->second.slowed;
}
