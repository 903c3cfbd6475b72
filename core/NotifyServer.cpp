// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotifyServer.h"

#include "Clock.h"
#include "LogCategories.h"
#include "NotifyRequest.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Accepts event connections, reads one NOTIFY from each and answers with an empty response. A
// descriptor goes through accept(), which drops, queues or passes it to take(); from there socket
// signals drive read(), which feeds the parser, has the headers checked and calls the handler.
// Connections end in close(), which also moves waiting descriptors into the freed places. The
// connection map, the per-peer counts and the sum of reserved body bytes are shared by these
// steps, so whatever one step adds must be given back exactly once.
constexpr qint64 kReadChunk = 64 * 1024;

QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 405:
        // The text carries a second header line: answer() puts it in the status line and adds the
        // line break after it, so Allow goes out as a header of its own.
        return "Method Not Allowed\r\nAllow: NOTIFY";
    case 411:
        return "Length Required";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Content Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    }
    return "Error";
}

// Hands each accepted descriptor to the server before anything is read from it.
class AcceptingTcpServer final : public QTcpServer {
public:
    AcceptingTcpServer(std::function<void(qintptr)> accept, QObject *parent)
        : QTcpServer(parent)
        , m_accept(std::move(accept))
    {
    }

protected:
    // The base class would wrap the descriptor in a socket and queue it. Here the raw descriptor
    // passes to the callee, which then has to close it or give it to a socket.
    void incomingConnection(qintptr descriptor) override { m_accept(descriptor); }

private:
    std::function<void(qintptr)> m_accept;
};

} // namespace

struct NotifyServer::Connection {
    Connection(const NotifyServer::Limits &limits)
        : request(limits.headerBytes, limits.body)
    {
    }

    QTcpSocket *socket = nullptr;
    QString peerKey;
    QHostAddress peer;
    NotifyRequest request;
    // Body bytes this connection has counted in m_buffered; 0 before the headers are accepted and
    // after release().
    qint64 reserved = 0;
    bool started = false;
    bool answered = false;
    // A point on the clock's elapsed() scale, not a duration; set when the first bytes are read.
    std::chrono::milliseconds requestDue { 0 };
    std::unique_ptr<Clock::Wakeup> deadline;
};

