// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"
#include "panel/GroupRowTexts.h"
#include "panel/VolumeTexts.h"

#include <QTest>

namespace {

// Checks the titles, subtitles, symbols, menu entries and volume labels that GroupRowTexts and
// VolumeTexts derive from a group, a speaker or a volume. The checks are mostly table-driven: a
// slot ending in _data fills named columns, and Qt Test then runs the slot of the same name once
// per row, which fetches the columns by those names. The helpers in the anonymous namespace build
// groups and speakers and turn a menu into plain strings. Expected texts are English, so
// initTestCase must install the translation before the first row runs.
SonosSpeaker speaker(const QString &name, bool muted = false)
{
    return SonosSpeaker(u"RINCON_"_qs + name, name, u"192.0.2.9"_qs, 20, muted);
}

// Builds a group whose rooms are Room0, Room1 and so on, with the first one's id as the group's
// id. With members = 3 the id is RINCON_Room0. members must be at least 1, because list.first()
// needs a non-empty list. Leaving audio at nullopt means the home theater settings are unknown,
// which differs from passing a default HomeTheaterAudio.
SonosGroup group(TransportState state, const QString &title, const QString &artist, int members = 1, bool tv = false,
    std::optional<HomeTheaterAudio> audio = std::nullopt)
{
    QList<SonosSpeaker> list;
    for (int i = 0; i < members; ++i)
        list.append(speaker(u"Room"_qs + QString::number(i)));
    return SonosGroup(list.first().id, list, state, NowPlaying(title, artist, {}, {}, tv), audio);
}

// A menu as lines: "Group With > Den", "Ungroup Kitchen", "-", "Mute".
QStringList flatten(const QList<GroupRowTexts::MenuItem> &items)
{
    QStringList lines;
    for (const GroupRowTexts::MenuItem &item : items) {
        switch (item.kind) {
        case GroupRowTexts::MenuItem::Kind::divider:
            lines.append(u"-"_qs);
            break;
        // A submenu adds one line per child and none for itself, so a submenu without children
        // would leave no trace in the result. Commands and target ids are dropped too, which is
        // why contextMenuCommands looks at the items directly.
        case GroupRowTexts::MenuItem::Kind::submenu:
            for (const GroupRowTexts::MenuItem &child : item.children)
                lines.append(item.title + u" > "_qs + child.title);
            break;
        case GroupRowTexts::MenuItem::Kind::action:
            lines.append(item.title);
            break;
        }
    }
    return lines;
}

} // namespace

// Qt Test finds the tests through the meta-object, so a new test must be declared under the
// private slots to run. A column's type and name in a _data slot must match the QFETCH in its
// partner.
class RowTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English plural forms ("1 room", "2 rooms") come from the English translation.
    void initTestCase() { Translations::install(QLocale(QLocale::English)); }
    void nowPlaying_data();
    void nowPlaying();
    void trailingControls_data();
    void trailingControls();
    void homeTheaterToggles_data();
    void homeTheaterToggles();
    void playPause();
    void badge_data();
    void badge();
    void contextMenu_data();
    void contextMenu();
    void contextMenuCommands();
    void muteSymbol_data();
    void muteSymbol();
    void rounding_data();
    void rounding();
    void volumeLabels_data();
    void volumeLabels();
};

void RowTextsTest::nowPlaying_data()
{
    QTest::addColumn<SonosGroup>("group");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    // A title of only spaces counts as missing, so the state word takes its place. The subtitle
    // then stays empty instead of repeating "Paused".
    QTest::newRow("paused without title") << group(TransportState::paused, u"  "_qs, {}) << u"Paused"_qs << QString();
    // With a real title, the state word moves to the end of the subtitle. A single room adds no
    // room count.
    QTest::newRow("paused with title") << group(TransportState::paused, u"Song"_qs, u"Band"_qs) << u"Song"_qs
                                       << u"Band · Paused"_qs;
    QTest::newRow("stopped without title") << group(TransportState::stopped, {}, {}) << u"Not Playing"_qs << QString();
    QTest::newRow("unknown without title") << group(TransportState::unknown, {}, {}) << u"Not Playing"_qs << QString();
    // Transitioning reads as playing, so the text does not flip to "Not Playing" while a track is
    // loading.
    QTest::newRow("transitioning without title")
        << group(TransportState::transitioning, {}, {}) << u"Playing"_qs << QString();
    // Surrounding whitespace, including the newline, is trimmed from both title and artist. The
    // room count follows the artist, and a playing group gets no state word.
    QTest::newRow("trio with an artist") << group(TransportState::playing, u" Song\n"_qs, u" Band "_qs, 3) << u"Song"_qs
                                         << u"Band · 3 rooms"_qs;
    QTest::newRow("paused trio without artist")
        << group(TransportState::paused, u"Song"_qs, {}, 3) << u"Song"_qs << u"3 rooms · Paused"_qs;
    // For TV input both the artist "HDMI" and the paused state are left out, so only the room
    // count remains of the subtitle.
    QTest::newRow("TV: no artist, no Paused")
        << group(TransportState::paused, u"TV Audio"_qs, u"HDMI"_qs, 2, true) << u"TV Audio"_qs << u"2 rooms"_qs;
}

