// SPDX-License-Identifier: GPL-3.0-or-later
#include "Household.h"

#include "Clock.h"
#include "EventPublisher.h"
#include "HouseholdFile.h"
#include "HttpConnection.h"
#include "SoapXml.h"
#include "SsdpResponder.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <functional>

namespace SonosSim {

namespace {

// Simulates a household of speakers on the network: one HTTP server per speaker, plus search
// replies and events. A request is recorded and logged, takes its fault and latency, and is
// answered after the delay, either by the fault itself or by the action it names, which reads or
// changes the shared lists of speakers and groups. Once it is handled, changes are published to
// the subscribers. Callbacks hold speaker ids instead of pointers, since those lists can change in
// between. Grouping rests on two steps, leaving a group and standing alone, which the network
// actions and the public calls share.
const QString zoneGroupTopology = QStringLiteral("ZoneGroupTopology");
const QString renderingControl = QStringLiteral("RenderingControl");
const QString avTransport = QStringLiteral("AVTransport");
const QString deviceDescriptionAction = QStringLiteral("DeviceDescription");
const QByteArray deviceDescriptionPath = "/xml/device_description.xml";
const QString albumArtAction = QStringLiteral("AlbumArt");
const QString groupRenderingControl = QStringLiteral("GroupRenderingControl");

// UPnP error codes the simulated speakers answer with.
constexpr int invalidAction = 401;
constexpr int invalidArgs = 402;
constexpr int transitionNotAvailable = 701;
constexpr int notCoordinator = 800;

// Control paths a speaker's description lists; only three of them have actions here.
QString serviceForPath(const QByteArray &path)
{
    // A path that is not listed gives an empty name, which dispatch() answers with 404. A listed
    // service without actions here gets a SOAP fault instead.
    static const QHash<QByteArray, QString> paths {
        { "/ZoneGroupTopology/Control", zoneGroupTopology },
        { "/MediaRenderer/RenderingControl/Control", renderingControl },
        { "/MediaRenderer/AVTransport/Control", avTransport },
        { "/AlarmClock/Control", QStringLiteral("AlarmClock") },
        { "/MusicServices/Control", QStringLiteral("MusicServices") },
        { "/DeviceProperties/Control", QStringLiteral("DeviceProperties") },
        { "/SystemProperties/Control", QStringLiteral("SystemProperties") },
        { "/GroupManagement/Control", QStringLiteral("GroupManagement") },
        { "/MediaServer/ContentDirectory/Control", QStringLiteral("ContentDirectory") },
        { "/MediaServer/ConnectionManager/Control", QStringLiteral("ConnectionManager") },
        { "/MediaRenderer/ConnectionManager/Control", QStringLiteral("ConnectionManager") },
        { "/MediaRenderer/Queue/Control", QStringLiteral("Queue") },
        { "/MediaRenderer/GroupRenderingControl/Control", QStringLiteral("GroupRenderingControl") },
    };
    return paths.value(path);
}

// A status without an entry still gets a valid line, with "Status" as its reason.
QByteArray statusLine(int status)
{
    static const QHash<int, QByteArray> reasons {
        { 200, "OK" },
        { 204, "No Content" },
        { 400, "Bad Request" },
        { 403, "Forbidden" },
        { 404, "Not Found" },
        { 405, "Method Not Allowed" },
        { 412, "Precondition Failed" },
        { 500, "Internal Server Error" },
        { 501, "Not Implemented" },
        { 503, "Service Unavailable" },
    };
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasons.value(status, "Status");
}

// Empty text, stray characters and numbers too large for an int all give nullopt, so callers need
// a range check and nothing more.
std::optional<int> wholeNumber(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The value must be escaped by the caller; that lets the same helper wrap plain text and XML
// carried as text.
QString tag(const QString &name, const QString &escapedValue)
{
    return u'<' + name + u'>' + escapedValue + u"</" + name + u'>';
}

// What an action hands back before it becomes an HTTP message. The type of the third argument
// picks the constructor: a list means extra headers, a byte array means another content type.
struct Answer {
    Answer(int status = 200, QByteArray body = {}, QList<QPair<QByteArray, QByteArray>> headers = {})
        : status(status)
        , body(std::move(body))
        , headers(std::move(headers))
    {
    }
    Answer(int status, QByteArray body, QByteArray contentType)
        : status(status)
        , body(std::move(body))
        , contentType(std::move(contentType))
    {
    }
    int status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray contentType = "text/xml; charset=\"utf-8\"";
    // SOAP errors travel with HTTP status 500; the UPnP code is in the body.
    static Answer fault(int code) { return { 500, SoapXml::fault(code) }; }
};

} // namespace

// Holds the network side and the actions, while the speakers, groups and recorded requests stay in
// the Household it points back to.
struct Household::Impl {
    Household *q;
    // A speaker has an entry only while it listens, so one set to refuse is absent.
    QHash<QString, QTcpServer *> servers; // by speaker id
    // Connections enter in accept() and leave when they report being closed, which is what
    // openConnections() counts.
    QSet<HttpConnection *> connections;
    quint64 nextConnection = 1;
    quint64 nextSequence = 1;
    QFile log;
    SsdpResponder *ssdp = nullptr;
    // Lets the configured search delay apply to the first answer alone.
    bool ssdpFirstReplySent = false;
    EventPublisher *events = nullptr;

    explicit Impl(Household *household)
        : q(household)
    {
    }

    // --- time ---

    qint64 nowMs() const { return q->m_clock ? q->m_clock->elapsed().count() - startMs : q->m_started.elapsed(); }
    // The clock's reading when the household started. If the clock stood at 5000 ms then and shows
    // 7000 now, household time is 2000.
    qint64 startMs = 0;

    // Runs the work after the delay, on the simulated clock if one is set and on a Qt timer
    // otherwise. In both cases the work is dropped if the guard object dies first.
    void after(std::chrono::milliseconds delay, QObject *guard, std::function<void()> work)
    {
        if (delay.count() <= 0) {
            // Without a delay the work runs before this call returns, so callers must not count on
            // it happening later.
            work();
            return;
        }
        if (q->m_clock) {
            // The coroutine takes what it needs as parameters, not captures: the lambda object is
            // gone at the end of the statement, while parameters live on in the coroutine until it
            // finishes.
            [](Clock *clock, std::chrono::milliseconds d, QPointer<QObject> g,
                std::function<void()> w) -> QCoro::Task<> {
                co_await clock->sleep(d);
                if (g) w();
            }(q->m_clock, delay, QPointer<QObject>(guard), std::move(work));
            return;
        }
        QTimer::singleShot(delay, guard, std::move(work));
    }

    // --- serving ---

    bool listen(Speaker &s, QString *error)
    {
        // A speaker that already listens, or is set to refuse, counts as success. start() can
        // therefore go through a household that contains refusing speakers.
        if (servers.contains(s.id) || s.fault.kind == FaultKind::refuse) return true;
        auto *server = new QTcpServer(q);
        if (!server->listen(QHostAddress(s.ip), q->m_port)) {
            if (error)
                *error = QStringLiteral("Cannot listen on %1:%2 for %3: %4")
                             .arg(s.ip)
                             .arg(q->m_port)
                             .arg(s.id, server->errorString());
            delete server;
            return false;
        }
        // The handler keeps the id, because a pointer into the speaker list would not survive the
        // list being cleared or growing.
        const QString id = s.id;
        QObject::connect(server, &QTcpServer::newConnection, q, [this, server, id] {
            // One signal can stand for several waiting connections, so the loop empties the queue.
            while (QTcpSocket *socket = server->nextPendingConnection())
                accept(socket, id);
        });
        servers.insert(s.id, server);
        return true;
    }

    // Stops the speaker's server and cuts its open connections. An id that has no server is fine:
    // only the connections are looked at then.
    void unlisten(const QString &id)
    {
        if (QTcpServer *server = servers.take(id)) {
            server->close();
            server->deleteLater();
        }
        // Works on a copy, since the handler for closed connections removes entries from the set.
        // The check inside the loop skips those that have left it meanwhile.
        const QList<HttpConnection *> open = connections.values();
        for (HttpConnection *c : open) {
            if (connections.contains(c) && c->property("speaker").toString() == id) c->abort();
        }
    }

