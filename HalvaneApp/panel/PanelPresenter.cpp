#include "panel/PanelPresenter.h"

#include "panel/DragTexts.h"
#include "panel/MenuSections.h"
#include "panel/PanelTexts.h"
#include "panel/RoomListLayout.h"
#include "store/SonosStore.h"

namespace {

template <typename T, typename Signal> void assign(T &field, T value, PanelPresenter *self, Signal signal)
{
    if (field == value) return;
    field = std::move(value);
    Q_EMIT(self->*signal)();
}

QStringList idsOf(const QList<SonosGroup> &groups)
{
    QStringList ids;
    ids.reserve(groups.size());
    for (const SonosGroup &g : groups)
        ids.append(g.coordinatorID);
    return ids;
}

} // namespace

PanelPresenter::PanelPresenter(QObject *parent)
    : QObject(parent)
{
    recompute();
}

void PanelPresenter::setStore(SonosStore *store)
{
    if (store == m_store) return;
    if (m_store) disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    if (m_store) {
        for (auto signal :
            { &SonosStore::groupsChanged, &SonosStore::isRefreshingChanged, &SonosStore::lastUpdatedChanged,
                &SonosStore::errorMessageChanged, &SonosStore::draggedSpeakerIDChanged,
                &SonosStore::draggedSpeakerIsInMultiGroupChanged, &SonosStore::activeDropTargetChanged })
            connect(m_store, signal, this, &PanelPresenter::recompute);
    }
    Q_EMIT storeChanged();
    recompute();
}

void PanelPresenter::setMaxListHeight(qreal height)
{
    if (qFuzzyCompare(height, m_maxListHeight)) return;
    m_maxListHeight = height;
    Q_EMIT maxListHeightChanged();
    recompute();
}

qreal PanelPresenter::scrollViewHeight(qreal listHeight) const
{
    return RoomListLayout::scrollViewHeight(m_maxListHeight, listHeight);
}

void PanelPresenter::recompute()
{
    static const QList<SonosGroup> none;
    const QList<SonosGroup> &groups = m_store ? m_store->groups() : none;
    const std::optional<DropTarget> target = m_store ? m_store->activeDropTarget() : std::nullopt;
    const QString targetName
        = target && target->kind == DropTarget::Kind::group ? m_store->groupName(target->coordinatorID) : QString();

    PanelTexts::StatusInput status;
    status.groups = groups;
    status.isRefreshing = m_store && m_store->isRefreshing();
    status.isDragging = m_store && m_store->isDragging();
    status.draggedSpeakerIsInMultiGroup = m_store && m_store->draggedSpeakerIsInMultiGroup();
    status.activeDropTarget = target;
    status.targetGroupName = targetName;
    assign(m_statusText, PanelTexts::statusText(status), this, &PanelPresenter::statusTextChanged);
    assign(m_hasGroups, !groups.isEmpty(), this, &PanelPresenter::hasGroupsChanged);

    const bool showsMessage = m_store
        && PanelTexts::emptyStateShowsMessage(m_store->isRefreshing(), m_store->lastUpdated(), m_store->errorMessage());
    const QString title = PanelTexts::emptyStateTitle(m_store && m_store->hasErrorMessage());
    if (showsMessage != m_emptyStateShowsMessage || title != m_emptyStateTitle) {
        m_emptyStateShowsMessage = showsMessage;
        m_emptyStateTitle = title;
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

    assign(m_scrolls, RoomListLayout::scrolls(m_store ? m_store->totalSpeakerCount() : 0, m_maxListHeight), this,
        &PanelPresenter::scrollsChanged);
    assign(
        m_chipTargetText, DragTexts::chipTargetText(target, targetName), this, &PanelPresenter::chipTargetTextChanged);
}