void RowTextsTest::nowPlaying()
{
    QFETCH(SonosGroup, group);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QCOMPARE(GroupRowTexts::nowPlayingTitle(group), title);
    QCOMPARE(GroupRowTexts::nowPlayingSubtitle(group), subtitle);
}

void RowTextsTest::trailingControls_data()
{
    QTest::addColumn<SonosGroup>("group");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("toggles");
    QTest::newRow("playing music") << group(TransportState::playing, u"S"_qs, {}) << true << false;
    QTest::newRow("transitioning") << group(TransportState::transitioning, u"S"_qs, {}) << true << false;
    QTest::newRow("paused music") << group(TransportState::paused, u"S"_qs, {}) << false << false;
    // A default HomeTheaterAudio is enough to show the toggles: what counts is that settings are
    // present, not that one of them is on.
    QTest::newRow("TV with settings") << group(TransportState::playing, {}, {}, 1, true, HomeTheaterAudio {}) << false
                                      << true;
    QTest::newRow("TV without settings: nothing") << group(TransportState::playing, {}, {}, 1, true) << false << false;
}

void RowTextsTest::trailingControls()
{
    QFETCH(SonosGroup, group);
    QFETCH(bool, next);
    QFETCH(bool, toggles);
    QCOMPARE(GroupRowTexts::showsNextTrack(group), next);
    QCOMPARE(GroupRowTexts::showsHomeTheaterToggles(group), toggles);
}

void RowTextsTest::homeTheaterToggles_data()
{
    using S = GroupRowTexts::HomeTheaterSetting;
    QTest::addColumn<GroupRowTexts::HomeTheaterSetting>("setting");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("name");
    // The speech symbol is the same for on and off, so only the tooltip tells the states apart
    // here. Night sound also changes its symbol, from moon.fill to moon.
    QTest::newRow("speech on") << S::speechEnhancement << true << u"Speech"_qs << u"person.wave.2.fill"_qs
                               << u"Speech Enhancement: On — Click to turn off"_qs << u"Speech Enhancement"_qs;
    QTest::newRow("speech off") << S::speechEnhancement << false << u"Speech"_qs << u"person.wave.2.fill"_qs
                                << u"Speech Enhancement: Off — Boost TV dialogue clarity"_qs
                                << u"Speech Enhancement"_qs;
    QTest::newRow("night on") << S::nightSound << true << u"Night"_qs << u"moon.fill"_qs
                              << u"Night Sound: On — Click to turn off"_qs << u"Night Sound"_qs;
    QTest::newRow("night off") << S::nightSound << false << u"Night"_qs << u"moon"_qs
                               << u"Night Sound: Off — Reduce loud sounds and boost quiet audio"_qs
                               << u"Night Sound"_qs;
}

void RowTextsTest::homeTheaterToggles()
{
    QFETCH(GroupRowTexts::HomeTheaterSetting, setting);
    QFETCH(bool, on);
    QFETCH(QString, title);
    QFETCH(QString, symbol);
    QFETCH(QString, tooltip);
    QFETCH(QString, name);
    // The extra parentheses are needed because QCOMPARE is a macro: the preprocessor would
    // otherwise split the braced initializer at its commas into several arguments.
    QCOMPARE(GroupRowTexts::toggleTexts(setting, on), (GroupRowTexts::ToggleTexts { title, symbol, tooltip, name }));
}

