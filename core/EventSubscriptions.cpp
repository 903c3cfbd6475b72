// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventSubscriptions.h"

#include "Clock.h"
#include "LastChangeParser.h"
#include "LogCategories.h"
#include "NotifyServer.h"
#include "SonosUPnPClient.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <coroutine>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Bounds for what a speaker grants. The lower one keeps keepRenewed() from spinning on a grant of
// 0: the shortest pause between renewals is 45 % of 10 s, so 4.5 s.
constexpr auto kShortestGrant = 10s;
constexpr auto kLongestGrant = std::chrono::seconds(24 * 3600);
// NOTIFYs kept for a subscription whose answer (and so its SID) has not arrived yet.
constexpr qsizetype kEarlyNotifies = 4;
// New SUBSCRIBEs in flight at once: a large household's initial events then arrive a few at
// a time instead of as hundreds of connections at once, which a receiver's backlog drops.
constexpr int kSubscribesInFlight = 16;

QString eventPath(EventService service)
{
    switch (service) {
    case EventService::renderingControl:
        return QStringLiteral("/MediaRenderer/RenderingControl/Event");
    case EventService::avTransport:
        return QStringLiteral("/MediaRenderer/AVTransport/Event");
    case EventService::zoneGroupTopology:
        return QStringLiteral("/ZoneGroupTopology/Event");
    }
    return {};
}

QString serviceName(EventService service)
{
    switch (service) {
    case EventService::renderingControl:
        return QStringLiteral("RenderingControl");
    case EventService::avTransport:
        return QStringLiteral("AVTransport");
    case EventService::zoneGroupTopology:
        return QStringLiteral("ZoneGroupTopology");
    }
    return {};
}

// The key in m_entries, so an address has at most one followed subscription per service. The
// speaker's ID is not part of it; follow() compares that separately.
QString keyOf(const QString &ip, EventService service)
{
    return ip + u' ' + serviceName(service);
}

// "Second-N" → N clamped to what we plan with; the requested time when unreadable.
std::chrono::seconds grantedTimeout(const QByteArray &header)
{
    // The prefix is matched without regard to case. "Second-5" becomes 10 s, while
    // "Second-infinite" has no number and falls back to the requested time.
    const QByteArray prefix = "second-";
    const QByteArray lower = header.trimmed().toLower();
    if (!lower.startsWith(prefix)) return EventSubscriptions::requestedTimeout;
    bool ok = false;
    const qint64 seconds = lower.mid(prefix.size()).toLongLong(&ok);
    if (!ok) return EventSubscriptions::requestedTimeout;
    return std::clamp(
        std::chrono::seconds(seconds), std::chrono::seconds(kShortestGrant), std::chrono::seconds(kLongestGrant));
}

// Renewals go out well before half the granted time is up.
std::chrono::milliseconds renewalDelay(std::chrono::seconds granted)
{
    // Multiplying in milliseconds before dividing keeps the precision: 3600 s gives 1,620,000 ms,
    // which is 27 minutes.
    return std::chrono::duration_cast<std::chrono::milliseconds>(granted) * 45 / 100;
}

QString randomToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}

// A one-shot latch for one awaiting coroutine. done is set and the handle taken out before
// resuming, because the coroutine may call finish() again or run to its end and release this
// object; nothing here is touched after resume().
struct Waiter {
    bool done = false;
    std::coroutine_handle<> handle;
    void finish()
    {
        if (done) return;
        done = true;
        if (auto h = std::exchange(handle, {})) h.resume();
    }
};

