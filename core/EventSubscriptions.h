// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventGate.h"
#include "HouseholdEvent.h"
#include "TopologyGroup.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class NotifyServer;
class QNetworkAccessManager;
class QThreadPool;

// UPnP GENA subscriptions of one household: one ZoneGroupTopology, each coordinator's
// AVTransport and each visible member's RenderingControl. Renews before half the granted time
// is up, subscribes afresh when a renewal fails, follows the topology it is given, and
// hands every accepted NOTIFY on as a HouseholdEvent. A subscription counts as live only
// once its initial event has arrived (a firewall lets the SUBSCRIBE out and drops the
// NOTIFYs), and a refused or unanswered SUBSCRIBE is sent again only after a back-off. A NOTIFY counts only on the
// callback path of one of ours, from the address subscribed at, with the SID that speaker gave; anything else is
// answered 412 and read no further.
//
// Lives on the main thread; renewals wait on the injected clock, requests on real time.
class EventSubscriptions final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds requestedTimeout { 1800 };
    // The largest household we accept: a room and a group each for 200 members, one topology.
    // A hostile topology cannot make us hold more than this.
    static constexpr int maxSubscriptions = 2 * 200 + 1;
    // A grant whose initial event has not come by then: events from there are blocked.
    static constexpr std::chrono::seconds initialEventWait { 5 };
    // A refused or unanswered SUBSCRIBE is sent again after 4 s, 8 s, … at most this.
    static constexpr std::chrono::seconds firstRetry { 4 };
    static constexpr std::chrono::seconds longestRetry { 300 };

    // What live subscriptions cover: speakers (by id) whose volume and mute, and
    // coordinators whose transport, come by events; and whether the topology does.
    struct Coverage {
        QSet<QString> rendering;
        QSet<QString> transport;
        bool topology = false;
        bool operator==(const Coverage &) const = default;
    };

    EventSubscriptions(Clock &clock, std::chrono::milliseconds requestLimit, QObject *parent = nullptr);
    ~EventSubscriptions() override;

    // The port NOTIFYs are received on, for a firewall rule; 0 (the default) lets the system
    // choose. Applies to receivers made from now on.
    void setEventPort(quint16 port) { m_eventPort = port; }

    // Subscribes to what this topology needs, drops what it no longer does, and retries
    // subscriptions that failed once their back-off has run out.
    void follow(const QList<TopologyGroup> &topology);
    // Every subscription the topology needs is made and live (and there is at least one).
    bool isLive() const { return m_live; }
    Coverage coverage() const;
    // Subscriptions held, with their SIDs, keyed "ip service" (for tests and diagnostics).
    QHash<QString, QByteArray> heldSIDs() const;
    // Sends UNSUBSCRIBE for everything held and forgets it.
    QCoro::Task<> unsubscribeAll();
    // unsubscribeAll() from a nested event loop, for the moment the program quits; waits at
    // most `limit` for the answers.
    void unsubscribeAllBeforeExit(std::chrono::milliseconds limit);

    // The topology from a speaker that cannot answer GetZoneGroupState: subscribes to its
    // ZoneGroupTopology, takes the initial event's ZoneGroupState and unsubscribes again.
    QCoro::Task<std::optional<QList<TopologyGroup>>> initialTopology(QString ip, std::chrono::milliseconds limit);

Q_SIGNALS:
    void eventReceived(const HouseholdEvent &event);
    void liveChanged(bool live);
    // Some subscription became live or stopped being live.
    void coverageChanged();

private:
    struct Entry;
    struct Grant {
        QByteArray sid;
        std::chrono::seconds timeout;
    };

    // The event server's questions: is this a speaker we subscribed at, are these headers
    // (path, SID, sender) one of ours, and what to do with the whole NOTIFY.
    bool isSubscribedPeer(const QHostAddress &peer) const;
    int checkNotify(const QString &path, const QByteArray &sid, const QHostAddress &peer) const;
    int onNotify(const QString &path, const QByteArray &sid, const QHostAddress &peer, quint32 seq, QByteArray body);
    // Through m_gate: parses on m_parser's one thread and hands the event on here.
    int deliver(const Entry &entry, quint32 seq, QByteArray body);
    void parse(const QString &path, QByteArray body);
    void handOn(Entry &entry, std::optional<HouseholdEvent> event);
    NotifyServer *serverFor(const QString &ip);
    QCoro::Task<std::optional<Grant>> subscribeRequest(std::shared_ptr<Entry> entry, bool renewal);
    QCoro::Task<bool> unsubscribeRequest(QString ip, EventService service, QByteArray sid);
    QCoro::Task<> subscribe(std::shared_ptr<Entry> entry);
    QCoro::Task<> keepRenewed(std::shared_ptr<Entry> entry);
    QCoro::Task<> awaitInitialEvent(std::shared_ptr<Entry> entry);
    void setEntryLive(Entry &entry, bool live);
    // Wakes the first SUBSCRIBE waiting for a slot.
    void passSlotOn();
    std::shared_ptr<Entry> makeEntry(const QString &ip, EventService service, const QString &speakerID);
    void drop(const QString &key);
    void updateLive();

    Clock &m_clock;
    std::chrono::milliseconds m_requestLimit;
    QNetworkAccessManager *m_session;
    QThreadPool *m_parser;
    EventGate m_gate;
    QHash<QString, NotifyServer *> m_servers; // by local address
    QHash<QString, std::shared_ptr<Entry>> m_entries; // by "ip service"
    QHash<QString, std::shared_ptr<Entry>> m_byPath; // by callback path
    QSet<QString> m_warnedBlocked; // receivers ("address:port") named in the log as getting nothing
    quint16 m_eventPort = 0;
    bool m_missing = false; // the topology needs more than the cap
    bool m_listenFailed = false;
    int m_subscribesInFlight = 0;
    QList<std::function<void()>> m_slotWaiters; // SUBSCRIBEs waiting for a slot, first first
    bool m_live = false;
};