void RowTextsTest::playPause()
{
    QCOMPARE(GroupRowTexts::playPauseSymbol(true), u"pause.fill"_qs);
    QCOMPARE(GroupRowTexts::playPauseSymbol(false), u"play.fill"_qs);
    // The group name goes into the sentence as given, including its "+ 2" suffix.
    QCOMPARE(GroupRowTexts::playPauseAccessibleName(true, u"Kitchen + 2"_qs), u"Pause Kitchen + 2"_qs);
    QCOMPARE(GroupRowTexts::playPauseAccessibleName(false, u"Den"_qs), u"Play Den"_qs);
    QCOMPARE(GroupRowTexts::playPauseTooltip(true), u"Pause"_qs);
}

void RowTextsTest::badge_data()
{
    QTest::addColumn<TransportState>("state");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("active");
    QTest::newRow("playing, audible") << TransportState::playing << false << true;
    // Mute belongs to the speaker, not the group, so a muted room has an inactive badge even while
    // its group plays.
    QTest::newRow("playing, muted") << TransportState::playing << true << false;
    QTest::newRow("transitioning") << TransportState::transitioning << false << true;
    QTest::newRow("paused") << TransportState::paused << false << false;
}

void RowTextsTest::badge()
{
    QFETCH(TransportState, state);
    QFETCH(bool, muted);
    QFETCH(bool, active);
    // The local cannot be called group, since that name would hide the helper inside its own
    // initializer.
    const SonosGroup g = group(state, u"S"_qs, {});
    QCOMPARE(GroupRowTexts::badgeIsActive(g, speaker(u"A"_qs, muted)), active);
    QCOMPARE(GroupRowTexts::badgeSymbol(true), u"tv.and.hifispeaker.fill"_qs);
    QCOMPARE(GroupRowTexts::badgeGlyphSize(true), 10.5);
    QCOMPARE(GroupRowTexts::badgeGlyphSize(false), 12.0);
}

void RowTextsTest::contextMenu_data()
{
    QTest::addColumn<QList<SonosGroup>>("groups");
    QTest::addColumn<int>("groupIndex");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QStringList>("entries");

    SonosGroup trio = group(TransportState::playing, u"S"_qs, {}, 3);
    SonosGroup den(u"RINCON_Den"_qs, { speaker(u"Den"_qs) }, TransportState::stopped, {});
    SonosGroup tv(u"RINCON_TV"_qs, { speaker(u"TV"_qs) }, TransportState::playing,
        NowPlaying(u"TV Audio"_qs, {}, {}, {}, true), HomeTheaterAudio { true, false });
    // Same room as tv but without settings, to show that the two toggle entries depend on them.
    SonosGroup tvUnknown(
        u"RINCON_TV"_qs, { speaker(u"TV"_qs) }, TransportState::playing, NowPlaying(u"TV Audio"_qs, {}, {}, {}, true));

    QTest::newRow("only group, single room: no Group With, no Ungroup")
        << QList { den } << 0 << false << QStringList { u"-"_qs, u"Mute"_qs };
    // The menu is opened for Room0. Its own group is left out of the join targets, and Ungroup
    // appears because the group has more than one member.
    QTest::newRow("member of a trio") << QList { trio, den, tv } << 0 << true
                                      << QStringList { u"Group With > Den"_qs, u"Group With > TV"_qs,
                                             u"Ungroup Room0"_qs, u"-"_qs, u"Unmute"_qs };
    // A target group of several rooms is labelled by its first room plus the number of others, so
    // three rooms give "Room0 + 2". The toggle entries name the change a click makes: night sound
    // is on, hence "Disable".
    QTest::newRow("TV room with known settings")
        << QList { trio, tv } << 1 << false
        << QStringList { u"Group With > Room0 + 2"_qs, u"-"_qs, u"Mute"_qs, u"-"_qs, u"Enable Speech Enhancement"_qs,
               u"Disable Night Sound"_qs };
    QTest::newRow("TV room without settings")
        << QList { tvUnknown } << 0 << false << QStringList { u"-"_qs, u"Mute"_qs };
}

void RowTextsTest::contextMenu()
{
    QFETCH(QList<SonosGroup>, groups);
    QFETCH(int, groupIndex);
    QFETCH(bool, muted);
    QFETCH(QStringList, entries);
    SonosGroup g = groups.at(groupIndex);
    SonosSpeaker s = g.members.first();
    // Only the copy is changed, and the member inside g stays unmuted. The expected "Unmute"
    // therefore has to come from the speaker argument.
    s.isMuted = muted;
    QCOMPARE(flatten(GroupRowTexts::contextMenu(s, g, groups)), entries);
}