// Does not suspend when finish() has already run, which happens when a request fails before its
// caller gets to await. The pointer is raw, so the awaiting coroutine must itself hold the shared
// Waiter.
struct WaiterDone {
    Waiter *waiter;
    bool await_ready() const noexcept { return waiter->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { waiter->handle = h; }
    void await_resume() const noexcept { }
};

struct Answer {
    bool answered = false;
    int status = 0;
    QByteArray sid;
    QByteArray timeout;
};

// One GENA request with a time limit; the body of the answer is never read.
QCoro::Task<Answer> exchange(
    QNetworkAccessManager *session, QNetworkRequest request, QByteArray verb, std::chrono::milliseconds limit)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The reply may be destroyed along with its session while this coroutine is suspended, hence
    // the guarded pointer.
    QPointer<QNetworkReply> reply = session->sendCustomRequest(request, verb);
    reply->setReadBufferSize(64 * 1024);
    auto waiter = std::make_shared<Waiter>();
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    // abort() makes the reply emit finished, so a timeout ends the wait on the same path as an
    // answer does.
    QObject::connect(timer, &QTimer::timeout, reply, [reply] {
        if (reply) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [waiter] { waiter->finish(); });
    // Without this the coroutine would stay suspended if the reply were deleted before it
    // finished. The second call of finish() does nothing.
    QObject::connect(reply, &QObject::destroyed, [waiter] { waiter->finish(); });
    timer->start(limit);
    co_await WaiterDone { waiter.get() };
    Answer answer;
    if (!reply) co_return answer;
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No HTTP status means that the request failed or timed out before a response came. That stays
    // apart from a refusal, which has answered set and a status other than 200.
    if (!status.isValid()) co_return answer;
    answer.answered = true;
    answer.status = status.toInt();
    answer.sid = reply->rawHeader("SID").trimmed();
    answer.timeout = reply->rawHeader("TIMEOUT");
    co_return answer;
}

} // namespace

// One subscription through its whole life: subscribing, then held or failed, and back to
// subscribing when it is tried again. The coroutines share ownership, so an entry outlives its
// removal from the maps; dropped tells them to stop when they next resume.
struct EventSubscriptions::Entry {
    enum class State { subscribing, held, failed };

    QString ip;
    EventService service = EventService::renderingControl;
    QString speakerID;
    QString path; // our callback path, unguessable
    QByteArray sid;
    std::chrono::seconds granted { 0 };
    State state = State::subscribing;
    bool dropped = false;
    struct Early {
        QByteArray sid;
        quint32 seq;
        QByteArray body;
    };
    QList<Early> early; // before the answer came
    bool live = false; // held, and its initial event came
    quint64 generation = 0; // counts the SUBSCRIBEs with a new SID
    int failures = 0; // SUBSCRIBEs refused or unanswered in a row
    std::chrono::milliseconds retryAt { 0 }; // on the clock's monotonic time
    QString receiver; // "address:port" the speaker was told to send to
    // Set for a one-shot subscription: its first event goes here instead of the signal.
    std::shared_ptr<std::optional<HouseholdEvent>> firstEvent;
    std::shared_ptr<Waiter> firstEventWaiter;
};

