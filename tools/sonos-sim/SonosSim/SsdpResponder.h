// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>

class QUdpSocket;

namespace SonosSim {

// Listens on 239.255.255.250:1900 and sends unicast replies from the speakers' own addresses.
// Only ever started inside a network namespace whose only interface is loopback.
class SsdpResponder : public QObject {
    Q_OBJECT

public:
    explicit SsdpResponder(QObject *parent = nullptr);
    ~SsdpResponder() override;

    // Fails (with the reason) when a non-loopback interface is up or the port cannot be bound.
    bool start(QString *error);
    // A socket bound to this speaker address for its replies.
    bool addSpeaker(const QString &ip, QString *error);
    void reply(const QString &fromIP, const QHostAddress &to, quint16 port, const QByteArray &datagram);

    // The search target of an M-SEARCH datagram, or "" when it is not one.
    static QByteArray searchTarget(const QByteArray &datagram, bool *isSearch);

Q_SIGNALS:
    void searchReceived(const QHostAddress &sender, quint16 port, const QByteArray &datagram);

private:
    void readPending();

    QUdpSocket *m_listener = nullptr;
    QHash<QString, QUdpSocket *> m_senders;
};

} // namespace SonosSim
