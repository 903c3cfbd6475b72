// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"
#include "panel/DragTexts.h"
#include "panel/MenuSections.h"
#include "panel/PanelTexts.h"
#include "panel/RoomListLayout.h"
#include "panel/UpdateRowPresenter.h"
#include "panel/UpdateRowTexts.h"
#include "VirtualClock.h"

#include <QTest>

namespace {

// Pins down the panel's wording and small layout rules with tables of inputs and exact results:
// header status, empty state, room sections, list scrolling, update row, drag chip and the age of
// the data. Most tests pass data built by the helpers here straight to the function under test;
// one drives a real updater with a presenter attached. The expected strings are English, so the
// translation must be installed before the first comparison, which initTestCase takes care of.
SonosSpeaker speaker(const QString &name)
{
    return SonosSpeaker(u"RINCON_"_qs + name, name, u"192.0.2.9"_qs, 20);
}

// The first speaker bears the plain name and the rest get a number, so three members of "A" are A,
// A1 and A2. Group and first speaker share the id RINCON_A, and sections() expects the coordinator
// to be that speaker. Without a title the group has nothing to show as now playing, which decides
// its section when it is paused.
SonosGroup group(const QString &name, TransportState state, int members = 1, const QString &title = {})
{
    QList<SonosSpeaker> list { speaker(name) };
    for (int i = 1; i < members; ++i)
        list.append(speaker(name + QString::number(i)));
    return SonosGroup(u"RINCON_"_qs + name, list, state, NowPlaying(title, {}, {}, {}, false));
}

// Only the minor number varies: release(4) is 1.4.0, newer than the 1.2.0 the update row tests
// pass as the running version.
AppRelease release(int minor)
{
    AppRelease r;
    r.version = SemanticVersion { 1, minor, 0 };
    return r;
}

} // namespace

// Lets a whole input struct travel as one column, so a row can set just the fields it is about.
Q_DECLARE_METATYPE(PanelTexts::StatusInput)
Q_DECLARE_METATYPE(AppUpdater::State)

class PanelTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // English plural forms ("1 room", "2 rooms") come from the English translation.
    void initTestCase() { Translations::install(QLocale(QLocale::English)); }
    // Qt Test pairs a slot with its table by the _data suffix, so the two must be renamed
    // together.
    void statusText_data();
    void statusText();
    void emptyState_data();
    void emptyState();
    void sections_data();
    void sections();
    void scrollDecision_data();
    void scrollDecision();
    void scrollViewHeight_data();
    void scrollViewHeight();
    void updateRow_data();
    void updateRow();
    void updateRowShowsDownloadPercent();
    void updateRowWithoutInstallInPlaceOpensThePage();
    void chipCenter_data();
    void chipCenter();
    void chipAndZoneTexts();
    void freshnessText_data();
    void freshnessText();
};

