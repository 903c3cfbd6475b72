// SPDX-License-Identifier: GPL-3.0-or-later
// Group volume, Previous and Stop: the client's requests against the simulated household,
// whose speakers scale their members as real ones do. Addresses: 127.0.81.x.
#include "AwaitTask.h"
#include "GroupVolume.h"
#include "SonosUPnPClient.h"

#include <SonosSim/Household.h>

#include <QTest>

namespace {

// Both the speakers' addresses and coordinatorIP() are built from this prefix, so the requests
// below reach the speakers that serve() set up.
const QString subnet = u"127.0.81"_qs;

SonosSim::Speaker speaker(int octet, int volume)
{
    return SonosSim::Speaker::plain(QStringLiteral("RINCON_GV%1").arg(octet), QStringLiteral("Room %1").arg(octet),
        subnet + u'.' + QString::number(octet), volume);
}

} // namespace

class GroupVolumeTest : public QObject {
    Q_OBJECT

private:
    // A group of members with these volumes on .1, .2, …, coordinated by .1, playing a queue.
    bool serve(const QList<int> &volumes)
    {
        // One test object runs all the cases, so the household is emptied here before the new
        // group goes in; memberVolumes() reads the first group it finds.
        m_household.clear();
        QList<SonosSim::Speaker> members;
        for (int i = 0; i < volumes.size(); ++i)
            members.append(speaker(i + 1, volumes[i]));
        // Indexing the first member means the volumes must not be empty. Three tracks make a wrap
        // to the last one visible as index 2.
        members[0].queue = { SonosSim::Track::onShare(u"one"_qs), SonosSim::Track::onShare(u"two"_qs),
            SonosSim::Track::onShare(u"three"_qs) };
        members[0].transportState = u"PLAYING"_qs;
        m_household.addGroup(members);
        QString error;
        if (!m_household.start(&error)) qWarning() << error;
        m_client = std::make_unique<SonosUPnPClient>();
        // A failed start is only logged above; this result is what lets the caller's QVERIFY end
        // the case.
        return m_household.isRunning();
    }

    // Reads the levels from the simulated speakers rather than from the client, in member order,
    // so they can be compared with the list given to serve().
    QList<int> memberVolumes() const
    {
        QList<int> out;
        // The named list keeps the first group's member IDs alive while the loop runs over them.
        const QList<SonosSim::Group> groups = m_household.groups();
        for (const QString &id : groups.first().memberIDs)
            out.append(m_household.speaker(id)->volume);
        return out;
    }

    QString coordinatorIP() const { return subnet + u".1"_qs; }

    SonosSim::Household m_household;
    // New for each case: a kept-alive connection to the previous household is closed.
    std::unique_ptr<SonosUPnPClient> m_client;

private Q_SLOTS:
    void setGroupVolumeKeepsRelativeLevels_data()
    {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("targets"); // one gesture: a snapshot, then steps from it
        QTest::addColumn<QList<int>>("after");
        // The mean goes from 20 to 40, so each level doubles.
        QTest::newRow("up") << QList<int> { 10, 30 } << QList<int> { 40 } << QList<int> { 20, 60 };
        QTest::newRow("down") << QList<int> { 20, 60 } << QList<int> { 20 } << QList<int> { 10, 30 };
        // Zero levels have no ratio to keep, so both members take the target itself.
        QTest::newRow("from silence, all alike") << QList<int> { 0, 0 } << QList<int> { 30 } << QList<int> { 30, 30 };
        // The mean is 75, so the factor is 100/75: 50 becomes 66.7, rounded to 67, and 100 would
        // become 133 but is capped.
        QTest::newRow("the loudest stops at 100")
            << QList<int> { 50, 100 } << QList<int> { 100 } << QList<int> { 67, 100 };
        // The second step still scales from the snapshot of 10 and 30, whose mean is 20, and so
        // restores both. A new snapshot taken at silence would have lost their ratio.
        QTest::newRow("through silence and back")
            << QList<int> { 10, 30 } << QList<int> { 0, 20 } << QList<int> { 10, 30 };
        QTest::newRow("three members") << QList<int> { 10, 20, 30 } << QList<int> { 10 } << QList<int> { 5, 10, 15 };
    }

    void setGroupVolumeKeepsRelativeLevels()
    {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, targets);
        QFETCH(QList<int>, after);
        QVERIFY(serve(before));
        for (qsizetype i = 0; i < targets.size(); ++i) {
            // Only the first step asks for a snapshot; later steps of the gesture reuse it, which
            // the request count below confirms.
            const auto sent = awaitTask(m_client->setGroupVolume(coordinatorIP(), targets[i], i == 0));
            QVERIFY(sent && sent->ok());
        }
        QCOMPARE(memberVolumes(), after);
        QCOMPARE(m_household.requests(u"SnapshotGroupVolume"_qs).size(), 1);
        QCOMPARE(m_household.requests(u"SetGroupVolume"_qs).size(), targets.size());
        QVERIFY(m_household.requests(u"SetGroupVolume"_qs).first().body.contains("<DesiredVolume>"));
        // The client's own model of the scaling agrees with the speaker's for one step.
        if (targets.size() == 1) QCOMPARE(GroupVolume::scaled(before, targets.first()), after);
    }

    void groupVolumeIsTheRoundedMean()
    {
        QVERIFY(serve({ 10, 31 }));
        const auto volume = awaitTask(m_client->groupVolume(coordinatorIP()));
        QVERIFY(volume && volume->ok());
        // The mean of 10 and 31 is 20.5, so truncating would give 20 and fail here.
        QCOMPARE(volume->value(), 21);
        QCOMPARE(GroupVolume::of({ 10, 31 }), 21);
    }

    void relativeGroupVolumeAnswersTheNewVolume()
    {
        QVERIFY(serve({ 10, 30 }));
        const auto volume = awaitTask(m_client->setRelativeGroupVolume(coordinatorIP(), 10));
        QVERIFY(volume && volume->ok());
        QCOMPARE(volume->value(), 30);
        // The mean rises from 20 to 30, a factor of 1.5: 10 becomes 15 and 30 becomes 45.
        QCOMPARE(memberVolumes(), (QList<int> { 15, 45 }));
        QCOMPARE(m_household.requests(u"SnapshotGroupVolume"_qs).size(), 1);
    }

    void aMemberRefusesGroupVolume()
    {
        QVERIFY(serve({ 10, 30 }));
        // Address .2 belongs to a plain member, as serve() makes .1 the coordinator. The request
        // must fail and leave both levels alone.
        const auto sent = awaitTask(m_client->setGroupVolume(subnet + u".2"_qs, 50, true));
        QVERIFY(sent && !sent->ok());
        QCOMPARE(memberVolumes(), (QList<int> { 10, 30 }));
    }

    void previousAndStopOnTheCoordinator()
    {
        QVERIFY(serve({ 10 }));
        // Points at the simulated speaker itself, so the checks after each request read its
        // current state.
        auto *coordinator = m_household.speaker(u"RINCON_GV1"_qs);
        QVERIFY(awaitTask(m_client->previousTrack(coordinatorIP()))->ok());
        QCOMPARE(coordinator->queueIndex, 2); // wraps to the last track
        QVERIFY(awaitTask(m_client->stop(coordinatorIP()))->ok());
        QCOMPARE(coordinator->transportState, u"STOPPED"_qs);
        QCOMPARE(m_household.requests(u"Previous"_qs).size(), 1);
    }
};

QTEST_GUILESS_MAIN(GroupVolumeTest)
#include "tst_GroupVolume.moc"