    void accept(QTcpSocket *socket, const QString &speakerID)
    {
        auto *connection = new HttpConnection(socket, nextConnection++, q);
        // The link from a connection to its speaker; received(), unlisten() and openConnections()
        // read it.
        connection->setProperty("speaker", speakerID);
        connections.insert(connection);
        QObject::connect(connection, &HttpConnection::closed, q, [this](HttpConnection *c) {
            connections.remove(c);
            // Deletion is put off because this runs inside the connection's own signal.
            c->deleteLater();
        });
        QObject::connect(connection, &HttpConnection::requestReady, q,
            [this](HttpConnection *c, const HttpRequest &r) { received(c, r); });
    }

    // The order matters: record, log and announce the request, then pick its fault, then wait for
    // the latency. A request that will get no reply is thus still on record.
    void received(HttpConnection *connection, const HttpRequest &request)
    {
        const QString speakerID = connection->property("speaker").toString();
        Speaker *s = q->speaker(speakerID);
        if (!s) {
            // The speaker was removed while its connection was still open.
            connection->drop();
            return;
        }
        RecordedRequest record;
        record.sequence = nextSequence++;
        record.connection = connection->id();
        record.speakerID = s->id;
        record.speakerIP = s->ip;
        record.method = request.method;
        record.path = request.path;
        record.headers = request.headers;
        record.body = request.body;
        record.receivedMs = nowMs();
        // Requests that carry no SOAP action get a name of their own here, so that faults,
        // latencies and requests() can address them in the same way as real actions.
        if (request.method == "GET" && request.path == deviceDescriptionPath) {
            record.action = deviceDescriptionAction;
        } else if (request.method == "SUBSCRIBE" || request.method == "UNSUBSCRIBE") {
            record.service = EventPublisher::serviceForEventPath(request.path);
            record.action = request.method == "SUBSCRIBE" ? u"Subscribe"_qs : u"Unsubscribe"_qs;
        } else if (request.method == "GET" && request.path.startsWith("/getaa")) {
            record.action = albumArtAction;
        } else
            SoapXml::parseSoapActionHeader(record.header("SOAPACTION"), &record.service, &record.action);
        q->m_requests.append(record);
        writeLog(record);
        Q_EMIT q->requestReceived(record);

        // The fault is taken on arrival, not when the answer is due, so two requests waiting at
        // once each use up their own turn. It is also taken after the signal, so a directly
        // connected handler can still set a fault for this request.
        const Fault fault = takeFault(*s, record.action);
        // A latency set for the action outranks the speaker's general one, even when it is zero.
        const auto latency = s->actionLatency.value(record.action, s->latency);
        // The connection may close during the wait, in which case no answer is attempted and an
        // action that would change state is not carried out.
        QPointer<HttpConnection> guard(connection);
        after(latency, connection, [this, guard, request, record, fault] {
            if (guard) answer(guard, request, record, fault);
        });
    }

    // The fault this request gets, counting it against `times`.
    Fault takeFault(Speaker &s, const QString &action)
    {
        // A fault for the action comes first. Once its count has reached 0 it is no longer active,
        // and the speaker's general fault applies again.
        Fault *f = nullptr;
        auto it = s.actionFaults.find(action);
        if (it != s.actionFaults.end() && it->active())
            f = &*it;
        else if (s.fault.active())
            f = &s.fault;
        if (!f) return {};
        Fault taken = *f;
        // Only a positive count goes down: with 2, two requests get the fault and the third does
        // not, while -1 lasts until cleared.
        if (f->times > 0) --f->times;
        return taken;
    }

    void answer(
        HttpConnection *connection, const HttpRequest &request, const RecordedRequest &record, const Fault &fault)
    {
        // Looked up again by id, since the speaker list may have changed during the latency.
        Speaker *s = q->speaker(record.speakerID);
        if (!s) {
            connection->drop();
            return;
        }
        const QByteArray server = SoapXml::serverHeader(*s);
        QByteArray type = "text/xml; charset=\"utf-8\"";
        // Builds the status line and headers up to and including the blank line. It reads the
        // content type by reference, so the assignment after dispatch() takes effect in the calls
        // below it.
        auto head = [&](int status, qint64 length, bool withType = true) -> QByteArray {
            QByteArray h = statusLine(status) + "\r\n";
            // A 204 reply has no body, so no length is announced.
            if (status != 204) h += "CONTENT-LENGTH: " + QByteArray::number(length) + "\r\n";
            if (withType) h += "CONTENT-TYPE: " + type + "\r\n";
            h += "EXT:\r\nServer: " + server + "\r\n";
            if (!request.keepAlive) h += "Connection: close\r\n";
            return h + "\r\n";
        };
        auto withHeaders = [](QByteArray h, const QList<QPair<QByteArray, QByteArray>> &extra) {
            // Inserts before the last two bytes, which are the blank line that ends the headers;
            // several extra headers keep their order.
            for (const auto &[name, value] : extra)
                h.insert(h.size() - 2, name + ": " + value + "\r\n");
            return h;
        };
        // These kinds replace the whole answer and return before dispatch(), so the action is not
        // carried out: a dropped SetVolume leaves the volume as it was.
        switch (fault.kind) {
        case FaultKind::noAnswer:
            connection->hold();
            // Signalled even though no reply goes out, so a listener can tell that the request is
            // done with.
            Q_EMIT q->requestHandled(record);
            return;
        case FaultKind::refuse:
        case FaultKind::drop:
            connection->drop();
            Q_EMIT q->requestHandled(record);
            return;
        case FaultKind::soapFault: {
            const QByteArray body = SoapXml::fault(fault.upnpErrorCode);
            connection->send(head(500, body.size()) + body, false);
            Q_EMIT q->requestHandled(record);
            return;
        }
        case FaultKind::forbidden:
            connection->send(head(403, 0, false), false);
            Q_EMIT q->requestHandled(record);
            return;
        case FaultKind::status: {
            // A body set together with 204 is left out.
            const QByteArray body = fault.httpStatus == 204 ? QByteArray() : fault.body;
            connection->send(head(fault.httpStatus, body.size(), !body.isEmpty()) + body, false);
            Q_EMIT q->requestHandled(record);
            return;
        }
        default:
            break;
        }

        // From here on the action really runs, and the remaining kinds spoil only its reply: a
        // truncated SetVolume has still set the volume. The huge topology takes effect for
        // GetZoneGroupState alone; other actions get their normal answer.
        Answer a = fault.kind == FaultKind::hugeTopology && record.action == u"GetZoneGroupState"
            ? Answer { 200, hugeTopology(fault.count) }
            : dispatch(*s, request, record);
        // Errors and faults pass unchanged; only a successful body is altered.
        if (a.status == 200) a.body = hostile(a.body, fault);
        type = a.contentType;
        switch (fault.kind) {
        case FaultKind::garbage: {
            // Still looks like the answer, but is not UTF-8.
            qsizetype at = a.body.indexOf("<s:Body>");
            // Goes right behind the opening body tag, which is 8 characters long, or at the very
            // start if the answer has no such tag.
            a.body.insert(at < 0 ? 0 : at + 8, "\xff\xfe\xc3\x28");
            connection->send(head(200, a.body.size()) + a.body, false);
            break;
        }
        case FaultKind::truncated: {
            const QByteArray full = head(a.status, a.body.size()) + a.body;
            // Sends the headers and half the body: with 200 bytes of headers and a body of 1000,
            // that is 1200 - 1000 + 500 = 700 bytes, while the announced length is still 1000.
            connection->sendPart(full, full.size() - a.body.size() + a.body.size() / 2);
            break;
        }
        case FaultKind::oversize: {
            // The real answer with a comment of spaces that takes it over 8 MiB.
            const qint64 filler = 8 * 1024 * 1024 + 64 * 1024;
            // The filler goes in front of the closing envelope tag, where a comment is allowed, so
            // the document stays well-formed. Bodies without that tag get it at the end.
            qsizetype at = a.body.lastIndexOf("</s:Envelope>");
            if (at < 0) at = a.body.size();
            const QByteArray prefix = a.body.left(at) + "<!--";
            const QByteArray suffix = "-->" + a.body.mid(at);
            // The announced length is the sum of the three parts, so the message is complete as
            // well as large.
            connection->sendStreamed(head(200, prefix.size() + filler + suffix.size()) + prefix, filler, suffix);
            break;
        }
        default: {
            // An empty body goes without a content type when it has extra headers or is not a 200,
            // as with subscription replies. An empty plain 200, such as the answer to HEAD, still
            // names its type.
            const bool typed = !a.body.isEmpty() || (a.status == 200 && a.headers.isEmpty());
            connection->send(withHeaders(head(a.status, a.body.size(), typed), a.headers) + a.body, false);
        }
        }
        Q_EMIT q->requestHandled(record);
    }

