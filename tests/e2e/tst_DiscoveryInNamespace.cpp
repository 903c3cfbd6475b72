// SPDX-License-Identifier: GPL-3.0-or-later
// SSDP and mDNS discovery in this process, against a scripted responder and a real Avahi
// daemon inside a network namespace of the test's own.
#include "BonjourDiscovery.h"
#include "NetnsLab.h"
#include "SsdpDiscovery.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <memory>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Each test builds a lab of its own with makeLab, runs a discovery coroutine to its end with
// QCoro::waitFor and compares the addresses it returns. The SSDP tests enter the namespace before
// opening a socket, so the scripted responder and the search share one network and one event loop.
// The mDNS tests reach the lab's daemon through a bus socket whose path initTestCase puts in the
// environment before the first search. Elapsed time is evidence too: ending early shows an answer
// was taken, while running the full time shows that nothing was accepted.
struct ScriptedReply {
    // Counted from the arrival of the search, not from the previous reply: delays of 20 and 25
    // send two replies 5 ms apart.
    int delayMs;
    QByteArray datagram;
};

// Replies built here differ only in LOCATION, so the host in that URL is what tells a test which
// reply was taken. The blank line at the end closes the headers.
QByteArray replyWithLocation(const QByteArray &location)
{
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age = 1800\r\nEXT:\r\nLOCATION: " + location
        + "\r\nSERVER: Linux UPnP/1.0 Sonos/85.0-64200 (ZPS29)\r\n"
          "ST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n"
          "USN: uuid:RINCON_000E58A0000001400::urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
}

// Joins the SSDP group inside the namespace, records every search and answers each with its script.
class ScriptedResponder : public QObject {
public:
    explicit ScriptedResponder(QList<ScriptedReply> script)
        : m_script(std::move(script))
    {
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            // One readyRead can stand for several datagrams, so the queue is drained before
            // returning.
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram search = m_socket.receiveDatagram();
                searches.append(search.data());
                for (const ScriptedReply &reply : std::as_const(m_script)) {
                    // The search and the reply are captured by value because the timer fires after
                    // this loop has moved on. With this as context, a reply still pending when the
                    // responder is destroyed is dropped, as with the 700 ms reply to a 300 ms
                    // search.
                    QTimer::singleShot(reply.delayMs, this, [this, reply, search] {
                        m_socket.writeDatagram(
                            reply.datagram, search.senderAddress(), static_cast<quint16>(search.senderPort()));
                    });
                }
            }
        });
    }
    // Call it after entering the namespace: the bind creates the socket, and a socket stays in the
    // network namespace it was created in. The bind also has to precede the join, which needs a
    // bound socket.
    bool listen(QString *error)
    {
        if (!m_socket.bind(QHostAddress(QHostAddress::AnyIPv4), 1900, QUdpSocket::ShareAddress)
            || !m_socket.joinMulticastGroup(QHostAddress(u"239.255.255.250"_qs))) {
            *error = m_socket.errorString();
            return false;
        }
        return true;
    }

    // Every datagram is kept, repeats included, so comparing with a list of one also checks that
    // the search arrived just once.
    QList<QByteArray> searches;

private:
    QUdpSocket m_socket;
    QList<ScriptedReply> m_script;
};

struct Publication {
    QString instance;
    QString type;
    QString host;
    QString address;
};

} // namespace

// The data tables store these lists as metatypes. The macro specialises a Qt template and so has
// to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<ScriptedReply>)
Q_DECLARE_METATYPE(QList<Publication>)

class TestDiscoveryInNamespace : public QObject {
    Q_OBJECT

    // libdbus reads the system bus address once per process: every lab's bus listens here.
    QTemporaryDir m_busDir;
    QString busSocket() const { return m_busDir.filePath(u"system_bus_socket"_qs); }

