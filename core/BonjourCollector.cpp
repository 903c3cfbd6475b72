// SPDX-License-Identifier: GPL-3.0-or-later
#include "BonjourCollector.h"

// One mutex guards both the address list and the finished flag. Because finish() runs `complete`
// under this non-recursive lock, the callback must not call back into the same collector.
void BonjourCollector::add(const QString &ip)
{
    const std::lock_guard guard(m_lock);
    if (!m_ips.contains(ip)) m_ips.append(ip);
}

bool BonjourCollector::finish(const std::function<void(const QStringList &ips)> &complete)
{
    const std::lock_guard guard(m_lock);
    if (m_finished) return false;
    m_finished = true;
    if (complete) complete(m_ips);
    return true;
}

bool BonjourCollector::finished() const
{
    const std::lock_guard guard(m_lock);
    return m_finished;
}

QStringList BonjourCollector::ips() const
{
    const std::lock_guard guard(m_lock);
    return m_ips;
}