EventSubscriptions::EventSubscriptions(Clock &clock, std::chrono::milliseconds requestLimit, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_requestLimit(requestLimit)
    , m_session(new QNetworkAccessManager(this))
    , m_parser(new QThreadPool(this))
    , m_gate(clock, [this](const QString &path, QByteArray body) { parse(path, std::move(body)); })
{
    m_parser->setMaxThreadCount(1); // events of one speaker stay in order
    // Speakers are addressed directly by their local address, so a proxy set for the system must
    // not get in between.
    m_session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_session->setCache(nullptr);
    m_session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

EventSubscriptions::~EventSubscriptions()
{
    // Marked before the waiters are woken, since waking resumes subscribe() right here. The list
    // is emptied by the exchange first, so a resumed coroutine that passes its slot on finds
    // nobody left in it.
    for (const std::shared_ptr<Entry> &entry : std::as_const(m_entries))
        entry->dropped = true;
    for (const std::function<void()> &wake : std::exchange(m_slotWaiters, {}))
        wake(); // each sees its entry dropped and ends
}

void EventSubscriptions::passSlotOn()
{
    // Taken out of the list before it is called, because the call runs the waiting subscribe() up
    // to its next suspension and that may use the list again. The woken coroutine counts itself
    // in; no count is handed over.
    if (!m_slotWaiters.isEmpty()) m_slotWaiters.takeFirst()();
}

QHash<QString, QByteArray> EventSubscriptions::heldSIDs() const
{
    QHash<QString, QByteArray> out;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it.value()->state == Entry::State::held) out.insert(it.key(), it.value()->sid);
    return out;
}

// Registers the entry by path only. Adding it to m_entries is left to the caller, so the one-shot
// of initialTopology() stays out of follow(), coverage() and updateLive().
std::shared_ptr<EventSubscriptions::Entry> EventSubscriptions::makeEntry(
    const QString &ip, EventService service, const QString &speakerID)
{
    auto entry = std::make_shared<Entry>();
    entry->ip = ip;
    entry->service = service;
    entry->speakerID = speakerID;
    entry->path = QStringLiteral("/event/") + randomToken();
    m_byPath.insert(entry->path, entry);
    return entry;
}

// Brings the subscriptions in line with the topology in three steps: work out what is wanted, drop
// what no longer fits, then subscribe to what is new or due for another try. Calling it again with
// the same topology leaves held entries alone, and an empty topology drops them all.
void EventSubscriptions::follow(const QList<TopologyGroup> &topology)
{
    struct Wanted {
        QString ip;
        EventService service;
        QString speakerID;
    };
    QHash<QString, Wanted> wanted;
    QStringList order; // the topology first, so the cap never leaves it out
    bool missing = false;
    // Skips addresses that are not IPv4 literals and keys already wanted. Reaching the cap sets
    // missing, which keeps updateLive() from reporting the household as fully covered.
    const auto want = [&](const QString &ip, EventService service, const QString &speakerID) {
        if (!SonosUPnPClient::isIPv4Literal(ip)) return;
        const QString key = keyOf(ip, service);
        if (wanted.contains(key)) return;
        if (wanted.size() >= maxSubscriptions) {
            missing = true;
            return;
        }
        wanted.insert(key, Wanted { ip, service, speakerID });
        order.append(key);
    };
    // One topology subscription: kept where it is while that speaker stays, else at the first
    // coordinator (groups list their coordinator first). One that was refused moves on to
    // another speaker once its back-off is over, and takes its back-off along.
    std::shared_ptr<Entry> refusedTopology;
    if (!topology.isEmpty() && !topology.first().members.isEmpty()) {
        std::optional<TopologyMember> at;
        for (const std::shared_ptr<Entry> &e : std::as_const(m_entries)) {
            if (e->service != EventService::zoneGroupTopology) continue;
            if (e->state == Entry::State::failed && m_clock.elapsed() >= e->retryAt) {
                refusedTopology = e;
                continue;
            }
            for (const TopologyGroup &group : topology)
                for (const TopologyMember &member : group.members)
                    if (member.ip == e->ip && member.uuid == e->speakerID) at = member;
        }
        // With groups led by A and B, and A's refusal past its back-off, B is chosen and A's entry
        // is dropped further down. If no group has another first member, the fallback below
        // returns to the first group's, and the existing entry is retried.
        const QString refusedAt = refusedTopology ? refusedTopology->ip : QString();
        for (const TopologyGroup &group : topology)
            if (!at && !group.members.isEmpty() && group.members.first().ip != refusedAt) at = group.members.first();
        if (!at) at = topology.first().members.first();
        want(at->ip, EventService::zoneGroupTopology, at->uuid);
    }
    for (const TopologyGroup &group : topology) {
        for (const TopologyMember &member : group.members) {
            // Transport is followed at coordinators alone, rendering at each member. Three groups
            // with five speakers in total thus need 1 + 3 + 5 = 9 subscriptions.
            if (member.uuid == group.coordinatorID) want(member.ip, EventService::avTransport, member.uuid);
            want(member.ip, EventService::renderingControl, member.uuid);
        }
    }
    // Warns only when the cap is newly exceeded, not on each call while it stays so.
    if (missing && !m_missing)
        qCWarning(lcEvents) << "the household needs more than" << maxSubscriptions
                            << "subscriptions; the rest is polled";
    m_missing = missing;

    bool coverageLost = false;
    // A copy of the keys, since drop() changes m_entries during the loop.
    const QStringList held = m_entries.keys();
    for (const QString &key : held) {
        const auto w = wanted.constFind(key);
        const std::shared_ptr<Entry> entry = m_entries.value(key);
        // The same address under another speaker ID means the address has changed hands. The old
        // entry goes, and the loop below subscribes afresh.
        if (w != wanted.constEnd() && w->speakerID == entry->speakerID) continue;
        // Only remembered here, so that coverageChanged goes out once, after the replacements are
        // in place, rather than for each dropped entry.
        coverageLost = coverageLost || entry->live;
        drop(key);
    }
    const std::chrono::milliseconds now = m_clock.elapsed();
    for (const QString &key : std::as_const(order)) {
        const Wanted &w = wanted[key];
        const std::shared_ptr<Entry> existing = m_entries.value(key);
        if (existing) {
            // A failed one waits out its back-off; the others hold or are on their way.
            if (existing->state != Entry::State::failed || now < existing->retryAt) continue;
            // m_byPath is keyed by the path, so the old key must go before the path changes. With
            // a new path, late events of the earlier attempt are refused as unknown.
            m_byPath.remove(existing->path);
            existing->path = QStringLiteral("/event/") + randomToken();
            m_byPath.insert(existing->path, existing);
            subscribe(existing);
            continue;
        }
        auto entry = makeEntry(w.ip, w.service, w.speakerID);
        // Carries the back-off to the new speaker: with 2 failures so far, another refusal waits
        // 16 s instead of starting again at 4 s.
        if (refusedTopology && w.service == EventService::zoneGroupTopology)
            entry->failures = refusedTopology->failures;
        // Inserted before subscribe(), which runs at once up to its first suspension and, if no
        // server can listen, fails within this call. updateLive() must already see the entry then.
        m_entries.insert(key, entry);
        subscribe(entry);
    }
    if (coverageLost) Q_EMIT coverageChanged();
    updateLive();
}

// Counts entries whose first event has come, not those merely held: a speaker may grant a
// subscription whose events never get here, and that part must still be polled.
EventSubscriptions::Coverage EventSubscriptions::coverage() const
{
    Coverage out;
    for (const std::shared_ptr<Entry> &e : std::as_const(m_entries)) {
        if (!e->live) continue;
        switch (e->service) {
        case EventService::renderingControl:
            out.rendering.insert(e->speakerID);
            break;
        case EventService::avTransport:
            out.transport.insert(e->speakerID);
            break;
        case EventService::zoneGroupTopology:
            out.topology = true;
            break;
        }
    }
    return out;
}

void EventSubscriptions::setEntryLive(Entry &entry, bool live)
{
    if (entry.live == live) return;
    entry.live = live;
    if (live) qCDebug(lcEvents).noquote() << "first event from" << entry.ip << serviceName(entry.service);
    Q_EMIT coverageChanged();
    updateLive();
}

// Takes the entry out of both maps and the gate, so later events for it get 412. One still
// subscribing has no SID to cancel yet; subscribe() sees dropped and cancels once the grant
// arrives.
void EventSubscriptions::drop(const QString &key)
{
    const std::shared_ptr<Entry> entry = m_entries.take(key);
    if (!entry) return;
    entry->dropped = true;
    m_byPath.remove(entry->path);
    m_gate.forget(entry->path);
    if (entry->state == Entry::State::held) unsubscribeRequest(entry->ip, entry->service, entry->sid);
}

// True only with at least one entry, none left out by the cap, and each one held with its first
// event in. A single failed speaker is enough to turn it false.
void EventSubscriptions::updateLive()
{
    bool live = !m_entries.isEmpty() && !m_missing;
    for (const std::shared_ptr<Entry> &e : std::as_const(m_entries))
        if (e->state != Entry::State::held || !e->live) live = false;
    if (live == m_live) return;
    m_live = live;
    Q_EMIT liveChanged(live);
}

// Gives the server that listens on the local address facing this speaker, creating it on first
// use. Speakers reached through the same address share one server. A null result makes
// subscribeRequest() fail without sending, so the usual back-off applies.
NotifyServer *EventSubscriptions::serverFor(const QString &ip)
{
    // The local address the speaker is reached from: a connected UDP socket sends nothing
    // but lets the kernel choose the route.
    QUdpSocket probe;
    probe.connectToHost(QHostAddress(ip), 1400);
    if (!probe.waitForConnected(0) && probe.state() != QAbstractSocket::ConnectedState) return nullptr;
    const QHostAddress local = probe.localAddress();
    probe.abort();
    if (local.isNull() || local.protocol() != QAbstractSocket::IPv4Protocol) return nullptr;
    const QString key = local.toString();
    if (NotifyServer *server = m_servers.value(key)) return server;
    QPointer<EventSubscriptions> self(this);
    auto *server = new NotifyServer(
        m_clock,
        [self](const NotifyServer::Notify &n) {
            return self ? self->onNotify(n.path, n.sid, n.peer, n.seq, n.body) : 412;
        },
        this);
    // Both checks use the guarded pointer and refuse once this object is gone, as the notify
    // handler above does.
    server->setPeerCheck([self](const QHostAddress &peer) { return self && self->isSubscribedPeer(peer); });
    server->setHeaderCheck([self](const QString &path, const QByteArray &sid, const QHostAddress &peer) {
        return self ? self->checkNotify(path, sid, peer) : 412;
    });
    if (!server->listen(local, m_eventPort)) {
        delete server;
        // Named once per address; the speakers are polled meanwhile.
        if (!std::exchange(m_listenFailed, true))
            qCWarning(lcEvents).noquote() << "cannot receive events on" << key + u':' + QString::number(m_eventPort)
                                          << "(port in use or not allowed); polling instead";
        // Nothing is stored in m_servers on failure, so the next subscription attempt tries to
        // listen again.
        return nullptr;
    }
    qCDebug(lcEvents).noquote() << "receiving events on" << key + u':' + QString::number(server->port());
    m_servers.insert(key, server);
    return server;
}

// Walks m_byPath rather than m_entries so that one-shot subscriptions count too. The conversion
// lets an IPv4 peer match when the socket reports it in IPv6-mapped form.
bool EventSubscriptions::isSubscribedPeer(const QHostAddress &peer) const
{
    for (const std::shared_ptr<Entry> &entry : m_byPath)
        if (peer.isEqual(QHostAddress(entry->ip), QHostAddress::ConvertV4MappedToIPv4)) return true;
    return false;
}

// Decides the HTTP status for an event from its path, its sender's address and its SID, in that
// order. It changes nothing, so it can run on the headers and again from onNotify() when the body
// is there.
int EventSubscriptions::checkNotify(const QString &path, const QByteArray &sid, const QHostAddress &peer) const
{
    const std::shared_ptr<Entry> entry = m_byPath.value(path);
    if (!entry || entry->dropped) return 412;
    if (!peer.isEqual(QHostAddress(entry->ip), QHostAddress::ConvertV4MappedToIPv4)) {
        qCDebug(lcEvents).noquote() << "refused an event for" << entry->ip << "sent from" << peer.toString();
        return 412;
    }
    // The initial event can overtake the answer that names its SID.
    if (entry->state == Entry::State::subscribing && entry->sid.isEmpty())
        return entry->early.size() < kEarlyNotifies ? 200 : 412;
    return entry->state == Entry::State::held && sid == entry->sid ? 200 : 412;
}

int EventSubscriptions::onNotify(
    const QString &path, const QByteArray &sid, const QHostAddress &peer, quint32 seq, QByteArray body)
{
    // Checked again: the subscription may have changed while the body came.
    const int status = checkNotify(path, sid, peer);
    if (status != 200) return status;
    const std::shared_ptr<Entry> entry = m_byPath.value(path);
    // An empty SID after a 200 means the SUBSCRIBE is still unanswered. The event's own SID is
    // stored with it, and subscribe() later compares it with the granted one.
    if (entry->sid.isEmpty()) {
        entry->early.append({ sid, seq, std::move(body) }); // kept until the SID is known
        return 200;
    }
    return deliver(*entry, seq, std::move(body));
}

int EventSubscriptions::deliver(const Entry &entry, quint32 seq, QByteArray body)
{
    // A replayed event is answered as taken but changes nothing.
    return m_gate.offer(entry.path, seq, std::move(body)) == EventGate::Verdict::full ? 503 : 200;
}

// Called by the gate, for one body per path at a time. The body is parsed on the pool's thread,
// and the result is queued back to the application's thread, where handOn() and the gate are used.
void EventSubscriptions::parse(const QString &path, QByteArray body)
{
    // Bodies of up to 1 MiB are not read on the thread that draws the panel.
    const std::shared_ptr<Entry> entry = m_byPath.value(path);
    // Only copied on the worker and tested back on the application's thread. The path is captured
    // as well, because the entry may have a new one by the time the parse ends, while the gate
    // still waits for this one.
    QPointer<EventSubscriptions> self(this);
    const EventService service = entry ? entry->service : EventService::renderingControl;
    m_parser->start([self, entry, path, service, body = std::move(body)] {
        std::optional<HouseholdEvent> event;
        try {
            // An exception must not leave the pool's thread, where it would end the program. It is
            // turned into a missing event instead.
            if (entry) event = LastChangeParser::parse(service, body);
        } catch (...) {
            event.reset();
        }
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [self, entry, path, event = std::move(event)]() mutable {
                    if (!self) return;
                    if (entry) self->handOn(*entry, std::move(event));
                    // Reported after a failed parse as well; otherwise the flow would stay marked
                    // as parsing and its later events would never start. self is tested again
                    // because a receiver of the signal in handOn() may have deleted this object.
                    if (self) self->m_gate.parsed(path);
                },
                Qt::QueuedConnection);
    });
}

