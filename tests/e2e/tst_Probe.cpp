// SPDX-License-Identifier: GPL-3.0-or-later
// `halvane --probe` as a process against the simulated household, both inside a network
// namespace of the test's own (so the SSDP and mDNS stages never reach a real network), with
// the address cache in a temporary settings folder. Addresses: 127.0.20.x.
#include "ProbeLab.h"
#include "SimLog.h"
#include "UserSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

const QString household = QStringLiteral(HALVANE_TEST_FIXTURES "/households/probe-report.json");

// The household of that file in the planner's order: playing groups first, then names
// without regard to case; the invisible right speaker and the sub do not appear.
const QString report = u"Discovered 5 group(s):\n"
                       "  Group [Kitchen + 2] (PLAYING) \u2014 Morning Light \u2014 The Simulators\n"
                       "    \u2022 Kitchen (127.0.20.3) vol=25% muted=false ht=false sub=false\n"
                       "    \u2022 attic (127.0.20.8) vol=9% muted=false ht=false sub=false\n"
                       "    \u2022 Dining Room (127.0.20.5) vol=18% muted=true ht=false sub=false\n"
                       "  Group [Living Room] (PLAYING) \u2014 TV Audio [speech=off, night=on]\n"
                       "    \u2022 Living Room (127.0.20.1) vol=32% muted=false ht=true sub=true\n"
                       "  Group [Bedroom] (STOPPED) \u2014 STOPPED\n"
                       "    \u2022 Bedroom (127.0.20.7) vol=12% muted=false ht=false sub=false\n"
                       "  Group [garage] (STOPPED) \u2014 STOPPED\n"
                       "    \u2022 garage (127.0.20.9) vol=0% muted=false ht=false sub=false\n"
                       "  Group [Office] (PAUSED_PLAYBACK) \u2014 Night Owls - Quiet Hours\n"
                       "    \u2022 Office (127.0.20.6) vol=40% muted=false ht=false sub=false\n"_qs;

// Topology order, as the cache keeps it.
const QStringList householdIPs { u"127.0.20.7"_qs, u"127.0.20.1"_qs, u"127.0.20.6"_qs, u"127.0.20.3"_qs,
    u"127.0.20.8"_qs, u"127.0.20.5"_qs, u"127.0.20.9"_qs };

const QString noSpeakers = u"Probe failed: No Sonos speakers found on your local network.\n"_qs;

} // namespace

class TestProbe : public QObject {
    Q_OBJECT

    std::unique_ptr<ProbeLab> m_lab;

    QString cacheFile() const { return m_lab->cacheFile(); }
    QString simLog() const { return m_lab->simLog(); }

    void writeCache(const QStringList &ips)
    {
        QSettings cache(cacheFile(), QSettings::IniFormat);
        cache.setValue(UserSettings::lastKnownSpeakerIPsKey, ips);
    }
    // Read from the file itself: this process's settings cache knows nothing of the probe's write.
    QStringList cachedIPs() const
    {
        for (const QByteArray &line : cacheBytes().split('\n'))
            if (line.startsWith("Halvane.lastKnownSpeakerIPs="))
                return QString::fromUtf8(line.mid(line.indexOf('=') + 1)).split(u", "_qs);
        return {};
    }
    QByteArray cacheBytes() const
    {
        QFile f(cacheFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    bool startHousehold(QString *error)
    {
        return m_lab->startInside(
                   { ProbeLab::executable(u"tools/sonos-sim/sonos-sim"_qs), household, u"--log"_qs, simLog() },
                   u"127.0.20.9:1400"_qs, error)
            != nullptr;
    }

    QStringList askedActions() const { return SimLog::askedActions(simLog()); }

    // The probe needs no display: none is offered (an empty value removes the variable).
    NetnsLab::Run run(const QStringList &arguments)
    {
        QProcessEnvironment env;
        for (const QString &display : { u"DISPLAY"_qs, u"WAYLAND_DISPLAY"_qs, u"QT_QPA_PLATFORM"_qs })
            env.insert(display, QString());
        return m_lab->runHalvane(arguments, env);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (const QString reason = ProbeLab::unavailableReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
    }

    void init()
    {
        m_lab = std::make_unique<ProbeLab>(u"report"_qs);
        QString error;
        QVERIFY2(m_lab->create(&error), qPrintable(error));
    }

    void cleanup() { m_lab.reset(); }

    // A warm cache of one address: the whole report, byte for byte; the cache then holds the
    // household in topology order.
    void fullReport_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expectedErr");
        QTest::newRow("--probe") << QStringList { u"--probe"_qs } << QString();
        QTest::newRow("--probe wins over --render-preview and --demo")
            << QStringList { u"--render-preview"_qs, u"--demo"_qs, u"--probe"_qs } << QString();
    }
    void fullReport()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expectedErr);
        QString error;
        QVERIFY2(startHousehold(&error), qPrintable(error));
        writeCache({ u"127.0.20.6"_qs });
        QVERIFY(cacheBytes().contains("Halvane.lastKnownSpeakerIPs=127.0.20.6\n")); // one entry: plain text

        const NetnsLab::Run result = run(arguments);
        QCOMPARE(result.err, expectedErr);
        QCOMPARE(result.out, report);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(cachedIPs(), householdIPs);
        const QStringList asked = askedActions();
        QCOMPARE(asked.first(), u"GetZoneGroupState@127.0.20.6"_qs);
        QCOMPARE(asked.count(u"GetZoneGroupState@127.0.20.6"_qs), 1);
    }

