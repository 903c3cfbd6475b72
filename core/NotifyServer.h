// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

class Clock;
class QTcpServer;
class QTcpSocket;

// Receives GENA NOTIFY requests on one local address, on a port the system chooses. Anyone
// on the network can connect, so everything is bounded before it is read: a peer that is
// not one of ours is closed at accept, connections are limited in number (in all, the rest
// waiting unread for a place, and per peer) and in time (on the injected clock), the headers are checked before the
// body is read, and bodies are capped each and in sum. Requests are read with http-parser.
class NotifyServer final : public QObject {
    Q_OBJECT

public:
    struct Limits {
        int connections = 64;
        int connectionsPerPeer = 8;
        std::chrono::milliseconds headerTime { 5000 }; // from the connection
        std::chrono::milliseconds requestTime { 10000 }; // from its first byte
        qint64 headerBytes = 16 * 1024;
        qint64 body = 1024 * 1024;
        qint64 buffered = 8 * 1024 * 1024; // bodies of all connections
    };

    struct Notify {
        QString path; // e.g. "/event/…"
        QByteArray sid;
        QHostAddress peer;
        quint32 seq = 0;
        QByteArray body;
    };
    // The whole NOTIFY → HTTP status to answer.
    using Handler = std::function<int(const Notify &)>;
    // Whether a connection from this address is taken at all (none is until this is set).
    using PeerCheck = std::function<bool(const QHostAddress &)>;
    // path, SID, peer → 200 to read the body, else the status to answer.
    using HeaderCheck = std::function<int(const QString &, const QByteArray &, const QHostAddress &)>;

    NotifyServer(Clock &clock, Handler handler, QObject *parent = nullptr);
    ~NotifyServer() override;

    void setPeerCheck(PeerCheck check) { m_peerCheck = std::move(check); }
    void setHeaderCheck(HeaderCheck check) { m_headerCheck = std::move(check); }
    void setLimits(const Limits &limits) { m_limits = limits; }
    const Limits &limits() const { return m_limits; }

    // `port` 0: the system chooses.
    bool listen(const QHostAddress &address, quint16 port = 0);
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    // "http://address:port" + path, for a CALLBACK header.
    QString callbackURL(const QString &path) const;

    // Open connections, those waiting for a place, and the body bytes reserved (for tests
    // and diagnostics).
    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    int waitingCount() const { return static_cast<int>(m_waiting.size()); }
    qint64 bufferedBytes() const { return m_buffered; }

private:
    struct Connection;
    void accept(qintptr descriptor);
    void take(int fd, const QHostAddress &peer);
    void unpeer(const QString &peerKey);
    void read(Connection &connection);
    bool headersArrived(Connection &connection);
    void answer(Connection &connection, int status);
    void armDeadline(Connection &connection, std::chrono::milliseconds due);
    void release(Connection &connection);
    void close(QTcpSocket *socket);

    Clock &m_clock;
    Handler m_handler;
    PeerCheck m_peerCheck;
    HeaderCheck m_headerCheck;
    Limits m_limits;
    QTcpServer *m_tcp = nullptr;
    std::map<QTcpSocket *, std::unique_ptr<Connection>> m_connections;
    QHash<QString, int> m_perPeer; // open and waiting
    std::deque<std::pair<int, QHostAddress>> m_waiting; // accepted while full, not read yet
    qint64 m_buffered = 0;
    QHostAddress m_address;
    quint16 m_port = 0;
};
