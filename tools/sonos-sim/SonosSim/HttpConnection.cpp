// SPDX-License-Identifier: GPL-3.0-or-later
#include "HttpConnection.h"

#include <QTcpSocket>

namespace SonosSim {

namespace {
// maxHeaderBytes limits the buffer while the blank line that ends the headers is still missing;
// together with maxBodyBytes it caps the whole buffer at 1,114,112 bytes.
constexpr qsizetype maxHeaderBytes = 64 * 1024;
constexpr qsizetype maxBodyBytes = 1024 * 1024;
// Size of one padding write; pump() stops queueing once four of these, 256 KiB, wait in the
// socket.
constexpr qint64 chunkBytes = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 413:
        return "Request Entity Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    default:
        return "Error";
    }
}
} // namespace

HttpConnection::HttpConnection(QTcpSocket *socket, quint64 id, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_id(id)
{
    // The socket becomes a child of this object and is destroyed with it, which is why the
    // destructor has nothing to do.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::readIncoming);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { Q_EMIT closed(this); });
    // Each time the socket has passed bytes on, pump() gets a chance to queue more of a streamed
    // answer.
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::pump);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::readIncoming()
{
    if (m_held) return;
    m_buffer += m_socket->readAll();
    // Pipelined requests count here too: while an answer is pending, parseNext() takes nothing out
    // of the buffer.
    if (m_buffer.size() > maxHeaderBytes + maxBodyBytes) {
        fail(413, reasonPhrase(413));
        return;
    }
    parseNext();
}

void HttpConnection::parseNext()
{
    // Both readIncoming() and the queued call from finishAnswer() arrive here, so the flags are
    // tested again. m_busy keeps answers in request order.
    if (m_busy || m_held) return;
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        if (m_buffer.size() > maxHeaderBytes) fail(431, reasonPhrase(431));
        return;
    }
    // Each line but the last keeps its '\r', since the cut at `end` falls before the final one;
    // the loop below strips it.
    const QList<QByteArray> lines = m_buffer.left(end).split('\n');
    HttpRequest request;
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
        fail(400, reasonPhrase(400));
        return;
    }
    request.method = start[0];
    request.path = start[1];
    request.version = start[2];
    qint64 length = 0;
    QByteArray connectionHeader;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            fail(400, reasonPhrase(400));
            return;
        }
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({ name, value });
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0) {
                fail(400, reasonPhrase(400));
                return;
            }
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            fail(501, reasonPhrase(501));
            return;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            connectionHeader = value.toLower();
        }
    }
    // Tested before the body arrives, so an oversized request is refused on its headers alone.
    if (length > maxBodyBytes) {
        fail(413, reasonPhrase(413));
        return;
    }
    // With end = 100 and length = 20, 124 bytes are needed. Until then nothing is consumed, and
    // the headers are parsed afresh when more data comes.
    if (m_buffer.size() < end + 4 + length) return;
    request.body = m_buffer.mid(end + 4, length);
    m_buffer.remove(0, end + 4 + length);
    // HTTP/1.1 stays open unless told to close; other versions close unless they ask for
    // keep-alive.
    request.keepAlive
        = request.version == "HTTP/1.1" ? !connectionHeader.contains("close") : connectionHeader.contains("keep-alive");
    m_currentKeepAlive = request.keepAlive;
    // Must be set before the signal: a directly connected slot may call send() at once, and
    // setting the flag afterwards would undo the reset in finishAnswer() and block later requests.
    m_busy = true;
    Q_EMIT requestReady(this, request);
}

void HttpConnection::fail(int status, const QByteArray &reason)
{
    m_held = true;
    m_socket->write(
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nCONTENT-LENGTH: 0\r\nConnection: close\r\n\r\n");
    // Closes only after the bytes already written have gone out, so the error answer still reaches
    // the client.
    m_socket->disconnectFromHost();
}

void HttpConnection::send(const QByteArray &response, bool close)
{
    m_socket->write(response);
    finishAnswer(close || !m_currentKeepAlive);
}

void HttpConnection::finishAnswer(bool close)
{
    if (close) {
        m_held = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_busy = false;
    // A pipelined request may already be waiting; answer it after this event.
    QMetaObject::invokeMethod(this, &HttpConnection::parseNext, Qt::QueuedConnection);
}

void HttpConnection::sendPart(const QByteArray &response, qsizetype sent)
{
    m_held = true;
    m_socket->write(response.left(sent));
    m_socket->disconnectFromHost();
}

void HttpConnection::sendStreamed(const QByteArray &headAndPrefix, qint64 filler, const QByteArray &suffix)
{
    // The streaming state is complete before pump() first runs, as pump() works from these fields
    // alone.
    m_fillerLeft = filler;
    m_suffix = suffix;
    m_closeAfter = true;
    m_held = true;
    m_socket->write(headAndPrefix);
    pump();
}

void HttpConnection::pump()
{
    // bytesWritten also fires for ordinary answers, which have nothing left to stream.
    if (m_fillerLeft <= 0 && m_suffix.isEmpty()) return;
    // For 1 MiB of filler and a short head, the first call queues four chunks and leaves 768 KiB
    // for later calls.
    while (m_socket->bytesToWrite() < 4 * chunkBytes && (m_fillerLeft > 0 || !m_suffix.isEmpty())) {
        if (m_fillerLeft > 0) {
            const qint64 n = std::min(chunkBytes, m_fillerLeft);
            m_socket->write(QByteArray(n, ' '));
            m_fillerLeft -= n;
        } else {
            m_socket->write(m_suffix);
            m_suffix.clear();
            if (m_closeAfter) m_socket->disconnectFromHost();
        }
    }
}

void HttpConnection::drop()
{
    m_held = true;
    m_socket->disconnectFromHost();
}

void HttpConnection::hold()
{
    m_held = true;
}

void HttpConnection::abort()
{
    m_held = true;
    // Unlike drop(), this discards unsent data and closes immediately.
    m_socket->abort();
}

} // namespace SonosSim
