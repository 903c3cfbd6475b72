// SPDX-License-Identifier: GPL-3.0-or-later
// The zone-group state: as a whole answer and as the unescaped document.
#include "FuzzInput.h"
#include "SonosXMLParser.h"
#include "SsdpDiscovery.h"

namespace {

void check(const QList<TopologyGroup> &groups)
{
    qsizetype members = 0;
    for (const TopologyGroup &group : groups) {
        require(!group.members.isEmpty());
        for (const TopologyMember &member : group.members) {
            // Every address a member brings is one the client may send to.
            require(SsdpDiscovery::isDottedIPv4(member.ip));
            ++members;
        }
    }
    require(members <= SonosXMLParser::maxTopologyMembers);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = fuzzText(data, size);
    check(SonosXMLParser::parseZoneGroupState(text));
    check(SonosXMLParser::parseZoneGroupStateInner(text));
    return 0;
}
