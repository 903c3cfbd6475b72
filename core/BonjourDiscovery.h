#pragma once

#include <QCoroTask>
#include <QStringList>

#include <chrono>

// mDNS browse for "_sonos._tcp" in "local." through the Avahi daemon.
namespace BonjourDiscovery {

// At most one IPv4 address: the first a service instance resolves to, or none when
// `browseTime` passes first or no daemon runs.
QCoro::Task<QStringList> discover(std::chrono::milliseconds browseTime);

} // namespace BonjourDiscovery
