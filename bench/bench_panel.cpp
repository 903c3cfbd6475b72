// SPDX-License-Identifier: GPL-3.0-or-later
// The panel in its window on the demo household (offscreen unless a platform is set):
// showing it, refreshing it, and what it weighs.
#include "panel/GroupListModel.h"
#include "panel/MemberListModel.h"
#include "panel/PanelPresenter.h"
#include "panel/PanelWindow.h"
#include "store/DemoData.h"
#include "store/DemoTransport.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QQuickItem>
#include <QSet>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

// `speakers` rooms in groups of one to three, every other group playing a track: about as
// many groups as the simulated households of the whole-process benchmarks have.
QList<SonosGroup> generatedGroups(int speakers)
{
    QList<SonosGroup> groups;
    int made = 0;
    for (int g = 0; made < speakers; ++g) {
        QList<SonosSpeaker> members;
        // Sizes run 1, 2, 3, 1, 2, 3, and the last group is cut to what is left: 16 speakers make
        // nine groups, the ninth holding one speaker instead of three. The size is at least 1
        // because the outer loop runs only while speakers remain, which members.first() below
        // relies on.
        const int size = std::min(1 + g % 3, speakers - made);
        for (int m = 0; m < size; ++m, ++made)
            members.append(SonosSpeaker(QStringLiteral("RINCON_%1").arg(made, 12, 10, QLatin1Char('0')),
                QStringLiteral("Room %1").arg(made), QStringLiteral("192.0.2.%1").arg(10 + made), 20 + made % 50));
        const bool playing = g % 2 == 0;
        groups.append(SonosGroup(members.first().id, members,
            playing ? TransportState::playing : TransportState::stopped,
            playing ? NowPlaying(QStringLiteral("Song %1").arg(g), QStringLiteral("Band"), QString(), QString(), false)
                    : NowPlaying()));
    }
    return groups;
}

// The store owns the transport; `backend` is a borrowed pointer to it, valid while the store
// lives, through which a benchmark can change a speaker without the store knowing.
struct Household {
    DemoTransport *backend = nullptr;
    std::unique_ptr<SonosStore> store;
    std::unique_ptr<AppUpdater> updater;

    explicit Household(const QList<SonosGroup> &groups = DemoData::sampleGroups())
    {
        auto transport = std::make_unique<DemoTransport>(groups);
        // Taken before the move below, which leaves `transport` empty.
        backend = transport.get();
        store = std::make_unique<SonosStore>(std::move(transport));
        // Fills the store before a window is built on it.
        store->refresh(true);
        updater
            = std::make_unique<AppUpdater>(QStringLiteral("1.2.0"), AppUpdater::State::idle(), true, Clock::system());
    }
};

// Runs the event loop until `window` has put a frame on screen (or a second has passed).
void waitForFrame(QQuickWindow &window)
{
    // The caller cannot tell a frame from the timeout, so a sample near 1000 ms suggests that no
    // frame came. The timer is tied to `loop` and dies with it, so an early frame leaves no late
    // quit behind. Where nothing else would cause a redraw, call window.update() first.
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
}

// Walks the visual tree depth first, parents before children. An unchanged tree therefore gives
// the same order each time, which the comparison of knob positions by index depends on.
void collect(QQuickItem *item, const std::function<bool(QQuickItem *)> &matches, QList<QQuickItem *> &out)
{
    if (matches(item)) out.append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, matches, out);
}

QList<QQuickItem *> speakerRows(PanelWindow &window)
{
    QList<QQuickItem *> rows;
    // A row is recognised by having the property at all: one whose value is false still gives a
    // valid QVariant, while an item without it gives an invalid one.
    collect(
        window.panel(), [](QQuickItem *i) { return i->property("groupIsPlaying").isValid(); }, rows);
    return rows;
}

// Each x is relative to the knob's own parent, so it shows the knob sliding and not its row
// moving.
QList<qreal> knobPositions(PanelWindow &window)
{
    QList<QQuickItem *> knobs;
    collect(
        window.panel(), [](QQuickItem *i) { return i->objectName() == QStringLiteral("volumeKnob"); }, knobs);
    QList<qreal> xs;
    for (QQuickItem *knob : knobs)
        xs.append(knob->x());
    return xs;
}

// Reads the VmRSS line, which Linux gives in kB: 153600 becomes 150 MiB. Gives 0 where the file or
// the line is missing.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