    // --- hostile answers ---

    // The answer with its first value made costly to read; other kinds leave it alone.
    static QByteArray hostile(const QByteArray &body, const Fault &fault)
    {
        // The value is the first child of the action's response element.
        const qsizetype response = body.indexOf("Response");
        // Finds the value by text search: from the first "Response" to the next tag. In
        // "<u:GetVolumeResponse …><CurrentVolume>30", that is the CurrentVolume tag, and the
        // position kept is its closing bracket.
        const qsizetype valueTag = response < 0 ? -1 : body.indexOf('<', response);
        const qsizetype valueOpen = valueTag < 0 ? -1 : body.indexOf('>', valueTag);
        // Answers without a response element, such as the device description or an event reply,
        // are left as they are.
        if (valueOpen < 0) return body;
        // A negative count is treated as none, so the sizes and loops below stay valid.
        const int count = std::max(fault.count, 0);
        QByteArray out = body;
        switch (fault.kind) {
        case FaultKind::doctype: {
            QByteArray refs;
            refs.reserve(count * 3);
            for (int i = 0; i < count; ++i)
                refs += "&e;";
            out.insert(valueOpen + 1, refs);
            // The references stand in the value and the entity is declared in front of the
            // document. With a count of 10, 30 bytes of references expand to 40,000 characters.
            return "<!DOCTYPE s:Envelope [<!ENTITY e \"" + QByteArray(4000, 'x') + "\">]>" + out;
        }
        case FaultKind::manyAttributes: {
            QByteArray attributes;
            // The names are numbered, a0, a1 and so on, because XML does not allow the same
            // attribute twice in an element.
            for (int i = 0; i < count; ++i)
                attributes += " a" + QByteArray::number(i) + "=\"\"";
            // In a self-closing tag the attributes must go before the slash.
            const bool empty = out[valueOpen - 1] == '/';
            out.insert(empty ? valueOpen - 1 : valueOpen, attributes);
            return out;
        }
        case FaultKind::manyElements:
            out.insert(valueOpen + 1, QByteArray("<x/>").repeated(count));
            return out;
        default:
            return out;
        }
    }

    // `count` rooms on addresses 127.255.x.y that nothing serves.
    static QByteArray hugeTopology(int count)
    {
        QString groups;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("RINCON_HUGE%1").arg(i, 8, 10, QLatin1Char('0'));
            groups += QStringLiteral("<ZoneGroup Coordinator=\"%1\" ID=\"%1:1\"><ZoneGroupMember UUID=\"%1\" "
                                     "Location=\"http://127.255.%2.%3:1400/xml/device_description.xml\" "
                                     "ZoneName=\"Room %4\"/></ZoneGroup>")
                          .arg(id)
                          .arg(i / 250 % 256)
                          .arg(i % 250 + 1)
                          .arg(i);
        }
        const QString state = QStringLiteral("<ZoneGroupState><ZoneGroups>") + groups
            + QStringLiteral("</ZoneGroups><VanishedDevices></VanishedDevices></ZoneGroupState>");
        // The topology document travels as text inside the answer, so it is escaped as a whole.
        return SoapXml::response(zoneGroupTopology, QStringLiteral("GetZoneGroupState"),
            tag(QStringLiteral("ZoneGroupState"), SoapXml::escape(state)));
    }

    // --- actions ---

    Answer dispatch(Speaker &s, const HttpRequest &request, const RecordedRequest &record)
    {
        // Album art is sorted out first, because the branch after it turns down GET paths other
        // than the device description.
        if (request.method == "GET" && request.path.startsWith("/getaa")) return albumArt(request.path);
        if (request.method == "GET" || request.method == "HEAD") {
            if (request.path != deviceDescriptionPath) return { 404, {} };
            // HEAD gets the same status with an empty body.
            return { 200, request.method == "GET" ? SoapXml::deviceDescription(s) : QByteArray() };
        }
        if (request.method == "SUBSCRIBE" || request.method == "UNSUBSCRIBE") {
            // The service was worked out from the path on arrival; an empty one means this is not
            // an event path.
            if (record.service.isEmpty()) return { 404, {} };
            const EventPublisher::Answer a = events->handle(s, record.service, request.method, request.headers);
            // Statuses and headers come from the publisher unchanged; such an answer has no body.
            return { a.status, {}, a.headers };
        }
        if (request.method != "POST") return { 405, {} };
        const QString pathService = serviceForPath(request.path);
        if (pathService.isEmpty()) return { 404, {} };
        // The SOAPACTION header must name an action, and its service must be the one the path
        // belongs to.
        if (record.action.isEmpty() || record.service != pathService) return Answer::fault(invalidAction);
        const SoapXml::Call call = SoapXml::parseCall(request.body);
        if (!call.wellFormed) return Answer::fault(invalidArgs);
        // Header and body have to agree on the action, as the handlers below go by the body.
        if (call.action != record.action) return Answer::fault(invalidAction);
        if (pathService == zoneGroupTopology) return topology(call);
        if (pathService == renderingControl) return rendering(s, call);
        if (pathService == avTransport) return transport(s, call);
        if (pathService == groupRenderingControl) return groupRendering(s, call);
        // Reached for services that have a control path but no actions here.
        return Answer::fault(invalidAction);
    }

    // A set art body, else a picture of the track whose art address this is, else 404.
    Answer albumArt(const QByteArray &pathAndQuery) const
    {
        // A body stored with setArt() wins over a drawn picture, even for the art address of a
        // known track.
        if (const auto set = q->m_art.constFind(pathAndQuery); set != q->m_art.constEnd())
            return { 200, *set, "image/jpeg" };
        // Only queued tracks are looked at. The picture is made from the track's own address, so
        // it depends on the track and not on the request.
        for (const Speaker &s : q->m_speakers) {
            for (const Track &t : s.queue) {
                if (t.artURI().toUtf8() == pathAndQuery) return { 200, SoapXml::png(t.uri), "image/png" };
            }
        }
        return { 404, {} };
    }

