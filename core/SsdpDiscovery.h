#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

#include <chrono>

// SSDP search for Sonos zone players on the local network.
namespace SsdpDiscovery {

// The M-SEARCH datagram, byte for byte.
QByteArray searchMessage();
// Hosts named by the location lines of one reply, in order of appearance.
QStringList locationHosts(const QByteArray &datagram);
// Sends one search and listens for at most `listeningTime`; stops at the first usable reply.
QCoro::Task<QStringList> discover(std::chrono::milliseconds listeningTime);

} // namespace SsdpDiscovery
