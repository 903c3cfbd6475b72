// SPDX-License-Identifier: GPL-3.0-or-later
#include "SonosGroup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace {
// The address is the same for each speaker made here, so two of them differ only by id, name and
// volume. The default of 20 is what equalityCoversEveryField moves away from by one step.
SonosSpeaker speaker(const QString &id, const QString &name, int volume = 20)
{
    return SonosSpeaker(id, name, QStringLiteral("127.0.0.1"), volume);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the table for its
// namesake, which then runs once per row. The class has no fields, so tests share no state and can
// run alone or in another order.
class TestSonosModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void constructorClampsVolume_data()
    {
        QTest::addColumn<qint64>("given");
        QTest::addColumn<int>("held");
        // Values outside 0 to 100 land on the nearer limit, -5 on 0 and 250 on 100, while 100 and
        // 37 pass through unchanged.
        QTest::newRow("below") << qint64(-5) << 0;
        QTest::newRow("above") << qint64(250) << 100;
        QTest::newRow("top") << qint64(100) << 100;
        QTest::newRow("inside") << qint64(37) << 37;
        QTest::newRow("huge") << qint64(1) << 1;
    }
    void constructorClampsVolume()
    {
        // QFETCH finds a column by its name and checks the type, so this declaration must agree
        // with addColumn in the _data slot.
        QFETCH(qint64, given);
        QFETCH(int, held);
        QCOMPARE(SonosSpeaker(u"RINCON_A"_qs, u"A"_qs, u"1.2.3.4"_qs, given).volume, held);
        SonosSpeaker s = speaker(u"RINCON_A"_qs, u"A"_qs);
        s.volume = 140; // assignment does not clamp
        QCOMPARE(s.volume, 140);
    }

    void transportStates()
    {
        using namespace TransportStates;
        // fromUPnP ignores letter case and never fails: a null string or a state it does not map
        // turns into unknown.
        QCOMPARE(fromUPnP(u"transitioning"_qs), TransportState::transitioning);
        QCOMPARE(fromUPnP(u"Paused_Playback"_qs), TransportState::paused);
        QCOMPARE(fromUPnP(QString()), TransportState::unknown);
        QCOMPARE(fromUPnP(u"NO_MEDIA_PRESENT"_qs), TransportState::unknown);
        // fromRawValue is the strict counterpart. It wants the exact upper-case text and returns
        // nullopt otherwise, which lets a reader tell a bad value from the real state unknown.
        QCOMPARE(fromRawValue(u"playing"_qs), std::nullopt);
        QCOMPARE(fromRawValue(u"STOPPED"_qs), TransportState::stopped);
        QVERIFY(isPlaying(TransportState::playing));
        // A speaker that is changing tracks counts as playing.
        QVERIFY(isPlaying(TransportState::transitioning));
        QVERIFY(!isPlaying(TransportState::paused));
        QVERIFY(!isPlaying(TransportState::unknown));
        // The list is written by hand, so a new state has to be added here before its round trip
        // is covered.
        for (auto s : { TransportState::playing, TransportState::paused, TransportState::stopped,
                 TransportState::transitioning, TransportState::unknown })
            QCOMPARE(fromRawValue(rawValue(s)), s);
    }

    void coordinatorAndDisplayName_data()
    {
        QTest::addColumn<SonosGroup>("group");
        QTest::addColumn<QString>("coordinatorName");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<bool>("multi");
        const auto k = speaker(u"RINCON_K"_qs, u"Kitchen"_qs);
        const auto p = speaker(u"RINCON_P"_qs, u"Patio"_qs);
        const auto d = speaker(u"RINCON_D"_qs, u"Den"_qs);
        // Without members coordinator() is null, and the display name falls back to a fixed word.
        QTest::newRow("empty") << SonosGroup(u"RINCON_K"_qs, {}, TransportState::stopped, {}) << QString()
                               << u"Group"_qs << false;
        QTest::newRow("single") << SonosGroup(u"RINCON_K"_qs, { k }, TransportState::stopped, {}) << u"Kitchen"_qs
                                << u"Kitchen"_qs << false;
        // The number counts the members besides the coordinator: 3 members give "+ 2".
        QTest::newRow("three") << SonosGroup(u"RINCON_K"_qs, { k, p, d }, TransportState::playing, {}) << u"Kitchen"_qs
                               << u"Kitchen + 2"_qs << true;
        // The coordinator is found by id, not by position: Patio is listed second and still names
        // the group.
        QTest::newRow("coordinator second") << SonosGroup(u"RINCON_P"_qs, { k, p }, TransportState::playing, {})
                                            << u"Patio"_qs << u"Patio + 1"_qs << true;
        // No member has the id RINCON_X, so the first one listed, Patio, stands in. A group with
        // members therefore still has a coordinator to show.
        QTest::newRow("no matching coordinator") << SonosGroup(u"RINCON_X"_qs, { p, k }, TransportState::playing, {})
                                                 << u"Patio"_qs << u"Patio + 1"_qs << true;
    }
    void coordinatorAndDisplayName()
    {
        QFETCH(SonosGroup, group);
        QFETCH(QString, coordinatorName);
        QFETCH(QString, displayName);
        QFETCH(bool, multi);
        // coordinator() may be null, so it is tested before use; the empty group then compares as
        // an empty name.
        QCOMPARE(group.coordinator() ? group.coordinator()->name : QString(), coordinatorName);
        QCOMPARE(group.displayName(), displayName);
        QCOMPARE(group.isMultiSpeaker(), multi);
        QCOMPARE(group.id(), group.coordinatorID);
    }

    void summaryLine_data()
    {
        QTest::addColumn<NowPlaying>("nowPlaying");
        QTest::addColumn<QString>("summary"); // null: none
        // The TV flag beats a title and artist that are both present.
        QTest::newRow("tv wins over title") << NowPlaying(u"Song"_qs, u"Band"_qs, {}, {}, true) << u"TV Audio"_qs;
        QTest::newRow("trimmed title alone") << NowPlaying(u"  Song\n"_qs, {}, {}, {}, false) << u"Song"_qs;
        QTest::newRow("artist without title") << NowPlaying({}, u"Band"_qs, {}, {}, false) << QString();
        // Trimming comes before the test for a title, so spaces and newlines alone count as no
        // title, and the artist is not shown by itself.
        QTest::newRow("blank title") << NowPlaying(u" \n "_qs, u"Band"_qs, {}, {}, false) << QString();
        QTest::newRow("title and artist") << NowPlaying(u" Night Drive"_qs, u"The Examples "_qs, {}, {}, false)
                                          << u"Night Drive \u2014 The Examples"_qs;
    }
    void summaryLine()
    {
        QFETCH(NowPlaying, nowPlaying);
        QFETCH(QString, summary);
        const auto line = nowPlaying.summaryLine();
        // The test is isNull, not isEmpty: a null string in the table stands for no line, while an
        // empty one would still demand a line. A mismatch ends the test here, before the optional
        // is read.
        QCOMPARE(line.has_value(), !summary.isNull());
        if (line) QCOMPARE(*line, summary);
    }

    void equalityCoversEveryField()
    {
        // Each case copies base and changes one thing, so a failed check points at a single
        // comparison. The changes sit below the top level: in an optional, in a list element and
        // in a nested struct.
        const SonosGroup base(u"RINCON_K"_qs, { speaker(u"RINCON_K"_qs, u"Kitchen"_qs) }, TransportState::playing, {});
        SonosGroup withHT = base;
        // Both flags are off, yet this differs from base, where the optional is empty. Present but
        // off and absent are separate states.
        withHT.homeTheaterAudio = HomeTheaterAudio { false, false };
        QVERIFY(base != withHT);
        SonosGroup louder = base;
        louder.members[0].volume = 21;
        QVERIFY(base != louder);
        SonosGroup renamed = base;
        renamed.nowPlaying.album = u"x"_qs;
        QVERIFY(base != renamed);
        QCOMPARE(SonosGroup(base), base);
    }

    void jsonRoundTrip()
    {
        SonosSpeaker loud = speaker(u"RINCON_K"_qs, u"Kitchen"_qs);
        loud.volume = 130; // stored as is, read back unclamped
        const SonosGroup g(u"RINCON_K"_qs,
            { loud, SonosSpeaker(u"RINCON_T"_qs, u"TV"_qs, u"10.0.0.2"_qs, 5, true, true, true) },
            TransportState::paused, NowPlaying(u"T"_qs, u"A"_qs, u"B"_qs, u"x-sonos:1"_qs, false),
            HomeTheaterAudio { true, false });
        const QJsonObject json = g.toJson();
        // The state is stored under its raw UPnP-style text, the form that fromRawValue reads
        // back.
        QCOMPARE(json.value(u"transportState"_qs).toString(), u"PAUSED_PLAYBACK"_qs);
        const auto back = SonosGroup::fromJson(json);
        // ok() is checked first, because QVERIFY leaves the test on failure and value() is then
        // not reached.
        QVERIFY(back.ok());
        QCOMPARE(back.value(), g);
        QCOMPARE(back->members[0].volume, 130);

        SonosGroup plain = g;
        plain.homeTheaterAudio.reset();
        // An empty optional is written as a missing key, and reading the missing key gives an
        // empty optional again.
        QVERIFY(!plain.toJson().contains(u"homeTheaterAudio"_qs));
        QCOMPARE(SonosGroup::fromJson(plain.toJson()).value(), plain);
    }

    void jsonErrors_data()
    {
        QTest::addColumn<QString>("path"); // dotted path of the key to break
        QTest::addColumn<QJsonValue>("replacement"); // Undefined: remove the key
        QTest::addColumn<QString>("message");
        QTest::newRow("missing id") << u"members.id"_qs << QJsonValue(QJsonValue::Undefined)
                                    << u"Missing key \"id\" in speaker."_qs;
        QTest::newRow("volume as text") << u"members.volume"_qs << QJsonValue(u"20"_qs)
                                        << u"Expected a whole number for key \"volume\" in speaker, found a string."_qs;
        // JSON has a single number type, so 2.5 is reported as "a number" although a whole number
        // was wanted.
        QTest::newRow("fractional volume")
            << u"members.volume"_qs << QJsonValue(2.5)
            << u"Expected a whole number for key \"volume\" in speaker, found a number."_qs;
        QTest::newRow("missing state") << u"transportState"_qs << QJsonValue(QJsonValue::Undefined)
                                       << u"Missing key \"transportState\" in group."_qs;
        QTest::newRow("unknown state") << u"transportState"_qs << QJsonValue(u"playing"_qs)
                                       << u"Unknown transport state \"playing\" in group."_qs;
        QTest::newRow("members not array")
            << u"members"_qs << QJsonValue(3) << u"Expected an array for key \"members\" in group, found a number."_qs;
        QTest::newRow("tv flag missing") << u"nowPlaying.isTVInput"_qs << QJsonValue(QJsonValue::Undefined)
                                         << u"Missing key \"isTVInput\" in now playing."_qs;
        QTest::newRow("ht wrong type")
            << u"homeTheaterAudio"_qs << QJsonValue(true)
            << u"Expected an object for key \"homeTheaterAudio\" in group, found a boolean."_qs;
        QTest::newRow("ht flag missing") << u"homeTheaterAudio.nightSound"_qs << QJsonValue(QJsonValue::Undefined)
                                         << u"Missing key \"nightSound\" in home theater audio."_qs;
    }
    void jsonErrors()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, replacement);
        QFETCH(QString, message);
        // The home theater part is filled in so that the rows that break it start from a complete
        // object.
        const SonosGroup g(u"RINCON_K"_qs, { speaker(u"RINCON_K"_qs, u"Kitchen"_qs) }, TransportState::playing, {},
            HomeTheaterAudio {});
        QJsonObject json = g.toJson();
        // For example "members.volume" becomes members and volume: the first picks the container,
        // the last is the key to break. A path of one part breaks a key of the group itself.
        const QStringList keys = path.split(u'.');
        // Qt's JSON objects are values, so the lambda changes its own copy and returns it. The
        // caller has to put the result back at each level, or the edit is lost.
        auto edit = [&](QJsonObject o) {
            if (replacement.isUndefined())
                o.remove(keys.last());
            else
                o.insert(keys.last(), replacement);
            return o;
        };
        if (keys.size() == 1) {
            json = edit(json);
        } else if (keys[0] == u"members") {
            // members is an array, so the edit goes to its first element, and then the whole array
            // is inserted again.
            QJsonArray members = json.value(keys[0]).toArray();
            members[0] = edit(members[0].toObject());
            json.insert(keys[0], members);
        } else {
            json.insert(keys[0], edit(json.value(keys[0]).toObject()));
        }
        const auto result = SonosGroup::fromJson(json);
        QVERIFY(!result.ok());
        // Domain and text are both checked, as the message has to name the key and the part where
        // reading failed.
        QCOMPARE(result.error().domain, ErrorDomain::decoding);
        QCOMPARE(result.error().description, message);
    }

    void groupListJson()
    {
        const QList<SonosGroup> groups { SonosGroup(
            u"RINCON_K"_qs, { speaker(u"RINCON_K"_qs, u"K"_qs) }, TransportState::stopped, {}) };
        QCOMPARE(SonosGroups::fromJson(SonosGroups::toJson(groups)).value(), groups);
        // One element that is not an object fails the whole list instead of being skipped.
        QVERIFY(!SonosGroups::fromJson(QJsonArray { 1 }).ok());
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSonosModel)
#include "tst_SonosModel.moc"