NotifyServer::NotifyServer(Clock &clock, Handler handler, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_handler(std::move(handler))
{
}

NotifyServer::~NotifyServer()
{
    // The sockets are our children; their wakeups go first.
    m_connections.clear();
    // Waiting descriptors belong to no socket yet, so nothing else would close them.
    for (const auto &[fd, peer] : m_waiting)
        ::close(fd);
}

bool NotifyServer::listen(const QHostAddress &address, quint16 port)
{
    auto *tcp = new AcceptingTcpServer([this](qintptr descriptor) { accept(descriptor); }, this);
    if (!tcp->listen(address, port)) {
        delete tcp;
        return false;
    }
    m_tcp = tcp;
    m_address = address;
    // Read back from the socket, because a requested port of 0 is replaced by the one the system
    // picked.
    m_port = tcp->serverPort();
    return true;
}

QString NotifyServer::callbackURL(const QString &path) const
{
    return QStringLiteral("http://") + m_address.toString() + u':' + QString::number(m_port) + path;
}

void NotifyServer::accept(qintptr descriptor)
{
    const int fd = static_cast<int>(descriptor);
    sockaddr_in peerAddress {};
    socklen_t length = sizeof peerAddress;
    // An address of another family fails the length or family test and is treated like an unknown
    // peer.
    const bool isIPv4 = ::getpeername(fd, reinterpret_cast<sockaddr *>(&peerAddress), &length) == 0
        && length == sizeof peerAddress && peerAddress.sin_family == AF_INET;
    const QHostAddress peer
        = isIPv4 ? QHostAddress(qFromBigEndian<quint32>(peerAddress.sin_addr.s_addr)) : QHostAddress();
    // Strangers are closed before a byte is read.
    if (!isIPv4 || !m_peerCheck || !m_peerCheck(peer)) {
        ::close(fd);
        return;
    }
    const QString peerKey = peer.toString();
    // Waiting connections count too, so one peer can't fill the queue. With the default of 8, the
    // ninth from the same address is closed.
    if (m_perPeer.value(peerKey) >= m_limits.connectionsPerPeer) {
        ::close(fd);
        return;
    }
    if (connectionCount() >= m_limits.connections) {
        // A burst of a large household's events waits for a free place rather than failing;
        // the kernel's backlog holds the rest.
        m_tcp->pauseAccepting();
        // The queue has the same limit as the open connections: by default 64 are open, 64 wait,
        // and a further one is closed.
        if (qsizetype(m_waiting.size()) >= m_limits.connections) {
            ::close(fd);
            return;
        }
        m_waiting.push_back({ fd, peer });
        // Counted on entering the queue; take() relies on this and doesn't count again.
        ++m_perPeer[peerKey];
        return;
    }
    ++m_perPeer[peerKey];
    take(fd, peer);
}

// `peer` is already counted in m_perPeer.
void NotifyServer::take(int fd, const QHostAddress &peer)
{
    const QString peerKey = peer.toString();
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        delete socket;
        ::close(fd);
        // Gives back the place that accept() counted, since close() will never run for this
        // descriptor.
        unpeer(peerKey);
        return;
    }
    // Qt stops taking data from the kernel once this much is unread, which bounds the memory of a
    // connection that sends faster than it is read.
    socket->setReadBufferSize(kReadChunk);
    auto connection = std::make_unique<Connection>(m_limits);
    connection->socket = socket;
    connection->peer = peer;
    connection->peerKey = peerKey;
    // Stays valid after the move below: only the pointer moves into the map, not the object.
    Connection &c = *connection;
    m_connections.emplace(socket, std::move(connection));
    armDeadline(c, m_limits.headerTime);
    // Looks the connection up by socket instead of capturing it, because it may already have been
    // closed.
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        const auto it = m_connections.find(socket);
        if (it != m_connections.end()) read(*it->second);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { close(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] { close(socket); });
}

void NotifyServer::armDeadline(Connection &connection, std::chrono::milliseconds due)
{
    QTcpSocket *socket = connection.socket;
    // A connection holds one deadline, so arming it again replaces the earlier one: the header
    // limit gives way to the request limit.
    connection.deadline = m_clock.wakeAfter(due, [this, socket] {
        socket->abort();
        close(socket);
    });
}

void NotifyServer::read(Connection &connection)
{
    QTcpSocket *socket = connection.socket;
    if (connection.answered) {
        // The answer is already on its way. Emptying the buffer keeps the socket reading, so that
        // the peer's close is noticed.
        while (socket->bytesAvailable() > 0)
            socket->read(kReadChunk);
        return;
    }
    while (!connection.answered && socket->bytesAvailable() > 0) {
        if (!connection.started) {
            connection.started = true;
            connection.requestDue = m_clock.elapsed() + m_limits.requestTime;
        }
        // One chunk may hold both headers and body, so the inner loop feeds it piecewise: if the
        // parser stops after 300 of 700 bytes, the next feed starts at offset 300.
        const QByteArray chunk = socket->read(kReadChunk);
        qsizetype offset = 0;
        while (!connection.answered && offset < chunk.size()) {
            qsizetype used = 0;
            const NotifyRequest::Step step = connection.request.feed(QByteArrayView(chunk).sliced(offset), &used);
            offset += used;
            switch (step) {
            case NotifyRequest::Step::more:
                // No progress means the rest of the chunk is of no use; without this the inner
                // loop would never end.
                if (used == 0) offset = chunk.size();
                break;
            case NotifyRequest::Step::headers:
                // The connection has been answered and may already be closed, so it must not be
                // touched again.
                if (!headersArrived(connection)) return;
                break;
            case NotifyRequest::Step::complete: {
                const NotifyRequest &r = connection.request;
                release(connection);
                const int status = m_handler(
                    Notify { QString::fromLatin1(r.path()), r.sid(), connection.peer, r.seq().value_or(0), r.body() });
                answer(connection, status);
                return;
            }
            case NotifyRequest::Step::refused:
                answer(connection, connection.request.status());
                return;
            }
        }
    }
}