void EventSubscriptions::handOn(Entry &entry, std::optional<HouseholdEvent> event)
{
    if (!event) return;
    event->speakerID = entry.speakerID;
    // Comes before the test for dropped. The first event is kept and later ones are ignored;
    // finish() resumes initialTopology() right here.
    if (entry.firstEvent) {
        if (!*entry.firstEvent) *entry.firstEvent = std::move(event);
        if (entry.firstEventWaiter) entry.firstEventWaiter->finish();
        return;
    }
    if (entry.dropped) return;
    // The event is applied before its subscription counts, so nothing polled is skipped early.
    Q_EMIT eventReceived(*event);
    // An event parsed late, while a new SUBSCRIBE is already under way, is still passed on but
    // does not make the new subscription count as live.
    if (entry.state == Entry::State::held) setEntryLive(entry, true);
}

// Sends a new SUBSCRIBE or a renewal and gives the grant, or nothing on failure. In GENA a renewal
// carries the SID alone, while a new subscription carries CALLBACK and NT instead, so the two sets
// of headers are never mixed.
QCoro::Task<std::optional<EventSubscriptions::Grant>> EventSubscriptions::subscribeRequest(
    std::shared_ptr<Entry> entry, bool renewal)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(entry->ip);
    url.setPort(1400);
    url.setPath(eventPath(entry->service));
    QNetworkRequest request(url);
    if (renewal) {
        request.setRawHeader("SID", entry->sid);
    } else {
        NotifyServer *server = serverFor(entry->ip);
        if (!server) co_return std::nullopt;
        request.setRawHeader("CALLBACK", '<' + server->callbackURL(entry->path).toUtf8() + '>');
        request.setRawHeader("NT", "upnp:event");
        entry->receiver = server->address().toString() + u':' + QString::number(server->port());
        qCDebug(lcEvents).noquote() << "subscribing to" << entry->ip << serviceName(entry->service);
    }
    request.setRawHeader("TIMEOUT", "Second-" + QByteArray::number(qint64(requestedTimeout.count())));
    QPointer<EventSubscriptions> self(this);
    const Answer answer = co_await exchange(m_session, request, "SUBSCRIBE", m_requestLimit);
    if (!self) co_return std::nullopt;
    // A 200 without a SID counts as refused, as does a renewal answered with another SID, since
    // checkNotify() would turn away events that carry it.
    if (!answer.answered || answer.status != 200 || answer.sid.isEmpty() || (renewal && answer.sid != entry->sid)) {
        qCDebug(lcEvents).noquote() << (renewal ? "renewal refused by" : "subscription refused by") << entry->ip
                                    << serviceName(entry->service)
                                    << (answer.answered ? QString::number(answer.status)
                                                        : QStringLiteral("(no answer)"));
        co_return std::nullopt;
    }
    qCDebug(lcEvents).noquote() << (renewal ? "renewed" : "granted") << entry->ip << serviceName(entry->service)
                                << "for" << grantedTimeout(answer.timeout).count() << "s";
    co_return Grant { answer.sid, grantedTimeout(answer.timeout) };
}

