// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventSubscription.h"
#include "Fault.h"
#include "Group.h"
#include "RecordedRequest.h"
#include "Speaker.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class Clock;

namespace SonosSim {

// How GetZoneGroupState wraps the groups: newer firmware sends
// <ZoneGroupState><ZoneGroups>…</ZoneGroups><VanishedDevices/></ZoneGroupState>, older
// firmware a bare <ZoneGroups>.
enum class TopologyForm { wrapped, bare };

// A whole simulated household on loopback: one HTTP/1.1 server per speaker on its own
// address (port 1400 unless set), answering the UPnP actions a controller uses, with state
// that the commands change, faults and latency on demand, a record of every request, and
// optionally SSDP answers (only inside a test's own network namespace).
//
// Runs on the thread's event loop; tests drive it in-process:
//     SonosSim::Household h;
//     QVERIFY(h.loadFile(path, &error));
//     h.setSubnet(u"127.0.51"_qs);
//     QVERIFY(h.start(&error));
//     … h.speaker(u"RINCON_A"_qs)->volume, h.requests(), h.setFault(…)
class Household : public QObject {
    Q_OBJECT

public:
    explicit Household(QObject *parent = nullptr);
    ~Household() override;

    // --- Description (replace or edit while stopped; state edits are fine while running) ---

    // The household file format (README.md); stops serving and replaces the whole household.
    // On failure the household is left empty and `error` says why.
    bool loadJson(const QByteArray &json, QString *error = nullptr);
    bool loadFile(const QString &path, QString *error = nullptr);
    // A household of `speakerCount` visible speakers on subnet.1 … subnet.N (plus one bonded
    // sub), in several groups with one TV room, in the household file format.
    static QJsonObject generate(int speakerCount, const QString &subnet = QStringLiteral("127.0.10"));

    // Building in code: a group in topology order whose coordinator is `coordinatorID` (the
    // first speaker when empty). Members get "x-rincon:" + the coordinator's id; the
    // coordinator keeps its own avTransportURI (an empty one becomes its queue).
    void addGroup(QList<Speaker> members, const QString &coordinatorID = {});
    // A <Satellite> (sub or surround) of a home-theatre speaker; it is served but in no group.
    // An empty channelMap of the main speaker is derived from its satellites.
    void addSatellite(const QString &mainID, Speaker satellite, const QString &channel = QStringLiteral("SW"));
    void clear();

    void setHouseholdID(const QString &id) { m_householdID = id; }
    QString householdID() const { return m_householdID; }
    void setTopologyForm(TopologyForm form) { m_topologyForm = form; }
    TopologyForm topologyForm() const { return m_topologyForm; }
    void setPort(quint16 port) { m_port = port; }
    quint16 port() const { return m_port; }
    // Moves every speaker to subnet + "." + its last octet ("127.0.51" → 127.0.51.x), so each
    // test can serve a household file on addresses of its own.
    void setSubnet(const QString &subnet);
    // Latency and the SSDP delay run on this clock (e.g. a VirtualClock); default: real time.
    void setClock(Clock *clock) { m_clock = clock; }

    // --- Serving ---

    bool start(QString *error = nullptr); // listens on every speaker's address
    void stop(); // closes servers and connections; state is kept
    bool isRunning() const { return m_running; }
    // Writes every request and M-SEARCH as one JSON line (see README.md); empty path: off.
    bool setLogFile(const QString &path, QString *error = nullptr);

    // --- State ---

    QStringList speakerIDs() const; // household order
    // Pointers stay valid until the household is loaded, built or cleared again.
    Speaker *speaker(const QString &id);
    const Speaker *speaker(const QString &id) const;
    Speaker *speakerAt(const QString &ip);
    QList<Group> groups() const; // topology order
    std::optional<Group> groupOf(const QString &speakerID) const;
    QString coordinatorOf(const QString &speakerID) const; // the id itself for a coordinator
    // What GetZoneGroupState sends inside <ZoneGroupState>, unescaped.
    QString zoneGroupStateXml() const;

