// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"
#include "SonosTransport.h"
#include "TopologyGroup.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class EventSubscriptions;
class QNetworkAccessManager;

// The backend for real speakers: UPnP SOAP over HTTP to port 1400. Runs on the thread's
// event loop; operations interleave only while they wait, so reads of one snapshot and
// commands overlap on the network. Nothing is kept on disk except the address cache.
class SonosUPnPClient final : public QObject, public SonosTransport {
    Q_OBJECT

public:
    // Time allowed without receiving data, and for a whole request.
    static constexpr std::chrono::seconds defaultIdleLimit { 4 };
    static constexpr std::chrono::seconds defaultRequestLimit { 6 };

    // Both limits run on `clock`.
    explicit SonosUPnPClient(QStringList seedIPs = {}, std::chrono::milliseconds idleLimit = defaultIdleLimit,
        std::chrono::milliseconds requestLimit = defaultRequestLimit, Clock &clock = Clock::system(),
        QObject *parent = nullptr);
    ~SonosUPnPClient() override;

    QCoro::Task<Result<QList<SonosGroup>>> fetchGroups() override;
    // The topology and one GetTransportInfo per coordinator, nothing else.
    QCoro::Task<Result<QList<SonosGroup>>> fetchTransportStates() override;
    QCoro::Task<Result<HouseholdSnapshot>> fetch(ReadPlan plan) override;
    QCoro::Task<Result<void>> setVolume(QString ip, int volume) override;
    QCoro::Task<Result<void>> setMute(QString ip, bool muted) override;
    QCoro::Task<Result<void>> joinGroup(QString memberIP, QString coordinatorUUID) override;
    QCoro::Task<Result<void>> ungroup(QString memberIP) override;
    QCoro::Task<Result<void>> play(QString coordinatorIP) override;
    QCoro::Task<Result<void>> pause(QString coordinatorIP) override;
    QCoro::Task<Result<void>> nextTrack(QString coordinatorIP) override;
    QCoro::Task<Result<void>> setNightSound(QString coordinatorIP, bool enabled) override;
    QCoro::Task<Result<void>> setSpeechEnhancement(QString coordinatorIP, bool enabled) override;
    QCoro::Task<Result<void>> previousTrack(QString coordinatorIP) override;
    QCoro::Task<Result<void>> stop(QString coordinatorIP) override;
    QCoro::Task<Result<int>> groupVolume(QString coordinatorIP) override;
    QCoro::Task<Result<void>> setGroupVolume(QString coordinatorIP, int volume, bool snapshotFirst) override;
    QCoro::Task<Result<int>> setRelativeGroupVolume(QString coordinatorIP, int adjustment) override;

    // The one request primitive: POSTs the action's envelope to ip:1400 and returns the body
    // of a 2xx answer. `ip` must be a dotted IPv4 literal; anything else is `invalidURL`, so
    // text from the network never chooses where a request goes.
    QCoro::Task<Result<QString>> soapCall(
        QString ip, QString controlPath, QString service, QString action, QString body);

    // A network search that yields speaker addresses within the given time (SSDP, mDNS).
    using AddressSearch = std::function<QCoro::Task<QStringList>(std::chrono::milliseconds)>;
    // Replaces the multicast stages of discovery; tests use this where multicast must not
    // leave the machine. Defaults: SsdpDiscovery::discover and BonjourDiscovery::discover.
    void setAddressSearches(AddressSearch ssdp, AddressSearch mdns);
    // The clock that times the head start of cached topology candidates; must outlive the client.
    void setClock(Clock &clock) { m_clock = &clock; }

    // A cached speaker is asked for the topology alone for this long (or until it fails)
    // before the next cached one is asked too, as dual-stack clients race their addresses.
    static constexpr std::chrono::milliseconds topologyHeadStart { 250 };

    // From now on every snapshot's topology is followed by event subscriptions (the probe
    // never calls this). Returns them; they live as long as the client.
    EventSubscriptions *enableEvents(Clock &clock);
    EventSubscriptions *events() const { return m_followEvents ? m_events : nullptr; }

    // Candidate addresses for discovery, most useful first.
    QStringList cachedSeedIPs() const { return m_cachedSeedIPs; }

    // Four decimal parts 0…255 without leading zeros, nothing else.
    static bool isIPv4Literal(const QString &text);
    // First occurrence of each text, in first-seen order; exact comparison; linear time.
    static QStringList deduplicated(const QStringList &texts);