void PanelTextsTest::statusText_data()
{
    QTest::addColumn<PanelTexts::StatusInput>("input");
    QTest::addColumn<QString>("text");

    // Two groups with three speakers in all, one of them transitioning and neither with a title.
    // The rows built from them show whether a text counts groups, speakers or playback.
    const QList<SonosGroup> two { group(u"Kitchen"_qs, TransportState::transitioning, 2),
        group(u"Den"_qs, TransportState::paused) };
    // Each call starts from a new input, so an edit made for one row can't leak into the next.
    const auto with = [&](auto edit) {
        PanelTexts::StatusInput in;
        in.groups = two;
        edit(in);
        return in;
    };
    // This input also meets the condition for the general "Drop on a room, or below to ungroup"
    // hint; the text for the target under the pointer has to come first.
    QTest::newRow("ungroup target wins") << with([](auto &in) {
        in.isDragging = true;
        in.draggedSpeakerIsInMultiGroup = true;
        in.activeDropTarget = DropTarget::ungroup();
    }) << u"Release to ungroup"_qs;
    // The drop target carries only an id, so the name in the text has to be supplied beside it.
    QTest::newRow("group target") << with([](auto &in) {
        in.isDragging = true;
        in.activeDropTarget = DropTarget::group(u"RINCON_Kitchen"_qs);
        in.targetGroupName = u"Kitchen"_qs;
    }) << u"Group with Kitchen"_qs;
    QTest::newRow("dragging out of a group") << with([](auto &in) {
        in.isDragging = true;
        in.draggedSpeakerIsInMultiGroup = true;
    }) << u"Drop on a room, or below to ungroup"_qs;
    QTest::newRow("dragging a single room")
        << with([](auto &in) { in.isDragging = true; }) << u"Drop on a room to group"_qs;
    // No groups yet and a refresh under way, the second value: the only kind of search the header
    // announces.
    QTest::newRow("searching") << PanelTexts::StatusInput { {}, true, false, false, std::nullopt, {} }
                               << u"Searching…"_qs;
    // Later searches of an empty household keep the header steady.
    QTest::newRow("searching again, nothing found")
        << PanelTexts::StatusInput { {}, true, false, false, std::nullopt, {}, true } << QString();
    // With no groups and no search the header is empty; it doesn't say "0 rooms".
    QTest::newRow("nothing at all") << PanelTexts::StatusInput {} << QString();
    // Transitioning counts as playing and paused does not. The count is of groups: the Kitchen
    // group has two speakers and still adds one.
    QTest::newRow("one transitioning, one paused") << with([](auto &) {}) << u"1 group playing"_qs;
    // Once there are groups, a refresh must not replace the counts with "Searching…".
    QTest::newRow("refreshing with groups shows the counts")
        << with([](auto &in) { in.isRefreshing = true; }) << u"1 group playing"_qs;
    QTest::newRow("three playing") << PanelTexts::StatusInput {
        { group(u"A"_qs, TransportState::playing), group(u"B"_qs, TransportState::playing),
            group(u"C"_qs, TransportState::playing) },
        false, false, false, std::nullopt, {}
    } << u"3 groups playing"_qs;
    QTest::newRow("one room") << PanelTexts::StatusInput { { group(u"A"_qs, TransportState::stopped) }, false, false,
        false, std::nullopt, {} }
                              << u"1 room"_qs;
    // Rooms are counted only when nothing plays, and then by speaker: 3 in A plus 1 in B gives 4,
    // not the 2 groups.
    QTest::newRow("rooms counted by speaker") << PanelTexts::StatusInput {
        { group(u"A"_qs, TransportState::stopped, 3), group(u"B"_qs, TransportState::paused) }, false, false, false,
        std::nullopt, {}
    } << u"4 rooms"_qs;
}

void PanelTextsTest::statusText()
{
    QFETCH(PanelTexts::StatusInput, input);
    QFETCH(QString, text);
    QCOMPARE(PanelTexts::statusText(input), text);
}

void PanelTextsTest::emptyState_data()
{
    QTest::addColumn<bool>("updated");
    QTest::addColumn<bool>("error");
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("title");
    // The empty title is a filler, as the test skips the title when no message is due.
    QTest::newRow("first search: loading row") << false << false << false << QString();
    QTest::newRow("after a refresh") << true << false << true << u"No Sonos Speakers Found"_qs;
    QTest::newRow("after a failure") << false << true << true << u"Couldn’t Reach Sonos"_qs;
}

void PanelTextsTest::emptyState()
{
    QFETCH(bool, updated);
    QFETCH(bool, error);
    QFETCH(bool, message);
    QFETCH(QString, title);
    // Only whether a time is present matters here, so the real clock can't change the result.
    const std::optional<QDateTime> lastUpdated
        = updated ? std::optional(QDateTime::currentDateTimeUtc()) : std::nullopt;
    const std::optional<QString> errorMessage = error ? std::optional(u"offline"_qs) : std::nullopt;
    QCOMPARE(PanelTexts::emptyStateShowsMessage(lastUpdated, errorMessage), message);
    // The title depends on the error alone, while the detail below is the same for both causes.
    if (message) QCOMPARE(PanelTexts::emptyStateTitle(error), title);
    QCOMPARE(PanelTexts::emptyStateDetail(), u"Make sure this computer is on the same network as your speakers."_qs);
}

void PanelTextsTest::sections_data()
{
    QTest::addColumn<QList<SonosGroup>>("groups");
    QTest::addColumn<QStringList>("active");
    QTest::addColumn<QStringList>("idle");

    // A title is what keeps a paused single room among the active ones; the next row is the same
    // group without it.
    QTest::newRow("paused single room with a title stays")
        << QList { group(u"A"_qs, TransportState::paused, 1, u"Song"_qs) } << QStringList { u"A"_qs } << QStringList {};
    QTest::newRow("cleared metadata moves it to Other Rooms")
        << QList { group(u"A"_qs, TransportState::paused) } << QStringList {} << QStringList { u"A"_qs };
    // Neither playback nor a title helps this group; its two members alone keep it active.
    QTest::newRow("a group of two is never idle")
        << QList { group(u"A"_qs, TransportState::stopped, 2) } << QStringList { u"A"_qs } << QStringList {};
    QTest::newRow("transitioning counts as playing")
        << QList { group(u"A"_qs, TransportState::transitioning) } << QStringList { u"A"_qs } << QStringList {};
    // The names run backwards on purpose: D, C, B, A must split into C, A and D, B, so sorting
    // either side would fail. An unknown state counts as idle when the room is single and has no
    // title.
    QTest::newRow("order is kept on both sides")
        << QList { group(u"D"_qs, TransportState::stopped), group(u"C"_qs, TransportState::playing),
               group(u"B"_qs, TransportState::unknown), group(u"A"_qs, TransportState::playing) }
        << QStringList { u"C"_qs, u"A"_qs } << QStringList { u"D"_qs, u"B"_qs };
}

