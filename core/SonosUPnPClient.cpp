// SPDX-License-Identifier: GPL-3.0-or-later
#include "SonosUPnPClient.h"

#include "BonjourDiscovery.h"
#include "Clock.h"
#include "ClockTimer.h"
#include "EventSubscriptions.h"
#include "GroupingPlanner.h"
#include "LogCategories.h"
#include "SonosClientError.h"
#include "SonosXMLParser.h"
#include "SsdpDiscovery.h"
#include "UserSettings.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QThreadPool>
#include <QUrl>

#include <coroutine>
#include <cstring>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A discovery races only this many cached addresses with staggered starts. With five cached, the
// first three race and the last two are then asked one after the other.
constexpr int kParallelCacheEntries = 3;
// Both searches run after every cached address has failed, SSDP first, so these times add to a
// discovery in which no known speaker answered.
constexpr auto kSsdpListeningTime = 1500ms;
constexpr auto kBonjourBrowseTime = 2000ms;

const QString kTopologyPath = QStringLiteral("/ZoneGroupTopology/Control");
const QString kRenderingPath = QStringLiteral("/MediaRenderer/RenderingControl/Control");
const QString kTransportPath = QStringLiteral("/MediaRenderer/AVTransport/Control");
const QString kTopologyService = QStringLiteral("ZoneGroupTopology");
const QString kRenderingService = QStringLiteral("RenderingControl");
const QString kTransportService = QStringLiteral("AVTransport");
const QString kGroupRenderingPath = QStringLiteral("/MediaRenderer/GroupRenderingControl/Control");
const QString kGroupRenderingService = QStringLiteral("GroupRenderingControl");

// `body` goes in verbatim, so a caller must escape any text it does not control, as joinGroup does
// with xmlEscaped. `action` names both the opening and the closing element.
QByteArray envelope(const QString &service, const QString &action, const QString &body)
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\""
                                        " s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\n"
                                        "  <s:Body>\n"
                                        "    <u:")
        + action + QStringLiteral(" xmlns:u=\"urn:schemas-upnp-org:service:") + service + QStringLiteral(":1\">\n")
        + QStringLiteral("      ") + body + u'\n' + QStringLiteral("    </u:") + action + QStringLiteral(">\n")
        + QStringLiteral("  </s:Body>\n</s:Envelope>");
    return text.toUtf8();
}