// Checks the headers before the body; false when the connection was answered.
bool NotifyServer::headersArrived(Connection &connection)
{
    const NotifyRequest &r = connection.request;
    if (r.nt() != "upnp:event" || r.nts() != "upnp:propchange" || r.sid().isEmpty()) {
        answer(connection, 412);
        return false;
    }
    if (!r.seq()) {
        answer(connection, 400);
        return false;
    }
    const int status = m_headerCheck ? m_headerCheck(QString::fromLatin1(r.path()), r.sid(), connection.peer) : 412;
    if (status != 200) {
        qCDebug(lcNotify).noquote() << "refused a NOTIFY from" << connection.peer.toString() << "with" << status;
        answer(connection, status);
        return false;
    }
    // Reserves the announced length before the body arrives, so slow senders count in full. With
    // the defaults, eight bodies of 1 MiB fit exactly and a ninth gets 503.
    if (m_buffered + r.contentLength() > m_limits.buffered) {
        answer(connection, 503);
        return false;
    }
    connection.reserved = r.contentLength();
    m_buffered += connection.reserved;
    // The time runs from the first byte, not from here: first byte at 4000 ms and headers done at
    // 4900 ms leave 14000 - 4900 = 9100 ms. A due time already past gives 0, not a negative wait.
    const auto left = std::max(connection.requestDue - m_clock.elapsed(), std::chrono::milliseconds(0));
    armDeadline(connection, left);
    return true;
}

void NotifyServer::answer(Connection &connection, int status)
{
    connection.answered = true;
    release(connection);
    QTcpSocket *socket = connection.socket;
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status)
        + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    // Closing with unread bytes would reset the connection and could lose the answer: send
    // it, end our side, and drop what still comes until the peer closes (or the deadline).
    const auto endOurSide = [socket] {
        if (socket->bytesToWrite() == 0) ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    };
    connect(socket, &QTcpSocket::bytesWritten, this, endOurSide);
    socket->flush();
    endOurSide();
}

void NotifyServer::release(Connection &connection)
{
    m_buffered -= connection.reserved;
    // Zeroed so that a repeated call subtracts nothing: the handler path, answer() and close()
    // each release.
    connection.reserved = 0;
}

void NotifyServer::unpeer(const QString &peerKey)
{
    // Removing the entry at zero keeps the hash from growing with every address that ever
    // connected.
    if (--m_perPeer[peerKey] <= 0) m_perPeer.remove(peerKey);
}

void NotifyServer::close(QTcpSocket *socket)
{
    const auto it = m_connections.find(socket);
    // One ending can call this several times, through the error, the disconnect and the deadline;
    // only the first finds an entry.
    if (it == m_connections.end()) return;
    std::unique_ptr<Connection> connection = std::move(it->second);
    m_connections.erase(it);
    release(*connection);
    unpeer(connection->peerKey);
    socket->disconnect(this);
    // Deferred, because this often runs inside one of the socket's own signals.
    socket->deleteLater();
    // A loop, not a single step: when take() fails the place is still free and goes to the next in
    // line.
    while (!m_waiting.empty() && connectionCount() < m_limits.connections) {
        const auto [fd, peer] = m_waiting.front();
        m_waiting.pop_front();
        take(fd, peer);
    }
    if (m_tcp && connectionCount() < m_limits.connections) m_tcp->resumeAccepting();
}
