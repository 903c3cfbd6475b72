// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/PanelPresenter.h"

#include "look/DesignTokens.h"
#include "panel/DragTexts.h"
#include "panel/GroupListModel.h"
#include "panel/MenuSections.h"
#include "panel/PanelTexts.h"
#include "panel/RoomListLayout.h"
#include "store/SonosStore.h"

#include <QCoroTask>

#include <algorithm>
#include <cmath>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Writes the field before emitting, so a slot that reads the property gets the new value. An equal
// value emits nothing; the comparison is exact, for heights too.
template <typename T, typename Signal> void assign(T &field, T value, PanelPresenter *self, Signal signal)
{
    if (field == value) return;
    field = std::move(value);
    Q_EMIT(self->*signal)();
}

// Keeps the order of the groups, so comparing two results reveals a re-sort as well as a group
// that came or went.
QStringList idsOf(const QList<SonosGroup> &groups)
{
    QStringList ids;
    ids.reserve(groups.size());
    for (const SonosGroup &g : groups)
        ids.append(g.coordinatorID);
    return ids;
}

// While the menu is open the footer's text is checked this often, so that its age is never
// more than a second off the last snapshot that succeeded; it notifies only on a change.
constexpr std::chrono::seconds freshnessInterval = 1s;

} // namespace

// The section filters have no source model until the first setStore() with a store. The recompute
// here gives the properties their values for having no store and no groups.
PanelPresenter::PanelPresenter(QObject *parent)
    : QObject(parent)
    , m_groupModel(new GroupListModel(this))
    , m_activeGroups(new GroupSectionFilter(false, this))
    , m_idleGroups(new GroupSectionFilter(true, this))
    , m_maxListHeight(DesignTokens::listHeightCap)
{
    recompute();
}

PanelPresenter::~PanelPresenter()
{
    // The timeline's coroutine is kept outside this object and may still be asleep. The shared
    // flag outlives the presenter and tells it to end when it wakes.
    if (m_timelineStopped) *m_timelineStopped = true;
}

void PanelPresenter::setStore(SonosStore *store)
{
    if (store == m_store) return;
    if (m_store) disconnect(m_store, nullptr, this, nullptr);
    // The running timeline sleeps on the old store's clock, so it is stopped here. Clearing the
    // pointer also lets followMenu() below start a new one if the new store's menu is already
    // open.
    if (m_timelineStopped) {
        *m_timelineStopped = true;
        m_timelineStopped.reset();
    }
    m_store = store;
    m_activeGroups->setSourceModel(m_groupModel);
    m_idleGroups->setSourceModel(m_groupModel);
    updateGroups();
    if (m_store) {
        // Must be connected before recompute() is connected to the same signal: Qt calls slots in
        // the order of their connection, and recompute() reads the m_shownGroups that
        // updateGroups() sets.
        connect(m_store, &SonosStore::groupsChanged, this, &PanelPresenter::updateGroups);
        // The braced list has a single element type, so a signal added here must have the same
        // signature as the others.
        for (auto signal :
            { &SonosStore::groupsChanged, &SonosStore::isRefreshingChanged, &SonosStore::lastUpdatedChanged,
                &SonosStore::errorMessageChanged, &SonosStore::draggedSpeakerIDChanged,
                &SonosStore::draggedSpeakerIsInMultiGroupChanged, &SonosStore::activeDropTargetChanged })
            connect(m_store, signal, this, &PanelPresenter::recompute);
        connect(m_store, &SonosStore::isMenuOpenChanged, this, &PanelPresenter::followMenu);
        connect(m_store, &SonosStore::dragLocationChanged, this, &PanelPresenter::updateChip);
        connect(m_store, &SonosStore::draggedSpeakerChanged, this, &PanelPresenter::updateChip);
    }
    Q_EMIT storeChanged();
    followMenu();
    recompute();
}

namespace {

// Rows down to `bottom`, and a row's height more at either edge for those cut there.
qreal withEdges(qreal bottom)
{
    // A negative bottom counts as 0, so the bound is at least 56. A bottom of 300 gives 300 + 2 *
    // 28 = 356.
    return std::max<qreal>(bottom, 0) + 2 * PanelPresenter::speakerRowHeight;
}

} // namespace

void PanelPresenter::setListBuilt(bool built)
{
    if (built == m_listBuilt) return;
    m_listBuilt = built;
    // The bound and the ticket count are set before the filters insert any rows, because the rows
    // compare their tickets with the bound as they are made.
    if (built) {
        m_ticketsTop = 0;
        setBuildsDownTo(m_buildsRowsInView ? withEdges(m_maxListHeight) : std::numeric_limits<qreal>::infinity());
    }
    // The rows of the build take their tickets while the filters insert them. The rows that
    // go keep their bound: raised first, it would make every row of theirs as they go.
    m_ticketsCount = built && m_buildsRowsInView;
    m_activeGroups->setBuilt(built);
    m_idleGroups->setBuilt(built);
    // Rows made after this get -1 from takeRowTicket(), which lies above any bound set here, so
    // they show their content at once.
    m_ticketsCount = false;
    Q_EMIT listBuiltChanged();
}

