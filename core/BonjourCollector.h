// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

#include <functional>
#include <mutex>

// The shared result box of one mDNS search. Callbacks on the Avahi thread and the time-out on
// the main thread all report here; the lock makes the search complete exactly once.
class BonjourCollector {
public:
    // Appends `ip` unless it is already there.
    void add(const QString &ip);
    // The first call marks the search finished and runs `complete` with the addresses so far,
    // still holding the lock, so nothing can finish or tear down the search meanwhile. Later calls
    // do nothing. Returns whether this call finished the search.
    bool finish(const std::function<void(const QStringList &ips)> &complete);

    bool finished() const;
    QStringList ips() const;

private:
    mutable std::mutex m_lock;
    bool m_finished = false;
    QStringList m_ips;
};