// The arguments are copies, because the entry may get a new SID or disappear while the request
// runs. Nothing of this object is used after the await.
QCoro::Task<bool> EventSubscriptions::unsubscribeRequest(QString ip, EventService service, QByteArray sid)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(ip);
    url.setPort(1400);
    url.setPath(eventPath(service));
    QNetworkRequest request(url);
    request.setRawHeader("SID", sid);
    const Answer answer = co_await exchange(m_session, request, "UNSUBSCRIBE", m_requestLimit);
    co_return answer.answered &&answer.status == 200;
}

// Runs one SUBSCRIBE from waiting for a slot to its outcome, and starts the follow-up coroutines
// on success. After each suspension both self and dropped are checked, as either may have changed
// meanwhile.
QCoro::Task<> EventSubscriptions::subscribe(std::shared_ptr<Entry> entry)
{
    QPointer<EventSubscriptions> self(this);
    entry->state = Entry::State::subscribing;
    entry->sid.clear();
    // Lets an awaitInitialEvent() left over from an earlier SUBSCRIBE notice that its subscription
    // has been replaced.
    ++entry->generation;
    setEntryLive(*entry, false);
    // A plain test is enough here: the finishing coroutine lowers the count from 16 to 15 and
    // wakes the first waiter within the same call, so the slot is still free when it resumes.
    if (m_subscribesInFlight >= kSubscribesInFlight) {
        auto waiter = std::make_shared<Waiter>();
        m_slotWaiters.append([waiter] { waiter->finish(); });
        co_await WaiterDone { waiter.get() };
        if (!self) co_return;
        if (entry->dropped) {
            // The slot was never counted as taken, so the next waiter must be woken here or the
            // queue would stall.
            passSlotOn();
            co_return;
        }
    }
    ++m_subscribesInFlight;
    const std::optional<Grant> grant = co_await subscribeRequest(entry, false);
    // The slot is given back before the result is looked at, so refused and dropped subscriptions
    // free it too.
    if (self) {
        --m_subscribesInFlight;
        passSlotOn();
    }
    if (!self || entry->dropped) {
        // drop() had no SID to cancel while the request was out, so a grant that came after it is
        // cancelled here. Otherwise the speaker would keep sending until it expired.
        if (self && grant) unsubscribeRequest(entry->ip, entry->service, grant->sid);
        co_return;
    }
    // Emptied on failure too, so that events of this attempt cannot mix with those of the next.
    const auto early = std::exchange(entry->early, {});
    if (!grant) {
        entry->state = Entry::State::failed;
        // 4 s, 8 s, … so a speaker that refuses is not asked at every poll.
        const int doublings = std::min(entry->failures++, 16);
        entry->retryAt = m_clock.elapsed()
            + std::min<std::chrono::milliseconds>(firstRetry * (qint64(1) << doublings), longestRetry);
        updateLive();
        // Ends a one-shot's wait at once instead of leaving it to run into its time limit.
        if (entry->firstEventWaiter) entry->firstEventWaiter->finish();
        co_return;
    }
    entry->failures = 0;
    entry->sid = grant->sid;
    entry->granted = grant->timeout;
    entry->state = Entry::State::held;
    // Early events were taken before the SID could be checked, so it is checked now. They go
    // through the gate like later ones, in the order they came.
    for (const Entry::Early &e : early)
        if (e.sid == entry->sid) deliver(*entry, e.seq, e.body);
    if (entry->firstEvent) co_return; // a one-shot is not renewed
    updateLive();
    // Both coroutines go on by themselves beside each other, and stop when the entry is dropped or
    // this object is gone.
    awaitInitialEvent(entry);
    keepRenewed(entry);
}