    // On the coordinator only, as real speakers: the group volume is the rounded mean of the
    // members' volumes; setting it scales each member from the last snapshot.
    Answer groupRendering(Speaker &s, const SoapXml::Call &call)
    {
        const QString &action = call.action;
        const bool known = action == u"GetGroupVolume" || action == u"SetGroupVolume"
            || action == u"SetRelativeGroupVolume" || action == u"SnapshotGroupVolume";
        // The checks go from general to particular: unknown action, wrong instance, then not being
        // the coordinator. A member asked for an unknown action therefore gets 401, not 800.
        if (!known) return Answer::fault(invalidAction);
        if (!instanceZero(call)) return Answer::fault(invalidArgs);
        if (q->coordinatorOf(s.id) != s.id) return Answer::fault(notCoordinator);
        const std::optional<Group> group = q->groupOf(s.id);
        QList<Speaker *> members;
        // A speaker that is in no group is treated as a group of one.
        for (const QString &id : group ? group->memberIDs : QStringList { s.id }) {
            if (Speaker *m = q->speaker(id)) members.append(m);
        }
        // The sum is a double so that halves survive until the rounding: volumes 10 and 15 give
        // 12.5, which becomes 13. An empty list gives 0 instead of a division by zero.
        auto mean = [](const QList<int> &volumes) {
            double sum = 0;
            for (int v : volumes)
                sum += v;
            return volumes.isEmpty() ? 0 : static_cast<int>(std::lround(sum / volumes.size()));
        };
        QList<int> current;
        for (const Speaker *m : members)
            current.append(m->volume);
        if (action == u"GetGroupVolume")
            return ok(
                groupRenderingControl, action, tag(QStringLiteral("CurrentVolume"), QString::number(mean(current))));
        if (action == u"SnapshotGroupVolume") {
            // The snapshot is kept on the coordinator. Clearing it first drops speakers that have
            // left the group since the last one.
            s.groupVolumeSnapshot.clear();
            for (const Speaker *m : members)
                s.groupVolumeSnapshot.insert(m->id, m->volume);
            return ok(groupRenderingControl, action);
        }
        int target = 0;
        if (action == u"SetGroupVolume") {
            const auto v = wholeNumber(call.args.value(QStringLiteral("DesiredVolume")));
            if (!v || *v < 0 || *v > 100) return Answer::fault(invalidArgs);
            target = *v;
        } else {
            const auto v = wholeNumber(call.args.value(QStringLiteral("Adjustment")));
            if (!v || *v < -100 || *v > 100) return Answer::fault(invalidArgs);
            // The adjustment applies to the present mean, and the target stays in range: a mean of
            // 95 and +10 gives 100.
            target = std::clamp(mean(current) + *v, 0, 100);
        }
        QList<int> base;
        // A member that is not in the snapshot, for instance one that joined afterwards, counts
        // with its present volume.
        for (const Speaker *m : members)
            base.append(s.groupVolumeSnapshot.value(m->id, m->volume));
        // Scaling starts from the snapshot, not the present volumes, so the members' proportions
        // survive a trip down to 0 and back up.
        const int from = mean(base);
        for (qsizetype i = 0; i < members.size(); ++i) {
            // With a snapshot of 20 and 40 the mean is 30; a target of 60 then gives 40 and 80.
            // When the mean is 0 there is no proportion to keep, so the members get the target
            // itself, which also avoids dividing by zero.
            const int scaled = from == 0 ? target : static_cast<int>(std::lround(double(base[i]) * target / from));
            members[i]->volume = std::clamp(scaled, 0, 100);
        }
        if (action == u"SetGroupVolume") return ok(groupRenderingControl, action);
        // Read again because the limits can move the mean away from the target: a snapshot of 10
        // and 90 with a target of 80 gives 16 and 144, cut to 100, so the reported volume is 58.
        current.clear();
        for (const Speaker *m : members)
            current.append(m->volume);
        return ok(groupRenderingControl, action, tag(QStringLiteral("NewVolume"), QString::number(mean(current))));
    }

    static Answer ok(const QString &service, const QString &action, const QString &arguments = {})
    {
        return { 200, SoapXml::response(service, action, arguments) };
    }

    // A missing argument reads as an empty string and so fails as well.
    static bool instanceZero(const SoapXml::Call &call)
    {
        return call.args.value(QStringLiteral("InstanceID")) == u"0";
    }

    // Takes no speaker, because the topology is the same whichever one is asked.
    Answer topology(const SoapXml::Call &call)
    {
        if (call.action == u"GetZoneGroupState")
            return ok(zoneGroupTopology, call.action,
                tag(QStringLiteral("ZoneGroupState"), SoapXml::escape(q->zoneGroupStateXml())));
        return Answer::fault(invalidAction);
    }

    Answer rendering(Speaker &s, const SoapXml::Call &call)
    {
        const QString &action = call.action;
        const bool known = action == u"GetVolume" || action == u"SetVolume" || action == u"GetMute"
            || action == u"SetMute" || action == u"GetEQ" || action == u"SetEQ";
        if (!known) return Answer::fault(invalidAction);
        if (!instanceZero(call)) return Answer::fault(invalidArgs);
        // Volume and mute calls must name the Master channel. The EQ calls pass by this check and
        // are told apart by their EQType below.
        if (action.endsWith(u"Volume") || action.endsWith(u"Mute")) {
            if (call.args.value(QStringLiteral("Channel")) != u"Master") return Answer::fault(invalidArgs);
        }
        if (action == u"GetVolume")
            return ok(renderingControl, action, tag(QStringLiteral("CurrentVolume"), QString::number(s.volume)));
        if (action == u"GetMute")
            return ok(renderingControl, action, tag(QStringLiteral("CurrentMute"), s.muted ? u"1"_qs : u"0"_qs));
        if (action == u"SetVolume") {
            const auto v = wholeNumber(call.args.value(QStringLiteral("DesiredVolume")));
            if (!v || *v < 0 || *v > 100) return Answer::fault(invalidArgs);
            s.volume = *v;
            return ok(renderingControl, action);
        }
        if (action == u"SetMute") {
            // Both spellings of a boolean are accepted; anything else is refused before the state
            // changes.
            const QString m = call.args.value(QStringLiteral("DesiredMute"));
            if (m == u"1" || m == u"true")
                s.muted = true;
            else if (m == u"0" || m == u"false")
                s.muted = false;
            else
                return Answer::fault(invalidArgs);
            return ok(renderingControl, action);
        }
        // The two home-theatre settings exist only on soundbars.
        const QString type = call.args.value(QStringLiteral("EQType"));
        // Points at the field itself, so reading and writing share the checks that follow. An
        // unknown type leaves it null and is answered in the same way as a speaker that is no
        // soundbar.
        int *setting = type == u"NightMode" ? &s.nightMode : type == u"DialogLevel" ? &s.dialogLevel : nullptr;
        if (!setting || !s.soundbar) return Answer::fault(invalidArgs);
        if (action == u"GetEQ")
            return ok(renderingControl, action, tag(QStringLiteral("CurrentValue"), QString::number(*setting)));
        const auto v = wholeNumber(call.args.value(QStringLiteral("DesiredValue")));
        if (!v || (*v != 0 && *v != 1)) return Answer::fault(invalidArgs);
        *setting = *v;
        return ok(renderingControl, action);
    }

    Answer transport(Speaker &s, const SoapXml::Call &call)
    {
        const QString &action = call.action;
        // Unknown actions are weeded out first, so they get 401 even if their arguments are wrong
        // too.
        static const QSet<QString> known {
            u"GetTransportInfo"_qs,
            u"GetPositionInfo"_qs,
            u"GetMediaInfo"_qs,
            u"Play"_qs,
            u"Pause"_qs,
            u"Stop"_qs,
            u"Next"_qs,
            u"Previous"_qs,
            u"SetAVTransportURI"_qs,
            u"BecomeCoordinatorOfStandaloneGroup"_qs,
        };
        if (!known.contains(action)) return Answer::fault(invalidAction);
        if (!instanceZero(call)) return Answer::fault(invalidArgs);
        // Queries about playback are answered from the coordinator's state, so a member reports
        // what its group is playing.
        Speaker *coordinator = q->speaker(q->coordinatorOf(s.id));
        if (!coordinator) coordinator = &s;
        const bool isCoordinator = coordinator == &s;

        if (action == u"GetTransportInfo") {
            return ok(avTransport, action,
                tag(QStringLiteral("CurrentTransportState"), SoapXml::escape(coordinator->transportState))
                    + QStringLiteral("<CurrentTransportStatus>OK</CurrentTransportStatus>"
                                     "<CurrentSpeed>1</CurrentSpeed>"));
        }
        if (action == u"GetPositionInfo") return ok(avTransport, action, positionInfo(*coordinator));
        // Needs both speakers: the track count comes from the coordinator, the source address from
        // the speaker that was asked.
        if (action == u"GetMediaInfo") return ok(avTransport, action, mediaInfo(s, *coordinator));

        if (action == u"Play" || action == u"Pause" || action == u"Stop" || action == u"Next"
            || action == u"Previous") {
            // Playback commands have to go to the coordinator. A member answers 800 and does not
            // pass them on.
            if (!isCoordinator) return Answer::fault(notCoordinator);
            return playback(s, call);
        }
        if (action == u"SetAVTransportURI") return setURI(s, call);
        if (action == u"BecomeCoordinatorOfStandaloneGroup") {
            // For a speaker that is already alone the first value is empty and its group id stays
            // the same.
            const auto [delegated, groupID] = standalone(s.id);
            return ok(avTransport, action,
                tag(QStringLiteral("DelegatedGroupCoordinatorID"), SoapXml::escape(delegated))
                    + tag(QStringLiteral("NewGroupID"), SoapXml::escape(groupID)));
        }
        return Answer::fault(invalidAction);
    }

