// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Probe.h"

#include <QTest>

namespace {

// Lets a row leave out the last three flags, which are then false, so only a row that is about
// them has to spell them out.
SonosSpeaker speaker(const QString &id, const QString &name, const QString &ip, int volume, bool muted = false,
    bool ht = false, bool sub = false)
{
    return SonosSpeaker(id, name, ip, volume, muted, ht, sub);
}

} // namespace

// Each row pairs a list of groups with the exact text Probe::report() has to make of it. The texts
// are compared whole, so a changed indent or a lost newline fails as well.
class TestProbeReport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void report_data()
    {
        QTest::addColumn<QList<SonosGroup>>("groups");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no groups") << QList<SonosGroup>() << u"Discovered 0 group(s):\n"_qs;

        const SonosSpeaker kitchen = speaker(u"RINCON_K"_qs, u"Kitchen"_qs, u"192.0.2.10"_qs, 35);
        const SonosSpeaker patio = speaker(u"RINCON_P"_qs, u"Patio"_qs, u"192.0.2.11"_qs, 20);
        const SonosSpeaker den = speaker(u"RINCON_D"_qs, u"Den"_qs, u"192.0.2.12"_qs, 0);
        // Kitchen has the group's id and gives the heading its name, and "+ 1" counts the other
        // member; Den is alone and gets no number. Den's group has no title, so its state is
        // printed a second time after the dash.
        QTest::newRow("worked example") << QList<SonosGroup> { SonosGroup(u"RINCON_K"_qs, { kitchen, patio },
                                                                   TransportState::playing,
                                                                   NowPlaying(u"Night Drive"_qs, u"The Examples"_qs,
                                                                       u"Album"_qs, u"x-file-cifs://a"_qs, false)),
            SonosGroup(u"RINCON_D"_qs, { den }, TransportState::stopped, NowPlaying()) }
                                        << u"Discovered 2 group(s):\n"
                                           "  Group [Kitchen + 1] (PLAYING) \u2014 Night Drive \u2014 The Examples\n"
                                           "    \u2022 Kitchen (192.0.2.10) vol=35% muted=false ht=false sub=false\n"
                                           "    \u2022 Patio (192.0.2.11) vol=20% muted=false ht=false sub=false\n"
                                           "  Group [Den] (STOPPED) \u2014 STOPPED\n"
                                           "    \u2022 Den (192.0.2.12) vol=0% muted=false ht=false sub=false\n"_qs;

        const SonosSpeaker tv = speaker(u"RINCON_T"_qs, u"Living Room"_qs, u"192.0.2.13"_qs, 40, true, true, true);
        // The order is turned round between input and text: { true, false } prints as speech=off,
        // night=on, so the first value is night and the second speech.
        QTest::newRow("television room, speech before night")
            << QList<SonosGroup> { SonosGroup(u"RINCON_T"_qs, { tv }, TransportState::playing,
                   NowPlaying(u"TV Audio"_qs, {}, {}, u"x-sonos-htastream:RINCON_T:spdif"_qs, true),
                   HomeTheaterAudio { true, false }) }
            << u"Discovered 1 group(s):\n"
               "  Group [Living Room] (PLAYING) \u2014 TV Audio [speech=off, night=on]\n"
               "    \u2022 Living Room (192.0.2.13) vol=40% muted=true ht=true sub=true\n"_qs;

        // The artist is a single space, which trims to nothing, so no second dash follows the
        // title. The bracket appears although ht is false: it follows the audio values given to
        // the group, not the speaker's flag.
        QTest::newRow("title without artist, trimmed")
            << QList<SonosGroup> { SonosGroup(u"RINCON_D"_qs, { den }, TransportState::paused,
                   NowPlaying(u"  Radio One\n"_qs, u" "_qs, {}, {}, false), HomeTheaterAudio { false, true }) }
            << u"Discovered 1 group(s):\n"
               "  Group [Den] (PAUSED_PLAYBACK) \u2014 Radio One [speech=on, night=off]\n"
               "    \u2022 Den (192.0.2.12) vol=0% muted=false ht=false sub=false\n"_qs;

        // An artist alone does not make a now-playing text; it is dropped and the state takes its
        // place.
        QTest::newRow("artist without title shows the state")
            << QList<SonosGroup> { SonosGroup(u"RINCON_D"_qs, { den }, TransportState::transitioning,
                   NowPlaying({}, u"Someone"_qs, {}, {}, false)) }
            << u"Discovered 1 group(s):\n"
               "  Group [Den] (TRANSITIONING) \u2014 TRANSITIONING\n"
               "    \u2022 Den (192.0.2.12) vol=0% muted=false ht=false sub=false\n"_qs;

        // Names and titles from the network reach a terminal: no escape sequences, no C1
        // controls, no reordering of the line.
        const SonosSpeaker sneaky
            = speaker(u"RINCON_S"_qs, u"Ki\u001b[2Jtc\u009bhen\u202e\u2066\u007f\r\n"_qs, u"192.0.2.14"_qs, 10);
        // Only the control character itself is removed, not the printable characters after it: ESC
        // followed by "[2J" leaves "[2J", which a terminal shows as ordinary text. Title, artist,
        // group heading and speaker line are all cleaned, and the \r\n in the name must not break
        // a line in two.
        QTest::newRow("control characters and bidirectional overrides stripped")
            << QList<SonosGroup> { SonosGroup(u"RINCON_S"_qs, { sneaky }, TransportState::playing,
                   NowPlaying(u"Song\u202a\u0007"_qs, u"Band\u2069\u0085"_qs, {}, {}, false)) }
            << u"Discovered 1 group(s):\n"
               "  Group [Ki[2Jtchen] (PLAYING) \u2014 Song \u2014 Band\n"
               "    \u2022 Ki[2Jtchen (192.0.2.14) vol=10% muted=false ht=false sub=false\n"_qs;

        // There is no member to lend its name, so the heading falls back to "Group", and no
        // speaker lines follow.
        QTest::newRow("group without members")
            << QList<SonosGroup> { SonosGroup(u"RINCON_X"_qs, {}, TransportState::unknown, NowPlaying()) }
            << u"Discovered 1 group(s):\n"
               "  Group [Group] (UNKNOWN) \u2014 UNKNOWN\n"_qs;
    }
    void report()
    {
        QFETCH(QList<SonosGroup>, groups);
        QFETCH(QString, expected);
        QCOMPARE(Probe::report(groups), expected);
    }
};

// The report is only text, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestProbeReport)
#include "tst_ProbeReport.moc"
