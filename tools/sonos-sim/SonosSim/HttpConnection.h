// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>

class QTcpSocket;

namespace SonosSim {

struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    bool keepAlive = true;
};

// One accepted TCP connection speaking minimal HTTP/1.1: Content-Length bodies, keep-alive,
// one request at a time (later pipelined requests wait until the answer went out).
class HttpConnection : public QObject {
    Q_OBJECT

public:
    HttpConnection(QTcpSocket *socket, quint64 id, QObject *parent = nullptr);
    ~HttpConnection() override;

    quint64 id() const { return m_id; }

    // The whole answer; closes afterwards when asked to or when the request said so.
    void send(const QByteArray &response, bool close);
    // Sends only the first `sent` bytes of `response`, then closes.
    void sendPart(const QByteArray &response, qsizetype sent);
    // Sends head + prefix, then `filler` bytes of padding, then suffix, without holding it all.
    void sendStreamed(const QByteArray &headAndPrefix, qint64 filler, const QByteArray &suffix);
    void drop();
    // Leaves the request unanswered: nothing more is read or sent on this connection.
    void hold();
    void abort();

Q_SIGNALS:
    void requestReady(SonosSim::HttpConnection *connection, const SonosSim::HttpRequest &request);
    void closed(SonosSim::HttpConnection *connection);

private:
    void readIncoming();
    void parseNext();
    void fail(int status, const QByteArray &reason);
    void finishAnswer(bool close);
    void pump();

    QTcpSocket *m_socket;
    quint64 m_id;
    QByteArray m_buffer;
    bool m_busy = false;
    bool m_held = false;
    bool m_closeAfter = false;
    bool m_currentKeepAlive = true;
    qint64 m_fillerLeft = 0;
    QByteArray m_suffix;
};

} // namespace SonosSim