    // Called for coordinators only, so the state changed here is that of the whole group. Each
    // refusal comes before the write it protects.
    Answer playback(Speaker &s, const SoapXml::Call &call)
    {
        const QString &action = call.action;
        const Track *track = s.currentTrack();
        if (action == u"Play") {
            // Normal speed is the only one accepted; a missing argument is refused too.
            if (call.args.value(QStringLiteral("Speed")) != u"1") return Answer::fault(invalidArgs);
            if (!track) return Answer::fault(transitionNotAvailable);
            s.transportState = QStringLiteral("PLAYING");
        } else if (action == u"Pause") {
            // Pausing needs something to pause: a stopped speaker refuses, while one that is
            // already paused accepts.
            if (s.transportState == u"STOPPED" || !track) return Answer::fault(transitionNotAvailable);
            s.transportState = QStringLiteral("PAUSED_PLAYBACK");
        } else if (action == u"Stop") {
            // Accepted in any state, even with nothing to play.
            s.transportState = QStringLiteral("STOPPED");
        } else {
            // Only a queue has a next track; a stream or the TV input cannot skip.
            if (!s.playsQueue() || s.queue.size() < 2) return Answer::fault(transitionNotAvailable);
            const int n = static_cast<int>(s.queue.size());
            // Both directions wrap around. Adding n keeps the value from going negative: with 3
            // tracks, Previous at index 0 gives (0 + 3 - 1) % 3 = 2, and Next at index 2 gives 0.
            // The transport state is untouched.
            s.queueIndex = action == u"Next" ? (s.queueIndex + 1) % n : (s.queueIndex + n - 1) % n;
        }
        return ok(avTransport, action);
    }

    Answer setURI(Speaker &s, const SoapXml::Call &call)
    {
        const QString uri = call.args.value(QStringLiteral("CurrentURI"));
        // The metadata argument must be there but may be empty; the address must not be.
        if (uri.isEmpty() || !call.args.contains(QStringLiteral("CurrentURIMetaData")))
            return Answer::fault(invalidArgs);
        if (uri.startsWith(u"x-rincon:")) {
            // The prefix is 9 characters long and the rest is a speaker id. A queue address does
            // not match it, because its colon comes later.
            if (!q->join(s.id, uri.mid(9))) return Answer::fault(invalidArgs);
            return ok(avTransport, call.action);
        }
        // Any other source: a group member leaves its group; a coordinator changes the group's.
        if (s.isGroupMember()) standalone(s.id);
        if (uri.startsWith(u"x-rincon-queue:")) {
            // Whatever follows the prefix is ignored: a speaker can play its own queue only.
            s.avTransportURI = QStringLiteral("x-rincon-queue:%1#0").arg(s.id);
        } else {
            s.avTransportURI = uri;
            // Everything known about the new source is its address and the title found in the
            // metadata.
            s.stream = Track { uri, SoapXml::didlTitle(call.args.value(QStringLiteral("CurrentURIMetaData"))), {}, {},
                {}, QStringLiteral("0:00:00"), std::nullopt, std::nullopt };
        }
        // A new source starts out stopped; playing takes a separate Play.
        s.transportState = QStringLiteral("STOPPED");
        return ok(avTransport, call.action);
    }

    // Transport passes in the coordinator, so track and position are those of the group.
    static QString positionInfo(const Speaker &c)
    {
        const Track *t = c.currentTrack();
        const QString rest = QStringLiteral("<AbsTime>NOT_IMPLEMENTED</AbsTime><RelCount>2147483647</RelCount>"
                                            "<AbsCount>2147483647</AbsCount>");
        // Without a track the answer still has its fields, with track number 0.
        if (!t) {
            return QStringLiteral(
                       "<Track>0</Track><TrackDuration>0:00:00</TrackDuration><TrackMetaData></TrackMetaData>"
                       "<TrackURI></TrackURI><RelTime>0:00:00</RelTime>")
                + rest;
        }
        // The TV input has no duration or position to report, so those fields say NOT_IMPLEMENTED.
        if (c.playsTVInput()) {
            return QStringLiteral("<Track>1</Track><TrackDuration>NOT_IMPLEMENTED</TrackDuration>")
                + tag(QStringLiteral("TrackMetaData"), SoapXml::escape(t->metadata.value_or(u"NOT_IMPLEMENTED"_qs)))
                + tag(QStringLiteral("TrackURI"), SoapXml::escape(t->uri))
                + QStringLiteral("<RelTime>NOT_IMPLEMENTED</RelTime>") + rest;
        }
        // The queue index counts from 0 and the reported track number from 1.
        const int number = c.playsQueue() ? c.queueIndex + 1 : 1;
        // Metadata set on the track wins, even if it is empty; otherwise it is generated from the
        // track.
        const QString metadata = t->metadata ? *t->metadata : SoapXml::didlLite(*t);
        // There is no running position. Playing and paused both report 0:01:05, stopped reports
        // zero.
        const bool running = c.transportState != u"STOPPED";
        return tag(QStringLiteral("Track"), QString::number(number))
            + tag(QStringLiteral("TrackDuration"), SoapXml::escape(t->duration))
            + tag(QStringLiteral("TrackMetaData"), SoapXml::escape(metadata))
            + tag(QStringLiteral("TrackURI"), SoapXml::escape(t->uri))
            + tag(QStringLiteral("RelTime"), running ? u"0:01:05"_qs : u"0:00:00"_qs) + rest;
    }

    static QString mediaInfo(const Speaker &s, const Speaker &c)
    {
        const int tracks = c.playsQueue() ? static_cast<int>(c.queue.size()) : (c.currentTrack() ? 1 : 0);
        QString metadata;
        // Metadata is given only by a speaker that plays a single source itself; members, queues
        // and the TV input leave it empty.
        if (!s.isGroupMember() && !s.playsQueue() && c.currentTrack() && !c.playsTVInput())
            metadata = SoapXml::didlLite(*c.currentTrack());
        // CurrentURI is the asked speaker's own address, so a member shows the one that points to
        // its coordinator.
        return tag(QStringLiteral("NrTracks"), QString::number(tracks))
            + QStringLiteral("<MediaDuration>NOT_IMPLEMENTED</MediaDuration>")
            + tag(QStringLiteral("CurrentURI"), SoapXml::escape(s.avTransportURI))
            + tag(QStringLiteral("CurrentURIMetaData"), SoapXml::escape(metadata))
            + QStringLiteral("<NextURI></NextURI><NextURIMetaData></NextURIMetaData><PlayMedium>NETWORK</PlayMedium>"
                             "<RecordMedium>NOT_IMPLEMENTED</RecordMedium><WriteStatus>NOT_IMPLEMENTED</WriteStatus>");
    }

    // --- grouping ---

    int groupIndexOf(const QString &id) const
    {
        // Satellites are not listed as members of a group, so asking for one gives -1 here;
        // coordinatorOf() deals with them first.
        for (int i = 0; i < q->m_groups.size(); ++i) {
            if (q->m_groups[i].memberIDs.contains(id)) return i;
        }
        return -1;
    }

    QString newGroupID(const QString &coordinatorID)
    {
        // One counter serves the whole household, so a group id does not come back even if the
        // same speaker forms a group again.
        return coordinatorID + u':' + QString::number(q->m_groupSerial++);
    }

