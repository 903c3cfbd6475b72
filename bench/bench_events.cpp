// SPDX-License-Identifier: GPL-3.0-or-later
// Events against polling, on a simulated household of 16 speakers over loopback (127.0.70.x):
// the time from a change made by another controller to the store's model, and the requests a
// minute costs with the panel open and closed, with and without event subscriptions.
#include "EventSubscriptions.h"
#include "SonosUPnPClient.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <SonosSim/ControllerCommands.h>
#include <SonosSim/Household.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSettings>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Measures how fast a change reaches the store and how many requests a minute costs. Each run
// builds a Rig: simulated speakers first, then a client, its event subscriptions if wanted, and a
// store that is refreshed once before measuring starts. spinUntil turns the Qt event loop until a
// condition holds, which is how both benchmarks wait for work to finish. Time for the store and
// subscriptions comes from a VirtualClock: the latency run neither advances it nor starts polling,
// while the request run steps it through sixty seconds.
constexpr int kSpeakers = 16;
const QString kSubnet = QStringLiteral("127.0.70");

// Stands in for both address searches and finds nothing, so the client depends on the one address
// it was given and no real network is searched.
QCoro::Task<QStringList> noSearch(std::chrono::milliseconds)
{
    co_return QStringList {};
}

// Tests `done` before the deadline, so a condition that already holds returns true without running
// the event loop. False means the limit passed first.
bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// The household is declared first and so destroyed last, after the store and the client it owns.
// `events` is borrowed from that client and is never deleted here.
struct Rig {
    SonosSim::Household household;
    EventSubscriptions *events = nullptr;
    std::unique_ptr<SonosStore> store;

    bool start(Clock &clock, bool withEvents)
    {
        // Stored settings outlive the process, so they are emptied before anything is built and a
        // value left by an earlier run cannot alter this one.
        QSettings(QStringLiteral("Halvane"), QStringLiteral("Halvane")).clear();
        QString error;
        if (!household.loadJson(QJsonDocument(SonosSim::Household::generate(kSpeakers, kSubnet)).toJson(), &error)
            || !household.start(&error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        auto client = std::make_unique<SonosUPnPClient>(QStringList { kSubnet + QStringLiteral(".1") });
        client->setAddressSearches(noSearch, noSearch);
        // Has to happen while the client is still held here; the next line moves it into the
        // store.
        if (withEvents) events = client->enableEvents(clock);
        store = std::make_unique<SonosStore>(std::move(client), clock);
        if (events) store->attachEvents(events);
        QCoro::waitFor(store->refreshAsync(true));
        // Without this wait, the first measured change could be made before the subscriptions are
        // in place.
        if (events && !spinUntil([this] { return events->isLive(); })) return false;
        return !store->groups().isEmpty();
    }

    // Gives -1 for an unknown speaker. That matches neither volume the benchmark sets, so a
    // missing speaker ends in the time limit and not in a false arrival.
    int volumeOf(const QString &id) const
    {
        for (const SonosGroup &g : store->groups())
            for (const SonosSpeaker &s : g.members)
                if (s.id == id) return s.volume;
        return -1;
    }
};

// Another controller changes a volume; the clock stops when the store's model shows it.
void BM_OtherControllerToModel(benchmark::State &state)
{
    // Declared before the rig so that it outlives the store and subscriptions that use it.
    VirtualClock clock;
    Rig rig;
    if (!rig.start(clock, true)) {
        state.SkipWithError("household did not start");
        return;
    }
    const QString id = rig.store->groups().last().members.first().id;
    int volume = 10;
    for (auto _ : state) {
        // Alternates 70, 10, 70 and so on, because repeating a value would satisfy the wait at
        // once and measure nothing.
        volume = volume == 10 ? 70 : 10;
        QElapsedTimer timer;
        timer.start();
        QString error;
        // The command goes straight to the household, past the store, so the store has to be told
        // of it.
        SonosSim::applyControllerCommand(rig.household, u"volume "_qs + id + u' ' + QString::number(volume), &error);
        if (!spinUntil([&] { return rig.volumeOf(id) == volume; })) {
            state.SkipWithError("the change never arrived");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_OtherControllerToModel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// One simulated minute of the polling loop, requests counted at the household (subscriptions
// and their renewals included). Arguments: panel open, events on.
void BM_RequestsPerMinute(benchmark::State &state)
{
    const bool open = state.range(0) != 0;
    const bool withEvents = state.range(1) != 0;
    double perMinute = 0;
    for (auto _ : state) {
        VirtualClock clock;
        Rig rig;
        if (!rig.start(clock, withEvents)) {
            state.SkipWithError("household did not start");
            return;
        }
        rig.store->setMenuOpen(open);
        spinUntil([&] { return !rig.store->isRefreshing(); });
        rig.store->startPolling(false);
        // Cleared only after setup, so the first refresh and the initial subscribing are not
        // charged to the minute.
        rig.household.clearRequests();
        for (int second = 0; second < 60; ++second) {
            // One-second steps let each refresh finish before later timers fall due; a single jump
            // of 60 s would not give it that chance.
            clock.advance(1s);
            spinUntil([&] { return !rig.store->isRefreshing(); });
        }
        perMinute = static_cast<double>(rig.household.requests().size());
    }
    state.counters["requests_per_minute"] = perMinute;
}
// The result to read is the counter; the reported milliseconds are just the real time taken to
// simulate the minute.
BENCHMARK(BM_RequestsPerMinute)
    ->ArgNames({ "open", "events" })
    ->Args({ 1, 0 })
    ->Args({ 1, 1 })
    ->Args({ 0, 0 })
    ->Args({ 0, 1 })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
