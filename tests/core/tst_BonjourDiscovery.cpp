// SPDX-License-Identifier: GPL-3.0-or-later
#include "BonjourCollector.h"
#include "BonjourDiscovery.h"
#include "NetnsLab.h"

#include <QCoroTask>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

class TestBonjourDiscovery : public QObject {
    Q_OBJECT

    // libdbus reads the system bus address once per process: one path for every case here.
    QTemporaryDir m_busDir;
    QString busSocket() const { return m_busDir.filePath(u"system_bus_socket"_qs); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_busDir.isValid());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(busSocket()));
    }

    void collectorKeepsFirstSeenOrderWithoutRepeats()
    {
        BonjourCollector collector;
        collector.add(u"127.0.40.2"_qs);
        collector.add(u"127.0.40.1"_qs);
        collector.add(u"127.0.40.2"_qs);
        QCOMPARE(collector.ips(), (QStringList { u"127.0.40.2"_qs, u"127.0.40.1"_qs }));
    }

    void collectorFinishesOnce()
    {
        BonjourCollector collector;
        collector.add(u"127.0.40.9"_qs);
        QVERIFY(!collector.finished());
        QStringList delivered;
        int completions = 0;
        const auto complete = [&](const QStringList &ips) {
            ++completions;
            delivered = ips;
        };
        QVERIFY(collector.finish(complete));
        collector.add(u"127.0.40.10"_qs); // a late resolver
        QVERIFY(!collector.finish(complete));
        QVERIFY(!collector.finish(nullptr));
        QVERIFY(collector.finished());
        QCOMPARE(completions, 1);
        QCOMPARE(delivered, QStringList { u"127.0.40.9"_qs });
    }

    // The time-out on the main thread and resolvers on the Avahi thread race to finish.
    void collectorFinishesOnceUnderRace()
    {
        for (int round = 0; round < 50; ++round) {
            BonjourCollector collector;
            std::atomic<int> completions { 0 };
            std::atomic<bool> go { false };
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i) {
                threads.emplace_back([&, i] {
                    while (!go.load())
                        std::this_thread::yield();
                    collector.add(QStringLiteral("127.0.40.%1").arg(i));
                    collector.finish([&](const QStringList &) { ++completions; });
                });
            }
            go = true;
            for (std::thread &t : threads)
                t.join();
            QCOMPARE(completions.load(), 1);
        }
    }

    void usableAddress_data()
    {
        QTest::addColumn<QString>("resolved");
        QTest::addColumn<QString>("usable");
        QTest::newRow("IPv4") << u"192.168.1.107"_qs << u"192.168.1.107"_qs;
        QTest::newRow("IPv4 with interface") << u"169.254.10.2%eth0"_qs << u"169.254.10.2"_qs;
        QTest::newRow("IPv6") << u"fe80::1"_qs << QString();
        QTest::newRow("IPv6 with interface") << u"fe80::1%wlan0"_qs << QString();
        QTest::newRow("loopback IPv6") << u"::1"_qs << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void usableAddress()
    {
        QFETCH(QString, resolved);
        QFETCH(QString, usable);
        QCOMPARE(BonjourDiscovery::usableAddress(resolved), usable);
    }

    // No system bus at all: nothing to wait for, whatever the browse time (an hour here, so the
    // search can only end by giving up at once).
    void noSystemBusFindsNothingAtOnce()
    {
        QVERIFY(!QFile::exists(busSocket()));
        QCOMPARE(QCoro::waitFor(BonjourDiscovery::discover(1h)), QStringList {});
    }

    // A bus without an Avahi daemon on it: likewise.
    void busWithoutDaemonFindsNothingAtOnce()
    {
        if (QStandardPaths::findExecutable(u"dbus-daemon"_qs).isEmpty())
            QSKIP("dbus-daemon is not installed (scripts/deps.sh installs it)");
        NetnsLab lab(u"bonjour-bus"_qs); // no namespace: the bus is a unix socket only
        QString error;
        QVERIFY2(lab.startBus(&error, busSocket()), qPrintable(error));
        QCOMPARE(QCoro::waitFor(BonjourDiscovery::discover(1h)), QStringList {});
    }
};

QTEST_GUILESS_MAIN(TestBonjourDiscovery)
#include "tst_BonjourDiscovery.moc"