// Warns when a held subscription stays silent. The generation keeps a timer from an earlier
// SUBSCRIBE from judging a newer one that has not had its full wait.
QCoro::Task<> EventSubscriptions::awaitInitialEvent(std::shared_ptr<Entry> entry)
{
    QPointer<EventSubscriptions> self(this);
    const quint64 generation = entry->generation;
    co_await m_clock.sleep(initialEventWait);
    if (!self || entry->dropped || entry->generation != generation || entry->live) co_return;
    if (entry->state != Entry::State::held) co_return;
    // Granted, but nothing came: a firewall here most likely drops what the speakers send.
    // The subscription stays (events may start later); its part of the household is polled.
    if (self->m_warnedBlocked.contains(entry->receiver)) co_return;
    self->m_warnedBlocked.insert(entry->receiver);
    const QString port = entry->receiver.section(u':', -1);
    qCWarning(lcEvents).noquote().nospace() << "events are not reaching this computer: no event from " << entry->ip
                                            << " within " << initialEventWait.count() << " s of subscribing, on port "
                                            << port << " (a firewall may drop them; polling instead)";
}

// Renews until a renewal fails. Success changes just the granted time, since subscribeRequest()
// insists on the same SID; path, gate state and live flag carry on.
QCoro::Task<> EventSubscriptions::keepRenewed(std::shared_ptr<Entry> entry)
{
    QPointer<EventSubscriptions> self(this);
    Clock *clock = &m_clock;
    for (;;) {
        co_await clock->sleep(renewalDelay(entry->granted));
        if (!self || entry->dropped) co_return;
        const std::optional<Grant> renewed = co_await subscribeRequest(entry, true);
        if (!self || entry->dropped) co_return;
        if (renewed) {
            entry->granted = renewed->timeout;
            continue;
        }
        // Refused (412: the speaker forgot us) or unanswered: start over with a new SID.
        m_byPath.remove(entry->path);
        m_gate.forget(entry->path);
        entry->path = QStringLiteral("/event/") + randomToken();
        m_byPath.insert(entry->path, entry);
        // On success subscribe() starts a keepRenewed() of its own, so this one must end or two
        // would renew the same entry. On failure the entry waits for follow() to retry it.
        subscribe(entry);
        co_return;
    }
}

