#include "NotifyServer.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// Counts what each connection sends before the HTTP server reads it and closes one that
// goes over the cap, so a sender cannot make the body grow without bound.
class CappedTcpServer final : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto received = std::make_shared<qint64>(0);
        QPointer<QTcpSocket> guard(socket);
        // Connected before the HTTP server's own handler, so it sees each chunk first.
        connect(socket, &QTcpSocket::readyRead, socket, [guard, received] {
            if (!guard) return;
            *received += guard->bytesAvailable();
            if (*received > NotifyServer::maxConnectionBytes) guard->abort();
        });
        addPendingConnection(socket);
    }
};

} // namespace

class NotifyServer::Server final : public QAbstractHttpServer {
public:
    explicit Server(Handler handler)
        : m_handler(std::move(handler))
    {
    }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        QHttpServerResponder responder = makeResponder(request, socket);
        // Qt 6.4 knows no NOTIFY method: it arrives as Unknown, with headers and body.
        if (request.method() != QHttpServerRequest::Method::Unknown) {
            responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
            return true;
        }
        const QByteArray sid = request.value("SID");
        if (request.value("NT") != "upnp:event" || request.value("NTS") != "upnp:propchange" || sid.isEmpty()) {
            responder.write(QHttpServerResponder::StatusCode::PreconditionFailed);
            return true;
        }
        const int status = m_handler(request.url().path(), sid, request.remoteAddress(), request.body());
        responder.write(static_cast<QHttpServerResponder::StatusCode>(status));
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::PreconditionFailed);
    }

private:
    Handler m_handler;
};

NotifyServer::NotifyServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_server(std::make_unique<Server>(std::move(handler)))
{
}

NotifyServer::~NotifyServer() = default;

bool NotifyServer::listen(const QHostAddress &address)
{
    auto *tcp = new CappedTcpServer(m_server.get());
    if (!tcp->listen(address, 0)) {
        delete tcp;
        return false;
    }
    m_server->bind(tcp);
    m_address = address;
    m_port = tcp->serverPort();
    return true;
}

QString NotifyServer::callbackURL(const QString &path) const
{
    return QStringLiteral("http://") + m_address.toString() + u':' + QString::number(m_port) + path;
}
