// SPDX-License-Identifier: GPL-3.0-or-later
#include "BonjourDiscovery.h"

#include "BonjourCollector.h"
#include "LogCategories.h"

#include <QCoroSignal>
#include <QObject>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace {

constexpr char serviceType[] = "_sonos._tcp";
constexpr char serviceDomain[] = "local";

// What the Avahi poll thread touches. Every call that waits for the daemon (connecting,
// creating the browser and the resolvers) is made on that thread, inside a callback, so the
// caller's thread never waits for a daemon that does not answer.
struct AvahiBrowse {
    AvahiThreadedPoll *poll = nullptr;
    AvahiClient *client = nullptr;
    bool pollRunning = false;
    BonjourCollector collector;
    // Runs under the collector's lock, at most once, and never after the search has been
    // torn down (teardown finishes the collector first).
    std::function<void(const QStringList &ips)> deliver;
    // Teardown sets `stopping`; callbacks count themselves in `inCallback` before they look at
    // it. So once teardown has seen no callback in progress, none will wait for the daemon again.
    std::atomic<bool> stopping { false };
    std::atomic<int> inCallback { 0 };

    AvahiBrowse() = default;
    AvahiBrowse(const AvahiBrowse &) = delete;
    AvahiBrowse &operator=(const AvahiBrowse &) = delete;
    ~AvahiBrowse();

    bool start();
    void finish() { collector.finish(deliver); }

    static void onStart(AvahiTimeout *timeout, void *self);
    static void onClientState(AvahiClient *client, AvahiClientState state, void *self);
    static void onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiBrowserEvent event, const char *name, const char *type, const char *domain, AvahiLookupResultFlags flags,
        void *self);
    static void onResolve(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiResolverEvent event, const char *name, const char *type, const char *domain, const char *hostName,
        const AvahiAddress *address, uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags flags, void *self);
};

// A callback's stay: `active` is false once teardown has begun, and then it must not call out.
class CallbackScope {
public:
    explicit CallbackScope(AvahiBrowse &browse)
        : m_browse(browse)
    {
        m_browse.inCallback.fetch_add(1);
        m_active = !m_browse.stopping.load();
    }
    ~CallbackScope() { m_browse.inCallback.fetch_sub(1); }
    CallbackScope(const CallbackScope &) = delete;
    CallbackScope &operator=(const CallbackScope &) = delete;
    bool active() const { return m_active && !m_browse.stopping.load(); }

private:
    AvahiBrowse &m_browse;
    bool m_active = false;
};

AvahiBrowse::~AvahiBrowse()
{
    // Joins the poll thread. Never from that thread, and never holding the poll lock: the thread
    // holds it while it runs a callback and must be able to finish the current one.
    if (pollRunning) avahi_threaded_poll_stop(poll);
    // Frees the browser and every resolver too, after dropping the bus connection, so tearing
    // down costs no round trips to the daemon.
    if (client) avahi_client_free(client);
    if (poll) avahi_threaded_poll_free(poll);
}

bool AvahiBrowse::start()
{
    poll = avahi_threaded_poll_new();
    if (!poll) return false;
    // Connecting is the poll thread's first job. Before the thread runs, no lock is needed.
    const AvahiPoll *api = avahi_threaded_poll_get(poll);
    timeval now {};
    if (!api->timeout_new(api, avahi_elapse_time(&now, 0, 0), onStart, this)) return false;
    if (avahi_threaded_poll_start(poll) < 0) return false;
    pollRunning = true;
    return true;
}

void AvahiBrowse::onStart(AvahiTimeout *, void *self)
{
    auto *browse = static_cast<AvahiBrowse *>(self);
    const CallbackScope scope(*browse);
    if (!scope.active()) return;
    int error = AVAHI_OK;
    browse->client
        = avahi_client_new(avahi_threaded_poll_get(browse->poll), AvahiClientFlags(0), onClientState, browse, &error);
    if (!browse->client) {
        // Above all AVAHI_ERR_NO_DAEMON: no daemon, or no system bus at all. Nothing to wait for.
        qCDebug(lcDiscovery) << "no Avahi client (no daemon?):" << avahi_strerror(error);
        browse->finish();
        return;
    }
    if (!scope.active()) return;
    // The browser is freed with the client.
    if (!avahi_service_browser_new(browse->client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType, serviceDomain,
            AvahiLookupFlags(0), onBrowse, browse)) {
        qCWarning(lcDiscovery) << "mDNS search not started:" << avahi_strerror(avahi_client_errno(browse->client));
        browse->finish();
    }
}

