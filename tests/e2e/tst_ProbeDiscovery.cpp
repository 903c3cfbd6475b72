// SPDX-License-Identifier: GPL-3.0-or-later
// `halvane --probe` finding a household without configuration: cache, SSDP and mDNS, each
// case inside a network namespace of its own with the simulated household in it.
#include "ProbeLab.h"
#include "SimLog.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <memory>

#include <csignal>

namespace {

// These addresses must match the "ip" entries of the JSON below. householdIPs lists them in the
// order of that JSON, and the tests compare the cache with it entry by entry, so a reordered
// household needs a reordered list.
const QString livingRoom = QStringLiteral("127.0.40.1");
const QString kitchen = QStringLiteral("127.0.40.2");
const QString office = QStringLiteral("127.0.40.3");
const QStringList householdIPs { livingRoom, kitchen, office };
// Loopback addresses in the namespace where nothing listens: refused at once.
const QStringList deadIPs { QStringLiteral("127.0.40.201"), QStringLiteral("127.0.40.202"),
    QStringLiteral("127.0.40.203"), QStringLiteral("127.0.40.204") };

// Two groups of two and one members: verifyHousehold expects exactly this group count and these
// names and addresses.
const QByteArray household = R"({
  "householdID": "Sonos_HalvaneDiscoveryHousehold01",
  "groups": [
    { "transportState": "PLAYING",
      "members": [
        { "id": "RINCON_5CAAFD0B000101400", "name": "Living Room", "ip": "127.0.40.1", "volume": 30 },
        { "id": "RINCON_5CAAFD0B000201400", "name": "Kitchen", "ip": "127.0.40.2", "volume": 20 } ] },
    { "transportState": "STOPPED",
      "members": [
        { "id": "RINCON_5CAAFD0B000301400", "name": "Office", "ip": "127.0.40.3", "volume": 10 } ] }
  ]
})";

// The failure line alone: what discovery tried is shown only with --verbose.
const QString noSpeakers = QStringLiteral("Probe failed: No Sonos speakers found on your local network.\n");

using ProbeRun = NetnsLab::Run;

} // namespace

// The tests share nothing but m_lab, which is made anew for each test and each data row, so log
// counts start at zero and the cache starts empty. The helpers dereference it and may be called
// only between init() and cleanup().
class TestProbeDiscovery : public QObject {
    Q_OBJECT

    std::unique_ptr<ProbeLab> m_lab;

    QString cacheFile() const { return m_lab->cacheFile(); }
    QString simLog() const { return m_lab->simLog(); }

    // The QSettings object is destroyed on return, which writes its changes to disk; the probe is
    // another process and can see only what is in the file.
    void writeCache(const QStringList &ips)
    {
        QSettings cache(cacheFile(), QSettings::NativeFormat);
        cache.setValue(UserSettings::lastKnownSpeakerIPsKey, ips);
    }
    // A missing key gives an empty list, so a probe that stored nothing compares equal to
    // QStringList {}.
    QStringList cachedIPs() const
    {
        QSettings cache(cacheFile(), QSettings::NativeFormat);
        return cache.value(UserSettings::lastKnownSpeakerIPsKey).toStringList();
    }

    // The household in the namespace; `ssdp`: answer M-SEARCH, else only count them.
    bool startHousehold(bool ssdp, QString *error)
    {
        QFile file(m_lab->path(QStringLiteral("household.json")));
        if (!file.open(QIODevice::WriteOnly) || file.write(household) != household.size()) {
            *error = file.errorString();
            return false;
        }
        // The write above may still sit in QFile's buffer; closing flushes it before the simulator
        // opens the file.
        file.close();
        QStringList command { ProbeLab::executable(QStringLiteral("tools/sonos-sim/sonos-sim")), file.fileName(),
            QStringLiteral("--ssdp"), QStringLiteral("--log"), simLog() };
        // Added to --ssdp, not put in its place: the searches must still reach the log for
        // msearchCount() to count them.
        if (!ssdp) command << QStringLiteral("--ssdp-silent");
        return m_lab->startInside(command, office + QStringLiteral(":1400"), error) != nullptr;
    }

    int msearchCount() const { return SimLog::msearchCount(simLog()); }

    // No --speaker is passed, so the household can be found only through the cache, SSDP or mDNS.
    ProbeRun probe()
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return m_lab->runHalvane({ QStringLiteral("--probe") }, env);
    }

    // A failed QVERIFY2 returns from this helper only: the test is marked as failed, but its
    // caller goes on with the checks that follow.
    static void verifyHousehold(const ProbeRun &run)
    {
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(u"Discovered 2 group(s):\n"_qs), qPrintable(run.out));
        for (const QString &member :
            { u"Living Room (127.0.40.1)"_qs, u"Kitchen (127.0.40.2)"_qs, u"Office (127.0.40.3)"_qs })
            QVERIFY2(run.out.contains(member), qPrintable(run.out));
    }