    // Takes the speaker out of its group; a departing coordinator hands the group, and what
    // it plays, to the first remaining visible member. Returns that member's id, or "".
    QString leave(const QString &id)
    {
        const int gi = groupIndexOf(id);
        if (gi < 0) return {};
        Group &g = q->m_groups[gi];
        if (g.memberIDs.size() == 1) {
            // The group vanishes with its last member, which shifts the positions of the groups
            // behind it; callers must look up indexes again after this call.
            q->m_groups.removeAt(gi);
            return {};
        }
        // The speaker goes before the successor is chosen, so it cannot be its own heir.
        g.memberIDs.removeAll(id);
        QString delegated;
        if (g.coordinatorID == id) {
            // Stays the choice if no visible member is found in the loop.
            delegated = g.memberIDs.first();
            for (const QString &m : std::as_const(g.memberIDs)) {
                if (const Speaker *ms = q->speaker(m); ms && !ms->invisible) {
                    delegated = m;
                    break;
                }
            }
            Speaker *old = q->speaker(id);
            Speaker *heir = q->speaker(delegated);
            // A queue address names its owner, so it is rewritten for the new coordinator; a
            // stream or other source is taken over as it is.
            heir->avTransportURI
                = old->playsQueue() ? QStringLiteral("x-rincon-queue:%1#0").arg(delegated) : old->avTransportURI;
            heir->queue = old->queue;
            heir->queueIndex = old->queueIndex;
            heir->stream = old->stream;
            heir->transportState = old->transportState;
            // The remaining members still point at the old coordinator and have to follow the new
            // one.
            for (const QString &m : std::as_const(g.memberIDs)) {
                if (m != delegated) q->speaker(m)->avTransportURI = u"x-rincon:" + delegated;
            }
            g.coordinatorID = delegated;
            // Must come after the state was copied, or the heir would take over STOPPED and the
            // music would end.
            old->transportState = QStringLiteral("STOPPED");
        }
        // Runs for an ordinary member's departure too, as the group has changed either way.
        g.groupID = newGroupID(g.coordinatorID);
        return delegated;
    }

    // BecomeCoordinatorOfStandaloneGroup: (delegated coordinator, the speaker's group id).
    std::pair<QString, QString> standalone(const QString &id)
    {
        Speaker *s = q->speaker(id);
        const int gi = groupIndexOf(id);
        // Unknown speakers and satellites give two empty strings and nothing changes, since a
        // satellite belongs to its main speaker.
        if (!s || !s->satelliteOf.isEmpty()) return {};
        // A speaker that is already alone keeps its group id and whatever it is playing.
        if (gi >= 0 && q->m_groups[gi].memberIDs.size() == 1) return { QString(), q->m_groups[gi].groupID };
        const QString delegated = leave(id);
        // Set after leave(), which still needs the old source in order to hand it to the next
        // coordinator.
        s->avTransportURI = QStringLiteral("x-rincon-queue:%1#0").arg(id);
        s->transportState = QStringLiteral("STOPPED");
        Group g { id, { id }, newGroupID(id) };
        q->m_groups.append(g);
        return { delegated, g.groupID };
    }

    // --- records ---

    void writeLog(const RecordedRequest &r)
    {
        if (!log.isOpen()) return;
        QJsonArray headers;
        // Header bytes are read as Latin-1, where each byte is a character, so none is lost.
        for (const auto &[name, value] : r.headers)
            headers.append(QJsonArray { QString::fromLatin1(name), QString::fromLatin1(value) });
        QJsonObject line {
            { QStringLiteral("type"), QStringLiteral("request") },
            { QStringLiteral("seq"), static_cast<qint64>(r.sequence) },
            { QStringLiteral("connection"), static_cast<qint64>(r.connection) },
            { QStringLiteral("speaker"), r.speakerID },
            { QStringLiteral("address"), r.speakerIP },
            { QStringLiteral("method"), QString::fromLatin1(r.method) },
            { QStringLiteral("path"), QString::fromLatin1(r.path) },
            { QStringLiteral("headers"), headers },
            { QStringLiteral("service"), r.service },
            { QStringLiteral("action"), r.action },
            { QStringLiteral("ms"), r.receivedMs },
        };
        // Bytes that are not valid UTF-8 do not survive the way there and back. Such a body is
        // logged as Base64 under another key, so the log keeps it exactly.
        if (const auto text = QString::fromUtf8(r.body); text.toUtf8() == r.body)
            line.insert(QStringLiteral("body"), text);
        else
            line.insert(QStringLiteral("bodyBase64"), QString::fromLatin1(r.body.toBase64()));
        writeLogLine(line);
    }

    void writeLogLine(const QJsonObject &line)
    {
        // Compact JSON contains no line breaks, so each record takes exactly one line.
        log.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
        // Written out at once, so that a program following the log sees the record without waiting
        // for the buffer to fill.
        log.flush();
    }

    // --- SSDP ---

    void searched(const QHostAddress &sender, quint16 port, const QByteArray &datagram)
    {
        bool isSearch = false;
        const QByteArray st = SsdpResponder::searchTarget(datagram, &isSearch);
        // Other datagrams are neither recorded nor answered.
        if (!isSearch) return;
        MSearchRecord record { sender, port, datagram, nowMs() };
        // Searches are recorded and announced before the decision to answer, so they show up even
        // when the household is silent.
        q->m_msearches.append(record);
        if (log.isOpen()) {
            writeLogLine(
                { { QStringLiteral("type"), QStringLiteral("msearch") }, { QStringLiteral("from"), sender.toString() },
                    { QStringLiteral("port"), port }, { QStringLiteral("datagram"), QString::fromUtf8(datagram) },
                    { QStringLiteral("ms"), record.receivedMs } });
        }
        Q_EMIT q->msearchReceived();
        static const QByteArray zonePlayer = "urn:schemas-upnp-org:device:ZonePlayer:1";
        QByteArray answerST;
        // A search for everything is answered once per speaker, under the player type. Targets
        // other than the three named here get no reply.
        if (st == zonePlayer || st == "ssdp:all")
            answerST = zonePlayer;
        else if (st == "upnp:rootdevice")
            answerST = st;
        if (q->m_ssdpSilent || answerST.isEmpty()) return;
        const auto delay = ssdpFirstReplySent ? std::chrono::milliseconds(0) : q->m_ssdpDelay;
        // Set when the reply is scheduled, not when it is sent, so a second search during the
        // delay is answered at once.
        ssdpFirstReplySent = true;
        // The responder is the guard: when stopSsdp() deletes it, a reply still waiting is
        // dropped.
        after(delay, ssdp, [this, sender, port, answerST] {
            int bootSeq = 20;
            for (const Speaker &s : std::as_const(q->m_speakers)) {
                // Counted before the test, so the number follows the position in the list: if the
                // second speaker is silent, the first gets 21 and the third 23.
                ++bootSeq;
                if (!s.answersSsdp) continue;
                ssdp->reply(s.ip, sender, port, ssdpReply(s, answerST, bootSeq));
            }
        });
    }

    QByteArray ssdpReply(const Speaker &s, const QByteArray &st, int bootSeq) const
    {
        const QByteArray household = q->m_householdID.toUtf8();
        const QByteArray usn = "uuid:" + s.id.toUtf8() + "::" + st;
        return "HTTP/1.1 200 OK\r\n"
               "CACHE-CONTROL: max-age = 1800\r\n"
               "EXT:\r\n"
               "LOCATION: http://"
            + s.ip.toLatin1() + ':' + QByteArray::number(q->m_port) + deviceDescriptionPath + "\r\n"
            + "SERVER: " + SoapXml::serverHeader(s) + "\r\n" + "ST: " + st + "\r\n" + "USN: " + usn + "\r\n"
            + "X-RINCON-HOUSEHOLD: " + household + "\r\n" + "X-RINCON-BOOTSEQ: " + QByteArray::number(bootSeq) + "\r\n"
            + "BOOTID.UPNP.ORG: " + QByteArray::number(bootSeq) + "\r\n" + "X-RINCON-WIFIMODE: 0\r\n"
            + "X-RINCON-VARIANT: 2\r\n" + "HOUSEHOLD.SMARTSPEAKER.AUDIO: " + household + ".simulated\r\n" + "\r\n";
    }
};

Household::Household(QObject *parent)
    : QObject(parent)
    , m_impl(std::make_unique<Impl>(this))
{
    // Makes the record types known to Qt so that they can travel through queued signal
    // connections.
    qRegisterMetaType<SonosSim::RecordedRequest>();
    qRegisterMetaType<SonosSim::NotifyRecord>();
    // The publisher reads household time through this function, so subscriptions run out on the
    // simulated clock when there is one.
    m_impl->events = new EventPublisher(
        this, [this] { return m_impl->nowMs(); }, this);
    connect(m_impl->events, &EventPublisher::notifySent, this, &Household::notifySent);
    connect(m_impl->events, &EventPublisher::notifyAnswered, this, &Household::notifyAnswered);
    // A command's change reaches subscribers once it has been answered.
    connect(this, &Household::requestHandled, this, [this] { m_impl->events->publish(); });
}

Household::~Household()
{
    // Done here while the implementation still exists, because the handlers of connections and
    // servers reach into it.
    stop();
    stopSsdp();
}

bool Household::loadJson(const QByteArray &json, QString *error)
{
    return HouseholdFile::load(*this, json, error);
}

bool Household::loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    return loadJson(file.readAll(), error);
}