// Only stores the choice: the bound and the tickets follow it at the next setListBuilt(true), so a
// list already built stays as it is.
void PanelPresenter::setBuildsRowsInView(bool inView)
{
    if (inView == m_buildsRowsInView) return;
    m_buildsRowsInView = inView;
    Q_EMIT buildsRowsInViewChanged();
}

// Hands out the running sum of the least heights before this row: rows of 30, 28 and 28 get 0, 30
// and 58. The order of the calls therefore has to be the order of the rows.
qreal PanelPresenter::takeRowTicket(qreal leastHeight)
{
    if (!m_ticketsCount) return -1;
    const qreal top = m_ticketsTop;
    m_ticketsTop += std::max<qreal>(leastHeight, 0);
    return top;
}

// Only ever raises the bound, so scrolling back up does not drop content already made. After
// showAllRows() it stays infinite until the next build.
void PanelPresenter::showRowsDownTo(qreal bottom)
{
    if (std::isfinite(bottom)) setBuildsDownTo(std::max(m_buildsDownTo, withEdges(bottom)));
}

void PanelPresenter::showAllRows()
{
    setBuildsDownTo(std::numeric_limits<qreal>::infinity());
}

void PanelPresenter::setBuildsDownTo(qreal bottom)
{
    if (bottom == m_buildsDownTo) return;
    m_buildsDownTo = bottom;
    Q_EMIT buildsDownToChanged();
}

void PanelPresenter::setMaxListHeight(qreal height)
{
    if (qFuzzyCompare(height, m_maxListHeight)) return;
    m_maxListHeight = height;
    // A build made for a smaller cap (the screen of the last opening) shows more now.
    showRowsDownTo(height);
    Q_EMIT maxListHeightChanged();
    recompute();
}

void PanelPresenter::setListContentHeight(qreal height)
{
    // The tolerance is absolute because the height starts at 0, where a relative comparison would
    // let the smallest change through. Rounding in the layout thus does not set off a recompute.
    if (!std::isfinite(height) || std::abs(height - m_listContentHeight) < 0.01) return;
    m_listContentHeight = height;
    Q_EMIT listContentHeightChanged();
    recompute();
}

void PanelPresenter::setHoldsOrder(bool holds)
{
    if (holds == m_holdsOrder) return;
    m_holdsOrder = holds;
    Q_EMIT holdsOrderChanged();
    // Starting to hold needs no work, as m_shownGroups already has the order on screen. Letting go
    // takes over the store's order at once, without waiting for its next signal.
    if (!holds) {
        updateGroups();
        recompute();
    }
}

void PanelPresenter::updateGroups()
{
    static const QList<SonosGroup> none;
    const QList<SonosGroup> &groups = m_store ? m_store->groups() : none;
    if (!m_holdsOrder) {
        m_shownGroups = groups;
    } else {
        QStringList shown;
        shown.reserve(m_shownGroups.size());
        for (const SonosGroup &g : std::as_const(m_shownGroups))
            shown.append(g.coordinatorID);
        // Only the order is held; the groups themselves are the store's current ones. With A, B, C
        // shown and C, A, B in the store, the result is A, B, C with fresh contents.
        m_shownGroups = MenuSections::keepingOrder(groups, shown);
    }
    m_groupModel->setGroups(m_shownGroups);
}

