// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SonosStore.h"

#include "EventSubscriptions.h"
#include "GroupingPlanner.h"
#include "GroupVolume.h"
#include "HouseholdEvent.h"
#include "SonosClientError.h"
#include "SonosTransport.h"
#include "store/HouseholdEventMerge.h"
#include "store/NoOpTransport.h"
#include "TransportState.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Holds the shown household and keeps it in step with the speakers through polls, events and user
// actions. Actions such as volume, mute and play edit the groups at once, set a time lock or
// pending window against stale reads, and send the command in a coroutine that takes the edit back
// on failure. Snapshots and events pass through merged(), where locked local values win, and then
// setGroups(), which emits the signals. The coroutines hold the store by QPointer and check it
// after a wait before using it again, because the store may be gone by then.
Q_LOGGING_CATEGORY(lcStore, "halvane.store", QtWarningMsg)

} // namespace

SonosStore::SonosStore(std::unique_ptr<SonosTransport> client, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_clock(clock)
{
}

// Fills the fields directly and not through the setters, since nothing can be connected to the
// signals while the object is still being built.
SonosStore::SonosStore(QList<SonosGroup> previewGroups, std::optional<QString> draggedSpeakerID,
    std::optional<DropTarget> activeDropTarget, Clock &clock, QObject *parent)
    : SonosStore(std::make_unique<NoOpTransport>(), clock, parent)
{
    m_groups = std::move(previewGroups);
    m_lastUpdated = m_clock.now();
    m_draggedSpeakerID = std::move(draggedSpeakerID);
    m_activeDropTarget = std::move(activeDropTarget);
}

SonosStore::~SonosStore() = default;

// --- State -----------------------------------------------------------------------------

SonosStore::DropTargetKind SonosStore::dropTargetKind() const
{
    if (!m_activeDropTarget) return DropTargetKind::None;
    return m_activeDropTarget->kind == DropTarget::Kind::group ? DropTargetKind::Group : DropTargetKind::Ungroup;
}

QString SonosStore::dropTargetGroupID() const
{
    if (!m_activeDropTarget || m_activeDropTarget->kind != DropTarget::Kind::group) return {};
    return m_activeDropTarget->coordinatorID;
}

// --- Derived ---------------------------------------------------------------------------

bool SonosStore::anyPlaying() const
{
    return std::any_of(m_groups.cbegin(), m_groups.cend(),
        [](const SonosGroup &g) { return TransportStates::isPlaying(g.transportState); });
}

int SonosStore::totalSpeakerCount() const
{
    int total = 0;
    for (const SonosGroup &g : m_groups)
        total += static_cast<int>(g.members.size());
    return total;
}

// Returns a copy, so the result stays usable after the groups are replaced. It is empty when
// nothing is dragged and also when the dragged speaker has left the household.
std::optional<SonosSpeaker> SonosStore::draggedSpeaker() const
{
    if (!m_draggedSpeakerID) return std::nullopt;
    if (const SonosSpeaker *s = findSpeaker(*m_draggedSpeakerID)) return *s;
    return std::nullopt;
}

QString SonosStore::draggedSpeakerName() const
{
    const auto speaker = draggedSpeaker();
    return speaker ? speaker->name : QString();
}

bool SonosStore::draggedSpeakerIsHomeTheater() const
{
    const auto speaker = draggedSpeaker();
    return speaker && speaker->isHomeTheater;
}

bool SonosStore::draggedSpeakerIsInMultiGroup() const
{
    if (!m_draggedSpeakerID) return false;
    for (const SonosGroup &g : m_groups)
        for (const SonosSpeaker &m : g.members)
            if (m.id == *m_draggedSpeakerID) return g.isMultiSpeaker();
    return false;
}

QString SonosStore::groupName(const QString &groupID) const
{
    const SonosGroup *group = findGroup(groupID);
    const SonosSpeaker *coordinator = group ? group->coordinator() : nullptr;
    // The fallback covers an unknown group as well as one whose coordinator is not among its
    // members.
    return coordinator ? coordinator->name : tr("Group");
}

// A picture of the values computed from the groups and the drag. A setter that changes either
// takes it before the change and hands it to emitDerivedChanges() afterwards, which signals just
// the values that differ.
SonosStore::Derived SonosStore::derived() const
{
    return { anyPlaying(), totalSpeakerCount(), draggedSpeaker(), draggedSpeakerIsInMultiGroup() };
}

void SonosStore::emitDerivedChanges(const Derived &before)
{
    const Derived now = derived();
    if (now.anyPlaying != before.anyPlaying) Q_EMIT anyPlayingChanged();
    if (now.totalSpeakerCount != before.totalSpeakerCount) Q_EMIT totalSpeakerCountChanged();
    if (now.draggedSpeaker != before.draggedSpeaker) Q_EMIT draggedSpeakerChanged();
    if (now.draggedSpeakerIsInMultiGroup != before.draggedSpeakerIsInMultiGroup)
        Q_EMIT draggedSpeakerIsInMultiGroupChanged();
}

// --- Lookups and local edits -------------------------------------------------------------

const SonosSpeaker *SonosStore::findSpeaker(const QString &id) const
{
    // The pointer leads into m_groups and dies when setGroups() replaces the list, so callers copy
    // what they need, such as the address, before a local edit.
    for (const SonosGroup &g : m_groups)
        for (const SonosSpeaker &m : g.members)
            if (m.id == id) return &m;
    return nullptr;
}

const SonosGroup *SonosStore::findGroup(const QString &groupID) const
{
    for (const SonosGroup &g : m_groups)
        if (g.coordinatorID == groupID) return &g;
    return nullptr;
}

// Edits a copy and hands it to setGroups(), which compares it with the shown list. An edit that
// changes nothing therefore emits nothing, and an unknown id is ignored.
void SonosStore::updateLocalSpeaker(const QString &id, const std::function<void(SonosSpeaker &)> &mutate)
{
    QList<SonosGroup> edited = m_groups;
    for (SonosGroup &g : edited) {
        for (SonosSpeaker &m : g.members) {
            if (m.id == id) {
                mutate(m);
                setGroups(std::move(edited), SonosMotion::Kind::None);
                // The loop must end here: its references point into a list that has just been
                // moved away.
                return;
            }
        }
    }
}

void SonosStore::updateLocalGroup(const QString &groupID, const std::function<void(SonosGroup &)> &mutate)
{
    QList<SonosGroup> edited = m_groups;
    for (SonosGroup &g : edited) {
        if (g.coordinatorID == groupID) {
            mutate(g);
            setGroups(std::move(edited), SonosMotion::Kind::None);
            return;
        }
    }
}

QDateTime SonosStore::nowPlus(Duration duration) const
{
    // The count is passed on as milliseconds, so Duration has to be a millisecond type.
    return m_clock.now().addMSecs(duration.count());
}

bool SonosStore::isLocked(const QHash<QString, QDateTime> &locks, const QString &key, const QDateTime &now) const
{
    const auto until = locks.constFind(key);
    // The end itself is outside the lock. Expired entries may stay in the hash, as they simply
    // count as unlocked.
    return until != locks.constEnd() && now < *until;
}

// --- Setters ---------------------------------------------------------------------------

void SonosStore::setLastMotion(SonosMotion::Kind motion)
{
    if (m_lastMotion == motion) return;
    m_lastMotion = motion;
    Q_EMIT lastMotionChanged();
}

void SonosStore::setGroups(QList<SonosGroup> groups, SonosMotion::Kind motion)
{
    // An equal list leaves even the last motion alone, so a poll without news triggers no
    // animation.
    if (groups == m_groups) return;
    // Set before the groups change, so a handler of groupsChanged already reads the motion that
    // belongs to this change.
    setLastMotion(motion);
    const Derived before = derived();
    m_groups = std::move(groups);
    Q_EMIT groupsChanged();
    emitDerivedChanges(before);
}

void SonosStore::setIsRefreshing(bool refreshing)
{
    if (m_isRefreshing == refreshing) return;
    m_isRefreshing = refreshing;
    Q_EMIT isRefreshingChanged();
}

void SonosStore::setLastUpdated(std::optional<QDateTime> when)
{
    if (m_lastUpdated == when) return;
    m_lastUpdated = std::move(when);
    Q_EMIT lastUpdatedChanged();
}

void SonosStore::setErrorMessage(std::optional<QString> message, SonosMotion::Kind motion)
{
    if (m_errorMessage == message) return;
    setLastMotion(motion);
    m_errorMessage = std::move(message);
    Q_EMIT errorMessageChanged();
}

void SonosStore::setDraggedSpeakerID(std::optional<QString> id, SonosMotion::Kind motion)
{
    if (m_draggedSpeakerID == id) return;
    setLastMotion(motion);
    // The dragged speaker's derived values depend on this id, so they are captured before it
    // changes.
    const Derived before = derived();
    m_draggedSpeakerID = std::move(id);
    Q_EMIT draggedSpeakerIDChanged();
    emitDerivedChanges(before);
}

void SonosStore::setDragLocation(QPointF location)
{
    if (m_dragLocation == location) return;
    m_dragLocation = location;
    Q_EMIT dragLocationChanged();
}

void SonosStore::setActiveDropTarget(std::optional<DropTarget> target, SonosMotion::Kind motion)
{
    if (m_activeDropTarget == target) return;
    setLastMotion(motion);
    m_activeDropTarget = std::move(target);
    Q_EMIT activeDropTargetChanged();
}

// --- Polling and refresh ---------------------------------------------------------------

void SonosStore::startPolling(bool initialRefresh)
{
    // A token means a loop is already running; a second call must not start another one beside it.
    if (m_pollTask) return;
    m_pollTask = std::make_shared<TaskToken>();
    runPolling(QPointer<SonosStore>(this), m_pollTask, initialRefresh);
}

// The token ties the loop to one start. After restartPolling() the old loop may still be asleep,
// but it finds its own token cancelled when it wakes and ends without polling.
QCoro::Task<> SonosStore::runPolling(QPointer<SonosStore> self, std::shared_ptr<TaskToken> token, bool initialRefresh)
{
    if (!self) co_return;
    Clock *clock = &self->m_clock;
    if (initialRefresh) co_await self->refreshAsync(true);
    for (;;) {
        if (token->cancelled || !self) co_return;
        // Remembered so that onCoverageChanged() can tell whether the sleep now running is longer
        // than the interval now needed.
        self->m_currentWait = self->pollInterval();
        co_await clock->sleep(self->m_currentWait);
        if (token->cancelled || !self) co_return;
        // A snapshot would disturb a drag or a volume change on its way out. The pass is skipped,
        // and the next try comes after another full wait.
        if (self->m_draggedSpeakerID || self->hasPendingVolumeSend()) continue;
        // With the panel closed only the icon shows; opening it starts a full refresh.
        const bool iconOnly = !self->m_isMenuOpen && !self->m_groups.isEmpty();
        // With no groups shown, even a poll with the panel closed reads everything, because there
        // are no local volumes to fall back on.
        co_await self->refreshAsync(false, iconOnly ? RefreshScope::transportOnly : RefreshScope::everything);
    }
}

void SonosStore::setMenuOpen(bool open)
{
    if (open == m_isMenuOpen) return;
    m_isMenuOpen = open;
    Q_EMIT isMenuOpenChanged();
    // Needs the new flag in place, since pollInterval() reads it. Where polling was never started
    // this does nothing, so opening the panel cannot start the loop.
    restartPolling();
    if (open) refresh(false);
}

void SonosStore::restartPolling()
{
    if (!m_pollTask) return;
    // The old token is cancelled before it is dropped; the sleeping loop holds its own reference
    // and would otherwise go on next to the new one.
    m_pollTask->cancelled = true;
    m_pollTask.reset();
    startPolling(false);
}

// Chooses the wait before the next poll: the long interval with the panel closed, the short one
// while something must be read by polling, and otherwise a wait that ends when the first
// backed-off speaker is due.
std::chrono::seconds SonosStore::pollInterval() const
{
    if (!m_isMenuOpen) return menuClosedPollInterval;
    if (needsQuickPolls()) return menuOpenPollInterval;
    // Only speakers that wait out a back-off: the poll comes when the first is due.
    const std::chrono::milliseconds now = m_clock.elapsed();
    // The long interval is the upper limit, and also the result when no speaker is backed off.
    std::chrono::milliseconds first = menuClosedPollInterval;
    for (const Unanswered &u : m_unanswered)
        first = std::min(first, std::max(u.retryAt - now, std::chrono::milliseconds(menuOpenPollInterval)));
    // Rounded up so that the poll does not come just before the retry is due: 7.2 seconds left, if
    // within both limits, gives a wait of 8.
    return std::chrono::ceil<std::chrono::seconds>(first);
}

bool SonosStore::isBackedOff(const QString &speakerID) const
{
    const auto it = m_unanswered.constFind(speakerID);
    // Retry times are measured with elapsed(), not with the date and time that the locks use, so
    // the two must not be compared with each other.
    return it != m_unanswered.constEnd() && m_clock.elapsed() < it->retryAt;
}

bool SonosStore::needsQuickPolls() const
{
    // Without attached subscriptions there is no coverage to look at, and the flag from
    // setEventsLive() decides alone.
    if (!m_events) return !m_eventsLive;
    if (m_groups.isEmpty()) return true;
    const EventSubscriptions::Coverage coverage = m_events->coverage();
    if (!coverage.topology) return true;
    // Quick polls can stop only when events cover each coordinator's transport and each member's
    // rendering. A backed-off speaker is exempt, because readPlan() would leave it out anyway.
    for (const SonosGroup &g : m_groups) {
        if (!coverage.transport.contains(g.coordinatorID) && !isBackedOff(g.coordinatorID)) return true;
        for (const SonosSpeaker &m : g.members)
            if (!coverage.rendering.contains(m.id) && !isBackedOff(m.id)) return true;
    }
    return false;
}

// Says what the next poll may leave out: values that events already deliver, and speakers still
// waiting out a back-off. keepingUnread() must later get the same plan, or it could not tell which
// fetched values were really read.
ReadPlan SonosStore::readPlan(RefreshScope scope) const
{
    ReadPlan plan;
    plan.transportOnly = scope == RefreshScope::transportOnly;
    const EventSubscriptions::Coverage coverage = m_events ? m_events->coverage() : EventSubscriptions::Coverage {};
    for (const SonosGroup &g : m_groups) {
        if (coverage.transport.contains(g.coordinatorID) || isBackedOff(g.coordinatorID))
            plan.skipTransport.insert(g.coordinatorID);
        for (const SonosSpeaker &m : g.members)
            if (coverage.rendering.contains(m.id) || isBackedOff(m.id)) plan.skipRendering.insert(m.id);
    }
    // The desktop's media controls show the active group's now playing with the panel closed.
    const QString active = activeGroupID();
    if (plan.transportOnly && !active.isEmpty()) plan.nowPlayingOf.insert(active);
    return plan;
}

// Fills the values a fetch did not read with the ones shown now, so that they do not reach the
// panel as if they were news. Which groups and members exist comes from the fetch alone, and a
// speaker or group not shown yet keeps its fetched values.
QList<SonosGroup> SonosStore::keepingUnread(
    QList<SonosGroup> fetched, const ReadPlan &plan, const QSet<QString> &unanswered) const
{
    for (SonosGroup &group : fetched) {
        for (SonosSpeaker &member : group.members) {
            const bool unread
                = plan.transportOnly || plan.skipRendering.contains(member.id) || unanswered.contains(member.id);
            const SonosSpeaker *local = unread ? findSpeaker(member.id) : nullptr;
            if (!local) continue;
            member.volume = local->volume;
            member.isMuted = local->isMuted;
        }
        const SonosGroup *local = findGroup(group.coordinatorID);
        if (!local) continue;
        const bool transportUnread
            = plan.skipTransport.contains(group.coordinatorID) || unanswered.contains(group.coordinatorID);
        // In an icon-only poll with group A active and all speakers answering, A takes its state
        // and track from the fetch, while another group B takes just its state and keeps the shown
        // track. Both keep the shown equaliser settings.
        const bool nowPlayingUnread
            = transportUnread || (plan.transportOnly && !plan.nowPlayingOf.contains(group.coordinatorID));
        if (transportUnread) group.transportState = local->transportState;
        if (nowPlayingUnread) group.nowPlaying = local->nowPlaying;
        if (nowPlayingUnread || plan.transportOnly || plan.skipRendering.contains(group.coordinatorID))
            group.homeTheaterAudio = local->homeTheaterAudio;
    }
    return fetched;
}

// Keeps the record of speakers that did not answer, from which isBackedOff() and markResponding()
// work. An answer clears a speaker's record, and each further miss lengthens its back-off.
void SonosStore::noteAnswers(const QList<SonosGroup> &fetched, const ReadPlan &plan, const QSet<QString> &unanswered)
{
    const std::chrono::milliseconds now = m_clock.elapsed();
    QSet<QString> present;
    for (const SonosGroup &group : fetched) {
        for (const SonosSpeaker &member : group.members) {
            present.insert(member.id);
            // A speaker counts as asked if its rendering was read or, for a coordinator, its
            // transport. One that was not asked proves nothing either way, so its record stays as
            // it is.
            const bool asked = (!plan.transportOnly && !plan.skipRendering.contains(member.id))
                || (member.id == group.coordinatorID && !plan.skipTransport.contains(member.id));
            if (!asked) continue;
            if (!unanswered.contains(member.id)) {
                m_unanswered.remove(member.id);
                continue;
            }
            Unanswered &u = m_unanswered[member.id];
            // The old count is used and then raised, so the first miss waits one short interval,
            // the second two and the third four. The exponent stops at 8, which is 256 intervals,
            // and unansweredRetryLimit caps the result.
            const int doublings = std::min(u.polls++, 8);
            u.retryAt = now
                + std::min<std::chrono::milliseconds>(
                    menuOpenPollInterval * (qint64(1) << doublings), unansweredRetryLimit);
        }
    }
    // One that left the topology is asked at once when it shows up again.
    for (auto it = m_unanswered.begin(); it != m_unanswered.end();)
        it = present.contains(it.key()) ? std::next(it) : m_unanswered.erase(it);
}

// One missed read is tolerated; from the second in a row the member is shown as not responding.
// During a refresh this must run after noteAnswers(), which updates the counts.
void SonosStore::markResponding(QList<SonosGroup> &groups) const
{
    for (SonosGroup &group : groups)
        for (SonosSpeaker &member : group.members)
            // A backend that already knows a member does not answer says so itself.
            member.isResponding = member.isResponding && m_unanswered.value(member.id).polls < 2;
}

// --- Events ----------------------------------------------------------------------------

void SonosStore::attachEvents(EventSubscriptions *events)
{
    m_events = events;
    connect(events, &EventSubscriptions::eventReceived, this, &SonosStore::applyEvent);
    connect(events, &EventSubscriptions::coverageChanged, this, &SonosStore::onCoverageChanged);
    connect(events, &EventSubscriptions::liveChanged, this, &SonosStore::onCoverageChanged);
    // Called once by hand, because signals sent before the connection was made have been missed.
    onCoverageChanged();
}

void SonosStore::onCoverageChanged()
{
    if (!m_events) return;
    m_eventsLive = m_events->isLive();
    // Losing events brings the quick cadence back at once; gaining them waits out the pass.
    if (pollInterval() < m_currentWait) restartPolling();
}

// The flag affects the interval only while no subscriptions are attached; with them,
// needsQuickPolls() goes by their coverage.
void SonosStore::setEventsLive(bool live)
{
    if (live == m_eventsLive) return;
    const std::chrono::seconds before = pollInterval();
    m_eventsLive = live;
    // Losing events brings the quick cadence back at once; gaining them waits out the pass.
    if (pollInterval() < before) restartPolling();
}

void SonosStore::applyEvent(const HouseholdEvent &event)
{
    const QDateTime now = m_clock.now();
    // Like a poll, nothing but volume and equaliser news lands inside the pending window;
    // those two have their own locks in merged().
    const bool windowOpen = m_pendingMutationUntil && now < *m_pendingMutationUntil;
    if (windowOpen && event.service != EventService::renderingControl) return;
    // Applied now and also queued, because the snapshot under way may have been read before this
    // change and would undo it. refreshAsync() replays the queue on top of what it read, and the
    // size limit keeps it bounded.
    if (m_isRefreshing && m_eventsDuringRefresh.size() < maxEventsDuringRefresh) m_eventsDuringRefresh.append(event);
    if (m_groups.isEmpty()) return; // nothing shown yet: the first snapshot brings it all
    // A speaker that sends events answers again.
    const bool answersAgain = m_unanswered.remove(event.speakerID) > 0;
    std::optional<QList<SonosGroup>> applied = HouseholdEventMerge::applying(event, m_groups);
    // The event names a speaker or group whose state is unknown, so a snapshot is needed. It is
    // not forced and therefore still respects the pending window.
    if (!applied) {
        refresh(false);
        return;
    }
    if (answersAgain) markResponding(*applied);
    const SonosMotion::Kind motion = m_isMenuOpen ? SonosMotion::Kind::Settle : SonosMotion::Kind::None;
    // Events go through the same locks as polls; otherwise a late volume report would pull back a
    // slider the user has just moved.
    setGroups(merged(*applied, now, RefreshScope::everything), motion);
}

void SonosStore::refresh(bool force)
{
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    refreshAsync(force);
}

QCoro::Task<> SonosStore::refreshAsync(bool force)
{
    return refreshAsync(force, RefreshScope::everything);
}

// Reads the household and merges the result into the shown groups. One refresh runs at a time, and
// an unforced one is dropped inside the pending window, where the speakers may still report the
// state from before a command.
QCoro::Task<> SonosStore::refreshAsync(bool force, RefreshScope scope)
{
    if (!force && m_pendingMutationUntil && m_clock.now() < *m_pendingMutationUntil) co_return;
    if (m_isRefreshing) {
        // Asked for everything during an icon-only poll (the panel opened): once that is in.
        if (scope == RefreshScope::everything && m_refreshScope == RefreshScope::transportOnly)
            m_fullRefreshAfter = m_fullRefreshAfter.value_or(false) || force;
        co_return;
    }
    setIsRefreshing(true);
    m_refreshScope = scope;

    QPointer<SonosStore> self(this);
    // An own reference keeps the transport alive through the fetch, even if the store is destroyed
    // meanwhile.
    const std::shared_ptr<SonosTransport> client = m_client;
    // A forced refresh reads everything; a poll only what events do not bring.
    ReadPlan plan;
    plan.transportOnly = scope == RefreshScope::transportOnly;
    // Without a plan the skip lists stay empty, so a forced refresh also asks speakers that are
    // backed off.
    if (!force) plan = readPlan(scope);
    Result<HouseholdSnapshot> fetched = co_await client->fetch(plan);
    if (!self) co_return;

    if (!fetched.ok()) {
        // Named once per kind of failure, not on every poll.
        if (m_lastRefreshFailure != fetched.error().description) {
            m_lastRefreshFailure = fetched.error().description;
            qCWarning(lcStore).noquote() << "refresh failed:" << m_lastRefreshFailure;
        }
        m_controlRefused = SonosClientError::kindOf(fetched.error()) == SonosClientError::Kind::upnpDisabled;
        // Shown only when there is nothing else to show; otherwise the last known groups stay on
        // the panel without a message.
        if (m_groups.isEmpty()) setErrorMessage(fetched.error().description, SonosMotion::Kind::None);
    } else {
        m_lastRefreshFailure.clear();
        // Merged against the state as it is now: edits made during the fetch count.
        const QDateTime now = m_clock.now();
        const HouseholdSnapshot &read = fetched.value();
        // The fetch reports that it read no track after all. With the set emptied, keepingUnread()
        // keeps the shown track for those groups too.
        if (read.nowPlayingUnread) plan.nowPlayingOf.clear();
        noteAnswers(read.groups, plan, read.unanswered);
        QList<SonosGroup> kept = keepingUnread(read.groups, plan, read.unanswered);
        markResponding(kept);
        // The order matters: unread values are filled in first, then the locks apply, then the
        // queued events in the order they came. Each event passes the locks again, and one that
        // would need a snapshot of its own is skipped.
        QList<SonosGroup> merged = this->merged(kept, now, RefreshScope::everything);
        // Events that came while the snapshot was read are newer than what it read.
        for (const HouseholdEvent &event : std::exchange(m_eventsDuringRefresh, {}))
            if (auto applied = HouseholdEventMerge::applying(event, merged))
                merged = this->merged(*applied, now, RefreshScope::everything);
        // Nothing new was read and no error is showing, so only the time is updated and the last
        // motion stays as it was.
        if (merged == m_groups && !m_errorMessage) {
            setLastUpdated(now);
        } else {
            const SonosMotion::Kind motion = m_isMenuOpen ? SonosMotion::Kind::Settle : SonosMotion::Kind::None;
            setLastMotion(motion);
            setGroups(std::move(merged), motion);
            setErrorMessage(std::nullopt, motion);
            setLastUpdated(now);
        }
    }
    // Must come before the follow-up below, which would otherwise find a refresh still running and
    // return at once.
    setIsRefreshing(false);
    if (const std::optional<bool> forced = std::exchange(m_fullRefreshAfter, std::nullopt))
        co_await refreshAsync(*forced, RefreshScope::everything);
}

// Lets locked local values win over incoming ones. Membership and order come from the incoming
// list, and values are taken from the shown groups by id.
QList<SonosGroup> SonosStore::merged(const QList<SonosGroup> &fetched, const QDateTime &now, RefreshScope scope) const
{
    if (scope == RefreshScope::transportOnly) {
        // An icon-only list first has its unread parts filled from the shown groups, then goes
        // through the full merge; the second call uses the other scope, so it recurses just once.
        ReadPlan plan;
        plan.transportOnly = true;
        return merged(keepingUnread(fetched, plan, {}), now, RefreshScope::everything);
    }
    QList<SonosGroup> result = fetched;
    for (SonosGroup &group : result) {
        for (SonosSpeaker &member : group.members) {
            // Volume and mute share one lock, since a volume change can also unmute.
            if (!isLocked(m_volumeLockUntil, member.id, now)) continue;
            if (const SonosSpeaker *local = findSpeaker(member.id)) {
                member.volume = local->volume;
                member.isMuted = local->isMuted;
            }
        }
        if (isLocked(m_eqLockUntil, group.coordinatorID, now) && group.nowPlaying.isTVInput) {
            const SonosGroup *local = findGroup(group.coordinatorID);
            // A local group without settings has nothing to protect, so the fetched ones stand
            // even under the lock.
            if (local && local->homeTheaterAudio) group.homeTheaterAudio = local->homeTheaterAudio;
        }
    }
    return result;
}

// --- User actions ----------------------------------------------------------------------

void SonosStore::setVolume(const QString &speakerID, int volume, bool immediate)
{
    const SonosSpeaker *speaker = findSpeaker(speakerID);
    if (!speaker) return;
    // Copied now because the local edit further down replaces the list that the speaker pointer
    // leads into.
    const QString ip = speaker->ip;
    const int clamped = std::clamp(volume, 0, 100);
    // The unmute belongs to the first volume that is really sent, whichever change of a
    // debounced burst that turns out to be: a cancelled send hands it on.
    if (clamped > 0 && speaker->isMuted) m_pendingUnmute.insert(speakerID);
    if (const SonosGroup *group = groupOfSpeaker(speakerID)) {
        // One member moved: a group gesture after this scales from the new levels.
        if (auto it = m_groupVolumeGestures.find(group->coordinatorID); it != m_groupVolumeGestures.end())
            it->until = QDateTime();
        setActedOn(group->coordinatorID);
    }

    // Only the first change of a burst is recorded, and before the local edit. Dragging from 20
    // through 25 to 30 keeps 20, so a failed send returns to 20 and not to 25.
    if (!m_volumeBeforeSend.contains(speakerID))
        m_volumeBeforeSend.insert(speakerID, { speaker->volume, speaker->isMuted });
    updateLocalSpeaker(speakerID, [&](SonosSpeaker &s) {
        s.volume = clamped;
        if (clamped > 0 && s.isMuted) s.isMuted = false;
    });
    m_volumeLockUntil.insert(speakerID, nowPlus(volumeLock));

    // Each change cancels the send before it, so of a quick burst only the last volume goes out
    // once the debounce has passed.
    if (const auto previous = m_volumeSendTasks.value(speakerID)) previous->cancelled = true;
    auto token = std::make_shared<TaskToken>();
    m_volumeSendTasks.insert(speakerID, token);
    sendVolume(QPointer<SonosStore>(this), token, speakerID, ip, clamped, immediate);
}

QCoro::Task<> SonosStore::sendVolume(QPointer<SonosStore> self, std::shared_ptr<TaskToken> token, QString speakerID,
    QString ip, int volume, bool immediate)
{
    const std::shared_ptr<SonosTransport> client = self->m_client;
    Clock *clock = &self->m_clock;
    // Only the send of this task's own entry may clear it; a newer edit has its own. A failed
    // send shows the volume from before the edits again at once, not after the lock.
    const auto finish = [&](bool failed = false) {
        // A cancelled or replaced send must leave the record and the lock alone: they now belong
        // to the newer edit, which still needs the volume from before the burst.
        if (token->cancelled || !self || self->m_volumeSendTasks.value(speakerID) != token) return;
        self->m_volumeSendTasks.remove(speakerID);
        const auto before = self->m_volumeBeforeSend.take(speakerID);
        if (!failed) return;
        // The lock goes first, so the next poll or event may correct the restored level.
        self->m_volumeLockUntil.remove(speakerID);
        self->updateLocalSpeaker(speakerID, [before](SonosSpeaker &s) {
            s.volume = before.first;
            s.isMuted = before.second;
        });
    };

    if (!immediate) co_await clock->sleep(volumeDebounce);
    if (token->cancelled || !self) co_return;
    // Removing the entry claims the unmute for this send, so it goes out once. It precedes the
    // volume, and if it fails the volume is not sent at all.
    if (self->m_pendingUnmute.remove(speakerID)) {
        const Result<void> unmuted = co_await client->setMute(ip, false);
        if (self) self->noteCommandResult(unmuted);
        if (!unmuted.ok() || !self) {
            finish(!unmuted.ok());
            co_return;
        }
    }
    const Result<void> sent = co_await client->setVolume(ip, volume);
    if (self) self->noteCommandResult(sent);
    finish(!sent.ok());
}

void SonosStore::toggleMute(const QString &speakerID)
{
    const SonosSpeaker *speaker = findSpeaker(speakerID);
    if (!speaker) return;
    const QString ip = speaker->ip;
    const bool muted = !speaker->isMuted;
    if (const SonosGroup *group = groupOfSpeaker(speakerID)) setActedOn(group->coordinatorID);
    m_pendingUnmute.remove(speakerID); // the explicit choice replaces a slider's unmute
    updateLocalSpeaker(speakerID, [muted](SonosSpeaker &s) { s.isMuted = muted; });
    m_volumeLockUntil.insert(speakerID, nowPlus(volumeLock));
    // Success triggers no refresh, and neither does failure: the restore below is enough, and it
    // acts only while the speaker still shows the refused choice.
    sendCommand(
        QPointer<SonosStore>(this), [ip, muted](SonosTransport &t) { return t.setMute(ip, muted); }, std::nullopt,
        std::nullopt,
        [speakerID, muted](SonosStore &store) {
            const SonosSpeaker *shown = store.findSpeaker(speakerID);
            if (!shown || shown->isMuted != muted) return; // changed since
            store.m_volumeLockUntil.remove(speakerID);
            store.updateLocalSpeaker(speakerID, [muted](SonosSpeaker &s) { s.isMuted = !muted; });
        });
}

void SonosStore::togglePlayPause(const QString &groupID)
{
    const SonosGroup *group = findGroup(groupID);
    const SonosSpeaker *coordinator = group ? group->coordinator() : nullptr;
    if (!coordinator) return;
    const QString ip = coordinator->ip;
    setActedOn(groupID);
    const bool wasPlaying = TransportStates::isPlaying(group->transportState);
    // Read before the local edit, which makes the group pointer invalid.
    const TransportState before = group->transportState;
    const TransportState shown = wasPlaying ? TransportState::paused : TransportState::playing;
    updateLocalGroup(groupID, [shown](SonosGroup &g) { g.transportState = shown; });
    // Keeps unforced polls and all but rendering events out while the speaker changes over; they
    // could still carry the old state and make the button flicker.
    m_pendingMutationUntil = nowPlus(playPauseWindow);
    // After success the forced refresh waits for the speaker to settle; after a failure it follows
    // at once. Being forced, it is not held up by the pending window.
    sendCommand(
        QPointer<SonosStore>(this),
        [ip, wasPlaying](SonosTransport &t) { return wasPlaying ? t.pause(ip) : t.play(ip); }, playPauseSettle, 0ms,
        transportRestorer(groupID, before, shown));
}

std::function<void(SonosStore &)> SonosStore::transportRestorer(
    const QString &groupID, TransportState before, TransportState shown)
{
    return [groupID, before, shown](SonosStore &store) {
        // Ended early, because after a failed command there is no new state left to protect from
        // polls and events.
        store.m_pendingMutationUntil.reset();
        const SonosGroup *group = store.findGroup(groupID);
        // Put back only if the group still shows the state this command set; anything newer stays.
        if (group && group->transportState == shown)
            store.updateLocalGroup(groupID, [before](SonosGroup &g) { g.transportState = before; });
    };
}

void SonosStore::nextTrack(const QString &groupID)
{
    skipTrack(groupID, true);
}

void SonosStore::previousTrack(const QString &groupID)
{
    skipTrack(groupID, false);
}

void SonosStore::skipTrack(const QString &groupID, bool forward)
{
    const SonosGroup *group = findGroup(groupID);
    const SonosSpeaker *coordinator = group ? group->coordinator() : nullptr;
    if (!coordinator) return;
    const QString ip = coordinator->ip;
    setActedOn(groupID);
    // Nothing is edited locally, because the next track is not known here. The refresh that
    // follows brings it, after the same wait whether the command worked or not.
    sendCommand(
        QPointer<SonosStore>(this),
        [ip, forward](SonosTransport &t) { return forward ? t.nextTrack(ip) : t.previousTrack(ip); }, nextTrackSettle,
        nextTrackSettle);
}

void SonosStore::play(const QString &groupID)
{
    const SonosGroup *group = findGroup(groupID);
    // Checked first because the toggle would pause a group that is already playing. pause() has
    // the opposite check.
    if (group && !TransportStates::isPlaying(group->transportState)) togglePlayPause(groupID);
}

void SonosStore::pause(const QString &groupID)
{
    const SonosGroup *group = findGroup(groupID);
    if (group && TransportStates::isPlaying(group->transportState)) togglePlayPause(groupID);
}

void SonosStore::stop(const QString &groupID)
{
    const SonosGroup *group = findGroup(groupID);
    const SonosSpeaker *coordinator = group ? group->coordinator() : nullptr;
    // A group already stopped gets no command and does not become the active one.
    if (!coordinator || group->transportState == TransportState::stopped) return;
    const QString ip = coordinator->ip;
    const TransportState before = group->transportState;
    setActedOn(groupID);
    updateLocalGroup(groupID, [](SonosGroup &g) { g.transportState = TransportState::stopped; });
    m_pendingMutationUntil = nowPlus(playPauseWindow);
    sendCommand(
        QPointer<SonosStore>(this), [ip](SonosTransport &t) { return t.stop(ip); }, playPauseSettle, 0ms,
        transportRestorer(groupID, before, TransportState::stopped));
}

int SonosStore::groupVolume(const QString &groupID) const
{
    const SonosGroup *group = findGroup(groupID);
    if (!group) return 0;
    QList<int> volumes;
    for (const SonosSpeaker &m : group->members)
        volumes.append(m.volume);
    return GroupVolume::of(volumes);
}

// Moves a whole group in proportion. Calls close together form one gesture that scales from the
// levels at its start, because scaling each step from the last would add up rounding and lose the
// balance between the members.
void SonosStore::setGroupVolume(const QString &groupID, int volume, bool immediate)
{
    const SonosGroup *group = findGroup(groupID);
    const SonosSpeaker *coordinator = group ? group->coordinator() : nullptr;
    if (!coordinator) return;
    const QString ip = coordinator->ip;
    setActedOn(groupID);
    const QDateTime now = m_clock.now();
    // A first call creates an empty entry whose end time is not valid, so the check below starts a
    // new gesture.
    GroupVolumeGesture &gesture = m_groupVolumeGestures[groupID];
    // The gesture goes on only before its end and with exactly the same members; equal size
    // together with the id check below makes the two sets equal.
    bool sameMembers = gesture.until.isValid() && now < gesture.until && gesture.base.size() == group->members.size();
    for (const SonosSpeaker &m : group->members)
        sameMembers = sameMembers && gesture.base.contains(m.id);
    if (!sameMembers) {
        gesture.base.clear();
        for (const SonosSpeaker &m : group->members)
            gesture.base.insert(m.id, m.volume);
        // Tells sendGroupVolume() to have the speaker take a snapshot too, so that both sides
        // scale from the same start.
        gesture.snapshotPending = true;
    }
    // Each call moves the end on, so a gesture lasts as long as the pauses between its steps are
    // shorter than the lock.
    gesture.until = nowPlus(volumeLock);
    gesture.target = std::clamp(volume, 0, 100);

    // Put into member order, because a hash has none and the scaled values are written back by
    // position.
    QList<int> base;
    for (const SonosSpeaker &m : group->members) {
        base.append(gesture.base.value(m.id));
        m_volumeLockUntil.insert(m.id, gesture.until);
    }
    const QList<int> scaled = GroupVolume::scaled(base, gesture.target);
    updateLocalGroup(groupID, [&scaled](SonosGroup &g) { // `group` is stale from here on
        for (qsizetype i = 0; i < g.members.size() && i < scaled.size(); ++i)
            g.members[i].volume = scaled[i];
    });

    if (const auto previous = m_groupVolumeSendTasks.value(groupID)) previous->cancelled = true;
    auto token = std::make_shared<TaskToken>();
    m_groupVolumeSendTasks.insert(groupID, token);
    sendGroupVolume(QPointer<SonosStore>(this), token, groupID, ip, immediate);
}

void SonosStore::changeGroupVolume(const QString &groupID, int delta)
{
    if (delta == 0) return;
    const auto gesture = m_groupVolumeGestures.constFind(groupID);
    // Steps add to the value being sent, so a fast wheel does not lose notches to rounding.
    const bool inGesture = gesture != m_groupVolumeGestures.constEnd() && m_clock.now() < gesture->until;
    // Once a gesture has a target of 30, three steps of +2 reach 36, whatever level the members'
    // rounded volumes add up to. Outside a gesture the shown group volume is the start.
    setGroupVolume(groupID, (inGesture ? gesture->target : groupVolume(groupID)) + delta, false);
}

void SonosStore::scrollGroupVolume(const QString &groupID, int angleDelta)
{
    constexpr int notch = 120;
    // The wheel travel for one volume step. It is an integer division, so volumePerWheelNotch must
    // lie between 1 and 120 or a step would be zero wide.
    constexpr int perStep = notch / volumePerWheelNotch;
    // What is left of a step is carried over per group, so fine touchpad movements add up. If a
    // step were 60, two deltas of 40 would give one step and leave 20.
    const int total = m_wheelRemainders.value(groupID) + angleDelta;
    const int steps = total / perStep; // towards zero, so a reversed turn starts afresh
    m_wheelRemainders.insert(groupID, total - steps * perStep);
    if (steps != 0) changeGroupVolume(groupID, steps);
}

QCoro::Task<> SonosStore::sendGroupVolume(
    QPointer<SonosStore> self, std::shared_ptr<TaskToken> token, QString groupID, QString ip, bool immediate)
{
    const std::shared_ptr<SonosTransport> client = self->m_client;
    Clock *clock = &self->m_clock;
    if (!immediate) co_await clock->sleep(volumeDebounce);
    if (token->cancelled || !self) co_return;
    // Looked up only after the debounce, so the newest target is sent. The gesture may also be
    // gone by now, and then there is nothing to send.
    const auto gesture = self->m_groupVolumeGestures.find(groupID);
    if (gesture == self->m_groupVolumeGestures.end()) co_return;
    // Cleared on use, so only one send of a gesture asks for the snapshot. The iterator must not
    // be used after the wait, as the hash can change; the code below searches again.
    const bool snapshot = std::exchange(gesture->snapshotPending, false);
    const Result<void> sent = co_await client->setGroupVolume(ip, gesture->target, snapshot);
    if (!self) co_return;
    if (!sent.ok() && snapshot) {
        // The speaker may not hold the snapshot: the next step takes one again.
        if (auto it = self->m_groupVolumeGestures.find(groupID); it != self->m_groupVolumeGestures.end())
            it->snapshotPending = true;
    }
    // A cancelled send leaves the shown levels alone, because the newer send decides what happens
    // to them.
    if (!sent.ok() && !token->cancelled) {
        // Refused: the members show the levels the gesture started from again, at once.
        self->noteCommandResult(sent);
        const auto gestureNow = self->m_groupVolumeGestures.constFind(groupID);
        if (gestureNow != self->m_groupVolumeGestures.constEnd()) {
            // A copy, because the gesture is removed further down and the local edit may let other
            // code change the hash.
            const QHash<QString, int> base = gestureNow->base;
            for (auto it = base.cbegin(); it != base.cend(); ++it)
                self->m_volumeLockUntil.remove(it.key());
            self->updateLocalGroup(groupID, [&base](SonosGroup &g) {
                // A member that joined after the gesture began has no starting level and keeps its
                // own.
                for (SonosSpeaker &m : g.members)
                    m.volume = base.value(m.id, m.volume);
            });
            self->m_groupVolumeGestures.remove(groupID);
        }
    }
    // Another send may have taken this place in the meantime; its entry must stay.
    if (!token->cancelled && self->m_groupVolumeSendTasks.value(groupID) == token)
        self->m_groupVolumeSendTasks.remove(groupID);
}

// Picks the group the media controls stand for: the one last acted on while it still exists, else
// the first one playing, else the first of all. It is empty only without groups or if the chosen
// group has an empty id.
QString SonosStore::activeGroupID() const
{
    if (!m_actedOnGroupID.isEmpty() && findGroup(m_actedOnGroupID)) return m_actedOnGroupID;
    for (const SonosGroup &g : m_groups)
        if (TransportStates::isPlaying(g.transportState)) return g.coordinatorID;
    return m_groups.isEmpty() ? QString() : m_groups.first().coordinatorID;
}

// The choice is kept even if the group disappears; activeGroupID() passes over it until it comes
// back.
void SonosStore::setActedOn(const QString &groupID)
{
    if (m_actedOnGroupID == groupID) return;
    m_actedOnGroupID = groupID;
    Q_EMIT actedOnGroupChanged();
}

const SonosGroup *SonosStore::groupOfSpeaker(const QString &speakerID) const
{
    for (const SonosGroup &g : m_groups)
        for (const SonosSpeaker &m : g.members)
            if (m.id == speakerID) return &g;
    return nullptr;
}

void SonosStore::toggleNightSound(const QString &groupID)
{
    toggleHomeTheater(groupID, true);
}

void SonosStore::toggleSpeechEnhancement(const QString &groupID)
{
    toggleHomeTheater(groupID, false);
}

void SonosStore::toggleHomeTheater(const QString &groupID, bool nightSound)
{
    const SonosGroup *group = findGroup(groupID);
    const SonosSpeaker *coordinator = group ? group->coordinator() : nullptr;
    if (!coordinator) return;
    const QString ip = coordinator->ip;
    setActedOn(groupID);
    const HomeTheaterAudio current = group->homeTheaterAudio.value_or(HomeTheaterAudio {});
    HomeTheaterAudio next = current;
    // With no settings known, a press turns the chosen one on, and the other takes its default.
    if (nightSound)
        next.nightSound = !group->homeTheaterAudio || !current.nightSound;
    else
        next.speechEnhancement = !group->homeTheaterAudio || !current.speechEnhancement;

    const std::optional<HomeTheaterAudio> before = group->homeTheaterAudio;
    updateLocalGroup(groupID, [next](SonosGroup &g) { g.homeTheaterAudio = next; }); // `group` is stale from here on
    // Until this runs out, merged() prefers the shown settings, so a poll that still reads the old
    // ones cannot flip the button back.
    m_eqLockUntil.insert(groupID, nowPlus(homeTheaterLock));
    // The command carries the value to set and not a toggle, so it means the same whatever the
    // speaker's state is when it arrives.
    Command command;
    if (nightSound)
        command = [ip, on = next.nightSound](SonosTransport &t) { return t.setNightSound(ip, on); };
    else
        command = [ip, on = next.speechEnhancement](SonosTransport &t) { return t.setSpeechEnhancement(ip, on); };
    // A failure shows the settings from before at once and drops the lock, so the forced
    // refresh can show the real ones.
    sendCommand(
        QPointer<SonosStore>(this), std::move(command), std::nullopt, 0ms, [groupID, before, next](SonosStore &store) {
            store.m_eqLockUntil.remove(groupID);
            const SonosGroup *shown = store.findGroup(groupID);
            if (shown && shown->homeTheaterAudio == next)
                store.updateLocalGroup(groupID, [before](SonosGroup &g) { g.homeTheaterAudio = before; });
        });
}

// Sends one command and then refreshes as the two durations say: none means no refresh, zero means
// at once, and a positive value is waited out first. onFailure runs before that refresh, so that
// locks are gone when the real state comes in.
QCoro::Task<> SonosStore::sendCommand(QPointer<SonosStore> self, Command command, std::optional<Duration> afterSuccess,
    std::optional<Duration> afterFailure, std::function<void(SonosStore &)> onFailure)
{
    const std::shared_ptr<SonosTransport> client = self->m_client;
    Clock *clock = &self->m_clock;
    const Result<void> result = co_await command(*client);
    if (!self) co_return;
    self->noteCommandResult(result);
    if (!result.ok() && onFailure) onFailure(*self);
    const std::optional<Duration> wait = result.ok() ? afterSuccess : afterFailure;
    if (!wait) co_return;
    if (*wait > 0ms) {
        co_await clock->sleep(*wait);
        if (!self) co_return;
    }
    co_await self->refreshAsync(true);
}

void SonosStore::noteCommandResult(const Result<void> &result)
{
    // Named once per cause: a button pressed again on a speaker that refuses adds no line.
    if (result.ok()) {
        // Forgotten on success, so the same failure is logged again if it returns later.
        m_lastCommandFailure.clear();
        return;
    }
    if (result.error().description == m_lastCommandFailure) return;
    m_lastCommandFailure = result.error().description;
    qCWarning(lcStore).noquote() << "command failed:" << m_lastCommandFailure;
}

// --- Drag and drop ---------------------------------------------------------------------

void SonosStore::updateDrag(const QString &speakerID, QPointF location, const QHash<QString, QRectF> &groupFrames,
    const std::optional<QRectF> &ungroupFrame)
{
    // The id is set before the target, so a change of target is announced with the dragged speaker
    // already known. Pointer moves that change neither emit only the location.
    if (m_draggedSpeakerID != speakerID) setDraggedSpeakerID(speakerID, SonosMotion::Kind::QuickSettle);
    setDragLocation(location);
    const auto target = GroupingPlanner::resolveDropTarget(speakerID, location, m_groups, groupFrames, ungroupFrame);
    setActiveDropTarget(target, SonosMotion::Kind::DragNudge);
}

void SonosStore::updateDrag(
    const QString &speakerID, QPointF location, const QVariantMap &groupFrames, QRectF ungroupFrame)
{
    QHash<QString, QRectF> frames;
    // Entries that hold no rectangle are left out, so those groups cannot be hit. An empty ungroup
    // rectangle likewise means that there is no ungroup area.
    for (auto it = groupFrames.cbegin(); it != groupFrames.cend(); ++it)
        if (it.value().canConvert<QRectF>()) frames.insert(it.key(), it.value().toRectF());
    updateDrag(
        speakerID, location, frames, ungroupFrame.isEmpty() ? std::nullopt : std::optional<QRectF>(ungroupFrame));
}

void SonosStore::endDrag()
{
    if (!m_draggedSpeakerID) return;
    // Speaker and target are copied because the next steps clear both. The drag ends before the
    // regrouping, so the moved groups appear with the drag state already gone.
    const QString speakerID = *m_draggedSpeakerID;
    const std::optional<DropTarget> target = m_activeDropTarget;
    setDraggedSpeakerID(std::nullopt, SonosMotion::Kind::DragSettle);
    setActiveDropTarget(std::nullopt, SonosMotion::Kind::DragSettle);
    perform(GroupingPlanner::action(speakerID, target, m_groups));
}

void SonosStore::cancelDrag()
{
    setDraggedSpeakerID(std::nullopt, SonosMotion::Kind::DragSettle);
    setActiveDropTarget(std::nullopt, SonosMotion::Kind::DragSettle);
}

// The shared path for drops and for direct join and ungroup calls. It shows the planner's
// prediction at once and then sends the command; an unknown speaker or an action without effect
// sends nothing.
void SonosStore::perform(const GroupingAction &action)
{
    if (action.kind == GroupingAction::Kind::noOp) return;
    const SonosSpeaker *speaker = findSpeaker(action.speakerID);
    if (!speaker) return;
    const QString ip = speaker->ip;
    const QList<SonosGroup> before = m_groups;
    const QList<SonosGroup> predicted = GroupingPlanner::applying(action, m_groups);
    setGroups(predicted, SonosMotion::Kind::Reorder);
    // Holds back unforced polls and topology events, which may still describe the old groups while
    // the speakers rearrange themselves.
    m_pendingMutationUntil = nowPlus(groupingWindow);
    Command command;
    if (action.kind == GroupingAction::Kind::join)
        command = [ip, target = action.targetCoordinatorID](SonosTransport &t) { return t.joinGroup(ip, target); };
    else
        command = [ip](SonosTransport &t) { return t.ungroup(ip); };
    // A refused regrouping shows the groups as they were at once, unless something changed them since.
    sendCommand(
        QPointer<SonosStore>(this), std::move(command), groupingSettle, 0ms, [before, predicted](SonosStore &store) {
            // Without this, unforced polls would stay shut out until the window ran out, although
            // nothing is being regrouped any more.
            store.m_pendingMutationUntil.reset();
            if (store.m_groups == predicted) store.setGroups(before, SonosMotion::Kind::Reorder);
        });
}

void SonosStore::joinGroup(const QString &speakerID, const QString &targetCoordinatorID)
{
    perform(GroupingAction::join(speakerID, targetCoordinatorID));
}

void SonosStore::ungroupSpeaker(const QString &speakerID)
{
    perform(GroupingAction::ungroup(speakerID));
}
