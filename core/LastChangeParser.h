// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HouseholdEvent.h"

#include <QByteArray>

#include <optional>

// Reads a GENA NOTIFY body (an <e:propertyset>) into a HouseholdEvent: RenderingControl and
// AVTransport through their escaped LastChange document, ZoneGroupTopology through its
// ZoneGroupState. Event bodies are untrusted like replies: size-capped, no DOCTYPE at any
// level, element counts bounded, and a malformed document yields none, never a part.
namespace LastChangeParser {

// Largest body accepted; the same cap as a reply.
constexpr qsizetype maxBodyBytes = 8 * 1024 * 1024;
// Elements read per document before it counts as hostile.
constexpr int maxElements = 200000;

// None when the body is not acceptable or says nothing this program uses.
std::optional<HouseholdEvent> parse(EventService service, const QByteArray &body);

} // namespace LastChangeParser