// Reads m_shownGroups, so updateGroups() has to run first when the groups have changed. Properties
// that share a signal are compared and stored together, so that it is emitted once, with all of
// them up to date.
void PanelPresenter::recompute()
{
    const QList<SonosGroup> &groups = m_shownGroups;
    const std::optional<DropTarget> target = m_store ? m_store->activeDropTarget() : std::nullopt;
    const QString targetName
        = target && target->kind == DropTarget::Kind::group ? m_store->groupName(target->coordinatorID) : QString();

    PanelTexts::StatusInput status;
    status.groups = groups;
    status.isRefreshing = m_store && m_store->isRefreshing();
    // A search that ended in an error counts as well as one that brought a snapshot.
    status.hasSearched = m_store && (m_store->lastUpdated() || m_store->hasErrorMessage());
    status.isDragging = m_store && m_store->isDragging();
    status.draggedSpeakerIsInMultiGroup = m_store && m_store->draggedSpeakerIsInMultiGroup();
    status.activeDropTarget = target;
    status.targetGroupName = targetName;
    const QString statusText = PanelTexts::statusText(status);
    const QString statusName = target && target->kind == DropTarget::Kind::group ? targetName : QString();
    if (statusText != m_statusText || statusName != m_statusName) {
        m_statusText = statusText;
        m_statusName = statusName;
        Q_EMIT statusTextChanged();
    }
    assign(m_hasGroups, !groups.isEmpty(), this, &PanelPresenter::hasGroupsChanged);

    const bool showsMessage
        = m_store && PanelTexts::emptyStateShowsMessage(m_store->lastUpdated(), m_store->errorMessage());
    const bool refused = m_store && m_store->isControlRefused();
    const QString title = PanelTexts::emptyStateTitle(m_store && m_store->hasErrorMessage(), refused);
    const QString detail = PanelTexts::emptyStateDetail(refused);
    if (showsMessage != m_emptyStateShowsMessage || title != m_emptyStateTitle || detail != m_emptyStateDetail) {
        m_emptyStateShowsMessage = showsMessage;
        m_emptyStateTitle = title;
        m_emptyStateDetail = detail;
        Q_EMIT emptyStateChanged();
    }

    const MenuSections::Split split = MenuSections::split(groups);
    QStringList active = idsOf(split.activeGroups);
    QStringList idle = idsOf(split.idleGroups);
    if (active != m_activeGroupIDs || idle != m_idleGroupIDs) {
        m_activeGroupIDs = std::move(active);
        m_idleGroupIDs = std::move(idle);
        Q_EMIT sectionsChanged();
    }

    assign(m_scrolls,
        RoomListLayout::scrolls(m_store ? m_store->totalSpeakerCount() : 0, m_listContentHeight, m_maxListHeight), this,
        &PanelPresenter::scrollsChanged);
    // Depends on m_scrolls, which the assign above has just brought up to date; the two must stay
    // in this order.
    assign(m_listViewHeight,
        m_scrolls ? RoomListLayout::scrollViewHeight(m_maxListHeight, m_listContentHeight) : m_listContentHeight, this,
        &PanelPresenter::listViewHeightChanged);
    const QString chipTarget = DragTexts::chipTargetText(target, targetName);
    const QString zoneText = DragTexts::ungroupZoneText(target && target->kind == DropTarget::Kind::ungroup);
    if (chipTarget != m_chipTargetText || zoneText != m_ungroupZoneText) {
        m_chipTargetText = chipTarget;
        m_ungroupZoneText = zoneText;
        Q_EMIT chipTargetTextChanged();
    }
    updateFreshness();
    updateChip();
}

void PanelPresenter::updateFreshness()
{
    PanelTexts::FreshnessInput input;
    if (m_store) {
        input.isRefreshing = m_store->isRefreshing();
        input.lastUpdated = m_store->lastUpdated();
        input.now = m_store->clock().now();
        input.hasError = m_store->hasErrorMessage();
    }
    assign(m_freshnessText, PanelTexts::freshnessText(input), this, &PanelPresenter::freshnessTextChanged);
}

// Connected directly to the drag's location, so that a moving pointer updates only the chip and
// does not run the whole recompute.
void PanelPresenter::updateChip()
{
    const QString symbol = DragTexts::chipSymbol(m_store && m_store->draggedSpeakerIsHomeTheater());
    const QPointF center = DragTexts::chipCenter(m_store ? m_store->dragLocation() : QPointF());
    if (symbol == m_chipSymbol && center == m_chipCenter) return;
    m_chipSymbol = symbol;
    m_chipCenter = center;
    Q_EMIT chipChanged();
}

// While the menu is open the text follows a timeline of the store's clock; closed, it
// changes only with the store.
void PanelPresenter::followMenu()
{
    const bool open = m_store && m_store->isMenuOpen();
    // A set m_timelineStopped means that a timeline is running, so a repeated signal starts no
    // second one.
    if (open == bool(m_timelineStopped)) return;
    if (m_timelineStopped) {
        *m_timelineStopped = true;
        m_timelineStopped.reset();
    }
    // The timeline sleeps before its first update, so without this the text would be up to a
    // second stale on opening.
    updateFreshness();
    if (!open) return;
    // Each timeline has its own flag. If the menu reopens while the previous one is still asleep,
    // that one still finds its flag true and ends.
    m_timelineStopped = std::make_shared<bool>(false);
    // A stopped timeline ends when its sleep does. One still asleep when the program ends is
    // never resumed: held here, it is not a leak the sanitizer build reports at exit.
    static auto *timelines = new std::vector<QCoro::Task<>>;
    // Finished tasks are dropped whenever a new timeline starts, which keeps the list from growing
    // with each opening of the menu.
    std::erase_if(*timelines, [](const QCoro::Task<> &t) { return t.isReady(); });
    timelines->push_back(runTimeline(QPointer<PanelPresenter>(this), &m_store->clock(), m_timelineStopped));
}

// Static and with parameters by value: the coroutine's frame holds its own copies, so nothing in
// it depends on the presenter being alive across the sleep.
QCoro::Task<> PanelPresenter::runTimeline(QPointer<PanelPresenter> self, Clock *clock, std::shared_ptr<bool> stopped)
{
    for (;;) {
        co_await clock->sleep(freshnessInterval);
        // Checked after every sleep and before self is used, since the menu may have closed or the
        // presenter gone in the meantime.
        if (*stopped || !self) co_return;
        self->updateFreshness();
    }
}

// The margin passed last is the focus ring's width and 2 more, so that the ring is not cut at the
// edge of the view.
qreal PanelPresenter::listContentYShowing(qreal contentY, qreal top, qreal bottom) const
{
    return RoomListLayout::contentYShowing(
        contentY, m_listViewHeight, m_listContentHeight, top, bottom, DesignTokens::focusRingWidth + 2);
}
