// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "NowPlaying.h"
#include "TopologyGroup.h"
#include "TransportState.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The UPnP services whose events the client subscribes to.
enum class EventService { renderingControl, avTransport, zoneGroupTopology };

// What one accepted NOTIFY says, in the model's own values; a field is set only when the
// event carried it. `speakerID` is the subscribed speaker's UUID, never the sender's claim.
struct HouseholdEvent {
    EventService service = EventService::renderingControl;
    QString speakerID;
    // RenderingControl
    std::optional<int> volume; // Master channel, clamped to 0…100
    std::optional<bool> muted;
    std::optional<bool> nightSound;
    std::optional<bool> speechEnhancement;
    // AVTransport
    std::optional<TransportState> transportState;
    std::optional<NowPlaying> nowPlaying;
    // ZoneGroupTopology
    std::optional<QList<TopologyGroup>> topology;

    bool operator==(const HouseholdEvent &) const = default;
};

Q_DECLARE_METATYPE(HouseholdEvent)