QJsonObject Household::generate(int speakerCount, const QString &subnet)
{
    return HouseholdFile::generate(speakerCount, subnet);
}

// The only place where a speaker's source is fitted to its role: members get the coordinator's
// address, overwriting what they had.
void Household::addGroup(QList<Speaker> members, const QString &coordinatorID)
{
    if (members.isEmpty()) return;
    // Without a given id the first member leads the group.
    const QString coordinator = coordinatorID.isEmpty() ? members.first().id : coordinatorID;
    Group group { coordinator, {}, m_impl->newGroupID(coordinator) };
    for (Speaker &m : members) {
        if (m.id != coordinator)
            m.avTransportURI = u"x-rincon:" + coordinator;
        else if (m.avTransportURI.isEmpty() || m.isGroupMember())
            m.avTransportURI = QStringLiteral("x-rincon-queue:%1#0").arg(coordinator);
        group.memberIDs.append(m.id);
        // Appending can move the list in memory, so pointers obtained from speaker() earlier must
        // not be used afterwards.
        m_speakers.append(m);
    }
    m_groups.append(group);
}

void Household::addSatellite(const QString &mainID, Speaker satellite, const QString &channel)
{
    Speaker *main = speaker(mainID);
    // The main speaker has to be added first; otherwise the satellite is dropped without a word.
    if (!main) return;
    satellite.satelliteOf = mainID;
    satellite.invisible = true;
    if (satellite.channelMap.isEmpty())
        satellite.channelMap = QStringLiteral("%1:LF,RF;%2:%3").arg(mainID, satellite.id, channel);
    // The main speaker's map starts with itself and gains an entry per satellite: "MAIN:LF,RF",
    // then "MAIN:LF,RF;SAT:SW". The test below keeps a satellite that is already in a given map
    // from being added twice.
    if (main->channelMap.isEmpty()) main->channelMap = mainID + QStringLiteral(":LF,RF");
    if (!main->channelMap.contains(satellite.id))
        main->channelMap += QStringLiteral(";%1:%2").arg(satellite.id, channel);
    main->soundbar = true;
    // Last on purpose: appending can move the list, which would leave the pointer to the main
    // speaker dangling.
    m_speakers.append(std::move(satellite));
}

void Household::clear()
{
    // Connections and servers go first, so no request comes in for a speaker that is being
    // removed. Stored art, the log file and the search responder are kept.
    stop();
    m_speakers.clear();
    m_groups.clear();
    m_requests.clear();
    m_msearches.clear();
    m_impl->events->dropAll();
    m_impl->events->clearNotifications();
}

void Household::setSubnet(const QString &subnet)
{
    for (Speaker &s : m_speakers)
        s.ip = subnet + s.ip.mid(s.ip.lastIndexOf(u'.'));
}

bool Household::start(QString *error)
{
    if (m_running) return true;
    m_started.start();
    // Household time counts from here, on whichever clock is in use.
    m_impl->startMs = m_clock ? m_clock->elapsed().count() : 0;
    m_running = true;
    for (Speaker &s : m_speakers) {
        if (!m_impl->listen(s, error)) {
            // All or nothing: if one address fails, the servers opened so far are closed again.
            stop();
            return false;
        }
    }
    return true;
}

void Household::stop()
{
    const QStringList ids = m_impl->servers.keys();
    // The ids were copied beforehand, since unlisten() removes entries from the map.
    for (const QString &id : ids)
        m_impl->unlisten(id);
    const QList<HttpConnection *> open = m_impl->connections.values();
    m_impl->connections.clear();
    for (HttpConnection *c : open) {
        // The signals are cut first, so that closing does not run the handler that would remove
        // and delete the same connection again.
        c->disconnect(this);
        c->abort();
        c->deleteLater();
    }
    m_running = false;
}

bool Household::setLogFile(const QString &path, QString *error)
{
    // Closing comes first in any case, so an empty path switches logging off. A new path is opened
    // for appending, which keeps earlier lines.
    m_impl->log.close();
    if (path.isEmpty()) return true;
    m_impl->log.setFileName(path);
    if (!m_impl->log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        if (error) *error = QStringLiteral("Cannot write %1: %2").arg(path, m_impl->log.errorString());
        return false;
    }
    return true;
}

QStringList Household::speakerIDs() const
{
    QStringList ids;
    for (const Speaker &s : m_speakers)
        ids << s.id;
    return ids;
}

