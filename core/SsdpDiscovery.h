// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QStringList>

#include <chrono>
#include <optional>

// SSDP search for Sonos zone players on the local network.
namespace SsdpDiscovery {

// The M-SEARCH datagram, byte for byte.
QByteArray searchMessage();
// Hosts named by the location lines of one reply, in order of appearance and without repeats.
// Only dotted IPv4 literals are kept: a reply must not make us resolve names or reach anything
// but an address it states outright.
QStringList locationHosts(const QByteArray &datagram);
// The host of a location URL when it is written as canonical dotted IPv4 and the URL is
// valid; none otherwise (no names, no "0x7f.1" or "2130706433" short forms).
std::optional<QString> dottedIPv4Host(QStringView location);
// True for canonical dotted-decimal IPv4 text ("192.168.1.20"; no leading zeros, no short forms).
bool isDottedIPv4(QStringView text);
// Sends one search and listens for at most `listeningTime`; stops at the first usable reply.
// Runs on the caller's event loop and never fails: no socket or no reply gives an empty list.
QCoro::Task<QStringList> discover(std::chrono::milliseconds listeningTime);

} // namespace SsdpDiscovery
