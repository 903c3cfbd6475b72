// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingTransport.h"

#include "GroupVolume.h"

namespace {

// Stands in for a real transport by writing each call down as text and answering from data the
// test sets. The command methods build their line and pass it to command(), which records it,
// waits out the operation's delay and then reports success or the failure set for it. Fetches
// follow the same order but answer with a copy of the group data. Commands never change `groups`,
// so a test that wants a new volume or grouping to show must edit it itself.
QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

RecordingTransport::RecordingTransport(Clock &clock, QList<SonosGroup> groups)
    : groups(std::move(groups))
    , m_clock(clock)
{
}

// Takes effect for calls that start afterwards; one already waiting out its delay keeps the
// outcome it read at its start.
void RecordingTransport::setFailure(Operation operation, std::optional<Error> error)
{
    if (error)
        m_failures.insert(operation, *error);
    else
        m_failures.remove(operation);
}

void RecordingTransport::setDelay(Operation operation, std::chrono::milliseconds delay)
{
    m_delays.insert(operation, delay);
}

QStringList RecordingTransport::commands() const
{
    // Works on a copy, so calls() still lists the fetches. Both names must match what the fetch
    // methods record.
    QStringList result = m_calls;
    result.removeAll(QStringLiteral("fetchGroups"));
    result.removeAll(QStringLiteral("fetchTransportStates"));
    return result;
}

void RecordingTransport::clearCalls()
{
    // The journal is left alone, as are the failures and delays, so a test can clear between steps
    // and keep its setup.
    m_calls.clear();
    m_fetchTimes.clear();
}

void RecordingTransport::record(const QString &line)
{
    m_calls.append(line);
    // The journal is shared, so lines from several recorders can be put in one order.
    if (journal) journal->append(line);
}

Error RecordingTransport::sampleError()
{
    return Error { ErrorDomain::other, 1, QStringLiteral("The operation couldn't be completed."), 0, {} };
}

QCoro::Task<Result<QList<SonosGroup>>> RecordingTransport::fetchGroups()
{
    // A QCoro task runs at once up to its first suspension, so the call is on record before the
    // caller awaits it.
    record(QStringLiteral("fetchGroups"));
    m_fetchTimes.append(m_clock.elapsed().count());
    // Copied before the delay: a test may change `groups` while the fetch sleeps, and the answer
    // must still be the state from when it started.
    const QList<SonosGroup> snapshot = groups;
    const std::optional<Error> failure = m_failures.contains(Operation::fetchGroups)
        ? std::optional<Error>(m_failures.value(Operation::fetchGroups))
        : std::nullopt;
    // An operation without a delay yields zero here and finishes without suspending.
    if (const auto delay = m_delays.value(Operation::fetchGroups); delay.count() > 0) co_await m_clock.sleep(delay);
    if (failure) co_return *failure;
    co_return snapshot;
}

QCoro::Task<Result<QList<SonosGroup>>> RecordingTransport::fetchTransportStates()
{
    // The fallback goes through fetchGroups() whole, so it is recorded under that name and can
    // fail as a full fetch does. The branch below adds nothing to m_fetchTimes, so fetchCount()
    // counts full fetches only.
    if (!transportStates) co_return co_await fetchGroups();
    record(QStringLiteral("fetchTransportStates"));
    const QList<SonosGroup> snapshot = *transportStates;
    if (const auto delay = m_delays.value(Operation::fetchGroups); delay.count() > 0) co_await m_clock.sleep(delay);
    co_return snapshot;
}

QCoro::Task<Result<void>> RecordingTransport::command(Operation operation, QString line)
{
    record(line);
    // Read before the sleep, so the result is settled when the call starts, whatever setFailure()
    // does meanwhile.
    const std::optional<Error> failure
        = m_failures.contains(operation) ? std::optional<Error>(m_failures.value(operation)) : std::nullopt;
    if (const auto delay = m_delays.value(operation); delay.count() > 0) co_await m_clock.sleep(delay);
    if (failure) co_return *failure;
    co_return {};
}

QCoro::Task<Result<void>> RecordingTransport::setVolume(QString ip, int volume)
{
    // Not a coroutine itself: it hands on the task from command(), which has already recorded the
    // line by the time this returns.
    return command(Operation::setVolume, QStringLiteral("setVolume %1 %2").arg(ip).arg(volume));
}

QCoro::Task<Result<void>> RecordingTransport::setMute(QString ip, bool muted)
{
    return command(Operation::setMute, QStringLiteral("setMute %1 %2").arg(ip, flag(muted)));
}

QCoro::Task<Result<void>> RecordingTransport::joinGroup(QString memberIP, QString coordinatorUUID)
{
    return command(Operation::joinGroup, QStringLiteral("joinGroup %1 %2").arg(memberIP, coordinatorUUID));
}

QCoro::Task<Result<void>> RecordingTransport::ungroup(QString memberIP)
{
    return command(Operation::ungroup, QStringLiteral("ungroup %1").arg(memberIP));
}

QCoro::Task<Result<void>> RecordingTransport::play(QString coordinatorIP)
{
    return command(Operation::play, QStringLiteral("play %1").arg(coordinatorIP));
}

QCoro::Task<Result<void>> RecordingTransport::pause(QString coordinatorIP)
{
    return command(Operation::pause, QStringLiteral("pause %1").arg(coordinatorIP));
}

QCoro::Task<Result<void>> RecordingTransport::nextTrack(QString coordinatorIP)
{
    return command(Operation::nextTrack, QStringLiteral("nextTrack %1").arg(coordinatorIP));
}

QCoro::Task<Result<void>> RecordingTransport::setNightSound(QString coordinatorIP, bool enabled)
{
    return command(Operation::setNightSound, QStringLiteral("setNightSound %1 %2").arg(coordinatorIP, flag(enabled)));
}

QCoro::Task<Result<void>> RecordingTransport::setSpeechEnhancement(QString coordinatorIP, bool enabled)
{
    return command(Operation::setSpeechEnhancement,
        QStringLiteral("setSpeechEnhancement %1 %2").arg(coordinatorIP, flag(enabled)));
}

QCoro::Task<Result<void>> RecordingTransport::previousTrack(QString coordinatorIP)
{
    return command(Operation::previousTrack, QStringLiteral("previousTrack %1").arg(coordinatorIP));
}

QCoro::Task<Result<void>> RecordingTransport::stop(QString coordinatorIP)
{
    return command(Operation::stop, QStringLiteral("stop %1").arg(coordinatorIP));
}

int RecordingTransport::currentGroupVolume(const QString &coordinatorIP) const
{
    for (const SonosGroup &g : groups) {
        const SonosSpeaker *c = g.coordinator();
        // Groups are found by their coordinator's address, so the address of an ordinary member
        // matches nothing, and a group without a coordinator is passed over.
        if (!c || c->ip != coordinatorIP) continue;
        QList<int> volumes;
        for (const SonosSpeaker &m : g.members)
            volumes.append(m.volume);
        return GroupVolume::of(volumes);
    }
    return 0;
}

QCoro::Task<Result<int>> RecordingTransport::groupVolume(QString coordinatorIP)
{
    // Worked out before the await, so the answer is the volume at the start of the call even if
    // `groups` changes during the delay.
    const int volume = currentGroupVolume(coordinatorIP);
    const Result<void> done
        = co_await command(Operation::groupVolume, QStringLiteral("groupVolume %1").arg(coordinatorIP));
    if (!done) co_return done.error();
    co_return volume;
}

QCoro::Task<Result<void>> RecordingTransport::setGroupVolume(QString coordinatorIP, int volume, bool snapshotFirst)
{
    return command(Operation::setGroupVolume,
        QStringLiteral("setGroupVolume %1 %2%3")
            .arg(coordinatorIP)
            .arg(volume)
            .arg(snapshotFirst ? QStringLiteral(" snapshot") : QString()));
}

QCoro::Task<Result<int>> RecordingTransport::setRelativeGroupVolume(QString coordinatorIP, int adjustment)
{
    // The answer is held to 0 to 100, while the recorded line keeps the adjustment as asked: at
    // volume 95, an adjustment of 10 records 10 and answers 100. It is not stored, so a second
    // call starts from 95 again.
    const int volume = std::clamp(currentGroupVolume(coordinatorIP) + adjustment, 0, 100);
    const Result<void> done = co_await command(Operation::setRelativeGroupVolume,
        QStringLiteral("setRelativeGroupVolume %1 %2").arg(coordinatorIP).arg(adjustment));
    if (!done) co_return done.error();
    co_return volume;
}
