// SPDX-License-Identifier: GPL-3.0-or-later
// The event server as anyone on the network meets it: real sockets on loopback, time limits on
// virtual time. Addresses: 127.0.76.x (speakers .1–.99, a stranger .200, the server .250).
#include "NotifyServer.h"
#include "VirtualClock.h"

#include <QDir>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString serverIP = u"127.0.76.250"_qs;
const QString speakerIP = u"127.0.76.5"_qs;

QString speaker(int n)
{
    return u"127.0.76."_qs + QString::number(n);
}

QByteArray body(int size)
{
    return QByteArray(size, 'x');
}

// NOTIFY headers as a speaker sends them; `extra` goes last.
QByteArray headers(qint64 length, const QByteArray &extra = {}, const QByteArray &path = "/event/ours")
{
    return "NOTIFY " + path + " HTTP/1.1\r\nHOST: " + serverIP.toLatin1()
        + "\r\nCONTENT-TYPE: text/xml\r\nNT: upnp:event\r\nNTS: upnp:propchange\r\nSID: uuid:ours\r\nSEQ: 3\r\n"
        + (length >= 0 ? "CONTENT-LENGTH: " + QByteArray::number(length) + "\r\n" : QByteArray()) + extra + "\r\n";
}

QByteArray notify(const QByteArray &content)
{
    return headers(content.size()) + content;
}

int openDescriptors()
{
    return static_cast<int>(QDir(u"/proc/self/fd"_qs).entryList(QDir::Files | QDir::System).size());
}

// One connection to the server from `from`, and what came back.
struct Client {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    QByteArray answer;
    bool closed = false;

    Client(const QString &from, const NotifyServer &server, const QByteArray &send = {})
    {
        QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [this] { answer += socket->readAll(); });
        QObject::connect(socket.get(), &QTcpSocket::disconnected, socket.get(), [this] { closed = true; });
        QObject::connect(socket.get(), &QTcpSocket::errorOccurred, socket.get(), [this] { closed = true; });
        if (!socket->bind(QHostAddress(from), 0)) {
            closed = true;
            return;
        }
        socket->connectToHost(server.address(), server.port());
        if (!send.isEmpty()) socket->write(send);
    }
    // The status of the answer, 0 while none came.
    int status() const
    {
        const QList<QByteArray> parts = answer.left(answer.indexOf("\r\n")).split(' ');
        return parts.size() >= 2 ? parts[1].toInt() : 0;
    }
    bool done() const { return closed || status() != 0; }
};

struct Fixture {
    VirtualClock clock;
    QList<NotifyServer::Notify> received;
    NotifyServer server { clock, [this](const NotifyServer::Notify &n) {
                             received.append(n);
                             return 200;
                         } };

    Fixture()
    {
        server.setPeerCheck([](const QHostAddress &peer) {
            const quint32 last = peer.toIPv4Address() & 0xff;
            return (peer.toIPv4Address() >> 8) == (QHostAddress(serverIP).toIPv4Address() >> 8) && last >= 1
                && last <= 99;
        });
        server.setHeaderCheck([](const QString &path, const QByteArray &sid, const QHostAddress &) {
            return path == u"/event/ours"_qs && sid == "uuid:ours" ? 200 : 412;
        });
    }

    // A whole NOTIFY from a speaker arrives.
    bool delivers()
    {
        const qsizetype before = received.size();
        Client c(speaker(99), server, notify("<e:propertyset/>"));
        return QTest::qWaitFor([&] { return c.done(); }) && c.status() == 200 && received.size() == before + 1;
    }
};

} // namespace

class TestNotifyServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each request is answered from its headers; those refused never had a body sent, so
    // an answer proves nothing waited for one.
    void answersFromTheHeaders_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status"); // 0: closed without an answer
        const qint64 big = 1024 * 1024;
        QTest::newRow("an event") << speakerIP << notify("<e:propertyset/>") << 200;
        QTest::newRow("an empty event") << speakerIP << notify({}) << 200;
        QTest::newRow("an event and a second request behind it")
            << speakerIP << notify("<e:propertyset/>") + notify("<e:other/>") << 200;
        QTest::newRow("an event at the body cap") << speakerIP << notify(body(1024 * 1024)) << 200;
        QTest::newRow("a stranger") << u"127.0.76.200"_qs << notify("<e:propertyset/>") << 0;
        QTest::newRow("GET") << speakerIP << QByteArray(headers(big)).replace("NOTIFY", "GET") << 405;
        QTest::newRow("POST") << speakerIP << QByteArray(headers(big)).replace("NOTIFY", "POST") << 405;
        QTest::newRow("unknown method") << speakerIP << QByteArray(headers(big)).replace("NOTIFY", "BREW") << 405;
        QTest::newRow("negative length") << speakerIP << headers(-1, "CONTENT-LENGTH: -5\r\n") << 400;
        QTest::newRow("length not a number") << speakerIP << headers(-1, "CONTENT-LENGTH: 12ab\r\n") << 400;
        QTest::newRow("two lengths") << speakerIP << headers(big, "CONTENT-LENGTH: 10\r\n") << 400;
        QTest::newRow("no length") << speakerIP << headers(-1) << 411;
        QTest::newRow("chunked") << speakerIP << headers(-1, "TRANSFER-ENCODING: chunked\r\n") << 411;
        QTest::newRow("body over the cap") << speakerIP << headers(big + 1) << 413;
        QTest::newRow("unknown path") << speakerIP << headers(big, {}, "/event/theirs") << 412;
        QTest::newRow("unknown SID") << speakerIP << QByteArray(headers(big)).replace("uuid:ours", "uuid:x") << 412;
        QTest::newRow("no NT") << speakerIP << QByteArray(headers(big)).replace("NT: upnp:event\r\n", "") << 412;
        QTest::newRow("no SEQ") << speakerIP << QByteArray(headers(big)).replace("SEQ: 3\r\n", "") << 400;
        QTest::newRow("two SIDs") << speakerIP << headers(big, "SID: uuid:ours\r\n") << 400;
        QTest::newRow("headers too long") << speakerIP << headers(big, "X-PAD: " + body(20 * 1024) + "\r\n") << 431;
        QTest::newRow("not HTTP") << speakerIP << QByteArray("NOTIFY /event/ours SMTP\r\n\r\n") << 400;
    }

    void answersFromTheHeaders()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        Fixture f;
        QVERIFY(f.server.listen(QHostAddress(serverIP)));
        Client c(from, f.server, request);
        QVERIFY(QTest::qWaitFor([&] { return c.done(); }));
        QCOMPARE(c.status(), status);
        QCOMPARE(f.received.size(), status == 200 ? 1 : 0);
        if (status == 200) {
            const QByteArray first = request.mid(request.indexOf("\r\n\r\n") + 4);
            const qsizetype next = first.indexOf("NOTIFY ");
            QCOMPARE(f.received.first().body, next < 0 ? first : first.left(next));
        }
        QTRY_COMPARE(f.server.connectionCount(), 0);
        QCOMPARE(f.server.bufferedBytes(), 0);
        QVERIFY(f.delivers());
    }

    // A connection must bring its headers within 5 s and the whole request within 10 s of
    // its first byte.
    void closesSlowConnections_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("openFor"); // ms of virtual time it is still open
        const QByteArray h = headers(1000);
        QTest::newRow("idle") << QByteArray() << 5000;
        QTest::newRow("slow headers") << h.left(h.size() / 2) << 5000;
        QTest::newRow("slow body") << h + body(500) << 10000;
    }

    void closesSlowConnections()
    {
        QFETCH(QByteArray, sent);
        QFETCH(int, openFor);
        Fixture f;
        QVERIFY(f.server.listen(QHostAddress(serverIP)));
        Client c(speakerIP, f.server, sent);
        QTRY_COMPARE(f.server.connectionCount(), 1);
        // Once the headers are in, their body is reserved.
        if (openFor > 5000) QTRY_COMPARE(f.server.bufferedBytes(), 1000);
        f.clock.advance(std::chrono::milliseconds(openFor - 1));
        QTest::qWait(0);
        QVERIFY(!c.closed);
        QCOMPARE(f.server.connectionCount(), 1);
        f.clock.advance(1ms);
        QTRY_VERIFY(c.closed);
        QCOMPARE(c.status(), 0);
        QCOMPARE(f.server.connectionCount(), 0);
        QCOMPARE(f.server.bufferedBytes(), 0);
        QVERIFY(f.received.isEmpty());
        QVERIFY(f.delivers());
    }

    // Idle connections from many speakers: at most 8 each are kept and the rest closed at
    // once; at most 64 in all, the next ones waiting unread until a place is free. The
    // descriptors held stay within those limits.
    void boundsConnections()
    {
        Fixture f;
        QVERIFY(f.server.listen(QHostAddress(serverIP)));
        const int before = openDescriptors();
        std::vector<std::unique_ptr<Client>> clients;
        const auto closed
            = [&] { return std::count_if(clients.begin(), clients.end(), [](const auto &c) { return c->closed; }); };
        const auto connect = [&](int peer, int count) {
            for (int i = 0; i < count; ++i)
                clients.push_back(std::make_unique<Client>(speaker(peer), f.server));
            return QTest::qWaitFor([&] {
                return std::all_of(clients.end() - count, clients.end(),
                    [](const auto &c) { return c->closed || c->socket->state() == QAbstractSocket::ConnectedState; });
            });
        };
        // Ten from the first speaker, eight from each of seven more: the server is full.
        QVERIFY(connect(1, 10));
        QTRY_COMPARE(closed(), 2);
        for (int peer = 2; peer <= 8; ++peer)
            QVERIFY(connect(peer, 8));
        QTRY_COMPARE(f.server.connectionCount(), 64);
        // Ten more from a ninth wait (in the server's queue or the kernel's backlog).
        QVERIFY(connect(9, 10));
        QVERIFY(f.server.waitingCount() <= 8);
        QCOMPARE(f.server.connectionCount(), 64);
        QVERIFY2(
            openDescriptors() - before <= 76 + 64 + 8 + 4, qPrintable(QString::number(openDescriptors() - before)));
        f.clock.advance(5s);
        QTRY_COMPARE(f.server.connectionCount(), 8);
        QTRY_COMPARE(closed(), 2 + 64 + 2);
        QCOMPARE(f.server.waitingCount(), 0);
        f.clock.advance(5s);
        QTRY_COMPARE(closed(), 76);
        QCOMPARE(f.server.connectionCount(), 0);
        QVERIFY(f.delivers());
    }

    // Bodies announced and never finished: at most 8 MiB is held across connections; more
    // is answered 503 at once, and the time limit frees the rest.
    void boundsBufferedBodies()
    {
        Fixture f;
        QVERIFY(f.server.listen(QHostAddress(serverIP)));
        const qint64 size = 1024 * 1024;
        std::vector<std::unique_ptr<Client>> clients;
        for (int peer = 1; peer <= 6; ++peer)
            for (int i = 0; i < 2; ++i)
                clients.push_back(std::make_unique<Client>(speaker(peer), f.server, headers(size) + body(size / 2)));
        const auto refused = [&] {
            return std::count_if(clients.begin(), clients.end(), [](const auto &c) { return c->status() == 503; });
        };
        QTRY_COMPARE(refused(), 4);
        QCOMPARE(f.server.bufferedBytes(), 8 * size);
        QCOMPARE(f.server.connectionCount(), 8);
        f.clock.advance(10s);
        QTRY_COMPARE(f.server.connectionCount(), 0);
        QCOMPARE(f.server.bufferedBytes(), 0);
        QVERIFY(f.received.isEmpty());
        QVERIFY(f.delivers());
    }
};

QTEST_GUILESS_MAIN(TestNotifyServer)
#include "tst_NotifyServer.moc"