void PanelTextsTest::sections()
{
    QFETCH(QList<SonosGroup>, groups);
    QFETCH(QStringList, active);
    QFETCH(QStringList, idle);
    const MenuSections::Split split = MenuSections::split(groups);
    // Reduces each group to its coordinator's name, so that the comparison covers both membership
    // and order.
    auto names = [](const QList<SonosGroup> &list) {
        QStringList out;
        for (const SonosGroup &g : list)
            out.append(g.coordinator()->name);
        return out;
    };
    QCOMPARE(names(split.activeGroups), active);
    QCOMPARE(names(split.idleGroups), idle);
}

void PanelTextsTest::scrollDecision_data()
{
    QTest::addColumn<int>("speakers");
    QTest::addColumn<double>("cap");
    QTest::addColumn<bool>("scrolls");
    // The heights in the row names come to 38 for each speaker: 13 × 38 = 494 stays under the cap
    // of 520, and 14 × 38 = 532 goes over it.
    QTest::newRow("13 speakers: 494 fits 520") << 13 << 520.0 << false;
    QTest::newRow("14 speakers: 532 scrolls") << 14 << 520.0 << true;
    QTest::newRow("a small screen's cap") << 5 << 160.0 << true;
    // 5 × 38 = 190 equals the cap, so the comparison must be strict; with "at least" a list that
    // just fits would scroll.
    QTest::newRow("exactly the cap does not scroll") << 5 << 190.0 << false;
}

void PanelTextsTest::scrollDecision()
{
    QFETCH(int, speakers);
    QFETCH(double, cap);
    QFETCH(bool, scrolls);
    QCOMPARE(RoomListLayout::scrolls(speakers, cap), scrolls);
}

void PanelTextsTest::scrollViewHeight_data()
{
    QTest::addColumn<double>("content");
    QTest::addColumn<double>("height");
    // Content that has not been measured has height 0, and the view still gets 1 rather than
    // collapsing to nothing.
    QTest::newRow("before the first measurement") << 0.0 << 1.0;
    // The half must survive: rounding the height would fail this row.
    QTest::newRow("short content is its own height") << 300.5 << 300.5;
    QTest::newRow("tall content is capped") << 800.0 << 520.0;
}

void PanelTextsTest::scrollViewHeight()
{
    QFETCH(double, content);
    QFETCH(double, height);
    // 520 is the cap here, so a content height of 800 comes back as 520.
    QCOMPARE(RoomListLayout::scrollViewHeight(520, content), height);
}

void PanelTextsTest::updateRow_data()
{
    using State = AppUpdater::State;
    QTest::addColumn<State>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("trailing"); // "-" for none
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("available");

    // When idle, the row trails the running version, the "1.2.0" that updateRow() passes in, with
    // a "v" put before it.
    QTest::newRow("idle") << State::idle() << u"Check for Updates…"_qs << u"v1.2.0"_qs
                          << u"Check GitHub Releases for a newer version of Halvane"_qs << true << false;
    QTest::newRow("checking") << State::checking() << u"Checking for Updates…"_qs << u"-"_qs
                              << u"Checking GitHub Releases…"_qs << false << false;
    QTest::newRow("up to date") << State::upToDate() << u"Up to Date"_qs << u"v1.2.0"_qs
                                << u"Halvane v1.2.0 is the latest version"_qs << true << false;
    // The only state here that sets the available flag. The title names the new release, 1.4.0,
    // not the running 1.2.0.
    QTest::newRow("available") << State::available(release(4)) << u"Update to v1.4.0"_qs << u"-"_qs
                               << u"Download, verify, and install Halvane v1.4.0"_qs << true << true;
    // While a download or an installation runs the row is disabled, so it can't be pressed a
    // second time.
    QTest::newRow("downloading") << State::downloading(release(4)) << u"Downloading v1.4.0…"_qs << u"-"_qs
                                 << u"Downloading Halvane v1.4.0…"_qs << false << false;
    QTest::newRow("installing") << State::installing(release(4)) << u"Installing Update…"_qs << u"-"_qs
                                << u"Installing update and relaunching Halvane…"_qs << false << false;
    // The trailing word follows from the URL in the error: without one the row offers a retry, and
    // with one, as in the next row, a download. The message itself becomes the tooltip.
    QTest::newRow("failed check") << State::error(u"GitHub returned HTTP 403."_qs) << u"Update Check Failed"_qs
                                  << u"Retry"_qs << u"GitHub returned HTTP 403."_qs << true << false;
    QTest::newRow("failed installation") << State::error(
        u"The download was damaged."_qs, QUrl(u"https://example.invalid/r"_qs))
                                         << u"Update Check Failed"_qs << u"Download"_qs
                                         << u"The download was damaged."_qs << true << false;
}