QCoro::Task<> EventSubscriptions::unsubscribeAll()
{
    QPointer<EventSubscriptions> self(this);
    std::vector<QCoro::Task<bool>> sends;
    // Emptied up front, so that updateLive() reports the end of coverage before the answers are
    // awaited.
    const auto entries = std::exchange(m_entries, {});
    for (const std::shared_ptr<Entry> &entry : entries) {
        entry->dropped = true;
        m_byPath.remove(entry->path);
        m_gate.forget(entry->path);
        if (entry->state == Entry::State::held)
            sends.push_back(unsubscribeRequest(entry->ip, entry->service, entry->sid));
    }
    updateLive();
    // The requests have all been started by now and run side by side, so the wait is about as long
    // as the slowest, not their sum.
    for (QCoro::Task<bool> &send : sends)
        co_await send;
}

// Blocks the caller for at most about limit while a nested event loop lets the requests proceed.
void EventSubscriptions::unsubscribeAllBeforeExit(std::chrono::milliseconds limit)
{
    if (m_entries.isEmpty()) return;
    // Shared because the coroutine below may finish after the limit, when this function has
    // already returned.
    auto loop = std::make_shared<QEventLoop>();
    auto done = std::make_shared<bool>(false);
    // Everything reaches the coroutine as parameters, which are copied into its frame; captures
    // would vanish with the temporary lambda at the end of this statement.
    [](QCoro::Task<> sends, std::shared_ptr<QEventLoop> loop, std::shared_ptr<bool> done) -> QCoro::Task<> {
        co_await sends;
        *done = true;
        loop->quit();
    }(unsubscribeAll(), loop, done);
    // If no request had to be awaited, quit() has already run without effect, and exec() would sit
    // out the whole limit.
    if (*done) return;
    QTimer::singleShot(limit, loop.get(), &QEventLoop::quit);
    loop->exec();
}