    // The grouping commands, as SetAVTransportURI "x-rincon:…" and
    // BecomeCoordinatorOfStandaloneGroup do them. join() returns false (changing nothing)
    // for an unknown id, a satellite, or joining oneself.
    bool join(const QString &memberID, const QString &coordinatorID);
    void ungroup(const QString &speakerID);

    // Album art: a GET of exactly this path and query answers `body` (as image/jpeg) instead
    // of the picture generated for a track; an empty body removes it.
    void setArt(const QByteArray &pathAndQuery, QByteArray body);

    // --- Misbehaviour ---

    // Every request to that speaker; a `refuse` fault closes its server while running.
    void setFault(const QString &speakerID, Fault fault);
    // One SOAP action ("GetVolume", …; "DeviceDescription" for the description GET).
    void setFault(const QString &speakerID, const QString &action, Fault fault);
    void clearFaults();
    void setLatency(const QString &speakerID, std::chrono::milliseconds latency);
    void setLatency(const QString &speakerID, const QString &action, std::chrono::milliseconds latency);

    // --- What was asked ---

    QList<RecordedRequest> requests() const { return m_requests; }
    // Requests of one SOAP action, optionally only those sent to one speaker.
    QList<RecordedRequest> requests(const QString &action, const QString &speakerID = {}) const;
    void clearRequests();
    // Connections the clients keep open, optionally only those to one speaker.
    int openConnections(const QString &speakerID = {}) const;
    int msearchCount() const { return static_cast<int>(m_msearches.size()); }
    QList<MSearchRecord> msearches() const { return m_msearches; }

    // --- Events (GENA) ---

    // Call after changing state through speaker() or join()/ungroup() "by another
    // controller": every subscriber whose service's state changed gets a NOTIFY. Commands
    // over HTTP do this by themselves.
    void publishChanges();
    QList<EventSubscription> subscriptions() const; // live ones, in order of subscribing
    QList<NotifyRecord> notifications() const; // every NOTIFY sent, with the answer once known
    void clearNotifications();
    // The speakers forget every subscription (as after a reboot): renewals get 412.
    void forgetSubscriptions();
    // Longest TIMEOUT granted to a SUBSCRIBE (default 3600 s).
    void setMaxEventTimeout(std::chrono::seconds seconds);

    // --- SSDP (only inside a network namespace whose only interface is loopback) ---

    // Joins 239.255.255.250:1900 and answers M-SEARCH for ZonePlayer:1, upnp:rootdevice and
    // ssdp:all from every speaker's own address. Refuses when any non-loopback interface is
    // up, so it never multicasts on a real network.
    bool startSsdp(QString *error = nullptr);
    void stopSsdp();
    void setSsdpSilent(bool silent) { m_ssdpSilent = silent; } // still counts M-SEARCH
    void setSsdpDelay(std::chrono::milliseconds delay) { m_ssdpDelay = delay; } // before the first reply

Q_SIGNALS:
    void requestReceived(const SonosSim::RecordedRequest &request);
    // After a request was answered (or faulted); state changes are visible by then.
    void requestHandled(const SonosSim::RecordedRequest &request);
    void msearchReceived();
    void notifySent(const SonosSim::NotifyRecord &record);
    // The subscriber answered a NOTIFY (record.status is its HTTP status).
    void notifyAnswered(const SonosSim::NotifyRecord &record);

private:
    struct Impl;

    QList<Speaker> m_speakers;
    QList<Group> m_groups;
    QString m_householdID = QStringLiteral("Sonos_HalvaneSimulatedHousehold01");
    TopologyForm m_topologyForm = TopologyForm::wrapped;
    quint16 m_port = 1400;
    Clock *m_clock = nullptr;
    bool m_running = false;
    bool m_ssdpSilent = false;
    std::chrono::milliseconds m_ssdpDelay { 0 };
    quint32 m_groupSerial = 1;
    QList<RecordedRequest> m_requests;
    QHash<QByteArray, QByteArray> m_art;
    QList<MSearchRecord> m_msearches;
    QElapsedTimer m_started;
    std::unique_ptr<Impl> m_impl;
};

} // namespace SonosSim

Q_DECLARE_METATYPE(SonosSim::RecordedRequest)