    // Largest response body read; a larger one is abandoned as a failed read.
    static constexpr qint64 maxBodyBytes = 8 * 1024 * 1024;
    // Addresses kept in the cache (one household's), newest first.
    static constexpr qsizetype maxCachedIPs = 64;

private:
    struct Cancellation;
    struct PlaybackPair {
        TransportState state = TransportState::stopped;
        NowPlaying nowPlaying;
        bool answered = true; // the transport read got an answer
    };

    // `session`: the client's own when none.
    QCoro::Task<Result<QString>> soapCallCancellable(QString ip, QString controlPath, QString service, QString action,
        QString body, std::shared_ptr<Cancellation> cancellation, QNetworkAccessManager *session = nullptr);

    struct EarlyGroups;
    // `early`, when given, receives the groups of the topology as they are parsed.
    QCoro::Task<Result<QList<TopologyGroup>>> fetchTopologyWithDiscovery(std::shared_ptr<EarlyGroups> early = {});
    // All candidates at once, or with `headStart` one after the other until one fails.
    QCoro::Task<std::optional<QList<TopologyGroup>>> firstValidTopology(QStringList ips,
        std::optional<std::chrono::milliseconds> headStart = std::nullopt, std::shared_ptr<EarlyGroups> early = {});
    QCoro::Task<std::optional<QList<TopologyGroup>>> topologyFrom(
        QString ip, std::shared_ptr<Cancellation> cancellation, std::shared_ptr<EarlyGroups> early = {});
    void refreshCache(const QList<TopologyGroup> &topology);
    void noteAnswer(const QString &ip, const QString &action, const Result<QString> &result);

    QCoro::Task<Result<HouseholdSnapshot>> snapshot(ReadPlan plan);
    QCoro::Task<> buildGroup(TopologyGroup group, ReadPlan plan, std::shared_ptr<HouseholdSnapshot> finished);
    // Builds each group that `early` receives, while the rest of the topology is still parsed.
    QCoro::Task<> buildEarlyGroups(
        std::shared_ptr<EarlyGroups> early, ReadPlan plan, std::shared_ptr<HouseholdSnapshot> finished);
    // Members in `skip` are not asked; they come at their defaults.
    QCoro::Task<QList<SonosSpeaker>> fetchSpeakerStates(
        QList<TopologyMember> members, QSet<QString> skip, std::shared_ptr<HouseholdSnapshot> snapshot);
    QCoro::Task<> readSpeaker(TopologyMember member, std::shared_ptr<QList<SonosSpeaker>> finished,
        std::shared_ptr<HouseholdSnapshot> snapshot);
    QCoro::Task<PlaybackPair> fetchPlaybackState(QString coordinatorIP);
    QCoro::Task<std::optional<HomeTheaterAudio>> fetchHomeTheaterAudio(QString coordinatorIP);
    QCoro::Task<Result<void>> setEQ(QString ip, QString eqType, int value);
    // The members' levels that the next group-volume changes scale from.
    QCoro::Task<Result<void>> snapshotGroupVolume(QString coordinatorIP);
    QCoro::Task<Result<void>> command(QString ip, QString controlPath, QString service, QString action, QString body);

    EventSubscriptions *eventSubscriptions(Clock &clock);
    QNetworkAccessManager *sessionFor(const QString &ip) const;

    // Speakers' requests, spread over a few sessions by address: each session has an HTTP
    // thread of its own, and one thread alone is what a large household's snapshot waits for.
    // A speaker always uses the same session, so its connections are kept and capped as before.
    std::array<QNetworkAccessManager *, 4> m_sessions;
    // Topology reads of discovery: its connections are dropped when a discovery had failed
    // attempts, so no host that answered badly keeps a socket open.
    QNetworkAccessManager *m_discoverySession;
    int m_discoveriesRunning = 0;
    bool m_discoveryFailed = false;
    EventSubscriptions *m_events = nullptr;
    bool m_followEvents = false;
    // Of the speakers that answered the topology request in one discovery: how many, and how
    // many of them refused with 403.
    int m_topologyAnswers = 0;
    int m_topologyRefusals = 0;
    std::chrono::milliseconds m_idleLimit;
    std::chrono::milliseconds m_requestLimit;
    QStringList m_cachedSeedIPs;
    QSet<QString> m_silentIPs; // named in the log as not answering, until they answer
    QHash<QString, QString> m_refusals; // by address: the refused command last named in the log
    QString m_lastTopologyIP; // the speaker whose topology answer was taken last
    Clock *m_clock = &Clock::system();
    AddressSearch m_ssdpSearch;
    AddressSearch m_mdnsSearch;
};
