// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile answers through the real client against the simulated household: each read is
// refused or defaulted within the client's limits, memory stays bounded, the next read works
// again and nothing outside the household is contacted. Addresses: 127.0.61.x.
#include "AwaitTask.h"
#include "SonosClientError.h"
#include "SonosUPnPClient.h"
#include "SonosXMLParser.h"

#include <SonosSim/Household.h>

#include <QSettings>
#include <QTcpServer>
#include <QTest>

#include <sys/resource.h>

using namespace std::chrono_literals;

namespace {

const QString subnet = u"127.0.61"_qs;
const QString kitchen = u"RINCON_5CAAFD0C000301400"_qs; // coordinator of the queue group, .3
const QString dining = u"RINCON_5CAAFD0C000501400"_qs; // member of that group, .5
// Where markup in a name or title points; the client must never connect there.
const QString trapAddress = u"127.0.61.99"_qs;
const QString markup = u"<img src=\"http://127.0.61.99:8080/name.png\"><b>Kit</b>&amp;"_qs;

// What a hostile read leaves of the household read.
enum class Outcome {
    readFails, // no topology: discovery ends without speakers
    volumeDefault, // that speaker reads volume 0, everything else as always
    nowPlayingDefault, // the coordinator's group reads nothing playing, state as always
    membersCapped, // only the first members of the topology are taken
    literal, // names and titles arrive as the characters they are
};

qint64 peakResidentKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QString describe(const QList<SonosGroup> &groups)
{
    QStringList lines;
    for (const SonosGroup &g : groups) {
        lines << u"%1 %2 \"%3\" %4"_qs.arg(
            g.coordinatorID, TransportStates::rawValue(g.transportState), g.nowPlaying.title, g.nowPlaying.trackURI);
        for (const SonosSpeaker &m : g.members)
            lines << u"  %1 %2 vol=%3 muted=%4"_qs.arg(
                m.id, m.name, QString::number(m.volume), QString::number(m.isMuted));
    }
    return lines.join(u'\n');
}

qsizetype memberCount(const QList<SonosGroup> &groups)
{
    qsizetype n = 0;
    for (const SonosGroup &g : groups)
        n += g.members.size();
    return n;
}

} // namespace

Q_DECLARE_METATYPE(SonosSim::Fault)
Q_DECLARE_METATYPE(Outcome)

class TestHostileAnswers : public QObject {
    Q_OBJECT

    SonosSim::Household m_household;
    QTcpServer m_trap;
    int m_trapConnections = 0;
    QList<SonosGroup> m_clean;

