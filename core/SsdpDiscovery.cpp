// SPDX-License-Identifier: GPL-3.0-or-later
#include "SsdpDiscovery.h"

#include "LogCategories.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace SsdpDiscovery {

namespace {

constexpr quint16 ssdpPort = 1900;
constexpr qint64 receiveBufferSize = 4096;

// White space other than line breaks, which stay part of the value (and then fail the URL).
bool isBlank(QChar c)
{
    return c.isSpace() && c != u'\n' && c != u'\r' && c != u'\v' && c != u'\f' && c != QChar(0x85)
        && c != QChar::LineSeparator && c != QChar::ParagraphSeparator;
}

// The host of a URL exactly as written; QUrl would turn "0x7f.1" or "2130706433" into an address.
QStringView writtenHost(QStringView url)
{
    const qsizetype schemeEnd = url.indexOf(u"://");
    if (schemeEnd < 0) return {};
    QStringView authority = url.sliced(schemeEnd + 3);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        if (authority[i] == u'/' || authority[i] == u'?' || authority[i] == u'#') {
            authority.truncate(i);
            break;
        }
    }
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) authority = authority.sliced(at + 1);
    if (const qsizetype colon = authority.indexOf(u':'); colon >= 0) authority.truncate(colon);
    return authority;
}

QStringView trimmedBlanks(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

// Up, running, multicast-capable interfaces with an IPv4 address.
QList<QNetworkInterface> multicastInterfaces()
{
    QList<QNetworkInterface> out;
    const auto needed = QNetworkInterface::IsUp | QNetworkInterface::IsRunning | QNetworkInterface::CanMulticast;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        if ((iface.flags() & needed) != needed) continue;
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        if (std::any_of(entries.cbegin(), entries.cend(),
                [](const QNetworkAddressEntry &e) { return e.ip().protocol() == QAbstractSocket::IPv4Protocol; }))
            out.append(iface);
    }
    return out;
}

// One search: the socket and the deadline live on the caller's event loop, nothing blocks.
class SsdpSearch final : public QObject {
    Q_OBJECT

public:
    explicit SsdpSearch(std::chrono::milliseconds listeningTime)
        : m_listeningTime(listeningTime)
    {
        m_deadlineTimer.setSingleShot(true);
        m_deadlineTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_deadlineTimer, &QTimer::timeout, this, &SsdpSearch::onDeadlineTimer);
        connect(&m_socket, &QUdpSocket::readyRead, this, &SsdpSearch::onReadyRead);
    }

    // Sends the search; false when there is no socket to listen on.
    bool start();

Q_SIGNALS:
    // Exactly once, from the event loop (never from inside the socket's own signal).
    void finished(const QStringList &hosts);

private:
    void onReadyRead();
    void onDeadlineTimer();
    void finish();

    std::chrono::milliseconds m_listeningTime;
    QUdpSocket m_socket;
    QDeadlineTimer m_deadline;
    QTimer m_deadlineTimer;
    QStringList m_found;
    bool m_finished = false;
};

bool SsdpSearch::start()
{
    if (!m_socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0,
            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qCWarning(lcDiscovery) << "SSDP search not started, no socket:" << m_socket.errorString();
        return false;
    }
    m_deadline = QDeadlineTimer(m_listeningTime, Qt::PreciseTimer);
    m_deadlineTimer.start(m_listeningTime);
    // Sent once on every interface that can carry it (Wi-Fi beside a VPN, a desktop with
    // docker0), not only where the default route points; a failed send just means no replies.
    const QHostAddress group(QStringLiteral("239.255.255.250"));
    int sent = 0;
    for (const QNetworkInterface &iface : multicastInterfaces()) {
        m_socket.setMulticastInterface(iface);
        if (m_socket.writeDatagram(searchMessage(), group, ssdpPort) >= 0) ++sent;
    }
    if (sent == 0) {
        m_socket.setMulticastInterface(QNetworkInterface());
        if (m_socket.writeDatagram(searchMessage(), group, ssdpPort) < 0)
            qCWarning(lcDiscovery) << "SSDP search not sent:" << m_socket.errorString();
    }
    return true;
}

void SsdpSearch::onReadyRead()
{
    while (!m_finished && m_socket.hasPendingDatagrams()) {
        if (m_deadline.hasExpired()) {
            finish();
            return;
        }
        const QNetworkDatagram datagram = m_socket.receiveDatagram(receiveBufferSize);
        for (const QString &host : locationHosts(datagram.data())) {
            if (!m_found.contains(host)) m_found.append(host);
        }
        // Any speaker describes the whole household: the first usable reply is enough.
        if (!m_found.isEmpty()) finish();
    }
}

void SsdpSearch::onDeadlineTimer()
{
    // Timers round to whole milliseconds; the listening time is a bound in both directions.
    if (const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline.remainingTimeAsDuration());
        left > std::chrono::milliseconds::zero()) {
        m_deadlineTimer.start(left);
        return;
    }
    finish();
}

void SsdpSearch::finish()
{
    if (m_finished) return;
    m_finished = true;
    m_deadlineTimer.stop();
    m_socket.close();
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT finished(m_found); }, Qt::QueuedConnection);
}

} // namespace

QByteArray searchMessage()
{
    return QByteArrayLiteral("M-SEARCH * HTTP/1.1\r\n"
                             "HOST: 239.255.255.250:1900\r\n"
                             "MAN: \"ssdp:discover\"\r\n"
                             "MX: 1\r\n"
                             "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
                             "\r\n");
}

bool isDottedIPv4(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4) return false;
    for (const QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.front() == u'0')) return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9') return false;
        }
        if (part.toInt() > 255) return false;
    }
    return true;
}

std::optional<QString> dottedIPv4Host(QStringView location)
{
    const QUrl url(location.toString(), QUrl::StrictMode);
    const QStringView host = writtenHost(location);
    if (!url.isValid() || !isDottedIPv4(host) || url.host(QUrl::FullyEncoded) != host) return std::nullopt;
    return host.toString();
}

QStringList locationHosts(const QByteArray &datagram)
{
    static constexpr QStringView prefix = u"location:";
    const QString text = QString::fromUtf8(datagram); // invalid sequences become U+FFFD
    QStringList hosts;
    for (const QStringView line : QStringView(text).split(u"\r\n")) {
        if (!line.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const std::optional<QString> host = dottedIPv4Host(trimmedBlanks(line.sliced(prefix.size())));
        if (host && !hosts.contains(*host)) hosts.append(*host);
    }
    return hosts;
}

QCoro::Task<QStringList> discover(std::chrono::milliseconds listeningTime)
{
    const auto search = std::make_unique<SsdpSearch>(listeningTime);
    if (!search->start()) co_return QStringList {};
    co_return co_await qCoro(search.get(), &SsdpSearch::finished);
}

} // namespace SsdpDiscovery

#include "SsdpDiscovery.moc"
