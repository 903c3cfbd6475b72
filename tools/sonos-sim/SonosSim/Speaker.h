// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Fault.h"
#include "Track.h"

#include <QHash>
#include <QList>
#include <QString>

#include <chrono>

namespace SonosSim {

// Where a speaker's NOTIFYs go: out as usual, nowhere (a firewall that drops them), or from
// an address that is not the speaker's (a subscriber must refuse those).
enum class NotifyMode { sent, none, fromElsewhere };

// One simulated device: its identity, its rendering and transport state, and how it misbehaves.
// A group member's avTransportURI is "x-rincon:" + its coordinator's id; the coordinator
// holds the group's transport state and what it plays.
struct Speaker {
    QString id; // "RINCON_…"
    QString name; // room name (ZoneName)
    QString ip; // 127.x.y.z it is served on

    int volume = 20;
    bool muted = false;

    QString channelMap; // HTSatChanMapSet; empty for a plain speaker
    bool invisible = false;
    QString satelliteOf; // non-empty: a <Satellite> of that home-theatre speaker, in no group
    bool soundbar = false; // has a TV input and the NightMode/DialogLevel equaliser settings
    int nightMode = 0;
    int dialogLevel = 0;
    // A coordinator's SnapshotGroupVolume: member id → volume, what SetGroupVolume scales from.
    QHash<QString, int> groupVolumeSnapshot;

    QString modelName = QStringLiteral("Sonos One");
    QString modelNumber = QStringLiteral("S18");

    QString avTransportURI; // x-rincon-queue:ID#0, x-sonos-htastream:ID:spdif, a stream, or x-rincon:COORD
    QString transportState = QStringLiteral("STOPPED"); // PLAYING, PAUSED_PLAYBACK, STOPPED, TRANSITIONING
    QList<Track> queue;
    int queueIndex = 0;
    Track stream; // the item of a non-queue URI (radio, TV input)

    std::chrono::milliseconds latency { 0 }; // before every answer
    QHash<QString, std::chrono::milliseconds> actionLatency; // by SOAP action, instead of `latency`
    Fault fault; // every request
    QHash<QString, Fault> actionFaults; // by SOAP action ("DeviceDescription" for the GET)
    bool answersSsdp = true;
    NotifyMode notify = NotifyMode::sent;

    // A plain speaker, nothing queued.
    static Speaker plain(QString id, QString name, QString ip, int volume = 20);

    bool isGroupMember() const { return avTransportURI.startsWith(QLatin1String("x-rincon:")); }
    QString joinedCoordinatorID() const; // the id after "x-rincon:", or ""
    bool playsQueue() const { return avTransportURI.startsWith(QLatin1String("x-rincon-queue:")); }
    bool playsTVInput() const { return avTransportURI.startsWith(QLatin1String("x-sonos-htastream:")); }
    // The item GetPositionInfo describes; nullptr when idle (empty queue or nothing set).
    const Track *currentTrack() const;

    bool operator==(const Speaker &) const = default;
};

} // namespace SonosSim