// Building the window (the QML comes compiled into the program) and showing it until the
// first frame, timed apart.
void BM_ShowToFirstFrame(benchmark::State &state)
{
    Household household;
    QElapsedTimer timer;
    double buildMs = 0;
    for (auto _ : state) {
        timer.start();
        // The window is local to the iteration, so each round builds a new one and destroys it at
        // the end; the household is shared by all rounds.
        PanelWindow window(household.store.get(), household.updater.get());
        buildMs += timer.nsecsElapsed() / 1e6;
        timer.start();
        window.show();
        waitForFrame(window);
        // Only showing counts as the benchmark's time; building is summed separately and reported
        // as the mean `build_ms`.
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["build_ms"] = benchmark::Counter(buildMs / double(state.iterations()));
}
BENCHMARK(BM_ShowToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Opening the tray's panel, whose list has no rows while it is closed: from building the
// rows to the first frame, for households of 4 (the demo), 16, 32 and 100 speakers.
void BM_OpenClosedPanel(benchmark::State &state)
{
    const int speakers = int(state.range(0));
    Household household(speakers == 4 ? DemoData::sampleGroups() : generatedGroups(speakers));
    PanelWindow window(household.store.get(), household.updater.get());
    window.presenter()->setBuildsRowsInView(true); // as the tray's panel
    // The list is emptied before the window is first shown, so the first timed round starts from a
    // closed panel like the later ones.
    window.presenter()->setListBuilt(false);
    window.show();
    waitForFrame(window);
    QElapsedTimer timer;
    qint64 rows = 0;
    for (auto _ : state) {
        timer.start();
        window.presenter()->setListBuilt(true);
        // Asks for a frame explicitly, so the wait below has one to end on.
        window.update();
        waitForFrame(window);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        state.PauseTiming();
        // Drag handles are counted while the list is still built. With rows built in view, the
        // count may be lower than the household's.
        QList<QQuickItem *> made;
        collect(
            window.panel(), [](QQuickItem *i) { return i->objectName() == QStringLiteral("dragHandle"); }, made);
        rows = made.size();
        // Closes the list again and waits for that frame, so neither the teardown nor its redraw
        // falls into the next round's time.
        window.presenter()->setListBuilt(false);
        window.update();
        waitForFrame(window);
        state.ResumeTiming();
    }
    state.counters["rows"] = benchmark::Counter(double(rows));
}
BENCHMARK(BM_OpenClosedPanel)
    ->Arg(4)
    ->Arg(16)
    ->Arg(32)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// A refresh that brings the same household: no delegate is created or destroyed, nothing
// moves.
void BM_EqualRefresh(benchmark::State &state)
{
    Household household;
    PanelWindow window(household.store.get(), household.updater.get());
    window.show();
    waitForFrame(window);
    // Rows are remembered by pointer; a row found at the end that is not among them counts as
    // created during the run.
    const QList<QQuickItem *> before = speakerRows(window);
    qint64 created = 0;
    for (auto _ : state) {
        household.store->refresh(true);
        // Keeps work that the refresh queued inside the measured time.
        QCoreApplication::processEvents();
    }
    for (QQuickItem *row : speakerRows(window))
        created += before.contains(row) ? 0 : 1;
    state.counters["delegates_created"] = benchmark::Counter(double(created));
}
BENCHMARK(BM_EqualRefresh)->Unit(benchmark::kMicrosecond);

// A refresh in which one speaker's volume changed: one dataChanged of one member row, one
// knob moves, up to the next frame.
void BM_OneVolumeChanged(benchmark::State &state)
{
    Household household;
    PanelWindow window(household.store.get(), household.updater.get());
    window.show();
    waitForFrame(window);
    const QList<QQuickItem *> before = speakerRows(window);
    const QString kitchenIP = QStringLiteral("192.0.2.11");
    int volume = 42;
    qint64 changes = 0;
    qint64 rowsMoved = 0;
    qint64 created = 0;
    GroupListModel *groups = window.presenter()->groupModel();
    QList<QMetaObject::Connection> spies;
    // Each group has its own member model, so all of them are watched as well as the group model;
    // a change at either level adds to the same count.
    for (int row = 0; row < groups->count(); ++row)
        spies.append(QObject::connect(groups->membersAt(row), &QAbstractItemModel::dataChanged, [&] { ++changes; }));
    spies.append(QObject::connect(groups, &QAbstractItemModel::dataChanged, [&] { ++changes; }));
    for (auto _ : state) {
        state.PauseTiming();
        volume = volume == 42 ? 43 : 42;
        // Set on the transport and not through the store, so the refresh below is what discovers
        // it. Alternating 43 and 42 makes every round a real change.
        household.backend->setVolume(kitchenIP, volume);
        // Walking the item tree is not part of a refresh, so it is done with the timing paused.
        const QList<qreal> knobsBefore = knobPositions(window);
        state.ResumeTiming();
        household.store->refresh(true);
        window.update();
        waitForFrame(window);
        state.PauseTiming();
        const QList<qreal> knobsAfter = knobPositions(window);
        // Compares knobs by position in the walk. value(i) gives 0 past the end of the older list,
        // so a shorter list before the refresh is not read out of bounds.
        for (qsizetype i = 0; i < knobsAfter.size(); ++i)
            rowsMoved += knobsAfter[i] != knobsBefore.value(i) ? 1 : 0;
        state.ResumeTiming();
    }
    for (QQuickItem *row : speakerRows(window))
        created += before.contains(row) ? 0 : 1;
    // The lambdas hold references to local counters that are destroyed before the window and
    // household, so they are disconnected before a signal during teardown could reach them.
    for (const auto &spy : spies)
        QObject::disconnect(spy);
    // Averaged over the rounds: 200 signals in 200 refreshes give 1.
    state.counters["dataChanged_per_refresh"] = benchmark::Counter(double(changes) / double(state.iterations()));
    state.counters["knobs_moved_per_refresh"] = benchmark::Counter(double(rowsMoved) / double(state.iterations()));
    state.counters["delegates_created"] = benchmark::Counter(double(created));
}
BENCHMARK(BM_OneVolumeChanged)->Unit(benchmark::kMicrosecond)->Iterations(200);

// The process with the demo household's panel shown and drawn.
void BM_ResidentMemory(benchmark::State &state)
{
    // Read before the household and window exist, so the difference from `rss_MiB` covers both,
    // along with what drawing loads.
    const double start = residentMiB();
    Household household;
    PanelWindow window(household.store.get(), household.updater.get());
    window.show();
    waitForFrame(window);
    for (auto _ : state) {
        window.update();
        waitForFrame(window);
    }
    state.counters["rss_before_panel_MiB"] = benchmark::Counter(start);
    state.counters["rss_MiB"] = benchmark::Counter(residentMiB());
}
BENCHMARK(BM_ResidentMemory)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