    // `--speaker` seeds the client before the cache; the second run finds the cache warm and
    // leaves it untouched.
    void speakerOption()
    {
        QString error;
        QVERIFY2(startHousehold(&error), qPrintable(error));
        const NetnsLab::Run first = run({ u"--speaker"_qs, u"127.0.20.9"_qs, u"--probe"_qs });
        QCOMPARE(first.err, QString());
        QCOMPARE(first.out, report);
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(askedActions().first(), u"GetZoneGroupState@127.0.20.9"_qs);
        QCOMPARE(cachedIPs(), householdIPs);

        const QByteArray written = cacheBytes();
        const QDateTime modified = QFileInfo(cacheFile()).lastModified();
        const NetnsLab::Run second = run({ u"--probe"_qs });
        QCOMPARE(second.out, report);
        QCOMPARE(cacheBytes(), written);
        QCOMPARE(QFileInfo(cacheFile()).lastModified(), modified);
    }

    // Every member of the household gets `fault`; the file lives in the lab.
    QString householdWithFault(const QJsonObject &fault)
    {
        QFile in(household);
        if (!in.open(QIODevice::ReadOnly)) return {};
        QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
        QJsonArray groups = root.value(u"groups"_qs).toArray();
        for (QJsonValueRef g : groups) {
            QJsonObject group = g.toObject();
            QJsonArray members = group.value(u"members"_qs).toArray();
            for (QJsonValueRef m : members) {
                QJsonObject member = m.toObject();
                member.insert(u"faults"_qs, QJsonArray { fault });
                m = member;
            }
            group.insert(u"members"_qs, members);
            g = group;
        }
        root.insert(u"groups"_qs, groups);
        const QString path = m_lab->path(u"household.json"_qs);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly)) return {};
        out.write(QJsonDocument(root).toJson());
        return path;
    }

    // A large household (GetZoneGroupState answers UPnP error 501) is read from its topology
    // event; one with UPnP turned off (403 to everything) says so.
    void largeAndRefusedHouseholds_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expectedErr");
        QTest::newRow("501") << QJsonObject { { u"action"_qs, u"GetZoneGroupState"_qs },
            { u"kind"_qs, u"soapFault"_qs }, { u"code"_qs, 501 } }
                             << 0 << QString();
        QTest::newRow("403") << QJsonObject { { u"kind"_qs, u"forbidden"_qs } } << 1
                             << u"Probe failed: The Sonos speakers refuse control from this computer because UPnP is "
                                "turned off on them. You can turn UPnP on in the Sonos app's settings.\n"_qs;
    }
    void largeAndRefusedHouseholds()
    {
        QFETCH(QJsonObject, fault);
        QFETCH(int, exitCode);
        QFETCH(QString, expectedErr);
        const QString file = householdWithFault(fault);
        QVERIFY(!file.isEmpty());
        QString error;
        QVERIFY2(
            m_lab->startInside({ ProbeLab::executable(u"tools/sonos-sim/sonos-sim"_qs), file, u"--log"_qs, simLog() },
                u"127.0.20.9:1400"_qs, &error),
            qPrintable(error));
        const NetnsLab::Run result = run({ u"--probe"_qs, u"--speaker"_qs, u"127.0.20.9"_qs });
        QCOMPARE(result.err, expectedErr);
        QCOMPARE(result.exitCode, exitCode);
        if (exitCode != 0) return;
        QCOMPARE(result.out, report);
        // One subscription for the topology, given up again; nothing else subscribed.
        QCOMPARE(askedActions().filter(u"Subscribe@"_qs).size(), 1);
        QCOMPARE(askedActions().filter(u"Unsubscribe@"_qs).size(), 1);
    }

    // Nothing answers: no report, the failure line, status 1. The SSDP and mDNS stages run
    // inside the namespace, where nothing answers either. A --speaker that is no address, or an
    // unknown option, is refused before anything is sent, with status 2.
    void nothingAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expectedErr");
        QTest::addColumn<int>("exitCode");
        // Standard error is the failure line and nothing else: scripts compare it.
        QTest::newRow("dead --speaker") << QStringList { u"--probe"_qs, u"--speaker"_qs, u"127.0.20.250"_qs }
                                        << noSpeakers << 1;
        QTest::newRow("--speaker that is no address")
            << QStringList { u"--probe"_qs, u"--speaker"_qs, u"speaker.local"_qs }
            << u"halvane: --speaker takes a dotted IPv4 address such as 192.168.1.20, not \"speaker.local\"\n"
               u"Try 'halvane --help'.\n"_qs
            << 2;
        // A misspelt option starts nothing: no search, in either mode.
        for (const QStringList &arguments :
            { QStringList { u"--probe"_qs, u"--hlep"_qs }, QStringList { u"--hlep"_qs } })
            QTest::newRow(qPrintable(arguments.join(u' ')))
                << arguments << u"halvane: unknown option '--hlep'\nTry 'halvane --help'.\n"_qs << 2;
    }
    void nothingAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expectedErr);
        QFETCH(int, exitCode);
        const NetnsLab::Run result = run(arguments);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err, expectedErr);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY(!QFile::exists(cacheFile()));
    }

    // Asked for, the diagnostics come first: the speaker that did not answer and what
    // discovery tried; the failure line stays the last.
    void verboseShowsDiagnostics()
    {
        const NetnsLab::Run result = run({ u"--probe"_qs, u"--verbose"_qs, u"--speaker"_qs, u"127.0.20.250"_qs });
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.endsWith(noSpeakers), qPrintable(result.err));
        QVERIFY(result.err.contains(
            u"halvane.client: no answer from speaker 127.0.20.250 to GetZoneGroupState: Connection refused\n"_qs));
        QVERIFY(result.err.contains(
            u"halvane.discovery: no speaker answered: 1 cached or given, 0 found by SSDP, 0 by mDNS\n"_qs));
    }
};

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_Probe.moc"
