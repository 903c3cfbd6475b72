#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// Receives GENA NOTIFY requests on one local address, on a port the system chooses. The
// HTTP is Qt HTTP Server's; this class only checks the event headers, caps what one
// connection may send, and hands each NOTIFY to `handler`, whose answer is the status sent
// back (200, or 412 for anything not ours). The Qt HTTP Server API changes in later
// versions; it stays behind this class.
class NotifyServer final : public QObject {
    Q_OBJECT

public:
    // path (e.g. "/event/…"), SID header, sender address, body → HTTP status.
    using Handler = std::function<int(const QString &, const QByteArray &, const QHostAddress &, const QByteArray &)>;

    // Bytes one connection may send in all (headers and bodies); more closes it.
    static constexpr qint64 maxConnectionBytes = 8 * 1024 * 1024 + 64 * 1024;

    explicit NotifyServer(Handler handler, QObject *parent = nullptr);
    ~NotifyServer() override;

    bool listen(const QHostAddress &address);
    QHostAddress address() const { return m_address; }
    quint16 port() const { return m_port; }
    // "http://address:port" + path, for a CALLBACK header.
    QString callbackURL(const QString &path) const;

private:
    class Server;
    std::unique_ptr<Server> m_server;
    QHostAddress m_address;
    quint16 m_port = 0;
};
