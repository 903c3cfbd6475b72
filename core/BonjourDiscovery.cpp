#include "BonjourDiscovery.h"

#include "BonjourCollector.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QObject>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/thread-watch.h>

#include <memory>

Q_LOGGING_CATEGORY(lcBonjour, "halvane.bonjour", QtWarningMsg)

namespace {

constexpr char serviceType[] = "_sonos._tcp";
constexpr char serviceDomain[] = "local";

// One browse. The Avahi objects live on their poll thread once it runs; this object lives on
// the caller's thread and receives the result there by a queued call.
class BonjourSearch final : public QObject {
    Q_OBJECT

public:
    BonjourSearch() = default;
    ~BonjourSearch() override;

    // Connects to the daemon and starts browsing; false when there is nothing to wait for.
    bool start();
    // Ends the search with what it has; any thread, effective once.
    void finish();

Q_SIGNALS:
    void finished(const QStringList &ips);

private:
    static void onClientState(AvahiClient *client, AvahiClientState state, void *self);
    static void onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiBrowserEvent event, const char *name, const char *type, const char *domain, AvahiLookupResultFlags flags,
        void *self);
    static void onResolve(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol protocol,
        AvahiResolverEvent event, const char *name, const char *type, const char *domain, const char *hostName,
        const AvahiAddress *address, uint16_t port, AvahiStringList *txt, AvahiLookupResultFlags flags, void *self);

    AvahiThreadedPoll *m_poll = nullptr;
    AvahiClient *m_client = nullptr;
    bool m_pollRunning = false;
    BonjourCollector m_collector;
};

BonjourSearch::~BonjourSearch()
{
    // From here on no callback posts to this object.
    m_collector.finish(nullptr);
    // Joins the poll thread. Never called from it, and never with the poll lock held: the
    // thread takes that lock to run each callback and must be able to finish the current one.
    if (m_pollRunning) avahi_threaded_poll_stop(m_poll);
    // Frees the browser and every resolver too, after dropping the bus connection, so that
    // tearing down costs no round trips to the daemon.
    if (m_client) avahi_client_free(m_client);
    if (m_poll) avahi_threaded_poll_free(m_poll);
}

bool BonjourSearch::start()
{
    m_poll = avahi_threaded_poll_new();
    if (!m_poll) return false;
    // The poll thread is not running yet, so everything here runs without its lock.
    int error = AVAHI_OK;
    m_client = avahi_client_new(avahi_threaded_poll_get(m_poll), AvahiClientFlags(0), onClientState, this, &error);
    if (!m_client) {
        // Above all AVAHI_ERR_NO_DAEMON: no daemon, or no system bus at all.
        qCDebug(lcBonjour) << "no Avahi client:" << avahi_strerror(error);
        return false;
    }
    if (!avahi_service_browser_new(m_client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, serviceType, serviceDomain,
            AvahiLookupFlags(0), onBrowse, this)) {
        qCDebug(lcBonjour) << "no browser:" << avahi_strerror(avahi_client_errno(m_client));
        return false;
    }
    if (avahi_threaded_poll_start(m_poll) < 0) return false;
    m_pollRunning = true;
    return true;
}

void BonjourSearch::finish()
{
    m_collector.finish([this](const QStringList &ips) {
        QMetaObject::invokeMethod(
            this, [this, ips] { Q_EMIT finished(ips); }, Qt::QueuedConnection);
    });
}

void BonjourSearch::onClientState(AvahiClient *, AvahiClientState state, void *self)
{
    // The daemon went away: nothing more will come.
    if (state == AVAHI_CLIENT_FAILURE) static_cast<BonjourSearch *>(self)->finish();
}

void BonjourSearch::onBrowse(AvahiServiceBrowser *browser, AvahiIfIndex interface, AvahiProtocol protocol,
    AvahiBrowserEvent event, const char *name, const char *type, const char *domain, AvahiLookupResultFlags, void *self)
{
    auto *search = static_cast<BonjourSearch *>(self);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        if (search->m_collector.finished()) return;
        // An A record only: the client speaks to speakers by IPv4 address. The resolver is freed
        // with the client.
        if (!avahi_service_resolver_new(avahi_service_browser_get_client(browser), interface, protocol, name, type,
                domain, AVAHI_PROTO_INET, AvahiLookupFlags(0), onResolve, self))
            qCDebug(lcBonjour) << "no resolver for" << name;
        return;
    case AVAHI_BROWSER_FAILURE:
        search->finish();
        return;
    case AVAHI_BROWSER_REMOVE:
    case AVAHI_BROWSER_CACHE_EXHAUSTED:
    case AVAHI_BROWSER_ALL_FOR_NOW:
        return;
    }
}

void BonjourSearch::onResolve(AvahiServiceResolver *, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
    const char *name, const char *, const char *, const char *, const AvahiAddress *address, uint16_t,
    AvahiStringList *, AvahiLookupResultFlags, void *self)
{
    // The resolver asks for A records only; the protocol check also keeps out an IPv6 text
    // that happens to contain dots (an IPv4-mapped address).
    if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) return;
    char text[AVAHI_ADDRESS_STR_MAX] = {};
    avahi_address_snprint(text, sizeof text, address);
    const QString ip = BonjourDiscovery::usableAddress(QString::fromLatin1(text));
    qCDebug(lcBonjour) << name << "resolved to" << text;
    if (ip.isEmpty()) return;
    auto *search = static_cast<BonjourSearch *>(self);
    search->m_collector.add(ip);
    search->finish();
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
