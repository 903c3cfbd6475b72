// SPDX-License-Identifier: GPL-3.0-or-later
// SSDP replies and the locations they carry.
#include "FuzzInput.h"
#include "SonosXMLParser.h"
#include "SsdpDiscovery.h"

// Aborts when a host found in the bytes, read as a datagram or as text, is not a dotted IPv4
// address; finding none is fine.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = fuzzBytes(data, size);
    for (const QString &host : SsdpDiscovery::locationHosts(datagram))
        require(SsdpDiscovery::isDottedIPv4(host));
    if (const auto ip = SonosXMLParser::extractIP(fuzzText(data, size))) require(SsdpDiscovery::isDottedIPv4(*ip));
    return 0;
}