    // By default only the kitchen is known; multicast never leaves this test.
    static std::unique_ptr<SonosUPnPClient> makeClient(QStringList seeds = { subnet + u".3"_qs })
    {
        auto client = std::make_unique<SonosUPnPClient>(std::move(seeds));
        const auto none = [](std::chrono::milliseconds) -> QCoro::Task<QStringList> { co_return QStringList {}; };
        client->setAddressSearches(none, none);
        return client;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_household.loadFile(QStringLiteral(HALVANE_TEST_FIXTURES "/households/probe-report.json"), &error),
            qPrintable(error));
        m_household.setSubnet(subnet);
        QVERIFY2(m_household.start(&error), qPrintable(error));
        QVERIFY(m_trap.listen(QHostAddress(trapAddress), 8080));
        connect(&m_trap, &QTcpServer::newConnection, this, [this] {
            ++m_trapConnections;
            delete m_trap.nextPendingConnection();
        });
        QSettings(u"Halvane"_qs, u"Halvane"_qs).remove(u"Halvane.lastKnownSpeakerIPs"_qs);
        const auto clean = awaitTask(makeClient()->fetchGroups());
        QVERIFY(clean && clean->ok());
        m_clean = clean->value();
        QCOMPARE(memberCount(m_clean), 7);
    }

    void init() { QSettings(u"Halvane"_qs, u"Halvane"_qs).remove(u"Halvane.lastKnownSpeakerIPs"_qs); }

    void cleanup()
    {
        SonosXMLParser::setReadsFailForTesting(false);
        m_household.clearFaults();
    }

    void hostileAnswer_data()
    {
        using SonosSim::Fault;
        using SonosSim::FaultKind;
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("readsFail");
        QTest::addColumn<Outcome>("outcome");

        QTest::newRow("markup in names and titles") << QString() << QString() << Fault() << false << Outcome::literal;
        // 200,000 references to a 4000-character entity: 800 MB once expanded.
        QTest::newRow("DOCTYPE with entities, volume")
            << dining << u"GetVolume"_qs << Fault::hostile(FaultKind::doctype, 200000) << false
            << Outcome::volumeDefault;
        QTest::newRow("DOCTYPE with entities, topology")
            << kitchen << u"GetZoneGroupState"_qs << Fault::hostile(FaultKind::doctype, 200000) << false
            << Outcome::readFails;
        QTest::newRow("many attributes, volume")
            << dining << u"GetVolume"_qs << Fault::hostile(FaultKind::manyAttributes, 100000) << false
            << Outcome::volumeDefault;
        QTest::newRow("many attributes, topology")
            << kitchen << u"GetZoneGroupState"_qs << Fault::hostile(FaultKind::manyAttributes, 100000) << false
            << Outcome::readFails;
        QTest::newRow("many elements, position")
            << kitchen << u"GetPositionInfo"_qs << Fault::hostile(FaultKind::manyElements, 1000000) << false
            << Outcome::nowPlayingDefault;
        // 1,100 rooms once poisoned the address cache; 20,000 would have cost 40,000 requests.
        QTest::newRow("large topology") << kitchen << u"GetZoneGroupState"_qs
                                        << Fault::hostile(FaultKind::hugeTopology, 1100) << false
                                        << Outcome::membersCapped;
        QTest::newRow("huge topology") << kitchen << u"GetZoneGroupState"_qs
                                       << Fault::hostile(FaultKind::hugeTopology, 20000) << false << Outcome::readFails;
        QTest::newRow("allocation failure in the reader")
            << QString() << QString() << Fault() << true << Outcome::readFails;
    }
    void hostileAnswer()
    {
        QFETCH(QString, speaker);
        QFETCH(QString, action);
        QFETCH(SonosSim::Fault, fault);
        QFETCH(bool, readsFail);
        QFETCH(Outcome, outcome);

        if (!speaker.isEmpty()) m_household.setFault(speaker, action, fault);
        SonosXMLParser::setReadsFailForTesting(readsFail);
        const QString kitchenName = m_household.speaker(kitchen)->name;
        const QString kitchenTitle = m_household.speaker(kitchen)->queue[0].title;
        if (outcome == Outcome::literal) {
            m_household.speaker(kitchen)->name = markup;
            m_household.speaker(kitchen)->queue[0].title = markup;
        }
        const auto restoreNames = [&] {
            m_household.speaker(kitchen)->name = kitchenName;
            m_household.speaker(kitchen)->queue[0].title = kitchenTitle;
        };
        auto restore = qScopeGuard(restoreNames);

        auto client = makeClient();
        const qint64 peakBefore = peakResidentKiB();
        const auto read = awaitTask(client->fetchGroups());
        QVERIFY2(read, "the read did not end");
        // Bounded: the expanded entities alone would take 800 MB, the bodies are capped at 8 MiB.
        QVERIFY2(peakResidentKiB() - peakBefore < 400 * 1024,
            qPrintable(u"peak grew by %1 MiB"_qs.arg((peakResidentKiB() - peakBefore) / 1024)));

        QList<SonosGroup> expected = m_clean;
        switch (outcome) {
        case Outcome::readFails:
            QVERIFY(!read->ok());
            QCOMPARE(SonosClientError::kindOf(read->error()), SonosClientError::Kind::noSpeakersFound);
            break;
        case Outcome::volumeDefault:
            for (SonosGroup &g : expected)
                for (SonosSpeaker &m : g.members)
                    if (m.id == speaker) m.volume = 0;
            QVERIFY(read->ok());
            QCOMPARE(describe(read->value()), describe(expected));
            break;
        case Outcome::nowPlayingDefault:
            for (SonosGroup &g : expected)
                if (g.coordinatorID == speaker) g.nowPlaying = NowPlaying();
            QVERIFY(read->ok());
            QCOMPARE(describe(read->value()), describe(expected));
            break;
        case Outcome::membersCapped:
            QVERIFY(read->ok());
            QCOMPARE(memberCount(read->value()), SonosXMLParser::maxTopologyMembers);
            QCOMPARE(client->cachedSeedIPs().size(), SonosUPnPClient::maxCachedIPs);
            break;
        case Outcome::literal: {
            QVERIFY(read->ok());
            const auto group = std::find_if(read->value().begin(), read->value().end(),
                [](const SonosGroup &g) { return g.coordinatorID == kitchen; });
            QVERIFY(group != read->value().end());
            QCOMPARE(group->nowPlaying.title, markup);
            QVERIFY(std::any_of(
                group->members.begin(), group->members.end(), [](const SonosSpeaker &m) { return m.name == markup; }));
            break;
        }
        }

        // Polling goes on: the same client reads the household as always once the answers are.
        cleanup();
        restoreNames();
        restore.dismiss();
        // (After the large topology the cache holds its addresses, where nothing answers.)
        const auto again = awaitTask(client->fetchGroups());
        QVERIFY2(again, "the next read did not end");
        if (outcome != Outcome::membersCapped) {
            QVERIFY(again->ok());
            QCOMPARE(describe(again->value()), describe(m_clean));
        }

        QTest::qWait(5);
        QCOMPARE(m_trapConnections, 0);
    }

    // A cache written before it was capped (1,102 entries once) is read as its newest 64.
    void poisonedCacheIsTrimmed()
    {
        QStringList stored;
        for (int i = 0; i < 1102; ++i)
            stored << u"127.254.%1.%2"_qs.arg(i / 250).arg(i % 250 + 1);
        QSettings(u"Halvane"_qs, u"Halvane"_qs).setValue(u"Halvane.lastKnownSpeakerIPs"_qs, stored);
        const SonosUPnPClient client({ u"127.0.61.3"_qs });
        QCOMPARE(client.cachedSeedIPs(), QStringList { u"127.0.61.3"_qs } + stored.mid(0, 63));
    }

    // Hosts that answered without a usable topology keep no connection open afterwards.
    void failedAttemptsCloseTheirConnections()
    {
        SonosSim::Household strangers;
        QStringList seeds;
        for (int i = 1; i <= 3; ++i) {
            const SonosSim::Speaker s = SonosSim::Speaker::plain(
                u"RINCON_5CAAFD0E0%1001400"_qs.arg(i), u"Stranger %1"_qs.arg(i), u"127.0.62.%1"_qs.arg(i));
            strangers.addGroup({ s });
            strangers.setFault(s.id, u"GetZoneGroupState"_qs, SonosSim::Fault::reply(200, QByteArray()));
            seeds << s.ip;
        }
        QString error;
        QVERIFY2(strangers.start(&error), qPrintable(error));
        // Three in parallel fail, then the fourth, one of the household, answers.
        auto client = makeClient(seeds + QStringList { subnet + u".1"_qs });
        const auto read = awaitTask(client->fetchGroups());
        QVERIFY(read && read->ok());
        QCOMPARE(strangers.requests(u"GetZoneGroupState"_qs).size(), 3);
        QTRY_COMPARE(strangers.openConnections(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHostileAnswers)
#include "tst_HostileAnswers.moc"
