#include "SsdpDiscovery.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSsdp, "halvane.ssdp", QtWarningMsg)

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

QStringList locationHosts(const QByteArray &datagram)
{
    static constexpr QStringView prefix = u"location:";
    const QString text = QString::fromUtf8(datagram); // invalid sequences become U+FFFD
    QStringList hosts;
    for (const QStringView line : QStringView(text).split(u"\r\n")) {
        if (!line.startsWith(prefix, Qt::CaseInsensitive)) continue;
        const QStringView value = trimmedBlanks(line.sliced(prefix.size()));
        const QUrl url(value.toString(), QUrl::StrictMode);
        const QStringView host = writtenHost(value);
        if (!url.isValid() || !isDottedIPv4(host) || url.host(QUrl::FullyEncoded) != host) continue;
        if (!hosts.contains(host)) hosts.append(host.toString());
    }
    return hosts;
}

QCoro::Task<QStringList> discover(std::chrono::milliseconds listeningTime)
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::AnyIPv4), 0,
            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        qCDebug(lcSsdp) << "no socket:" << socket.errorString();
        co_return QStringList {};
    }
    const QDeadlineTimer deadline(listeningTime);
    socket.writeDatagram(searchMessage(), QHostAddress(QStringLiteral("239.255.255.250")), ssdpPort);

    QStringList found;
    while (!deadline.hasExpired()) {
        if (!socket.hasPendingDatagrams()) {
            const auto remaining = deadline.remainingTimeAsDuration();
            const auto ready = co_await qCoro(
                &socket, &QUdpSocket::readyRead, std::chrono::duration_cast<std::chrono::milliseconds>(remaining));
            if (!ready.has_value()) break; // the listening time is over
            continue;
        }
        const QNetworkDatagram datagram = socket.receiveDatagram(receiveBufferSize);
        for (const QString &host : locationHosts(datagram.data())) {
            if (!found.contains(host)) found.append(host);
        }
        if (!found.isEmpty()) break; // any speaker describes the whole household
    }
    co_return found;
}

} // namespace SsdpDiscovery