void PanelTextsTest::updateRow()
{
    QFETCH(AppUpdater::State, state);
    QFETCH(QString, title);
    QFETCH(QString, trailing);
    QFETCH(QString, tooltip);
    QFETCH(bool, enabled);
    QFETCH(bool, available);
    const UpdateRowTexts::Row row = UpdateRowTexts::row(state, u"1.2.0"_qs);
    QCOMPARE(row.title, title);
    // The "-" keeps a missing trailing text apart from an empty one, which would otherwise compare
    // equal to an empty column.
    QCOMPARE(row.trailing.value_or(u"-"_qs), trailing);
    QCOMPARE(row.tooltip, tooltip);
    QCOMPARE(row.enabled, enabled);
    QCOMPARE(row.isAvailable, available);
}

// The percentage trails the row only while downloading.
void PanelTextsTest::updateRowShowsDownloadPercent()
{
    QCOMPARE(UpdateRowTexts::row(AppUpdater::State::downloading(release(4)), u"1.2.0"_qs, 42).trailing,
        std::optional(u"42%"_qs));
    // A percentage left over from the finished download, here 100, must not show during the
    // installation.
    QCOMPARE(UpdateRowTexts::row(AppUpdater::State::installing(release(4)), u"1.2.0"_qs, 100).trailing, std::nullopt);
}

// A package (built without the updater, or any copy outside an app directory) never offers
// an install: the row names the release, and pressing it opens the release page.
void PanelTextsTest::updateRowWithoutInstallInPlaceOpensThePage()
{
    VirtualClock clock;
    AppRelease newer;
    newer.version = SemanticVersion { 9, 0, 0 };
    newer.htmlURL = QUrl(u"https://github.com/tessmoor/halvane/releases/tag/v9.0.0"_qs);
    // A download address is set as well, so the check on the opened URLs shows that the page is
    // chosen over the file.
    newer.dmgURL = QUrl(u"https://github.com/tessmoor/halvane/releases/download/v9.0.0/halvane.squashfs"_qs);
    AppUpdater updater(u"1.0.0"_qs, AppUpdater::State::idle(), false, clock);
    QList<QUrl> opened;
    // Collects the URLs in place of opening a browser, and so has to be set before the action
    // below is triggered.
    updater.setUrlOpener([&opened](const QUrl &url) { opened.append(url); });
    // Without a target path there is nothing to replace, so the updater can't install in place;
    // the next line makes sure of that before the texts are read.
    updater.setTargetAppPath(std::nullopt);
    QVERIFY(!updater.installsInPlace());
    UpdateRowPresenter presenter;
    presenter.setUpdater(&updater);
    // The state changes after the presenter was attached, so its texts must follow the updater and
    // not what it held at setUpdater().
    updater.setState(AppUpdater::State::available(newer));
    QCOMPARE(presenter.title(), u"v9.0.0 available"_qs);
    // The presenter hands out a plain string, so no trailing text reads as empty here, not as the
    // missing value that UpdateRowTexts gives.
    QCOMPARE(presenter.trailing(), QString());
    QCOMPARE(presenter.tooltip(), u"Open the release page of Halvane v9.0.0"_qs);
    QVERIFY(presenter.isEnabled());
    QVERIFY(!presenter.isAvailable()); // no dot, no "Install"
    updater.handlePrimaryAction();
    QCOMPARE(opened, QList<QUrl> { newer.htmlURL });
    // Opening the page ends the offer: the updater goes back to idle instead of downloading, and
    // the row offers a check again.
    QCOMPARE(updater.stateKind(), AppUpdater::StateKind::Idle);
    QCOMPARE(presenter.title(), u"Check for Updates…"_qs);
}

void PanelTextsTest::chipCenter_data()
{
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<QPointF>("center");
    // The centre sits 14 above the pointer, 100 - 14 = 86, and its x is held between 90 and 230. A
    // pointer at 20 therefore gives 90, one at 300 gives 230, and 150 passes unchanged.
    QTest::newRow("left edge") << QPointF(20, 100) << QPointF(90, 86);
    QTest::newRow("right edge") << QPointF(300, 100) << QPointF(230, 86);
    QTest::newRow("inside") << QPointF(150, 262) << QPointF(150, 248);
}