void AvahiBrowse::onClientState(AvahiClient *, AvahiClientState state, void *self)
{
    // The daemon went away: nothing more will come.
    if (state == AVAHI_CLIENT_FAILURE) static_cast<AvahiBrowse *>(self)->finish();
}

void AvahiBrowse::onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
    AvahiBrowserEvent event, const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *self)
{
    auto *browse = static_cast<AvahiBrowse *>(self);
    switch (event) {
    case AVAHI_BROWSER_NEW: {
        const CallbackScope scope(*browse);
        if (!scope.active() || browse->collector.finished()) return;
        // A records only: the client speaks to speakers by IPv4 address. Freed with the client.
        if (!avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type,
                domain, AVAHI_PROTO_INET, AvahiLookupFlags(0), onResolve, self))
            qCDebug(lcDiscovery) << "no resolver for" << name;
        return;
    }
    case AVAHI_BROWSER_FAILURE:
        browse->finish();
        return;
    case AVAHI_BROWSER_REMOVE:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW:
        return;
    }
}

void AvahiBrowse::onResolve(AvahiServiceResolver *, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
    const char *name, const char *, const char *, const char *, const AvahiAddress *address, uint16_t,
    AvahiStringList *, AvahiLookupResultFlags, void *self)
{
    // The resolver asks for A records only; the protocol check also keeps out an IPv6 text
    // that happens to contain dots (an IPv4-mapped address).
    if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) return;
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    const QString ip = BonjourDiscovery::usableAddress(QString::fromLatin1(text));
    qCDebug(lcDiscovery) << name << "resolved to" << text;
    if (ip.isEmpty()) return;
    auto *browse = static_cast<AvahiBrowse *>(self);
    browse->collector.add(ip);
    browse->finish();
}

// One browse as the caller's thread sees it: the result arrives here by a queued call.
class BonjourSearch final : public QObject {
    Q_OBJECT

public:
    BonjourSearch()
        : m_browse(std::make_unique<AvahiBrowse>())
    {
        m_browse->deliver = [this](const QStringList &ips) {
            QMetaObject::invokeMethod(
                this, [this, ips] { Q_EMIT finished(ips); }, Qt::QueuedConnection);
        };
    }
    ~BonjourSearch() override;

    // False when there is nothing to wait for (no poll thread).
    bool start() { return m_browse->start(); }
    // Ends the search with what it has; effective once.
    void finish() { m_browse->finish(); }

Q_SIGNALS:
    void finished(const QStringList &ips);

private:
    std::unique_ptr<AvahiBrowse> m_browse;
};

BonjourSearch::~BonjourSearch()
{
    m_browse->collector.finish(nullptr); // nothing is delivered to this object any more
    m_browse->stopping.store(true);
    if (m_browse->inCallback.load() == 0) {
        m_browse.reset();
        return;
    }
    // A callback still waits for a daemon that does not answer (libdbus gives up after 25 s).
    // Joining it here would hold up the caller; the Avahi objects are freed once it returns.
    std::thread([browse = std::move(m_browse)]() mutable { browse.reset(); }).detach();
}

} // namespace

namespace BonjourDiscovery {

QString usableAddress(const QString &resolved)
{
    const QString address = resolved.section(u'%', 0, 0);
    return address.contains(u'.') ? address : QString();
}

QCoro::Task<QStringList> discover(std::chrono::milliseconds browseTime)
{
    const auto search = std::make_unique<BonjourSearch>();
    if (!search->start()) co_return QStringList {};
    // Precise: a coarse timer may fire a twentieth early, and the browse time is the full window.
    QTimer::singleShot(browseTime, Qt::PreciseTimer, search.get(), &BonjourSearch::finish);
    co_return co_await qCoro(search.get(), &BonjourSearch::finished);
}

} // namespace BonjourDiscovery

#include "BonjourDiscovery.moc"