// Works in one pass over the input, so the ampersand of an entity it has just written is not
// escaped again: `a&<b` becomes `a&amp;&lt;b`. Replacing one character after another over the
// whole text would need `&` to come first.
QString xmlEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        case u'\'':
            out += QStringLiteral("&apos;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Speakers are on the local network: no proxy from the environment, no cache, no cookie
// store, and redirects are answers, not instructions.
QNetworkAccessManager *makeSession(QObject *parent)
{
    auto *session = new QNetworkAccessManager(parent);
    session->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    session->setCache(nullptr);
    session->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    session->setStrictTransportSecurityEnabled(false);
    return session;
}

// A parse on a pool thread, so that no answer, however slow to read, stalls the event loop.
// The result comes back on the application's thread, where the client lives.
template <typename R> struct ParseJob {
    R result {};
    std::coroutine_handle<> waiter;
    // Set when the result came before anyone waited, which is the case when parseOffThread had to
    // parse on the spot. The awaiter then does not suspend.
    bool done = false;

    void finish(R value)
    {
        result = std::move(value);
        done = true;
        // The handle is taken out of the job before the resume, so the same frame cannot be
        // resumed twice. The result and `done` are set first because the resumed coroutine reads
        // the result at once.
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

// Holds a plain pointer, as ExchangeDone does, and for the same reason.
template <typename R> struct ParseDone {
    ParseJob<R> *job;
    // No lock is needed between this check and await_suspend: with an application object, finish()
    // runs from an event posted to the thread on which the coroutine itself runs, so it cannot
    // slip in between the two.
    bool await_ready() const noexcept { return job->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { job->waiter = h; }
    void await_resume() const noexcept { }
};
template <typename R> ParseDone(ParseJob<R> *) -> ParseDone<R>;

// The parsers catch their own failures; whatever else fails here yields the default value.
template <typename Parse, typename R = std::invoke_result_t<Parse>> R runGuarded(const Parse &parse) noexcept
{
    try {
        return parse();
    } catch (...) {
        return R {};
    }
}

// The pool thread runs only the parse and posts the value. The job's fields are written on the
// application's thread, and the shared pointer in each lambda keeps the job alive until the last
// of them is done.
template <typename Parse, typename R = std::invoke_result_t<Parse>>
std::shared_ptr<ParseJob<R>> parseOffThread(Parse parse)
{
    auto job = std::make_shared<ParseJob<R>>();
    // Without an application object there is no event loop to carry the result back, so the parse
    // runs here and the job is already done when it is returned.
    if (!QCoreApplication::instance()) {
        job->finish(runGuarded(parse));
        return job;
    }
    QThreadPool::globalInstance()->start([job, parse = std::move(parse)] {
        R value = runGuarded(parse);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [job, value = std::move(value)]() mutable { job->finish(std::move(value)); },
                Qt::QueuedConnection);
    });
    return job;
}

// Errors Qt derives from the HTTP status line; the status itself decides those.
bool isStatusError(QNetworkReply::NetworkError error)
{
    // For example, status 500 makes Qt report InternalServerError. Counting that as a status error
    // lets soapCallCancellable go on to the code and the body, where topologyFrom looks for UPnP
    // error 501. The first range also contains ContentReSendError, which comes with no status and
    // must be handled before this test.
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// The code stays Qt's own enum value, because isUnanswered and noteAnswer compare it with
// OperationCanceledError to tell a cancelled request from a silent speaker.
Error networkError(QNetworkReply::NetworkError code, const QString &description)
{
    return Error { ErrorDomain::network, static_cast<int>(code), description, 0, {} };
}

// The answer when the client is gone or a race is already decided. It says nothing about the
// speaker, so it neither marks it silent nor counts it as unanswered.
Error canceledError()
{
    return networkError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
}

// Every kind of failure becomes none. An answer whose bytes were not valid UTF-8 is still an
// answer: it comes through as an empty string.
std::optional<QString> bodyOrNone(const Result<QString> &result)
{
    if (!result) return std::nullopt;
    return result.value();
}

// No answer at all (refused, timed out), as opposed to an answer that says no.
bool isUnanswered(const Result<QString> &result)
{
    return !result && result.error().domain == ErrorDomain::network
        && result.error().code != QNetworkReply::OperationCanceledError;
}

// The envelope as a body that can be read once. Qt resends a request whose connection closed
// before any answer; a command such as "Next" must not reach a speaker twice, so the body
// cannot be rewound and such a request fails instead (ContentReSendError).
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        // The network code reads from an open device, so the body is opened before it is handed
        // over.
        open(QIODevice::ReadOnly);
    }
    // A sequential device has no size that Qt could send as the length, so soapCallCancellable
    // sets the Content-Length header by hand.
    bool isSequential() const override { return true; }
    // The base class may hold bytes it has read ahead, and these still belong to what a reader can
    // get.
    qint64 bytesAvailable() const override { return m_data.size() - m_position + QIODevice::bytesAvailable(); }
    // Refusing to rewind is what turns Qt's silent resend into ContentReSendError.
    bool reset() override { return false; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        // m_position never passes the size, so the count is never negative. A body of 700 bytes
        // read with a limit of 512 gives 512, then 188, then 0.
        const qint64 n = std::min(max, qint64(m_data.size()) - m_position);
        std::memcpy(out, m_data.constData() + m_position, static_cast<size_t>(n));
        m_position += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_position = 0;
};

// One request in flight, shared by the coroutine that waits and the reply's handlers.
struct Exchange {
    QByteArray body;
    bool done = false;
    // This flag and `oversize` record why the request was aborted. The reply itself only reports a
    // cancelled operation then, so the reason must be set before abort() is called.
    bool timedOut = false;
    bool oversize = false;
    std::coroutine_handle<> waiter;

    void finish()
    {
        // Both the reply's `finished` and its `destroyed` signal end up here; the first one wakes
        // the caller and the second must do nothing.
        if (done) return;
        done = true;
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

// Holds a plain pointer: the waiting frame owns the exchange, and a temporary awaiter with
// a non-trivial destructor is not safe in co_await with every compiler we build with.
struct ExchangeDone {
    Exchange *exchange;
    bool await_ready() const noexcept { return exchange->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { exchange->waiter = h; }
    void await_resume() const noexcept { }
};

// Wakes one waiting coroutine the first time it is set.
struct OneShotEvent {
    bool isSet = false;
    std::coroutine_handle<> waiter;

    void set()
    {
        // A race sets its events from several places, such as a timer and each finished attempt.
        // Only the first call counts, so the waiting coroutine is resumed once.
        if (isSet) return;
        isSet = true;
        if (auto h = std::exchange(waiter, {})) h.resume();
    }

    struct Awaiter {
        // A reference, so the event must outlive the wait. In firstValidTopology the shared race
        // keeps both of its events alive for that long.
        OneShotEvent &event;
        bool await_ready() const noexcept { return event.isSet; }
        void await_suspend(std::coroutine_handle<> h) noexcept { event.waiter = h; }
        void await_resume() const noexcept { }
    };
    Awaiter operator co_await() { return Awaiter { *this }; }
};

// One turn of the event loop. Qt's HTTP thread asks the application's thread for each
// request's body, so a body leaves only when the event loop runs: a fan-out that makes all of
// its requests at once sends none of them until the last is made.
struct EventLoopTurn {
    // Without an application there is no loop to wait for, and a suspended coroutine would never
    // be resumed.
    bool await_ready() const noexcept { return !QCoreApplication::instance(); }
    void await_suspend(std::coroutine_handle<> h) const
    {
        // The queued connection is the point: a direct call on the same thread would resume at
        // once and no other event would get its turn.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

// Aborts every request registered with it; requests started later fail at once.
struct SonosUPnPClient::Cancellation {
    // Stays set for good. A request that begins after cancel() sees it before anything is posted
    // and returns a cancelled error.
    bool cancelled = false;
    QList<QPointer<QNetworkReply>> replies;

    void cancel()
    {
        cancelled = true;
        // The list is swapped out before the loop because abort() emits `finished` at once. That
        // resumes the waiting coroutine, which removes its own reply from `replies`; looping over
        // the member itself would change the list under the iterator.
        const auto pending = std::exchange(replies, {});
        for (const QPointer<QNetworkReply> &reply : pending)
            if (reply) reply->abort();
    }
};

// The groups of the topology being read, for the snapshot to start their reads while the rest
// is still parsed. They come from the first speaker whose answer yields one; a discovery that
// ends with another topology (that speaker's parse failed after all) leaves them unused.
struct SonosUPnPClient::EarlyGroups {
    // The speaker whose groups are collected. The first one to hand over a group claims it, and
    // groups from other speakers are then ignored.
    std::optional<QString> source;
    // Grows while buildEarlyGroups waits, in the order in which the parser reads the groups.
    // Nothing is removed from it, so an index into it stays valid.
    QList<TopologyGroup> groups;
    bool unusable = false; // the source failed: nothing here is the household's topology
    bool ended = false; // discovery is over: no more groups come
    std::coroutine_handle<> waiter;

    void wake()
    {
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
    void take(const QString &ip, const TopologyGroup &group)
    {
        // Groups arrive as queued events, so some may still come after discovery has ended or the
        // source has failed. They are dropped here, as are those of a speaker that lost the claim.
        if (unusable || ended || (source && *source != ip)) return;
        source = ip;
        groups.append(group);
        wake();
    }
    // Whether a topology from `ip` may be the one discovery returns.
    bool accepts(const QString &ip) const { return unusable || !source || *source == ip; }
    void failed(const QString &ip)
    {
        // With no source yet this comparison is unequal too, so a speaker that fails before giving
        // any group leaves the claim open for another. Once the source itself has failed, the
        // groups stay unusable and accepts() agrees to any speaker.
        if (source != ip) return;
        unusable = true;
        wake();
    }
    void end()
    {
        ended = true;
        wake();
    }

    struct Awaiter {
        EarlyGroups &early;
        // Always suspends, so the caller must first have checked that there is no unread group and
        // that `ended` and `unusable` are not set. All of these change on the application's
        // thread, so no wake can be lost between that check and the wait.
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { early.waiter = h; }
        void await_resume() const noexcept { }
    };
    Awaiter next() { return Awaiter { *this }; }
};

// Addresses given by the caller come before the stored ones and win when the list is cut to
// maxCachedIPs. Discovery has its own session, apart from the four for ordinary calls, so that its
// connections can be dropped after a failure without touching theirs.
SonosUPnPClient::SonosUPnPClient(QStringList seedIPs, std::chrono::milliseconds idleLimit,
    std::chrono::milliseconds requestLimit, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_sessions { makeSession(this), makeSession(this), makeSession(this), makeSession(this) }
    , m_discoverySession(makeSession(this))
    , m_idleLimit(idleLimit)
    , m_requestLimit(requestLimit)
    , m_ssdpSearch(SsdpDiscovery::discover)
    , m_mdnsSearch(BonjourDiscovery::discover)
{
    m_clock = &clock;
    // A list written by an older version may be longer; only its newest entries count.
    m_cachedSeedIPs
        = deduplicated(seedIPs + UserSettings::lastKnownSpeakerIPs().mid(0, maxCachedIPs)).mid(0, maxCachedIPs);
}

SonosUPnPClient::~SonosUPnPClient() = default;

// Created on first use and owned by this client. The clock counts only on the call that creates
// it; later calls get the same object whatever they pass.
EventSubscriptions *SonosUPnPClient::eventSubscriptions(Clock &clock)
{
    if (!m_events) m_events = new EventSubscriptions(clock, m_requestLimit, this);
    return m_events;
}

// Sets the flag and creates the object together. snapshot() relies on this when it uses m_events
// after looking only at the flag. topologyFrom may create the object without setting the flag, and
// snapshots then do not follow the topology.
EventSubscriptions *SonosUPnPClient::enableEvents(Clock &clock)
{
    m_followEvents = true;
    return eventSubscriptions(clock);
}

void SonosUPnPClient::setAddressSearches(AddressSearch ssdp, AddressSearch mdns)
{
    m_ssdpSearch = std::move(ssdp);
    m_mdnsSearch = std::move(mdns);
}

// Takes exactly four parts of one to three digits, each at most 255. Host names, spaces and signs
// are refused, so soapCallCancellable needs no name lookup and sessionFor can rely on a number
// after the last dot.
bool SonosUPnPClient::isIPv4Literal(const QString &text)
{
    const QList<QStringView> parts = QStringView(text).split(u'.');
    if (parts.size() != 4) return false;
    for (const QStringView part : parts) {
        // The length limit also keeps `value` at 999 or below, so the sum cannot overflow.
        if (part.isEmpty() || part.size() > 3) return false;
        if (part.size() > 1 && part.front() == u'0') return false; // "010" means 8 to some resolvers
        int value = 0;
        for (const QChar c : part) {
            // Compared with the ASCII digits themselves, since a general digit test would also let
            // through digits of other scripts.
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value > 255) return false;
    }
    return true;
}

// Keeps the first of each text in its place: a, b, a, c becomes a, b, c. The order matters because
// callers cut the result to a length and discovery asks the front of the list first.
QStringList SonosUPnPClient::deduplicated(const QStringList &texts)
{
    QStringList out;
    QSet<QString> seen;
    seen.reserve(texts.size());
    for (const QString &t : texts) {
        if (seen.contains(t)) continue;
        seen.insert(t);
        out.append(t);
    }
    return out;
}

QCoro::Task<Result<QString>> SonosUPnPClient::soapCall(
    QString ip, QString controlPath, QString service, QString action, QString body)
{
    QPointer<SonosUPnPClient> self(this);
    // `ip` and `action` are copied here while the other arguments are moved, because noteAnswer
    // still needs those two after the wait.
    Result<QString> result = co_await soapCallCancellable(
        ip, std::move(controlPath), std::move(service), action, std::move(body), nullptr);
    // The client may be destroyed during the wait. The result still goes to the caller, but the
    // client's own bookkeeping must not be touched.
    if (self) noteAnswer(ip, action, result);
    co_return result;
}

void SonosUPnPClient::noteAnswer(const QString &ip, const QString &action, const Result<QString> &result)
{
    // One good answer clears the mark, so the next silence is logged again. A failure outside the
    // network domain neither sets nor clears it.
    if (result) {
        m_silentIPs.remove(ip);
        return;
    }
    const Error &error = result.error();
    if (error.domain != ErrorDomain::network || error.code == QNetworkReply::OperationCanceledError) return;
    // Named once until it answers again, so that polling does not repeat the line.
    if (m_silentIPs.contains(ip)) return;
    m_silentIPs.insert(ip);
    qCWarning(lcClient).nospace().noquote()
        << "no answer from speaker " << ip << " to " << action << ": " << error.description;
}

QNetworkAccessManager *SonosUPnPClient::sessionFor(const QString &ip) const
{
    // The last part of the address: the speakers of one household differ there.
    const int last = QStringView(ip).sliced(ip.lastIndexOf(u'.') + 1).toInt();
    // A given speaker always gets the same session, so a connection kept open to it can be used
    // again. With the four sessions made in the constructor, an address ending in 20 gets session
    // 0 and one ending in 23 gets session 3. The address must already have passed isIPv4Literal.
    return m_sessions[static_cast<size_t>(last) % m_sessions.size()];
}

// Sends one SOAP request and waits for its end. The reply's handlers collect the body and note
// timeouts and excess size in a shared Exchange; after the wait these notes, then Qt's error, then
// the HTTP status decide the result. soapCall adds the logging of silent speakers, so a caller
// that comes here directly has to call noteAnswer itself.
QCoro::Task<Result<QString>> SonosUPnPClient::soapCallCancellable(QString ip, QString controlPath, QString service,
    QString action, QString body, std::shared_ptr<Cancellation> cancellation, QNetworkAccessManager *session)
{
    if (!isIPv4Literal(ip)) co_return SonosClientError::invalidURL();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(ip);
    url.setPort(1400);
    url.setPath(controlPath);
    if (!url.isValid()) co_return SonosClientError::invalidURL();
    // An attempt that starts after its race was decided ends here, before a connection is made.
    if (cancellation && cancellation->cancelled) co_return canceledError();

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "text/xml; charset=\"utf-8\"");
    request.setRawHeader("SOAPACTION",
        (u'"' + QStringLiteral("urn:schemas-upnp-org:service:") + service + QStringLiteral(":1#") + action + u'"')
            .toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);

    QPointer<SonosUPnPClient> self(this);
    const QByteArray payload = envelope(service, action, body);
    // The payload is already UTF-8, so this is its length in bytes. Qt needs it because the body
    // is a sequential device and is not buffered.
    request.setHeader(QNetworkRequest::ContentLengthHeader, payload.size());
    // If Qt buffered the body it could replay the copy after a lost connection, and the refusal to
    // rewind in OneShotBody would have no effect.
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    auto *upload = new OneShotBody(payload);
    QPointer<QNetworkReply> reply = (session ? session : sessionFor(ip))->post(request, upload);
    // The reply exists only once the request is posted, so the body gets its owner here. It must
    // live as long as Qt may read from it and is then deleted with the reply.
    upload->setParent(reply);
    if (cancellation) cancellation->replies.append(reply);

    auto exchange = std::make_shared<Exchange>();
    // Both limits live on the reply, so nothing outlives it and nothing fires after it.
    auto *idle = new ClockTimer(*m_clock, reply);
    // Restarted by the headers and by each piece of data, while `whole` runs on without a restart.
    // A speaker that keeps sending a few bytes therefore never trips the idle limit but is still
    // cut off at the request limit.
    idle->setSingleShot(true);
    idle->setInterval(m_idleLimit);
    auto *whole = new ClockTimer(*m_clock, reply);
    whole->setSingleShot(true);
    whole->setInterval(m_requestLimit);
    const auto expire = [exchange, reply] {
        if (exchange->done || !reply) return;
        // Must come before abort(), which runs the `finished` handler at once. That handler and
        // the code after the wait both read this flag.
        exchange->timedOut = true;
        reply->abort();
    };
    QObject::connect(idle, &ClockTimer::timeout, reply, expire);
    QObject::connect(whole, &ClockTimer::timeout, reply, expire);
    const auto readAvailable = [exchange, reply, idle] {
        if (exchange->done || !reply || !reply->isOpen()) return; // an aborted reply is closed
        idle->start();
        // Checked before the bytes are taken over, so the body never grows past the limit. Exactly
        // maxBodyBytes is accepted; one byte more ends the request.
        if (reply->bytesAvailable() + exchange->body.size() > maxBodyBytes) {
            exchange->oversize = true;
            reply->abort();
            return;
        }
        // Not readAll(): it reserves a 16 KiB chunk per call, which every body then keeps
        // (about 7 MiB in flight for a snapshot of 100 speakers).
        exchange->body += reply->read(reply->bytesAvailable());
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [exchange, reply, idle] {
        if (exchange->done || !reply) return;
        idle->start();
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A length announced as too large ends the request before its body is collected. An answer
        // without this header is caught by the running count in readAvailable.
        if (length.isValid() && length.toLongLong() > maxBodyBytes) {
            exchange->oversize = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, readAvailable);
    QObject::connect(reply, &QNetworkReply::finished, reply, [exchange, reply, readAvailable] {
        // Fetches what arrived together with the end of the answer. After a timeout or an
        // oversized answer there is nothing more to keep.
        if (!exchange->timedOut && !exchange->oversize) readAvailable();
        exchange->finish();
    });
    // A reply torn down with the session (client destroyed) still wakes its caller.
    QObject::connect(reply, &QObject::destroyed, [exchange] { exchange->finish(); });
    idle->start();
    whole->start();
    // Qt starts a request from the event loop; started here, it is on its way to the HTTP
    // thread at once (its body still waits for a turn of the loop: EventLoopTurn).
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);

    co_await ExchangeDone { exchange.get() };

    // Either can be gone after the wait: the client owns the sessions and the sessions own their
    // replies, so destroying the client wakes this coroutine with both pointers null.
    if (!self || !reply) co_return canceledError();
    // This code usually runs inside the reply's own `finished` signal, so the reply may only be
    // deleted once control is back in the event loop.
    reply->deleteLater();
    if (cancellation) cancellation->replies.removeAll(reply);

    // The two recorded reasons come before the reply's error, which after an abort only says that
    // the operation was canceled.
    if (exchange->timedOut)
        co_return networkError(QNetworkReply::TimeoutError, QStringLiteral("Network operation timed out"));
    if (exchange->oversize) co_return SonosClientError::malformedResponse();
    const QNetworkReply::NetworkError error = reply->error();
    // Must come before the isStatusError test, whose range contains this code. Otherwise it would
    // be taken for an HTTP error, found to have no status and reported as a malformed response.
    if (error == QNetworkReply::ContentReSendError) // what happened: closed without an answer
        co_return networkError(QNetworkReply::RemoteHostClosedError, QStringLiteral("Connection closed"));
    if (error != QNetworkReply::NoError && !isStatusError(error)) co_return networkError(error, reply->errorString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) co_return SonosClientError::malformedResponse();

    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(exchange->body);
    // Bytes that are not valid UTF-8 give an empty text instead of a half-decoded one. With a 2xx
    // status the call still succeeds, and the parser decides what an empty body means.
    if (decoder.hasError()) text.clear();
    const int code = status.toInt();
    // Everything outside 2xx is an error that keeps its code and body. This includes redirects,
    // since they are not followed.
    if (code >= 200 && code <= 299) co_return text;
    co_return SonosClientError::httpError(code, text);
}

// --- Discovery -------------------------------------------------------------------------

QCoro::Task<std::optional<QList<TopologyGroup>>> SonosUPnPClient::topologyFrom(
    QString ip, std::shared_ptr<Cancellation> cancellation, std::shared_ptr<EarlyGroups> early)
{
    QPointer<SonosUPnPClient> self(this);
    const QString action = QStringLiteral("GetZoneGroupState");
    QList<TopologyGroup> groups;
    bool answered = false;
    bool tooLarge = false;
    // Whatever fails is a failed attempt: the race waiting for this one must still hear of it.
    try {
        // Calls the cancellable form directly because a race must be able to stop it and because
        // it uses the discovery session. That is why noteAnswer is called by hand below.
        const Result<QString> response = co_await soapCallCancellable(
            ip, kTopologyPath, kTopologyService, action, QString(), cancellation, m_discoverySession);
        if (!self) co_return std::nullopt;
        noteAnswer(ip, action, response);
        if (response) {
            answered = true;
            // Counts speakers that answered in some form. Together with the refusals this lets the
            // end of a discovery tell speakers that refuse from a network in which nobody
            // answered.
            ++m_topologyAnswers;
            // Each group is handed over as it is read; all of them arrive before the result.
            const auto parse = parseOffThread([body = response.value(), early, ip] {
                // The callback runs on the pool thread, so each group is posted to the
                // application's thread, the only one that touches EarlyGroups. Events for one
                // receiver keep their order, so the groups arrive in parse order.
                return SonosXMLParser::parseZoneGroupState(body, [&](const TopologyGroup &group) {
                    if (!early) return;
                    if (QCoreApplication *app = QCoreApplication::instance())
                        QMetaObject::invokeMethod(
                            app, [early, ip, group] { early->take(ip, group); }, Qt::QueuedConnection);
                    else
                        early->take(ip, group);
                });
            });
            co_await ParseDone { parse.get() };
            groups = std::move(parse->result);
        } else if (SonosClientError::kindOf(response.error()) == SonosClientError::Kind::httpError) {
            const Error &error = response.error();
            ++m_topologyAnswers;
            if (error.statusCode == 403) ++m_topologyRefusals;
            // Large households answer UPnP error 501; their topology comes as the initial event.
            tooLarge = error.statusCode == 500
                && SonosXMLParser::firstTagValue(QStringLiteral("errorCode"), error.body) == u"501";
        }
    } catch (...) {
        // A throw after part of the work must look the same as no answer, so the checks below find
        // an empty list and report the attempt as failed.
        groups.clear();
    }
    if (self && groups.isEmpty() && tooLarge && !(cancellation && cancellation->cancelled)) {
        auto fromEvent = co_await eventSubscriptions(*m_clock)->initialTopology(ip, m_requestLimit);
        // A topology that comes this way hands over no early groups. snapshot() then finds that
        // its early list differs from the result and starts all of the reads itself.
        if (self && fromEvent) groups = std::move(*fromEvent);
    }
    if (groups.isEmpty()) {
        // If this speaker had handed over groups, they become unusable here, and a topology that
        // another speaker delivered in the meantime may win the race.
        if (early) early->failed(ip);
        if (answered) qCWarning(lcDiscovery).noquote() << "no usable household topology from" << ip;
        // An aborted attempt has closed its connection; one that got an answer has not.
        if (self && !(cancellation && cancellation->cancelled)) m_discoveryFailed = true;
        co_return std::nullopt;
    }
    co_return groups;
}

QCoro::Task<std::optional<QList<TopologyGroup>>> SonosUPnPClient::firstValidTopology(
    QStringList ips, std::optional<std::chrono::milliseconds> headStart, std::shared_ptr<EarlyGroups> early)
{
    // Shared by the loop that starts the candidates and the runners that finish them. With a head
    // start h and three slow speakers, the requests leave at 0, h and 2h; an attempt that ends
    // sooner lets the next one start at once. Without a head start all of them leave together.
    struct Race {
        OneShotEvent decided;
        // Set when the next candidate may start: its head start is over or a candidate failed.
        std::shared_ptr<OneShotEvent> nextMayStart;
        std::unique_ptr<Clock::Wakeup> headStartTimer; // cancelled with the race
        qsizetype running = 0;
        // Without it, `running` falling to zero between two candidates would look like the end of
        // the race although more addresses are still to be tried.
        bool allStarted = false;
        std::optional<QList<TopologyGroup>> winner;
        // A topology that came while another speaker's groups were being read early: it wins
        // only if that speaker's parse fails.
        std::optional<std::pair<QString, QList<TopologyGroup>>> waiting;
        std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();
    };
    if (ips.isEmpty()) co_return std::nullopt;
    auto race = std::make_shared<Race>();

    // The lambda captures nothing and takes all it needs as parameters, because a coroutine's
    // parameters are copied into its frame while captures stay in the lambda object.
    const auto runner = [](SonosUPnPClient *client, QString ip, std::shared_ptr<Race> race,
                            std::shared_ptr<EarlyGroups> early) -> QCoro::Task<> {
        std::optional<QList<TopologyGroup>> groups = co_await client->topologyFrom(ip, race->cancellation, early);
        --race->running;
        if (groups && !race->winner) {
            // Say A is handing over groups when B delivers a whole topology: B is put into
            // `waiting`. If A then completes, A wins and its early reads are kept. If A fails, the
            // check below, made as A's runner ends, lets B win.
            if (!early || early->accepts(ip)) {
                race->winner = std::move(groups);
                client->m_lastTopologyIP = ip;
            } else if (!race->waiting) {
                race->waiting.emplace(ip, std::move(*groups));
            }
        }
        if (!race->winner && race->waiting && early && early->accepts(race->waiting->first)) {
            client->m_lastTopologyIP = race->waiting->first;
            race->winner = std::move(race->waiting->second);
        }
        // Any end wakes the starting loop, good or bad. After a win the loop stops; after a
        // failure it starts the next candidate without sitting out the head start.
        if (race->nextMayStart) race->nextMayStart->set();
        if (race->winner || (race->allStarted && race->running == 0)) race->decided.set();
    };
    std::vector<QCoro::Task<>> children;
    children.reserve(ips.size());
    for (qsizetype i = 0; i < ips.size(); ++i) {
        if (i > 0 && headStart) {
            // A new event for each round, since one can fire only once. The timer's callback holds
            // its own reference, so it still sets the event of its own round after this pointer
            // has moved on.
            race->nextMayStart = std::make_shared<OneShotEvent>();
            race->headStartTimer = m_clock->wakeAfter(*headStart, [event = race->nextMayStart] { event->set(); });
            // Waits only while an earlier candidate is still running. If all of them have already
            // failed, nothing is left to give a head start to.
            if (race->running > 0 && !race->winner) co_await *race->nextMayStart;
        }
        if (race->winner) break;
        ++race->running;
        children.push_back(runner(this, ips[i], race, early));
    }
    race->allStarted = true;
    // Covers the case in which every runner ended before `allStarted` was set, for example because
    // no address was a valid one. No runner is left to set the event then, and the wait below
    // would not end.
    if (race->winner || race->running == 0) race->decided.set();

    co_await race->decided;
    race->headStartTimer.reset();
    // The fastest answer decides; the others are cancelled and must have stopped before
    // this returns, so no request outlives the search.
    race->cancellation->cancel();
    for (QCoro::Task<> &child : children)
        co_await child;
    co_return race->winner;
}

// Goes from cheap to costly and stops at the first topology: the first cached addresses in a
// staggered race, the remaining ones singly, then all that SSDP finds at once, then all that mDNS
// finds. The same `early` is passed to every stage, so groups can be handed over from any of them.
QCoro::Task<Result<QList<TopologyGroup>>> SonosUPnPClient::fetchTopologyWithDiscovery(
    std::shared_ptr<EarlyGroups> early)
{
    QPointer<SonosUPnPClient> self(this);
    m_topologyAnswers = 0;
    m_topologyRefusals = 0;
    ++m_discoveriesRunning;
    const auto done = qScopeGuard([self] {
        // Discoveries can overlap, so only the last one to end clears the connections. The order
        // of the tests matters: the failure flag is read and reset only when no other discovery is
        // running, so it survives until then.
        if (!self || --self->m_discoveriesRunning > 0 || !std::exchange(self->m_discoveryFailed, false)) return;
        self->m_discoverySession->clearConnectionCache();
    });

    // The speaker that answered last is asked first; it usually answers within its head start.
    QStringList cached = m_cachedSeedIPs;
    // Index 0 is already in front and -1 means the address is not in the list. Otherwise the list
    // a, b, c with c as the last to answer becomes c, a, b. Only this copy is reordered, not the
    // stored list.
    if (const qsizetype last = cached.indexOf(m_lastTopologyIP); last > 0) cached.move(last, 0);
    if (!cached.isEmpty()) {
        auto found = co_await firstValidTopology(cached.mid(0, kParallelCacheEntries), topologyHeadStart, early);
        if (!self) co_return canceledError();
        if (found) co_return *found;
    }

    const QStringList rest = cached.mid(kParallelCacheEntries);
    for (const QString &ip : rest) {
        auto found = co_await topologyFrom(ip, nullptr, early);
        if (!self) co_return canceledError();
        if (found) {
            // firstValidTopology records the winner itself; this path goes around it and must do
            // so here.
            m_lastTopologyIP = ip;
            co_return *found;
        }
    }

    const QStringList ssdp = co_await m_ssdpSearch(kSsdpListeningTime);
    if (!self) co_return canceledError();
    if (!ssdp.isEmpty()) {
        auto found = co_await firstValidTopology(ssdp, std::nullopt, early);
        if (!self) co_return canceledError();
        if (found) co_return *found;
    }

    const QStringList mdns = co_await m_mdnsSearch(kBonjourBrowseTime);
    if (!self) co_return canceledError();
    if (!mdns.isEmpty()) {
        auto found = co_await firstValidTopology(mdns, std::nullopt, early);
        if (!self) co_return canceledError();
        if (found) co_return *found;
    }

    // Silent speakers do not count. If three are asked, one times out and two answer 403, both
    // counts are 2 and the result is upnpDisabled. With no answer at all the first test fails and
    // the result is noSpeakersFound.
    if (m_topologyAnswers > 0 && m_topologyRefusals == m_topologyAnswers) co_return SonosClientError::upnpDisabled();
    qCWarning(lcDiscovery).nospace() << "no speaker answered: " << m_cachedSeedIPs.size() << " cached or given, "
                                     << ssdp.size() << " found by SSDP, " << mdns.size() << " by mDNS";
    co_return SonosClientError::noSpeakersFound();
}

void SonosUPnPClient::refreshCache(const QList<TopologyGroup> &topology)
{
    QStringList ips;
    for (const TopologyGroup &group : topology)
        for (const TopologyMember &member : group.members)
            ips.append(member.ip);
    ips = deduplicated(ips).mid(0, maxCachedIPs);
    // An empty result keeps the old addresses, so the next discovery still has somewhere to begin.
    // An unchanged list is not written to the settings again; the comparison includes the order.
    if (ips.isEmpty() || ips == m_cachedSeedIPs) return;
    m_cachedSeedIPs = ips;
    UserSettings::setLastKnownSpeakerIPs(ips);
}

// --- Snapshot ----------------------------------------------------------------------------

QCoro::Task<Result<QList<SonosGroup>>> SonosUPnPClient::fetchGroups()
{
    // A default plan skips nothing and reads everything. The names of the speakers that did not
    // answer are dropped here, since this form returns only the groups.
    Result<HouseholdSnapshot> read = co_await fetch(ReadPlan {});
    if (!read) co_return read.error();
    co_return std::move(read.value().groups);
}

QCoro::Task<Result<QList<SonosGroup>>> SonosUPnPClient::fetchTransportStates()
{
    ReadPlan plan;
    plan.transportOnly = true;
    Result<HouseholdSnapshot> read = co_await fetch(plan);
    if (!read) co_return read.error();
    co_return std::move(read.value().groups);
}

QCoro::Task<Result<HouseholdSnapshot>> SonosUPnPClient::fetch(ReadPlan plan)
{
    // Nothing thrown below may end a caller's polling loop: it is a failed read.
    try {
        // The wait has to stand inside the try block: what the inner coroutine throws comes out at
        // this co_await, and returning its task unawaited would carry the exception past the
        // handler.
        co_return co_await snapshot(std::move(plan));
    } catch (...) {
    }
    co_return SonosClientError::malformedResponse();
}

// Runs discovery and the reading of groups side by side. buildEarlyGroups starts reading each
// group as the parser hands it over; once the whole topology is known, that work is either kept or
// thrown away and repeated. All reads started here are awaited before the result is returned.
QCoro::Task<Result<HouseholdSnapshot>> SonosUPnPClient::snapshot(ReadPlan plan)
{
    QPointer<SonosUPnPClient> self(this);
    // The reads of the first groups leave while the rest of the topology is still parsed.
    auto early = std::make_shared<EarlyGroups>();
    auto earlyFinished = std::make_shared<HouseholdSnapshot>();
    // The task runs at once up to its first wait. No group has come yet, so it stops there until
    // discovery hands one over.
    QCoro::Task<> earlyReads = buildEarlyGroups(early, plan, earlyFinished);
    // Whatever ends this early, the early reads stop waiting for more groups.
    const auto stopEarly = qScopeGuard([early] {
        if (early->ended) return;
        early->unusable = true;
        early->end();
    });
    const Result<QList<TopologyGroup>> topology = co_await fetchTopologyWithDiscovery(early);
    early->end();
    if (!topology || !self) {
        // The early reads are awaited on the failing path as well, so that none of them goes on
        // after this call has answered.
        co_await earlyReads;
        co_return !topology ? topology.error() : canceledError();
    }
    refreshCache(topology.value());
    // m_events exists here because enableEvents, which sets the flag, also creates it.
    if (m_followEvents) m_events->follow(topology.value());

    auto finished = earlyFinished;
    std::vector<QCoro::Task<>> children;
    // The early work counts only if its groups equal the final topology in content and order. A
    // topology from another speaker, one that came as an event or one handed over only in part
    // leads to a full new read.
    if (early->unusable || early->groups != topology.value()) {
        // Read early from a topology that is not the one found: read again, keep nothing.
        early->unusable = true;
        // A new target, so that early reads still in flight append to the old one, which is then
        // dropped.
        finished = std::make_shared<HouseholdSnapshot>();
        children.reserve(topology->size());
        for (const TopologyGroup &group : topology.value()) {
            if (!children.empty()) co_await EventLoopTurn {};
            // The turn of the event loop may have destroyed the client, so this is checked before
            // the next buildGroup is called on it.
            if (!self) break;
            children.push_back(buildGroup(group, plan, finished));
        }
    }
    co_await earlyReads;
    for (QCoro::Task<> &child : children)
        co_await child;
    if (!self) co_return canceledError();
    // Children append as they finish; the stable sort keeps that order among equals.
    finished->groups = GroupingPlanner::sortGroups(finished->groups);
    co_return std::move(*finished);
}

// Starts one buildGroup for each group as it arrives and sleeps when it has caught up. It ends
// when discovery is over and every group has been started, or at once when the early groups turn
// out unusable. Reads already started are awaited in both cases.
QCoro::Task<> SonosUPnPClient::buildEarlyGroups(
    std::shared_ptr<EarlyGroups> early, ReadPlan plan, std::shared_ptr<HouseholdSnapshot> finished)
{
    QPointer<SonosUPnPClient> self(this);
    std::vector<QCoro::Task<>> children;
    qsizetype next = 0;
    while (self && !early->unusable) {
        if (next == early->groups.size()) {
            // Tested only when no unread group is left, so groups that arrived just before the end
            // are still read.
            if (early->ended) break;
            co_await early->next();
            continue;
        }
        if (!children.empty()) co_await EventLoopTurn {};
        // Both conditions can have changed during the turn of the loop, and the group at `next`
        // may belong to a topology that has since failed.
        if (!self || early->unusable) break;
        children.push_back(buildGroup(early->groups[next++], plan, finished));
    }
    for (QCoro::Task<> &child : children)
        co_await child;
}

// Reads one group and appends it to `finished`. Groups are therefore collected in the order in
// which their reads end, and snapshot() sorts them. Speakers without an answer are added to the
// same object.
QCoro::Task<> SonosUPnPClient::buildGroup(
    TopologyGroup group, ReadPlan plan, std::shared_ptr<HouseholdSnapshot> finished)
{
    QPointer<SonosUPnPClient> self(this);
    std::optional<TopologyMember> coordinator;
    for (const TopologyMember &m : group.members)
        if (m.uuid == group.coordinatorID) {
            coordinator = m;
            break;
        }
    // If no member carries the coordinator's ID, the first member is asked in its place. A group
    // without members has nobody to ask; it is still appended, with no speakers and the default
    // playback state.
    if (!coordinator && !group.members.isEmpty()) coordinator = group.members.first();

    const bool readTransport = coordinator && !plan.skipTransport.contains(group.coordinatorID);
    if (plan.transportOnly) {
        QList<SonosSpeaker> speakers;
        for (const TopologyMember &m : group.members)
            speakers.append(SonosSpeaker(m.uuid, m.zoneName, m.ip, 0, false, m.isHomeTheater, m.hasBondedSub));
        PlaybackPair playback;
        // In the transport-only form the position is read just for the groups whose now playing
        // the plan asks for. The others cost a single request.
        if (readTransport && plan.nowPlayingOf.contains(group.coordinatorID)) {
            playback = co_await fetchPlaybackState(coordinator->ip);
            if (!self) co_return;
        } else if (readTransport) {
            const Result<QString> response = co_await soapCall(coordinator->ip, kTransportPath, kTransportService,
                QStringLiteral("GetTransportInfo"), QStringLiteral("<InstanceID>0</InstanceID>"));
            const std::optional<QString> transport = bodyOrNone(response);
            const auto parse = parseOffThread([transport] {
                PlaybackPair pair;
                pair.state = SonosXMLParser::parseTransportState(transport);
                return pair;
            });
            co_await ParseDone { parse.get() };
            if (!self) co_return;
            playback = parse->result;
            // An error status counts as an answer, because the speaker is reachable. Only a
            // request that got no response marks it as unanswered.
            playback.answered = !isUnanswered(response);
        }
        // `answered` is looked at only if a read took place, so a group the plan skips does not
        // put its coordinator on the list.
        if (readTransport && !playback.answered) finished->unanswered.insert(coordinator->uuid);
        finished->groups.append(
            SonosGroup(group.coordinatorID, GroupingPlanner::sortMembers(speakers, group.coordinatorID), playback.state,
                playback.nowPlaying, std::nullopt));
        co_return;
    }

    // Tasks start when they are created, not when they are awaited. This one, the playback read
    // and the equaliser read below are all created before the first wait, so their requests
    // overlap.
    QCoro::Task<QList<SonosSpeaker>> states = fetchSpeakerStates(group.members, plan.skipRendering, finished);
    std::optional<QCoro::Task<PlaybackPair>> playbackRead;
    if (readTransport) playbackRead.emplace(fetchPlaybackState(coordinator->ip));
    // A home theatre's equaliser is read in the same wave; the values count only when the
    // position answer shows the TV input.
    const bool readHomeTheater = readTransport && !plan.skipRendering.contains(coordinator->uuid);
    std::optional<QCoro::Task<std::optional<HomeTheaterAudio>>> homeTheaterRead;
    if (readHomeTheater && coordinator->isHomeTheater) homeTheaterRead.emplace(fetchHomeTheaterAudio(coordinator->ip));

    const QList<SonosSpeaker> speakers = co_await states;
    PlaybackPair playback;
    if (playbackRead) playback = co_await *playbackRead;
    if (playbackRead && !playback.answered) finished->unanswered.insert(coordinator->uuid);
    std::optional<HomeTheaterAudio> earlyHomeTheater;
    if (homeTheaterRead) earlyHomeTheater = co_await *homeTheaterRead;
    // Checked only after all of the started reads have been awaited, so none of them is dropped
    // halfway.
    if (!self) co_return;

    std::optional<HomeTheaterAudio> homeTheater;
    // Equaliser values read for a home theatre that is not playing its TV input are discarded, and
    // the group then carries none.
    if (playback.nowPlaying.isTVInput && readHomeTheater) {
        if (homeTheaterRead)
            homeTheater = earlyHomeTheater;
        else // a TV room the topology does not mark as one
            homeTheater = co_await fetchHomeTheaterAudio(coordinator->ip);
        if (!self) co_return;
    }

    finished->groups.append(SonosGroup(group.coordinatorID, GroupingPlanner::sortMembers(speakers, group.coordinatorID),
        playback.state, playback.nowPlaying, homeTheater));
}

// Skipped members enter the list at once and the others as their reads end, so the order here
// means nothing. buildGroup passes the result through sortMembers.
QCoro::Task<QList<SonosSpeaker>> SonosUPnPClient::fetchSpeakerStates(
    QList<TopologyMember> members, QSet<QString> skip, std::shared_ptr<HouseholdSnapshot> snapshot)
{
    QPointer<SonosUPnPClient> self(this);
    auto finished = std::make_shared<QList<SonosSpeaker>>();
    std::vector<QCoro::Task<>> children;
    children.reserve(members.size());
    for (const TopologyMember &member : members) {
        if (skip.contains(member.uuid)) {
            // Not read: the caller keeps what it shows.
            finished->append(SonosSpeaker(
                member.uuid, member.zoneName, member.ip, 0, false, member.isHomeTheater, member.hasBondedSub));
            continue;
        }
        if (!children.empty()) co_await EventLoopTurn {};
        if (!self) break;
        children.push_back(readSpeaker(member, finished, snapshot));
    }
    for (QCoro::Task<> &child : children)
        co_await child;
    co_return *finished;
}

QCoro::Task<> SonosUPnPClient::readSpeaker(
    TopologyMember member, std::shared_ptr<QList<SonosSpeaker>> finished, std::shared_ptr<HouseholdSnapshot> snapshot)
{
    const QString channel = QStringLiteral("<InstanceID>0</InstanceID><Channel>Master</Channel>");
    // Both requests are under way before the first wait, so a speaker costs about one round trip
    // instead of two.
    auto volumeRead = soapCall(member.ip, kRenderingPath, kRenderingService, QStringLiteral("GetVolume"), channel);
    auto muteRead = soapCall(member.ip, kRenderingPath, kRenderingService, QStringLiteral("GetMute"), channel);
    const Result<QString> volumeAnswer = co_await volumeRead;
    const Result<QString> muteAnswer = co_await muteRead;
    // One answer is enough to show that the speaker is reachable. If GetVolume times out and
    // GetMute is answered, it is not named.
    if (isUnanswered(volumeAnswer) && isUnanswered(muteAnswer)) snapshot->unanswered.insert(member.uuid);
    const std::optional<QString> volumeBody = bodyOrNone(volumeAnswer);
    const std::optional<QString> muteBody = bodyOrNone(muteAnswer);
    const auto parse = parseOffThread([volumeBody, muteBody] {
        return std::pair(SonosXMLParser::parseVolume(volumeBody), SonosXMLParser::parseMute(muteBody));
    });
    co_await ParseDone { parse.get() };
    const auto [volume, muted] = parse->result;
    finished->append(SonosSpeaker(
        member.uuid, member.zoneName, member.ip, volume, muted, member.isHomeTheater, member.hasBondedSub));
}

QCoro::Task<SonosUPnPClient::PlaybackPair> SonosUPnPClient::fetchPlaybackState(QString coordinatorIP)
{
    const QString instance = QStringLiteral("<InstanceID>0</InstanceID>");
    auto transportRead
        = soapCall(coordinatorIP, kTransportPath, kTransportService, QStringLiteral("GetTransportInfo"), instance);
    auto positionRead
        = soapCall(coordinatorIP, kTransportPath, kTransportService, QStringLiteral("GetPositionInfo"), instance);
    const Result<QString> transportAnswer = co_await transportRead;
    const std::optional<QString> transport = bodyOrNone(transportAnswer);
    const std::optional<QString> position = bodyOrNone(co_await positionRead);
    const auto parse = parseOffThread([transport, position] {
        PlaybackPair pair;
        pair.state = SonosXMLParser::parseTransportState(transport);
        // Without a position answer nowPlaying keeps its default, and the transport state is still
        // used.
        if (position) pair.nowPlaying = SonosXMLParser::parseNowPlaying(*position);
        return pair;
    });
    co_await ParseDone { parse.get() };
    PlaybackPair result = parse->result;
    // Judged by the transport request alone. A position request that fails by itself does not put
    // the coordinator among the unanswered.
    result.answered = !isUnanswered(transportAnswer);
    co_return result;
}

QCoro::Task<std::optional<HomeTheaterAudio>> SonosUPnPClient::fetchHomeTheaterAudio(QString coordinatorIP)
{
    auto nightRead = soapCall(coordinatorIP, kRenderingPath, kRenderingService, QStringLiteral("GetEQ"),
        QStringLiteral("<InstanceID>0</InstanceID><EQType>NightMode</EQType>"));
    auto dialogueRead = soapCall(coordinatorIP, kRenderingPath, kRenderingService, QStringLiteral("GetEQ"),
        QStringLiteral("<InstanceID>0</InstanceID><EQType>DialogLevel</EQType>"));
    const std::optional<QString> nightBody = bodyOrNone(co_await nightRead);
    const std::optional<QString> dialogueBody = bodyOrNone(co_await dialogueRead);
    const auto parse = parseOffThread([nightBody, dialogueBody] {
        return std::pair(nightBody ? SonosXMLParser::parseEQBool(*nightBody) : std::nullopt,
            dialogueBody ? SonosXMLParser::parseEQBool(*dialogueBody) : std::nullopt);
    });
    co_await ParseDone { parse.get() };
    const auto [night, dialogue] = parse->result;
    // None means that neither value could be read. If just one is known, the other is taken as
    // off: night on and dialogue unreadable gives true and false.
    if (!night && !dialogue) co_return std::nullopt;
    co_return HomeTheaterAudio { night.value_or(false), dialogue.value_or(false) };
}

// --- Commands ----------------------------------------------------------------------------

QCoro::Task<Result<void>> SonosUPnPClient::command(
    QString ip, QString controlPath, QString service, QString action, QString body)
{
    QPointer<SonosUPnPClient> self(this);
    const Result<QString> response
        = co_await soapCall(ip, std::move(controlPath), std::move(service), action, std::move(body));
    // The command's outcome is still reported when the client is gone, but m_refusals went with it
    // and must not be touched.
    if (!self) co_return response ? Result<void>() : Result<void>(response.error());
    if (!response) {
        // A speaker that does not answer is named by soapCall; here the ones that refuse, once
        // per speaker, action and answer until that speaker takes a command again.
        const QString refusal = action + QStringLiteral(": ") + response.error().description;
        // Only the last refusal of each speaker is kept. The same answer to Play twice is logged
        // once; a refused Pause in between replaces the entry, so the next refused Play is logged
        // again.
        if (response.error().domain != ErrorDomain::network && m_refusals.value(ip) != refusal) {
            m_refusals.insert(ip, refusal);
            qCWarning(lcClient).nospace().noquote() << "speaker " << ip << " refused " << refusal;
        }
        co_return response.error();
    }
    m_refusals.remove(ip);
    co_return Result<void>();
}

QCoro::Task<Result<void>> SonosUPnPClient::setVolume(QString ip, int volume)
{
    // Out-of-range values are moved to the nearest end: -5 is sent as 0 and 130 as 100.
    const int clamped = std::clamp(volume, 0, 100);
    return command(std::move(ip), kRenderingPath, kRenderingService, QStringLiteral("SetVolume"),
        QStringLiteral("<InstanceID>0</InstanceID><Channel>Master</Channel><DesiredVolume>") + QString::number(clamped)
            + QStringLiteral("</DesiredVolume>"));
}

QCoro::Task<Result<void>> SonosUPnPClient::setMute(QString ip, bool muted)
{
    return command(std::move(ip), kRenderingPath, kRenderingService, QStringLiteral("SetMute"),
        QStringLiteral("<InstanceID>0</InstanceID><Channel>Master</Channel><DesiredMute>") + (muted ? u'1' : u'0')
            + QStringLiteral("</DesiredMute>"));
}

// The UUID is the one piece of caller's text that goes into a command body, the rest being numbers
// and fixed words, so it is the one that needs escaping.
QCoro::Task<Result<void>> SonosUPnPClient::joinGroup(QString memberIP, QString coordinatorUUID)
{
    return command(std::move(memberIP), kTransportPath, kTransportService, QStringLiteral("SetAVTransportURI"),
        QStringLiteral("<InstanceID>0</InstanceID><CurrentURI>x-rincon:") + xmlEscaped(coordinatorUUID)
            + QStringLiteral("</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>"));
}

QCoro::Task<Result<void>> SonosUPnPClient::ungroup(QString memberIP)
{
    return command(std::move(memberIP), kTransportPath, kTransportService,
        QStringLiteral("BecomeCoordinatorOfStandaloneGroup"), QStringLiteral("<InstanceID>0</InstanceID>"));
}

QCoro::Task<Result<void>> SonosUPnPClient::play(QString coordinatorIP)
{
    return command(std::move(coordinatorIP), kTransportPath, kTransportService, QStringLiteral("Play"),
        QStringLiteral("<InstanceID>0</InstanceID><Speed>1</Speed>"));
}

QCoro::Task<Result<void>> SonosUPnPClient::pause(QString coordinatorIP)
{
    return command(std::move(coordinatorIP), kTransportPath, kTransportService, QStringLiteral("Pause"),
        QStringLiteral("<InstanceID>0</InstanceID>"));
}

QCoro::Task<Result<void>> SonosUPnPClient::nextTrack(QString coordinatorIP)
{
    return command(std::move(coordinatorIP), kTransportPath, kTransportService, QStringLiteral("Next"),
        QStringLiteral("<InstanceID>0</InstanceID>"));
}

QCoro::Task<Result<void>> SonosUPnPClient::previousTrack(QString coordinatorIP)
{
    return command(std::move(coordinatorIP), kTransportPath, kTransportService, QStringLiteral("Previous"),
        QStringLiteral("<InstanceID>0</InstanceID>"));
}

QCoro::Task<Result<void>> SonosUPnPClient::stop(QString coordinatorIP)
{
    return command(std::move(coordinatorIP), kTransportPath, kTransportService, QStringLiteral("Stop"),
        QStringLiteral("<InstanceID>0</InstanceID>"));
}

QCoro::Task<Result<int>> SonosUPnPClient::groupVolume(QString coordinatorIP)
{
    const Result<QString> response = co_await soapCall(std::move(coordinatorIP), kGroupRenderingPath,
        kGroupRenderingService, QStringLiteral("GetGroupVolume"), QStringLiteral("<InstanceID>0</InstanceID>"));
    if (!response) co_return response.error();
    // The group answer goes through the same parser as the volume of a single speaker.
    co_return SonosXMLParser::parseVolume(response.value());
}

QCoro::Task<Result<void>> SonosUPnPClient::snapshotGroupVolume(QString coordinatorIP)
{
    return command(std::move(coordinatorIP), kGroupRenderingPath, kGroupRenderingService,
        QStringLiteral("SnapshotGroupVolume"), QStringLiteral("<InstanceID>0</InstanceID>"));
}

QCoro::Task<Result<void>> SonosUPnPClient::setGroupVolume(QString coordinatorIP, int volume, bool snapshotFirst)
{
    if (snapshotFirst) {
        const Result<void> snapshot = co_await snapshotGroupVolume(coordinatorIP);
        // Without a new snapshot the speaker would scale from older levels, so a failure stops
        // here and the volume stays as it is. The address is copied above because the second
        // command needs it again.
        if (!snapshot) co_return snapshot.error();
    }
    co_return co_await command(std::move(coordinatorIP), kGroupRenderingPath, kGroupRenderingService,
        QStringLiteral("SetGroupVolume"),
        QStringLiteral("<InstanceID>0</InstanceID><DesiredVolume>") + QString::number(std::clamp(volume, 0, 100))
            + QStringLiteral("</DesiredVolume>"));
}

// Uses soapCall for the change itself, since command() drops the answer body and the new volume is
// in it. A failed snapshot ends the call before anything is changed.
QCoro::Task<Result<int>> SonosUPnPClient::setRelativeGroupVolume(QString coordinatorIP, int adjustment)
{
    const Result<void> snapshot = co_await snapshotGroupVolume(coordinatorIP);
    if (!snapshot) co_return snapshot.error();
    // The adjustment is limited to 100 either way, which already spans the whole volume range.
    const Result<QString> response = co_await soapCall(std::move(coordinatorIP), kGroupRenderingPath,
        kGroupRenderingService, QStringLiteral("SetRelativeGroupVolume"),
        QStringLiteral("<InstanceID>0</InstanceID><Adjustment>") + QString::number(std::clamp(adjustment, -100, 100))
            + QStringLiteral("</Adjustment>"));
    if (!response) co_return response.error();
    const std::optional<QString> text = SonosXMLParser::firstTagValue(QStringLiteral("NewVolume"), response.value());
    const std::optional<qint64> number = text ? SonosXMLParser::parseInteger(*text) : std::nullopt;
    // The speaker has accepted the change by now; this error only says that the new volume could
    // not be read from its answer.
    if (!number) co_return SonosClientError::malformedResponse();
    // Limited while still 64 bits wide, so a huge number in the answer becomes 100 instead of
    // wrapping around in the conversion to int.
    co_return static_cast<int>(std::clamp<qint64>(*number, 0, 100));
}

QCoro::Task<Result<void>> SonosUPnPClient::setNightSound(QString coordinatorIP, bool enabled)
{
    return setEQ(std::move(coordinatorIP), QStringLiteral("NightMode"), enabled ? 1 : 0);
}

QCoro::Task<Result<void>> SonosUPnPClient::setSpeechEnhancement(QString coordinatorIP, bool enabled)
{
    return setEQ(std::move(coordinatorIP), QStringLiteral("DialogLevel"), enabled ? 1 : 0);
}

// `eqType` is inserted without escaping. Both callers pass fixed names, the same ones that
// fetchHomeTheaterAudio reads.
QCoro::Task<Result<void>> SonosUPnPClient::setEQ(QString ip, QString eqType, int value)
{
    return command(std::move(ip), kRenderingPath, kRenderingService, QStringLiteral("SetEQ"),
        QStringLiteral("<InstanceID>0</InstanceID><EQType>") + eqType + QStringLiteral("</EQType><DesiredValue>")
            + QString::number(value) + QStringLiteral("</DesiredValue>"));
}
