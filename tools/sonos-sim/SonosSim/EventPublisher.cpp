// SPDX-License-Identifier: GPL-3.0-or-later
#include "EventPublisher.h"

#include "Household.h"
#include "SoapXml.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace SonosSim {

namespace {

// Keeps the event subscriptions of the simulated speakers and sends their NOTIFY messages. A
// request is answered from the subscription list, which is first cleared of entries whose time is
// up; a new entry is stored with sequence number 0 and no message goes out yet. A later publish
// builds the current body for the entries, skips those with nothing new, and opens one socket per
// message. Sent messages are kept as records, and the subscriber's status is filled in when its
// reply arrives.
const QString renderingControl = QStringLiteral("RenderingControl");
const QString avTransport = QStringLiteral("AVTransport");
const QString zoneGroupTopology = QStringLiteral("ZoneGroupTopology");

// The first header of that name wins, in any letter case. A missing header and an empty one both
// come back empty, which is why hasHeader exists beside it.
QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &[key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value.trimmed();
    return {};
}

// Tells a header that is present but empty from one that is absent, as the renewal check needs.
bool hasHeader(const QList<QPair<QByteArray, QByteArray>> &headers, QByteArrayView name)
{
    for (const auto &header : headers)
        if (QByteArrayView(header.first).compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The first URL of a CALLBACK header ("<http://…><http://…>"), if it is http on loopback.
QUrl loopbackCallback(const QByteArray &header)
{
    const qsizetype open = header.indexOf('<');
    const qsizetype close = header.indexOf('>', open + 1);
    if (open < 0 || close < 0) return {};
    // Strict mode rejects a malformed address instead of letting Qt repair it.
    const QUrl url(QString::fromUtf8(header.mid(open + 1, close - open - 1)), QUrl::StrictMode);
    QHostAddress host;
    // The port has to be written out, since port() is -1 without one, and the host must be a
    // literal address: setAddress does no name lookup, so "localhost" is refused.
    if (!url.isValid() || url.scheme() != u"http" || url.port() <= 0 || !host.setAddress(url.host())) return {};
    if (!host.isLoopback() || host.protocol() != QAbstractSocket::IPv4Protocol) return {};
    return url;
}

QString val(const QString &name, const QString &value)
{
    return u'<' + name + QStringLiteral(" val=\"") + SoapXml::escape(value) + QStringLiteral("\"/>");
}

// The document is XML carried as text inside the property, hence the escaping. The extra argument
// goes in as it is and must already be finished markup.
QByteArray propertySet(const QString &name, const QString &document, const QString &more = {})
{
    return (QStringLiteral("<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><") + name + u'>'
        + SoapXml::escape(document) + QStringLiteral("</") + name + QStringLiteral("></e:property>") + more
        + QStringLiteral("</e:propertyset>"))
        .toUtf8();
}

} // namespace

EventPublisher::EventPublisher(Household *household, std::function<qint64()> nowMs, QObject *parent)
    : QObject(parent)
    , m_household(household)
    , m_nowMs(std::move(nowMs))
{
}

QString EventPublisher::serviceForEventPath(const QByteArray &path)
{
    if (path == "/MediaRenderer/RenderingControl/Event") return renderingControl;
    if (path == "/MediaRenderer/AVTransport/Event") return avTransport;
    if (path == "/ZoneGroupTopology/Event") return zoneGroupTopology;
    return {};
}

// A subscription whose end equals the present moment counts as expired; subscriptions() draws the
// same line.
void EventPublisher::expire()
{
    const qint64 now = m_nowMs();
    m_subscriptions.erase(std::remove_if(m_subscriptions.begin(), m_subscriptions.end(),
                              [now](const EventSubscription &s) { return s.expiresMs <= now; }),
        m_subscriptions.end());
}

// Being const, it filters into a copy and leaves expired entries for the next expire().
QList<EventSubscription> EventPublisher::subscriptions() const
{
    const qint64 now = m_nowMs();
    QList<EventSubscription> live;
    for (const EventSubscription &s : m_subscriptions)
        if (s.expiresMs > now) live.append(s);
    return live;
}

EventPublisher::Answer EventPublisher::handle(const Speaker &s, const QString &service, const QByteArray &method,
    const QList<QPair<QByteArray, QByteArray>> &headers)
{
    expire();
    const QString sid = QString::fromLatin1(headerValue(headers, "SID"));
    // The id must belong to this speaker and this service too. A valid SID sent to another
    // speaker's event path is not found and leads to 412.
    const auto held = std::find_if(m_subscriptions.begin(), m_subscriptions.end(),
        [&](const EventSubscription &e) { return e.sid == sid && e.speakerID == s.id && e.service == service; });
    if (method == "UNSUBSCRIBE") {
        if (sid.isEmpty() || held == m_subscriptions.end()) return { 412, {} };
        m_subscriptions.erase(held);
        return { 200, {} };
    }

    // "Second-N" or "infinite", granted up to the household's longest time.
    const QByteArray timeout = headerValue(headers, "TIMEOUT").toLower();
    // Starts from the longest time, which therefore also serves "infinite", a missing header and
    // an unreadable number. With the default of 3600, "Second-1800" grants 1800 and "Second-7200"
    // grants 3600.
    qint64 seconds = m_maxTimeout.count();
    if (timeout.startsWith("second-")) {
        bool ok = false;
        const qint64 asked = timeout.mid(7).toLongLong(&ok);
        if (ok && asked > 0) seconds = std::min(asked, seconds);
    }
    const qint64 expires = m_nowMs() + seconds * 1000;
    auto granted = [&](const QString &id) {
        return Answer { 200, { { "SID", id.toLatin1() }, { "TIMEOUT", "Second-" + QByteArray::number(seconds) } } };
    };

    if (!sid.isEmpty()) { // renewal: no CALLBACK, no NT
        if (hasHeader(headers, "CALLBACK") || hasHeader(headers, "NT")) return { 400, {} };
        if (held == m_subscriptions.end()) return { 412, {} };
        // A renewal leaves the sequence number and the last body alone, so numbering carries on
        // and an unchanged state is not sent again.
        held->expiresMs = expires;
        held->timeoutSeconds = static_cast<int>(seconds);
        ++held->renewals;
        return granted(held->sid);
    }
    if (headerValue(headers, "NT") != "upnp:event") return { 412, {} };
    const QUrl callback = loopbackCallback(headerValue(headers, "CALLBACK"));
    if (callback.isEmpty()) return { 412, {} };
    EventSubscription e;
    // The counter is padded to ten digits, so the first id ends in "_sub0000000001".
    e.sid = QStringLiteral("uuid:%1_sub%2").arg(s.id).arg(m_nextSid++, 10, 10, QLatin1Char('0'));
    e.speakerID = s.id;
    e.service = service;
    e.callback = callback.toString();
    e.timeoutSeconds = static_cast<int>(seconds);
    e.expiresMs = expires;
    // Nothing is sent from here: the first event waits for the next publish(), by which time the
    // household has answered the request with the SID.
    m_subscriptions.append(e);
    return granted(e.sid);
}

// Builds the whole body from the state at this moment. An empty result means the speaker no longer
// exists, and publish() then skips the entry.
QByteArray EventPublisher::eventBody(const EventSubscription &subscription) const
{
    const Speaker *s = m_household->speaker(subscription.speakerID);
    if (!s) return {};
    if (subscription.service == zoneGroupTopology)
        return propertySet(QStringLiteral("ZoneGroupState"), m_household->zoneGroupStateXml(),
            QStringLiteral("<e:property><ThirdPartyMediaServersX></ThirdPartyMediaServersX></e:property>"));
    if (subscription.service == renderingControl) {
        QString event = QStringLiteral("<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/RCS/\"><InstanceID val=\"0\">")
            + QStringLiteral("<Volume channel=\"Master\" val=\"%1\"/><Volume channel=\"LF\" val=\"100\"/>"
                             "<Volume channel=\"RF\" val=\"100\"/><Mute channel=\"Master\" val=\"%2\"/>")
                  .arg(s->volume)
                  .arg(s->muted ? 1 : 0);
        // Speakers without the home-theatre settings leave these two values out instead of
        // reporting 0.
        if (s->soundbar)
            event += val(u"NightMode"_qs, QString::number(s->nightMode))
                + val(u"DialogLevel"_qs, QString::number(s->dialogLevel));
        event += QStringLiteral("<Bass val=\"0\"/><Treble val=\"0\"/><Loudness channel=\"Master\" val=\"1\"/>"
                                "</InstanceID></Event>");
        return propertySet(QStringLiteral("LastChange"), event);
    }
    // AVTransport: the group's state as its coordinator holds it, what GetPositionInfo says.
    const Speaker *c = m_household->speaker(m_household->coordinatorOf(s->id));
    if (!c) c = s;
    const Track *t = c->currentTrack();
    QString uri, metadata, duration = QStringLiteral("0:00:00");
    if (t) {
        uri = t->uri;
        duration = t->duration;
        metadata = c->playsTVInput() ? t->metadata.value_or(u"NOT_IMPLEMENTED"_qs)
                                     : (t->metadata ? *t->metadata : SoapXml::didlLite(*t));
    }
    // A queue counts its tracks, a single source such as a stream counts as one, and nothing to
    // play counts as 0.
    const int tracks = c->playsQueue() ? static_cast<int>(c->queue.size()) : (t ? 1 : 0);
    // The values describe the coordinator's playback except AVTransportURI, which is the
    // subscribed speaker's own; for a group member it points at the coordinator.
    const QString event
        = QStringLiteral("<Event xmlns=\"urn:schemas-upnp-org:metadata-1-0/AVT/\" "
                         "xmlns:r=\"urn:schemas-rinconnetworks-com:metadata-1-0/\"><InstanceID val=\"0\">")
        + val(u"TransportState"_qs, c->transportState) + val(u"CurrentPlayMode"_qs, u"NORMAL"_qs)
        + val(u"NumberOfTracks"_qs, QString::number(tracks))
        + val(u"CurrentTrack"_qs, QString::number(c->playsQueue() ? c->queueIndex + 1 : (t ? 1 : 0)))
        + val(u"CurrentTrackURI"_qs, uri) + val(u"CurrentTrackDuration"_qs, duration)
        + val(u"CurrentTrackMetaData"_qs, metadata) + val(u"AVTransportURI"_qs, s->avTransportURI)
        + QStringLiteral("</InstanceID></Event>");
    return propertySet(QStringLiteral("LastChange"), event);
}

void EventPublisher::publish()
{
    expire();
    for (EventSubscription &subscription : m_subscriptions) {
        // Held back until the speaker sends again: then its subscribers get what they missed.
        const Speaker *s = m_household->speaker(subscription.speakerID);
        if (s && s->notify == NotifyMode::none) continue;
        const QByteArray body = eventBody(subscription);
        // The first event goes out whatever it says. After that a body equal to the last one is
        // dropped, so calling publish() again without a change sends nothing.
        if (body.isEmpty() || (subscription.nextSeq > 0 && body == subscription.lastBody)) continue;
        // Remembered on sending, not on a good answer, so a failed delivery is not tried again
        // until the state changes.
        subscription.lastBody = body;
        send(subscription, body);
    }
}

void EventPublisher::send(EventSubscription &subscription, const QByteArray &body)
{
    const Speaker *s = m_household->speaker(subscription.speakerID);
    const QUrl url(subscription.callback);
    if (!s || s->notify == NotifyMode::none) return;
    // The record takes the old sequence number and the subscription moves on to the next one, so
    // the initial event carries SEQ 0.
    NotifyRecord record { subscription.sid, subscription.speakerID, subscription.service, subscription.nextSeq++, body,
        0, m_nowMs() };
    // Recorded and announced before the connection is opened, so an unreachable subscriber still
    // leaves a record, with status 0.
    m_sent.append(record);
    Q_EMIT notifySent(record);

    const QByteArray path = url.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray request = "NOTIFY " + (path.isEmpty() ? QByteArray("/") : path)
        + " HTTP/1.1\r\nHOST: " + url.host().toLatin1() + ':' + QByteArray::number(url.port()) + "\r\n"
        + "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\nSID: "
        + subscription.sid.toLatin1() + "\r\nSEQ: " + QByteArray::number(record.seq)
        + "\r\nCONTENT-LENGTH: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;

    auto *socket = new QTcpSocket(this);
    // From the speaker's own address, as a real one would (or from another one on purpose).
    socket->bind(s->notify == NotifyMode::fromElsewhere && s->ip != u"127.0.0.1"_qs
            ? QHostAddress(QHostAddress::LocalHost)
            : QHostAddress(s->ip),
        0);
    // The reply may arrive in pieces, so it is gathered in a buffer shared by the calls of the
    // handler below.
    auto answer = std::make_shared<QByteArray>();
    QPointer<QTcpSocket> guard(socket);
    connect(socket, &QTcpSocket::connected, socket, [socket, request] { socket->write(request); });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, answer, record] {
        *answer += socket->readAll();
        const qsizetype end = answer->indexOf("\r\n");
        // Waits until the status line is complete.
        if (end < 0) return;
        const QList<QByteArray> parts = answer->left(end).split(' ');
        NotifyRecord answered = record;
        // "HTTP/1.1 200 OK" splits into three parts, of which the second is the status; a line
        // without a second part gives 0.
        answered.status = parts.size() >= 2 ? parts[1].toInt() : 0;
        // The stored record is found again by subscription and sequence number, because the list
        // may have grown or been cleared since the sending.
        for (NotifyRecord &r : m_sent)
            if (r.sid == record.sid && r.seq == record.seq) r.status = answered.status;
        Q_EMIT notifyAnswered(answered);
        socket->disconnectFromHost();
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    // Ends an exchange that is still open after five seconds. With the socket as context, the
    // timer does nothing once the socket is gone.
    QTimer::singleShot(5000, socket, [guard] {
        if (guard) guard->abort();
    });
    socket->connectToHost(url.host(), static_cast<quint16>(url.port()));
}

} // namespace SonosSim
