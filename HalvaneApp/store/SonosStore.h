// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Clock.h"
#include "DropTarget.h"
#include "GroupingAction.h"
#include "HouseholdEvent.h"
#include "HouseholdSnapshot.h"
#include "look/SonosMotion.h"
#include "ReadPlan.h"
#include "SonosGroup.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class EventSubscriptions;
class SonosTransport;

// The one observable state of the panel: the household as shown, refresh and drag state,
// the polling loop, and the user's actions, which edit the shown state first and send the
// command afterwards. Time windows (per-speaker volume locks, per-group home-theatre locks
// and a household-wide pending window) keep stale poll results from undoing an edit.
//
// Lives on the main thread and is touched only there. Its tasks hold it weakly and end
// quietly once it is gone; the clock must outlive them. Every property notifies only on a
// real change. The panel's presenter keeps the model its views read the groups through;
// lastMotion names the motion the latest change to groups or drag state is to be
// animated with (set before that change is signalled).
class SonosStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one store.")

    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)
    Q_PROPERTY(bool isMenuOpen READ isMenuOpen NOTIFY isMenuOpenChanged)
    // Invalid until the first successful refresh.
    Q_PROPERTY(QDateTime lastUpdated READ lastUpdatedTime NOTIFY lastUpdatedChanged)
    // Shown only while there are no groups; empty when there is none.
    Q_PROPERTY(QString errorMessage READ errorMessageText NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged)
    // The error is the speakers refusing control (UPnP turned off on them).
    Q_PROPERTY(bool isControlRefused READ isControlRefused NOTIFY errorMessageChanged)

    // Drag state: the dragged speaker's id (empty when no drag) and the pointer position in
    // the panel's coordinate space.
    Q_PROPERTY(QString draggedSpeakerID READ draggedSpeakerIDText NOTIFY draggedSpeakerIDChanged)
    Q_PROPERTY(bool isDragging READ isDragging NOTIFY draggedSpeakerIDChanged)
    Q_PROPERTY(QPointF dragLocation READ dragLocation NOTIFY dragLocationChanged)
    Q_PROPERTY(DropTargetKind dropTargetKind READ dropTargetKind NOTIFY activeDropTargetChanged)
    // The target group's coordinatorID; empty unless dropTargetKind is Group.
    Q_PROPERTY(QString dropTargetGroupID READ dropTargetGroupID NOTIFY activeDropTargetChanged)

    // Derived from groups and the drag state.
    Q_PROPERTY(bool anyPlaying READ anyPlaying NOTIFY anyPlayingChanged)
    Q_PROPERTY(int totalSpeakerCount READ totalSpeakerCount NOTIFY totalSpeakerCountChanged)
    // The dragged speaker as found in groups; empty / false when none.
    Q_PROPERTY(QString draggedSpeakerName READ draggedSpeakerName NOTIFY draggedSpeakerChanged)
    Q_PROPERTY(bool draggedSpeakerIsHomeTheater READ draggedSpeakerIsHomeTheater NOTIFY draggedSpeakerChanged)
    Q_PROPERTY(
        bool draggedSpeakerIsInMultiGroup READ draggedSpeakerIsInMultiGroup NOTIFY draggedSpeakerIsInMultiGroupChanged)

    Q_PROPERTY(SonosMotion::Kind lastMotion READ lastMotion NOTIFY lastMotionChanged)