// The pointer leads into the speaker list and holds until that list next changes; null for an
// unknown id.
Speaker *Household::speaker(const QString &id)
{
    for (Speaker &s : m_speakers) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

const Speaker *Household::speaker(const QString &id) const
{
    return const_cast<Household *>(this)->speaker(id);
}

Speaker *Household::speakerAt(const QString &ip)
{
    for (Speaker &s : m_speakers) {
        if (s.ip == ip) return &s;
    }
    return nullptr;
}

QList<Group> Household::groups() const
{
    return m_groups;
}

std::optional<Group> Household::groupOf(const QString &speakerID) const
{
    const int gi = m_impl->groupIndexOf(speakerID);
    return gi < 0 ? std::nullopt : std::optional<Group>(m_groups[gi]);
}

QString Household::coordinatorOf(const QString &speakerID) const
{
    // A satellite is in no group itself, so its main speaker answers for it.
    if (const Speaker *s = speaker(speakerID); s && !s->satelliteOf.isEmpty()) return coordinatorOf(s->satelliteOf);
    const int gi = m_impl->groupIndexOf(speakerID);
    // A speaker without a group counts as its own coordinator, so the result is never empty for a
    // known id.
    return gi < 0 ? speakerID : m_groups[gi].coordinatorID;
}

QString Household::zoneGroupStateXml() const
{
    auto attributes = [this](const Speaker &s, int bootSeq) -> QString {
        // Escapes the value, so names with quotes or ampersands cannot break the document.
        auto attr = [](const char16_t *name, const QString &value) -> QString {
            return u' ' + QString::fromUtf16(name) + u"=\"" + SoapXml::escape(value) + u'"';
        };
        QString a = attr(u"UUID", s.id)
            + attr(u"Location", QStringLiteral("http://%1:%2/xml/device_description.xml").arg(s.ip).arg(m_port))
            + attr(u"ZoneName", s.name) + attr(u"Icon", {}) + attr(u"Configuration", u"1"_qs);
        if (s.invisible) a += attr(u"Invisible", u"1"_qs);
        a += attr(u"SoftwareVersion", SoapXml::softwareVersion) + attr(u"SWGen", u"2"_qs)
            + attr(u"MinCompatibleVersion", u"84.0-00000"_qs) + attr(u"LegacyCompatibleVersion", u"58.0-00000"_qs);
        if (!s.channelMap.isEmpty()) a += attr(u"HTSatChanMapSet", s.channelMap);
        a += attr(u"BootSeq", QString::number(bootSeq)) + attr(u"TVConfigurationError", u"0"_qs)
            + attr(u"HdmiCecAvailable", s.soundbar ? u"1"_qs : u"0"_qs) + attr(u"WirelessMode", u"0"_qs)
            + attr(u"WirelessLeafOnly", u"0"_qs) + attr(u"ChannelFreq", u"2412"_qs)
            + attr(u"BehindWifiExtender", u"0"_qs) + attr(u"WifiEnabled", u"1"_qs) + attr(u"EthLink", u"1"_qs)
            + attr(u"Orientation", u"0"_qs) + attr(u"RoomCalibrationState", u"4"_qs) + attr(u"SecureRegState", u"3"_qs)
            + attr(u"VoiceConfigState", u"0"_qs) + attr(u"MicEnabled", u"0"_qs) + attr(u"AirPlayEnabled", u"1"_qs)
            + attr(u"IdleState", u"1"_qs) + attr(u"MoreInfo", {}) + attr(u"SSLPort", u"1443"_qs)
            + attr(u"HHSSLPort", u"1843"_qs);
        return a;
    };
    // Follows the position in the speaker list: 40 for the first, 41 for the second. It stays the
    // same between calls while the list does.
    auto bootSeqOf = [this](const QString &id) { return 40 + static_cast<int>(speakerIDs().indexOf(id)); };

    QString groups;
    for (const Group &g : m_groups) {
        groups += QStringLiteral("<ZoneGroup Coordinator=\"%1\" ID=\"%2\">")
                      .arg(SoapXml::escape(g.coordinatorID), SoapXml::escape(g.groupID));
        for (const QString &id : g.memberIDs) {
            const Speaker *m = speaker(id);
            // An id in a group without a speaker behind it is left out.
            if (!m) continue;
            QString satellites;
            for (const Speaker &s : m_speakers) {
                // Satellites appear inside the element of their main speaker and not as members of
                // their own.
                if (s.satelliteOf == id) satellites += u"<Satellite" + attributes(s, bootSeqOf(s.id)) + u"/>";
            }
            groups += u"<ZoneGroupMember" + attributes(*m, bootSeqOf(id));
            groups += satellites.isEmpty() ? u"/>"_qs : u'>' + satellites + u"</ZoneGroupMember>";
        }
        groups += u"</ZoneGroup>";
    }
    // The same groups without the outer element, for readers that must cope with both forms.
    if (m_topologyForm == TopologyForm::bare) return u"<ZoneGroups>" + groups + u"</ZoneGroups>";
    return u"<ZoneGroupState><ZoneGroups>" + groups
        + u"</ZoneGroups><VanishedDevices></VanishedDevices></ZoneGroupState>";
}

bool Household::join(const QString &memberID, const QString &coordinatorID)
{
    const Speaker *m = speaker(memberID);
    const Speaker *c = speaker(coordinatorID);
    // Refuses unknown speakers, a speaker joining itself, and satellites on either side, before
    // anything is touched.
    if (!m || !c || memberID == coordinatorID || !m->satelliteOf.isEmpty() || !c->satelliteOf.isEmpty()) return false;
    // The second id may be an ordinary member; the speaker then joins that member's coordinator.
    const QString target = coordinatorOf(coordinatorID);
    // Also covers a coordinator asked to join one of its own members. Nothing changes, not even
    // the group id.
    if (target == memberID || coordinatorOf(memberID) == target) return true; // already together
    m_impl->leave(memberID);
    // Looked up after leave(), which may have removed a group and shifted the positions.
    const int gi = m_impl->groupIndexOf(target);
    Group &g = m_groups[gi];
    g.memberIDs.append(memberID);
    g.groupID = m_impl->newGroupID(target);
    speaker(memberID)->avTransportURI = u"x-rincon:" + target;
    return true;
}

void Household::ungroup(const QString &speakerID)
{
    m_impl->standalone(speakerID);
}

void Household::setFault(const QString &speakerID, Fault fault)
{
    Speaker *s = speaker(speakerID);
    if (!s) return;
    // Noted before the fault is replaced, as the change from refusing to anything else is what
    // opens the server again.
    const bool wasRefusing = s->fault.kind == FaultKind::refuse;
    s->fault = fault;
    // While stopped, the fault is only stored; start() leaves out refusing speakers by itself.
    if (!m_running) return;
    if (fault.kind == FaultKind::refuse)
        m_impl->unlisten(speakerID);
    else if (wasRefusing)
        m_impl->listen(*s, nullptr);
}

void Household::setFault(const QString &speakerID, const QString &action, Fault fault)
{
    if (Speaker *s = speaker(speakerID)) s->actionFaults.insert(action, fault);
}

void Household::clearFaults()
{
    for (Speaker &s : m_speakers) {
        s.actionFaults.clear();
        // Goes through setFault() instead of clearing the field, so that a refusing speaker starts
        // to listen again.
        setFault(s.id, Fault {});
    }
}

void Household::setLatency(const QString &speakerID, std::chrono::milliseconds latency)
{
    if (Speaker *s = speaker(speakerID)) s->latency = latency;
}

void Household::setLatency(const QString &speakerID, const QString &action, std::chrono::milliseconds latency)
{
    if (Speaker *s = speaker(speakerID)) s->actionLatency.insert(action, latency);
}

void Household::setArt(const QByteArray &pathAndQuery, QByteArray body)
{
    // An empty body takes the entry away, after which albumArt() falls back to the drawn picture
    // or 404.
    if (body.isEmpty())
        m_art.remove(pathAndQuery);
    else
        m_art.insert(pathAndQuery, std::move(body));
}

QList<RecordedRequest> Household::requests(const QString &action, const QString &speakerID) const
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &r : m_requests) {
        // The action must match exactly; an empty speaker id stands for the whole household.
        if (r.action == action && (speakerID.isEmpty() || r.speakerID == speakerID)) out.append(r);
    }
    return out;
}

int Household::openConnections(const QString &speakerID) const
{
    int open = 0;
    for (const HttpConnection *c : std::as_const(m_impl->connections))
        if (speakerID.isEmpty() || c->property("speaker").toString() == speakerID) ++open;
    return open;
}

void Household::clearRequests()
{
    m_requests.clear();
    m_msearches.clear();
}

// Needed after changing a speaker directly: otherwise subscribers hear of it only once the next
// request has been handled.
void Household::publishChanges()
{
    m_impl->events->publish();
}

QList<EventSubscription> Household::subscriptions() const
{
    return m_impl->events->subscriptions();
}

QList<NotifyRecord> Household::notifications() const
{
    return m_impl->events->notifications();
}

void Household::clearNotifications()
{
    m_impl->events->clearNotifications();
}

// The subscribers are not told. Their next renewal finds no such id and gets 412, so they have to
// subscribe anew.
void Household::forgetSubscriptions()
{
    m_impl->events->dropAll();
}

void Household::setMaxEventTimeout(std::chrono::seconds seconds)
{
    // Applies to later subscriptions and renewals; times already granted stay as they are.
    m_impl->events->setMaxTimeout(seconds);
}

bool Household::startSsdp(QString *error)
{
    QString reason;
    if (m_impl->ssdp) return true;
    auto *responder = new SsdpResponder(this);
    bool ok = responder->start(&reason);
    for (const Speaker &s : std::as_const(m_speakers)) {
        // After the first failure the remaining speakers are skipped, so the reason reported is
        // that of the step that failed.
        if (ok) ok = responder->addSpeaker(s.ip, &reason);
    }
    if (!ok) {
        delete responder;
        if (error) *error = reason;
        return false;
    }
    connect(responder, &SsdpResponder::searchReceived, this,
        [this](const QHostAddress &sender, quint16 port, const QByteArray &datagram) {
            m_impl->searched(sender, port, datagram);
        });
    m_impl->ssdp = responder;
    // A restarted responder delays its first answer again.
    m_impl->ssdpFirstReplySent = false;
    return true;
}

void Household::stopSsdp()
{
    // Deleting a null pointer does nothing, so this may be called when the search was not started.
    delete m_impl->ssdp;
    m_impl->ssdp = nullptr;
}

} // namespace SonosSim