// Gets the topology from the first event of a short-lived subscription. The wait ends with that
// event, a failed SUBSCRIBE or the time limit, whichever is first; the limit also covers waiting
// for a slot.
QCoro::Task<std::optional<QList<TopologyGroup>>> EventSubscriptions::initialTopology(
    QString ip, std::chrono::milliseconds limit)
{
    if (!SonosUPnPClient::isIPv4Literal(ip)) co_return std::nullopt;
    QPointer<EventSubscriptions> self(this);
    auto entry = makeEntry(ip, EventService::zoneGroupTopology, QString());
    entry->firstEvent = std::make_shared<std::optional<HouseholdEvent>>();
    entry->firstEventWaiter = std::make_shared<Waiter>();
    const auto waiter = entry->firstEventWaiter;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [waiter] { waiter->finish(); });
    timer->start(limit);
    subscribe(entry);
    co_await WaiterDone { waiter.get() };
    if (!self) co_return std::nullopt;
    timer->deleteLater();
    // Needed if the SUBSCRIBE is still out: subscribe() then cancels a late grant. One already
    // held is cancelled below, so in either case the speaker is told.
    entry->dropped = true;
    m_byPath.remove(entry->path);
    m_gate.forget(entry->path);
    if (entry->state == Entry::State::held) unsubscribeRequest(entry->ip, entry->service, entry->sid);
    // Empty when the wait ended without an event, or when the event parsed but held no topology.
    if (!*entry->firstEvent || !(*entry->firstEvent)->topology) co_return std::nullopt;
    co_return (*entry->firstEvent)->topology;
}