public:
    enum class DropTargetKind { None, Group, Ungroup };
    Q_ENUM(DropTargetKind)

    static constexpr std::chrono::seconds menuOpenPollInterval { 4 };
    static constexpr std::chrono::seconds menuClosedPollInterval { 30 };
    // A speaker that does not answer is asked again after 4 s, 8 s, … at most this.
    static constexpr std::chrono::seconds unansweredRetryLimit { 60 };
    static constexpr std::chrono::milliseconds volumeLock { 1500 };
    static constexpr std::chrono::milliseconds homeTheaterLock { 2000 };
    static constexpr std::chrono::milliseconds playPauseWindow { 1200 };
    static constexpr std::chrono::milliseconds groupingWindow { 2000 };
    static constexpr std::chrono::milliseconds volumeDebounce { 75 };
    static constexpr std::chrono::milliseconds playPauseSettle { 700 };
    static constexpr std::chrono::milliseconds nextTrackSettle { 800 };
    static constexpr std::chrono::milliseconds groupingSettle { 900 };

    // Takes ownership of the backend. Starts nothing.
    explicit SonosStore(
        std::unique_ptr<SonosTransport> client, Clock &clock = Clock::system(), QObject *parent = nullptr);
    // For screenshots: a backend that does nothing, `previewGroups` shown as fresh data.
    SonosStore(QList<SonosGroup> previewGroups, std::optional<QString> draggedSpeakerID,
        std::optional<DropTarget> activeDropTarget, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~SonosStore() override;

    // --- State -------------------------------------------------------------------------
    const QList<SonosGroup> &groups() const { return m_groups; }
    bool isRefreshing() const { return m_isRefreshing; }
    bool isMenuOpen() const { return m_isMenuOpen; }
    const std::optional<QDateTime> &lastUpdated() const { return m_lastUpdated; }
    QDateTime lastUpdatedTime() const { return m_lastUpdated.value_or(QDateTime()); }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    QString errorMessageText() const { return m_errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    bool isControlRefused() const { return m_errorMessage && m_controlRefused; }
    const std::optional<QString> &draggedSpeakerID() const { return m_draggedSpeakerID; }
    QString draggedSpeakerIDText() const { return m_draggedSpeakerID.value_or(QString()); }
    bool isDragging() const { return m_draggedSpeakerID.has_value(); }
    QPointF dragLocation() const { return m_dragLocation; }
    const std::optional<DropTarget> &activeDropTarget() const { return m_activeDropTarget; }
    DropTargetKind dropTargetKind() const;
    QString dropTargetGroupID() const;
    SonosMotion::Kind lastMotion() const { return m_lastMotion; }
    // The clock the store reads its time from; the views' timelines run on it too.
    Clock &clock() const { return m_clock; }
    // The polling loop is running.
    bool isPolling() const { return m_pollTask != nullptr; }
    // Some speaker's volume send is waiting or in flight.
    bool hasPendingVolumeSend() const { return !m_volumeSendTasks.isEmpty() || !m_groupVolumeSendTasks.isEmpty(); }

    // --- Derived -----------------------------------------------------------------------
    bool anyPlaying() const;
    int totalSpeakerCount() const;
    std::optional<SonosSpeaker> draggedSpeaker() const;
    QString draggedSpeakerName() const;
    bool draggedSpeakerIsHomeTheater() const;
    bool draggedSpeakerIsInMultiGroup() const;
    // The coordinator's name of the group, "Group" when there is no such group or coordinator.
    Q_INVOKABLE QString groupName(const QString &groupID) const;

    // --- Polling and refresh -----------------------------------------------------------
    // Starts the loop unless it runs: optionally a forced refresh first, then a pass every
    // 4 s (menu open) or 30 s (closed) counted from the end of the previous pass.
    Q_INVOKABLE void startPolling(bool initialRefresh);
    // Restarts the loop on a real change so the new interval applies at once; refreshes on open.
    Q_INVOKABLE void setMenuOpen(bool open);
    // Starts refreshAsync and returns at once.
    Q_INVOKABLE void refresh(bool force);
    // Fetches and merges; never fails (a failure shows only while there are no groups). Does
    // nothing while another refresh is in flight, nor, unless forced, inside a pending window.
    QCoro::Task<> refreshAsync(bool force);
    // What a refresh reads: everything, or only what the tray icon shows (the panel closed).
    enum class RefreshScope { everything, transportOnly };
    QCoro::Task<> refreshAsync(bool force, RefreshScope scope);

    // --- Events ------------------------------------------------------------------------
    // Takes the household's events from now on. A poll reads only what no live subscription
    // covers (and the topology); while everything is covered the polls keep the slow cadence
    // even with the menu open (they stay as the safety net).
    void attachEvents(EventSubscriptions *events);
    // Merges one event like a snapshot: locks and the pending window hold for it too.
    void applyEvent(const HouseholdEvent &event);
    bool eventsLive() const { return m_eventsLive; }
    void setEventsLive(bool live);
    // The wait before the next poll under the current menu and event state.
    std::chrono::seconds pollInterval() const;
    // What the next poll of this scope reads.
    ReadPlan readPlan(RefreshScope scope) const;

    // --- User actions (each returns at once; the commands run in tasks) -----------------
    // Non-immediate sends wait 75 ms and are superseded by a newer edit of the same speaker.
    Q_INVOKABLE void setVolume(const QString &speakerID, int volume, bool immediate);
    Q_INVOKABLE void toggleMute(const QString &speakerID);
    Q_INVOKABLE void togglePlayPause(const QString &groupID);
    Q_INVOKABLE void nextTrack(const QString &groupID);
    Q_INVOKABLE void previousTrack(const QString &groupID);
    // Explicit forms of togglePlayPause for the desktop's media controls; nothing when already so.
    Q_INVOKABLE void play(const QString &groupID);
    Q_INVOKABLE void pause(const QString &groupID);
    Q_INVOKABLE void stop(const QString &groupID);
    // Sets the group's volume (0…100) at once in the shown state, the members scaled so they
    // keep their relative levels, and sends it like setVolume. A gesture (edits until the
    // members' volume locks run out) scales from the levels at its start.
    Q_INVOKABLE void setGroupVolume(const QString &groupID, int volume, bool immediate);
    // setGroupVolume by a step from the shown group volume (the mouse wheel: 2 per notch).
    Q_INVOKABLE void changeGroupVolume(const QString &groupID, int delta);
    // The mouse wheel: 2 per notch (120 eighths of a degree); smaller deltas (touchpads) add up.
    static constexpr int volumePerWheelNotch = 2;
    Q_INVOKABLE void scrollGroupVolume(const QString &groupID, int angleDelta);
    // The rounded mean of the members' shown volumes; 0 for an unknown group.
    Q_INVOKABLE int groupVolume(const QString &groupID) const;
    // The group the desktop's media controls address: the one last acted on, else the first
    // playing group, else the first group; empty without groups.
    QString activeGroupID() const;
    Q_INVOKABLE void toggleNightSound(const QString &groupID);
    Q_INVOKABLE void toggleSpeechEnhancement(const QString &groupID);

    // Every pointer move of a speaker-row drag. Frames are in the panel's coordinate space:
    // group coordinatorID → section rectangle; an empty ungroup frame means no zone.
    void updateDrag(const QString &speakerID, QPointF location, const QHash<QString, QRectF> &groupFrames,
        const std::optional<QRectF> &ungroupFrame);
    // The same for QML: groupFrames maps coordinatorID → rect.
    Q_INVOKABLE void updateDrag(
        const QString &speakerID, QPointF location, const QVariantMap &groupFrames, QRectF ungroupFrame);
    // The drag gesture ended: clears the drag and performs the drop.
    Q_INVOKABLE void endDrag();
    // The drag was abandoned (the menu closed): clears the drag, takes no action.
    Q_INVOKABLE void cancelDrag();
    // Shows the predicted household at once and sends the join or ungroup.
    void perform(const GroupingAction &action);
    // perform() for the speaker row's context menu.
    Q_INVOKABLE void joinGroup(const QString &speakerID, const QString &targetCoordinatorID);
    Q_INVOKABLE void ungroupSpeaker(const QString &speakerID);

Q_SIGNALS:
    // Any real change of groups, whole or in place.
    void groupsChanged();
    void isRefreshingChanged();
    void isMenuOpenChanged();
    void lastUpdatedChanged();
    void errorMessageChanged();
    void draggedSpeakerIDChanged();
    void dragLocationChanged();
    void activeDropTargetChanged();
    void anyPlayingChanged();
    void totalSpeakerCountChanged();
    void draggedSpeakerChanged();
    void draggedSpeakerIsInMultiGroupChanged();
    void lastMotionChanged();
    // The group last acted on changed (activeGroupID may also move with groupsChanged).
    void actedOnGroupChanged();

private:
    struct TaskToken {
        bool cancelled = false;
    };
    struct Derived {
        bool anyPlaying = false;
        int totalSpeakerCount = 0;
        std::optional<SonosSpeaker> draggedSpeaker;
        bool draggedSpeakerIsInMultiGroup = false;
    };
    using Command = std::function<QCoro::Task<Result<void>>(SonosTransport &)>;
    using Duration = std::chrono::milliseconds;

    static QCoro::Task<> runPolling(QPointer<SonosStore> self, std::shared_ptr<TaskToken> token, bool initialRefresh);
    static QCoro::Task<> sendGroupVolume(
        QPointer<SonosStore> self, std::shared_ptr<TaskToken> token, QString groupID, QString ip, bool immediate);
    static QCoro::Task<> sendVolume(QPointer<SonosStore> self, std::shared_ptr<TaskToken> token, QString speakerID,
        QString ip, int volume, bool immediate);
    // Sends `command`; then a forced refresh after the given wait, or none without one.
    static QCoro::Task<> sendCommand(QPointer<SonosStore> self, Command command, std::optional<Duration> afterSuccess,
        std::optional<Duration> afterFailure, std::function<void(SonosStore &)> onFailure = {});

    // Shows `before` again (and closes the pending window) unless the state shown is no longer `shown`.
    static std::function<void(SonosStore &)> transportRestorer(
        const QString &groupID, TransportState before, TransportState shown);
    void noteCommandResult(const Result<void> &result);
    Derived derived() const;
    const SonosSpeaker *findSpeaker(const QString &id) const;
    const SonosGroup *findGroup(const QString &groupID) const;
    void updateLocalSpeaker(const QString &id, const std::function<void(SonosSpeaker &)> &mutate);
    void updateLocalGroup(const QString &groupID, const std::function<void(SonosGroup &)> &mutate);
    void toggleHomeTheater(const QString &groupID, bool nightSound);
    void setActedOn(const QString &groupID);
    void skipTrack(const QString &groupID, bool forward);
    const SonosGroup *groupOfSpeaker(const QString &speakerID) const;
    bool isLocked(const QHash<QString, QDateTime> &locks, const QString &key, const QDateTime &now) const;
    QList<SonosGroup> merged(const QList<SonosGroup> &fetched, const QDateTime &now, RefreshScope scope) const;
    // What `plan` did not read, or a speaker did not answer, stays as shown.
    QList<SonosGroup> keepingUnread(
        QList<SonosGroup> fetched, const ReadPlan &plan, const QSet<QString> &unanswered) const;
    // Counts the speakers that were asked and did not answer (their back-off), forgets the
    // ones that answered or left the topology.
    void noteAnswers(const QList<SonosGroup> &fetched, const ReadPlan &plan, const QSet<QString> &unanswered);
    void markResponding(QList<SonosGroup> &groups) const;
    bool isBackedOff(const QString &speakerID) const;
    // Something no live subscription covers is due at every poll.
    bool needsQuickPolls() const;
    void onCoverageChanged();
    QDateTime nowPlus(Duration duration) const;

    // Setters compare and notify only on a real change; the ones of layout state take the
    // motion that change is animated with.
    void setGroups(QList<SonosGroup> groups, SonosMotion::Kind motion);
    void setIsRefreshing(bool refreshing);
    void setLastUpdated(std::optional<QDateTime> when);
    void setErrorMessage(std::optional<QString> message, SonosMotion::Kind motion);
    void setDraggedSpeakerID(std::optional<QString> id, SonosMotion::Kind motion);
    void setDragLocation(QPointF location);
    void setActiveDropTarget(std::optional<DropTarget> target, SonosMotion::Kind motion);
    void setLastMotion(SonosMotion::Kind motion);
    void restartPolling();
    void emitDerivedChanges(const Derived &before);

    std::shared_ptr<SonosTransport> m_client; // shared with the tasks in flight
    QString m_lastRefreshFailure; // the last one named in the log
    QString m_lastCommandFailure; // likewise, until a command succeeds
    Clock &m_clock;

    QList<SonosGroup> m_groups;
    bool m_isRefreshing = false;
    RefreshScope m_refreshScope = RefreshScope::everything; // of the refresh in flight
    std::optional<bool> m_fullRefreshAfter; // a full refresh (forced or not) waits for it
    bool m_isMenuOpen = false;
    std::optional<QDateTime> m_lastUpdated;
    std::optional<QString> m_errorMessage;
    bool m_controlRefused = false; // of the last failed refresh
    std::optional<QString> m_draggedSpeakerID;
    QPointF m_dragLocation;
    std::optional<DropTarget> m_activeDropTarget;
    SonosMotion::Kind m_lastMotion = SonosMotion::Kind::None;

    static constexpr qsizetype maxEventsDuringRefresh = 256;
    bool m_eventsLive = false;
    QPointer<EventSubscriptions> m_events;
    std::chrono::seconds m_currentWait { 0 }; // of the poll loop's sleep
    // Speakers asked and not answering, by id: polls in a row, and when to ask again (on the
    // clock's monotonic time).
    struct Unanswered {
        int polls = 0;
        std::chrono::milliseconds retryAt { 0 };
    };
    QHash<QString, Unanswered> m_unanswered;
    // A speaker's shown volume and mute before the edits of its volume send in flight.
    QHash<QString, std::pair<int, bool>> m_volumeBeforeSend;
    QList<HouseholdEvent> m_eventsDuringRefresh; // applied again on top of that snapshot
    std::shared_ptr<TaskToken> m_pollTask;
    QHash<QString, std::shared_ptr<TaskToken>> m_volumeSendTasks;
    QHash<QString, QDateTime> m_volumeLockUntil;
    QSet<QString> m_pendingUnmute; // speakers whose next volume send unmutes them first
    QHash<QString, QDateTime> m_eqLockUntil;
    std::optional<QDateTime> m_pendingMutationUntil;
    QString m_actedOnGroupID;
    // A group-volume gesture: the members' volumes it scales from (by id), until when, whether
    // the speaker still needs a snapshot of them, and the value waiting to be sent.
    struct GroupVolumeGesture {
        QHash<QString, int> base;
        QDateTime until;
        bool snapshotPending = true;
        int target = 0;
    };
    QHash<QString, GroupVolumeGesture> m_groupVolumeGestures;
    QHash<QString, std::shared_ptr<TaskToken>> m_groupVolumeSendTasks;
    QHash<QString, int> m_wheelRemainders; // by group: angle delta not yet a whole step
};