    // Returns null after a warning, since QVERIFY can only leave a function that returns void.
    // Callers therefore check the pointer themselves.
    std::unique_ptr<NetnsLab> makeLab(const QString &tag)
    {
        auto lab = std::make_unique<NetnsLab>(tag);
        QString error;
        if (!lab->create(&error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        return lab;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the class.
        if (const QString reason = NetnsLab::unavailableReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        QVERIFY(m_busDir.isValid());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(busSocket()));
    }

    void ssdpListening_data()
    {
        QTest::addColumn<QList<ScriptedReply>>("script");
        QTest::addColumn<int>("listeningMs");
        QTest::addColumn<QStringList>("found");
        const QByteArray noLocation = "HTTP/1.1 200 OK\r\nST: urn:schemas-upnp-org:device:ZonePlayer:1\r\n\r\n";
        // A LOCATION that gives a host name instead of an address; the rows below expect the
        // search to pass over it and listen on.
        const QByteArray named = replyWithLocation("http://sonos-kitchen.local:1400/xml/device_description.xml");
        // With a long listening time the search can only end early by taking a reply.
        QTest::newRow("first usable reply ends it") << QList<ScriptedReply> { { 20, noLocation }, { 25, named },
            { 30, replyWithLocation("http://127.0.40.3:1400/xml/device_description.xml") },
            { 35, replyWithLocation("http://127.0.40.4:1400/xml/device_description.xml") } }
                                                    << 60000 << QStringList { u"127.0.40.3"_qs };
        QTest::newRow("silence") << QList<ScriptedReply> {} << 300 << QStringList {};
        QTest::newRow("only unusable replies")
            << QList<ScriptedReply> { { 10, noLocation }, { 20, named } } << 300 << QStringList {};
        // The reply leaves about 400 ms after the 300 ms of listening are over, so the result has
        // to stay empty.
        QTest::newRow("reply after the listening time")
            << QList<ScriptedReply> { { 700, replyWithLocation("http://127.0.40.3:1400/") } } << 300 << QStringList {};
    }
    void ssdpListening()
    {
        QFETCH(QList<ScriptedReply>, script);
        QFETCH(int, listeningMs);
        QFETCH(QStringList, found);
        const auto lab = makeLab(u"ssdp"_qs);
        QVERIFY(lab);
        QString error;
        QVERIFY2(lab->enter(&error), qPrintable(error));
        ScriptedResponder responder(script);
        QVERIFY2(responder.listen(&error), qPrintable(error));

        // The search must leave the event loop running while it listens.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
        ticker.start(10);

        QElapsedTimer elapsed;
        elapsed.start();
        // waitFor spins the event loop until the task finishes. The responder answers from that
        // same loop, so a search that blocked the thread would never get its reply.
        const QStringList hosts = QCoro::waitFor(SsdpDiscovery::discover(std::chrono::milliseconds(listeningMs)));
        const qint64 took = elapsed.elapsed();
        QCOMPARE(hosts, found);
        QCOMPARE(responder.searches, QList<QByteArray> { SsdpDiscovery::searchMessage() });
        if (found.isEmpty()) {
            // With nothing usable the search must use its whole time. Some 30 ticks fit into 300
            // ms, but one is enough, so a loaded machine still passes.
            QVERIFY2(took >= listeningMs, qPrintable(QString::number(took)));
            QVERIFY(ticks > 0);
        } else {
            QVERIFY2(took < listeningMs, qPrintable(QString::number(took)));
        }
    }

    // Two more interfaces, a veth pair, take the multicast route; the household answers only
    // on loopback. A search that used the default route alone would hear nothing.
    void ssdpOnEveryInterface()
    {
        const auto lab = makeLab(u"ssdp-ifaces"_qs);
        QVERIFY(lab);
        for (const QStringList &command : QList<QStringList> { { u"ip"_qs, u"link"_qs, u"add"_qs, u"hv0"_qs, u"type"_qs,
                                                                   u"veth"_qs, u"peer"_qs, u"name"_qs, u"hv1"_qs },
                 { u"ip"_qs, u"addr"_qs, u"add"_qs, u"10.213.0.1/24"_qs, u"dev"_qs, u"hv0"_qs },
                 { u"ip"_qs, u"addr"_qs, u"add"_qs, u"10.213.1.1/24"_qs, u"dev"_qs, u"hv1"_qs },
                 { u"ip"_qs, u"link"_qs, u"set"_qs, u"hv0"_qs, u"up"_qs },
                 { u"ip"_qs, u"link"_qs, u"set"_qs, u"hv1"_qs, u"up"_qs },
                 { u"ip"_qs, u"route"_qs, u"replace"_qs, u"224.0.0.0/4"_qs, u"dev"_qs, u"hv0"_qs } }) {
            const NetnsLab::Run run = lab->runInside(command);
            QVERIFY2(run.exitCode == 0, qPrintable(command.join(u' ') + u": "_qs + run.err));
        }
        QString error;
        QVERIFY2(lab->enter(&error), qPrintable(error));
        QUdpSocket responder;
        QNetworkInterface loopback;
        // Listed after entering, so this finds the namespace's own loopback.
        for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces())
            if (iface.flags() & QNetworkInterface::IsLoopBack) loopback = iface;
        QVERIFY(responder.bind(QHostAddress(QHostAddress::AnyIPv4), 1900, QUdpSocket::ShareAddress));
        // The interface is named because a plain join would follow the multicast route to hv0.
        QVERIFY(responder.joinMulticastGroup(QHostAddress(u"239.255.255.250"_qs), loopback));
        QList<QByteArray> searches;
        connect(&responder, &QUdpSocket::readyRead, this, [&] {
            while (responder.hasPendingDatagrams()) {
                const QNetworkDatagram search = responder.receiveDatagram();
                searches.append(search.data());
                responder.writeDatagram(replyWithLocation("http://127.0.41.7:1400/xml/device_description.xml"),
                    search.senderAddress(), static_cast<quint16>(search.senderPort()));
            }
        });
        const QStringList hosts = QCoro::waitFor(SsdpDiscovery::discover(1500ms));
        QCOMPARE(hosts, QStringList { u"127.0.41.7"_qs });
        // However many interfaces the search goes out on, one copy may reach the household.
        QCOMPARE(searches.size(), 1);
    }

    void mdnsBrowse_data()
    {
        QTest::addColumn<QList<Publication>>("publications");
        QTest::addColumn<int>("browseMs");
        QTest::addColumn<QStringList>("candidates"); // the result is one of them, or empty when none
        const Publication ipv4 { u"Sonos-5CAAFDE47AC8"_qs, u"_sonos._tcp"_qs, u"sonos-a.local"_qs, u"127.0.40.7"_qs };
        const Publication ipv6 { u"Sonos-5CAAFDE47AC9"_qs, u"_sonos._tcp"_qs, u"sonos-b.local"_qs, u"fd00::b"_qs };
        const Publication otherType { u"Printer"_qs, u"_ipp._tcp"_qs, u"printer.local"_qs, u"127.0.40.8"_qs };
        const Publication second { u"Sonos-5CAAFDE47AD0"_qs, u"_sonos._tcp"_qs, u"sonos-c.local"_qs, u"127.0.40.9"_qs };
        QTest::newRow("IPv4 instance") << QList<Publication> { ipv4 } << 60000 << QStringList { u"127.0.40.7"_qs };
        QTest::newRow("IPv6-only instance") << QList<Publication> { ipv6 } << 1500 << QStringList {};
        // The IPv6 instance is published first and must neither end the search nor appear in its
        // result.
        QTest::newRow("IPv6-only beside IPv4")
            << QList<Publication> { ipv6, ipv4 } << 60000 << QStringList { u"127.0.40.7"_qs };
        QTest::newRow("other service type") << QList<Publication> { otherType } << 1500 << QStringList {};
        // Which instance resolves first is not fixed, so either address passes, but only one may
        // be returned.
        QTest::newRow("two instances, one address")
            << QList<Publication> { ipv4, second } << 60000 << QStringList { u"127.0.40.7"_qs, u"127.0.40.9"_qs };
        QTest::newRow("nothing announced") << QList<Publication> {} << 1000 << QStringList {};
    }
    void mdnsBrowse()
    {
        QFETCH(QList<Publication>, publications);
        QFETCH(int, browseMs);
        QFETCH(QStringList, candidates);
        const auto lab = makeLab(u"mdns"_qs);
        QVERIFY(lab);
        QString error;
        // The lab is not entered here: the bus is a Unix socket found by its path in the file
        // system, which the network namespace does not affect.
        QVERIFY2(lab->startMdns(&error, busSocket()), qPrintable(error));
        for (const Publication &p : std::as_const(publications))
            QVERIFY2(lab->publish(p.instance, p.type, p.host, p.address, 1400, &error), qPrintable(error));

        QElapsedTimer elapsed;
        elapsed.start();
        const QStringList found = QCoro::waitFor(BonjourDiscovery::discover(std::chrono::milliseconds(browseMs)));
        const qint64 took = elapsed.elapsed();
        if (candidates.isEmpty()) {
            QCOMPARE(found, QStringList {});
            QVERIFY2(took >= browseMs, qPrintable(QString::number(took)));
        } else {
            QCOMPARE(found.size(), 1);
            QVERIFY2(candidates.contains(found.first()), qPrintable(found.first()));
            QVERIFY2(took < browseMs, qPrintable(QString::number(took))); // the address ended it
        }
    }

    // A daemon that holds its bus name but never answers (stopped here) costs the browse time
    // and no more: libdbus would wait 25 s for each reply.
    void mdnsDaemonFrozen()
    {
        const auto lab = makeLab(u"mdns-frozen"_qs);
        QVERIFY(lab);
        QString error;
        QVERIFY2(lab->startMdns(&error, busSocket()), qPrintable(error));
        // SIGSTOP cannot be caught, and it leaves the process and its connections in place, so the
        // bus still sees the name as owned.
        QVERIFY(::kill(static_cast<pid_t>(lab->avahiDaemon()->processId()), SIGSTOP) == 0);
        QElapsedTimer elapsed;
        elapsed.start();
        QCOMPARE(QCoro::waitFor(BonjourDiscovery::discover(500ms)), QStringList {});
        // The limit lies below a single 25 s reply timeout, so even one such wait fails the test.
        QVERIFY2(elapsed.elapsed() < 20000, qPrintable(QString::number(elapsed.elapsed())));
    }

    // The daemon going away mid-search ends it at once with nothing.
    void mdnsDaemonGone()
    {
        const auto lab = makeLab(u"mdns-gone"_qs);
        QVERIFY(lab);
        QString error;
        QVERIFY2(lab->startMdns(&error, busSocket()), qPrintable(error));
        QElapsedTimer elapsed;
        elapsed.start();
        auto search = BonjourDiscovery::discover(60s);
        // The coroutine runs up to its first suspension when called. Not being ready shows that it
        // is really waiting before the daemon is stopped.
        QVERIFY(!search.isReady());
        // Fires inside the event loop of the waitFor below, while lab is still in scope.
        QTimer::singleShot(50ms, this, [&lab] { lab->stop(lab->avahiDaemon()); });
        QCOMPARE(QCoro::waitFor(search), QStringList {});
        QVERIFY2(elapsed.elapsed() < 60000, qPrintable(QString::number(elapsed.elapsed())));
    }
};

// No display is needed, but the application object is: sockets, timers and waitFor depend on its
// event loop.
QTEST_GUILESS_MAIN(TestDiscoveryInNamespace)
#include "tst_DiscoveryInNamespace.moc"