void PanelTextsTest::chipCenter()
{
    QFETCH(QPointF, pointer);
    QFETCH(QPointF, center);
    QCOMPARE(DragTexts::chipCenter(pointer), center);
}

void PanelTextsTest::chipAndZoneTexts()
{
    QCOMPARE(DragTexts::chipTargetText(std::nullopt, u"Kitchen"_qs), QString());
    // Ungrouping ignores the name passed along, even though one is given here.
    QCOMPARE(DragTexts::chipTargetText(DropTarget::ungroup(), u"Kitchen"_qs), u"Ungroup"_qs);
    // The text is the name from the second argument, not the id inside the target.
    QCOMPARE(DragTexts::chipTargetText(DropTarget::group(u"RINCON_K"_qs), u"Kitchen"_qs), u"Kitchen"_qs);
    QCOMPARE(DragTexts::chipSymbol(true), u"tv.and.hifispeaker.fill"_qs);
    QCOMPARE(DragTexts::chipSymbol(false), u"hifispeaker.fill"_qs);
    QCOMPARE(DragTexts::ungroupZoneText(true), u"Release to Ungroup"_qs);
    QCOMPARE(DragTexts::ungroupZoneText(false), u"Drop Here to Ungroup"_qs);
}

// Runs on a QCoreApplication, so no test in this class may create a window or widget. The
// definitions that follow are run too, since Qt Test finds the slots through the class
// declaration.
QTEST_GUILESS_MAIN(PanelTextsTest)
#include "tst_PanelTexts.moc"

void PanelTextsTest::freshnessText_data()
{
    QTest::addColumn<bool>("refreshing");
    QTest::addColumn<bool>("everUpdated");
    QTest::addColumn<int>("secondsSince");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("failedBefore");
    // The 0 seconds play no part where there was no update, as the test then leaves lastUpdated
    // unset.
    QTest::newRow("first search") << true << false << 0 << u"Finding speakers…"_qs << false;
    // After a failed search with nothing ever loaded, the row keeps the shortcut hint instead of
    // going back to "Finding speakers…". The next row shows that an earlier failure makes no
    // difference once data was loaded.
    QTest::newRow("searching again after a failure") << true << false << 0 << u"Ctrl+R"_qs << true;
    QTest::newRow("refreshing after a failure, once loaded") << true << true << 100 << u"Refreshing…"_qs << true;
    QTest::newRow("refreshing") << true << true << 100 << u"Refreshing…"_qs << false;
    QTest::newRow("never") << false << false << 0 << u"Ctrl+R"_qs << false;
    // The test adds half a second, so this is 14.5 s, cut to 14 and still new. At 15.5 s the count
    // gives 15 and the seconds begin to show.
    QTest::newRow("14 s") << false << true << 14 << u"Just now"_qs << false;
    QTest::newRow("15 s") << false << true << 15 << u"15s ago"_qs << false;
    QTest::newRow("59 s") << false << true << 59 << u"59s ago"_qs << false;
    QTest::newRow("60 s") << false << true << 60 << u"1m ago"_qs << false;
    // 3599 / 60 is just under 60 and is cut to 59, not rounded up.
    QTest::newRow("3599 s") << false << true << 3599 << u"59m ago"_qs << false;
    // There is no step to hours: 7200 / 60 = 120 stays in minutes.
    QTest::newRow("7200 s") << false << true << 7200 << u"120m ago"_qs << false;
    // An update time 30 s ahead of now, as after the clock is set back, must not give a negative
    // age.
    QTest::newRow("in the future") << false << true << -30 << u"Just now"_qs << false;
}

void PanelTextsTest::freshnessText()
{
    QFETCH(bool, refreshing);
    QFETCH(bool, everUpdated);
    QFETCH(int, secondsSince);
    QFETCH(QString, expected);
    QFETCH(bool, failedBefore);
    // A fixed UTC time serves as the base for both values, so neither the real clock nor the local
    // time zone affects the age.
    const QDateTime updated(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    PanelTexts::FreshnessInput in;
    in.hasError = failedBefore;
    in.isRefreshing = refreshing;
    if (everUpdated) in.lastUpdated = updated;
    // Half a second more than whole seconds: the count truncates.
    in.now = updated.addMSecs(secondsSince * 1000 + (secondsSince >= 0 ? 500 : 0));
    QCOMPARE(PanelTexts::freshnessText(in), expected);
}