void RowTextsTest::contextMenuCommands()
{
    using Command = GroupRowTexts::MenuItem::Command;
    SonosGroup trio = group(TransportState::playing, u"S"_qs, {}, 3);
    SonosGroup den(u"RINCON_Den"_qs, { speaker(u"Den"_qs) }, TransportState::stopped, {});
    // With these groups the items are the Group With submenu at 0, Ungroup at 1, a divider at 2
    // and mute at 3. The indices below rely on that order.
    const auto items = GroupRowTexts::contextMenu(trio.members.at(1), trio, { trio, den });
    QCOMPARE(items.at(0).children.at(0).command, Command::join);
    QCOMPARE(items.at(0).children.at(0).targetCoordinatorID, u"RINCON_Den"_qs);
    QCOMPARE(items.at(1).command, Command::ungroup);
    QCOMPARE(items.at(3).command, Command::toggleMute);
}

void RowTextsTest::muteSymbol_data()
{
    QTest::addColumn<int>("volume");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("0") << 0 << false << u"speaker.fill"_qs;
    QTest::newRow("1") << 1 << false << u"speaker.wave.1.fill"_qs;
    // The rows sit on both sides of each step: 1 to 33 shows one wave, 34 to 66 two, and 67
    // upwards three. Zero has no wave.
    QTest::newRow("33") << 33 << false << u"speaker.wave.1.fill"_qs;
    QTest::newRow("34") << 34 << false << u"speaker.wave.2.fill"_qs;
    QTest::newRow("66") << 66 << false << u"speaker.wave.2.fill"_qs;
    QTest::newRow("67") << 67 << false << u"speaker.wave.3.fill"_qs;
    QTest::newRow("muted at 80") << 80 << true << u"speaker.slash.fill"_qs;
    // Mute wins over the volume, so even 0 shows the slashed speaker and not the plain one.
    QTest::newRow("muted at 0") << 0 << true << u"speaker.slash.fill"_qs;
}

void RowTextsTest::muteSymbol()
{
    QFETCH(int, volume);
    QFETCH(bool, muted);
    QFETCH(QString, symbol);
    QCOMPARE(VolumeTexts::muteSymbol(volume, muted), symbol);
}

void RowTextsTest::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("rounded");
    // Cutting off the fraction would give 49 here.
    QTest::newRow("halves away from zero") << 49.5 << 50;
    QTest::newRow("below half") << 47.4 << 47;
    QTest::newRow("47.6") << 47.6 << 48;
    QTest::newRow("above the range") << 100.4 << 100;
    // Rounding alone would give -1, so the result also has to be held at the lower bound.
    QTest::newRow("below the range") << -0.6 << 0;
    // NaN has no integer value, and converting it to int is undefined in C++, so it must be caught
    // before the conversion.
    QTest::newRow("not a number") << qQNaN() << 0;
}

void RowTextsTest::rounding()
{
    QFETCH(double, value);
    QFETCH(int, rounded);
    QCOMPARE(VolumeTexts::rounded(value), rounded);
}

void RowTextsTest::volumeLabels_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("audible") << false << u"Mute Kitchen"_qs << u"40 percent"_qs << u"40%"_qs;
    // When muted, the word replaces the number in both the spoken value and the tooltip, although
    // the volume passed is still 40.
    QTest::newRow("muted") << true << u"Unmute Kitchen"_qs << u"Muted"_qs << u"Muted"_qs;
}

void RowTextsTest::volumeLabels()
{
    QFETCH(bool, muted);
    QFETCH(QString, button);
    QFETCH(QString, value);
    QFETCH(QString, tooltip);
    QCOMPARE(VolumeTexts::muteButtonLabel(u"Kitchen"_qs, muted), button);
    // The slider's name takes no mute state, so both rows expect the same text.
    QCOMPARE(VolumeTexts::sliderAccessibleName(u"Kitchen"_qs), u"Kitchen volume"_qs);
    QCOMPARE(VolumeTexts::sliderAccessibleValue(40, muted), value);
    QCOMPARE(VolumeTexts::sliderTooltip(40, muted), tooltip);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below has to
// stay because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(RowTextsTest)
#include "tst_RowTexts.moc"