private Q_SLOTS:
    // A skip here skips every test of the class.
    void initTestCase()
    {
        if (const QString reason = ProbeLab::unavailableReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
    }

    void init()
    {
        m_lab = std::make_unique<ProbeLab>(u"probe"_qs);
        QString error;
        QVERIFY2(m_lab->create(&error), qPrintable(error));
    }

    void cleanup() { m_lab.reset(); }

    // The log spans both runs, so the count that stays at 1 after the second shows that it sent no
    // search of its own.
    void emptyCacheSsdpThenCache()
    {
        QString error;
        QVERIFY2(startHousehold(true, &error), qPrintable(error));
        const ProbeRun first = probe();
        verifyHousehold(first);
        QCOMPARE(msearchCount(), 1);
        QCOMPARE(cachedIPs(), householdIPs);

        const ProbeRun second = probe();
        verifyHousehold(second);
        QCOMPARE(msearchCount(), 1); // the cache answered
        QCOMPARE(cachedIPs(), householdIPs);
    }

    // Only the Kitchen is announced. The other two speakers must come from the household's own
    // topology, and all three must end up in the cache.
    void ssdpSilentMdnsAnswers()
    {
        QString error;
        QVERIFY2(startHousehold(false, &error), qPrintable(error));
        QVERIFY2(m_lab->startMdns(&error), qPrintable(error));
        QVERIFY2(m_lab->publish(
                     u"Sonos-5CAAFD0B0002"_qs, u"_sonos._tcp"_qs, u"sonos-kitchen.local"_qs, kitchen, 1443, &error),
            qPrintable(error));
        const ProbeRun run = probe();
        verifyHousehold(run);
        QCOMPARE(msearchCount(), 1); // SSDP was asked first and heard nothing
        // The SSDP window of 1.5 s has to run out before mDNS can supply the address; a faster run
        // would mean that the probe did not wait for it.
        QVERIFY2(run.ms >= 1500, qPrintable(QString::number(run.ms)));
        QCOMPARE(cachedIPs(), householdIPs);
    }

    // The household is running and would answer over IPv4, but the only address announced is an
    // IPv6 one, so the probe must fail as if nothing had been found.
    void mdnsOnlyIPv6NotTaken()
    {
        QString error;
        QVERIFY2(startHousehold(false, &error), qPrintable(error));
        QVERIFY2(m_lab->startMdns(&error), qPrintable(error));
        QVERIFY2(m_lab->publish(u"Sonos-5CAAFD0B0002"_qs, u"_sonos._tcp"_qs, u"sonos-kitchen.local"_qs, u"fd00::2"_qs,
                     1443, &error),
            qPrintable(error));
        const ProbeRun run = probe();
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, noSpeakers);
        QVERIFY2(run.ms >= 3500, qPrintable(QString::number(run.ms))); // both windows waited out
        QCOMPARE(cachedIPs(), QStringList {});
    }

    // Both windows pass (or mDNS ends at once without a daemon) and the probe gives up in time.
    void nothingAnswers_data()
    {
        QTest::addColumn<bool>("avahi");
        QTest::addColumn<bool>("frozen"); // holds its bus name, never answers
        // 3500 is the SSDP window of 1500 ms plus the mDNS window of 2000 ms. Without a daemon the
        // second falls away and 1500 remains.
        QTest::addColumn<int>("atLeastMs");
        QTest::newRow("Avahi running, nothing announced") << true << false << 3500;
        QTest::newRow("Avahi not answering") << true << true << 3500;
        QTest::newRow("no Avahi daemon") << false << false << 1500;
    }
    // No household is started, so neither search can find a speaker.
    void nothingAnswers()
    {
        QFETCH(bool, avahi);
        QFETCH(bool, frozen);
        QFETCH(int, atLeastMs);
        QString error;
        if (avahi) QVERIFY2(m_lab->startMdns(&error), qPrintable(error));
        // A stopped process keeps its bus connection and name but handles no calls. The signal
        // must follow startMdns(), and a row with frozen set needs avahi set too, as the process
        // id comes from that daemon.
        if (frozen) QVERIFY(::kill(static_cast<pid_t>(m_lab->avahiDaemon()->processId()), SIGSTOP) == 0);
        const ProbeRun run = probe();
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err, noSpeakers);
        qInfo("gave up after %lld ms", run.ms);
        QVERIFY2(run.ms >= atLeastMs, qPrintable(QString::number(run.ms)));
        // The discovery contract (1.5 s + 2.0 s), with process start and teardown on top.
        QVERIFY2(run.ms < 4000, qPrintable(QString::number(run.ms)));
    }

    void staleCache_data()
    {
        QTest::addColumn<QStringList>("cache");
        // The household answers SSDP in both rows, so 0 means that the probe never asked, not that
        // nobody replied.
        QTest::addColumn<int>("searches");
        // Three in parallel, then the fourth, then the fifth, which answers: no SSDP.
        QTest::newRow("five, only the fifth answers") << (deadIPs + QStringList { kitchen }) << 0;
        // Both fail in parallel; below four entries SSDP comes next.
        QTest::newRow("two dead, then SSDP") << deadIPs.mid(0, 2) << 1;
    }
    void staleCache()
    {
        QFETCH(QStringList, cache);
        QFETCH(int, searches);
        QString error;
        QVERIFY2(startHousehold(true, &error), qPrintable(error));
        writeCache(cache);
        const ProbeRun run = probe();
        verifyHousehold(run);
        QCOMPARE(msearchCount(), searches);
        // The stale list is replaced, not extended: five entries of which only the Kitchen answers
        // become the three of the household, in topology order.
        QCOMPARE(cachedIPs(), householdIPs);
    }
};

// The test process itself needs no display, as this main creates a QCoreApplication. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestProbeDiscovery)
#include "tst_ProbeDiscovery.moc"
