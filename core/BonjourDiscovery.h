// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoroTask>
#include <QStringList>

#include <chrono>

// mDNS browse for "_sonos._tcp" in "local." through the Avahi daemon.
namespace BonjourDiscovery {

// At most one IPv4 address: the first a service instance resolves to, or none when
// `browseTime` passes first or no daemon runs (then at once). Never fails.
QCoro::Task<QStringList> discover(std::chrono::milliseconds browseTime);

// The address text of a resolved instance if it is IPv4 (contains "."), without any
// interface suffix ("%eth0"); empty otherwise.
QString usableAddress(const QString &resolved);

} // namespace BonjourDiscovery
