// SPDX-License-Identifier: GPL-3.0-or-later
// Event bodies (GENA NOTIFY property sets): the escaped LastChange of rendering and transport,
// and the topology's ZoneGroupState. The first byte picks the service.
#include "FuzzInput.h"
#include "LastChangeParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const auto service = static_cast<EventService>(data[0] % 3);
    const QByteArray body(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (const std::optional<HouseholdEvent> event = LastChangeParser::parse(service, body))
        require(event->service == service);
    return 0;
}
