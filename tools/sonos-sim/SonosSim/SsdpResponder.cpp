// SPDX-License-Identifier: GPL-3.0-or-later
#include "SsdpResponder.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace SonosSim {

namespace {
// Receives multicast SSDP searches on one listening socket and answers them through separate
// sockets, one per speaker address. start() checks the interfaces and opens the listener; from
// then on datagrams leave unparsed through searchReceived. A receiver can take the search target
// out with searchTarget() and answer with reply(), which sends only from addresses registered
// earlier through addSpeaker().
const QHostAddress ssdpGroup(QStringLiteral("239.255.255.250"));
constexpr quint16 ssdpPort = 1900;
} // namespace

SsdpResponder::SsdpResponder(QObject *parent)
    : QObject(parent)
{
}

SsdpResponder::~SsdpResponder() = default;

bool SsdpResponder::start(QString *error)
{
    QNetworkInterface loopback;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack)) {
            loopback = iface;
            continue;
        }
        // Every interface is examined before a socket is opened, so a refusal here leaves nothing
        // bound.
        if (flags.testFlag(QNetworkInterface::IsUp)) {
            *error = QStringLiteral("SSDP is only answered inside a network namespace with loopback alone, "
                                    "but interface %1 is up.")
                         .arg(iface.name());
            return false;
        }
    }
    if (!loopback.isValid()) {
        *error = QStringLiteral("SSDP needs a loopback interface.");
        return false;
    }
    m_listener = new QUdpSocket(this);
    if (!m_listener->bind(
            QHostAddress::AnyIPv4, ssdpPort, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        *error = QStringLiteral("Cannot bind UDP port 1900: %1").arg(m_listener->errorString());
        return false;
    }
    // Naming the loopback interface keeps the system from choosing one for the group membership.
    if (!m_listener->joinMulticastGroup(ssdpGroup, loopback)) {
        *error
            = QStringLiteral("Cannot join 239.255.255.250 on %1: %2").arg(loopback.name(), m_listener->errorString());
        return false;
    }
    connect(m_listener, &QUdpSocket::readyRead, this, &SsdpResponder::readPending);
    return true;
}

bool SsdpResponder::addSpeaker(const QString &ip, QString *error)
{
    if (m_senders.contains(ip)) return true;
    auto *socket = new QUdpSocket(this);
    // Port 0 lets the system pick a free port; binding to the speaker's address makes it the
    // source address of the replies.
    if (!socket->bind(QHostAddress(ip), 0)) {
        *error = QStringLiteral("Cannot bind an SSDP reply socket on %1: %2").arg(ip, socket->errorString());
        delete socket;
        return false;
    }
    m_senders.insert(ip, socket);
    return true;
}

void SsdpResponder::reply(const QString &fromIP, const QHostAddress &to, quint16 port, const QByteArray &datagram)
{
    // For an unregistered address value() gives nullptr and nothing is sent.
    if (QUdpSocket *socket = m_senders.value(fromIP)) socket->writeDatagram(datagram, to, port);
}

QByteArray SsdpResponder::searchTarget(const QByteArray &datagram, bool *isSearch)
{
    const QList<QByteArray> lines = datagram.split('\n');
    *isSearch = !lines.isEmpty() && lines.first().trimmed().toUpper().startsWith("M-SEARCH ");
    if (!*isSearch) return {};
    // Trimming removes the '\r' left by the split, so "ST: ssdp:all\r" gives "ssdp:all". A search
    // without an ST line gives an empty result with isSearch true.
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.size() >= 3 && line.left(3).toUpper() == "ST:") return line.mid(3).trimmed();
    }
    return {};
}

void SsdpResponder::readPending()
{
    // One readyRead can stand for several datagrams, so the queue is drained here.
    while (m_listener->hasPendingDatagrams()) {
        const QNetworkDatagram d = m_listener->receiveDatagram(8192);
        Q_EMIT searchReceived(d.senderAddress(), static_cast<quint16>(d.senderPort()), d.data());
    }
}

} // namespace SonosSim
