// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "panel/GroupSectionFilter.h"
#include "SonosGroup.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <limits>
#include <memory>

class Clock;
Q_MOC_INCLUDE("store/SonosStore.h")
class SonosStore;
class GroupListModel;
// The panel root's derived state for QML: the header's status, the empty state, the split
// into the main list and "Other Rooms", whether the list scrolls, the footer's freshness and
// the drag chip. Recomputed from the store's signals (the freshness also every second of the
// store's clock while the menu is open); each property notifies only on a change.
class PanelPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(SonosStore *store READ store WRITE setStore NOTIFY storeChanged)
    // The room list's height cap.
    Q_PROPERTY(qreal maxListHeight READ maxListHeight WRITE setMaxListHeight NOTIFY maxListHeightChanged)
    // The room list's laid-out content height, as the view measures it (0 before its layout).
    Q_PROPERTY(
        qreal listContentHeight READ listContentHeight WRITE setListContentHeight NOTIFY listContentHeightChanged)

    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // The group's name inside statusText ("Group with %1"), else empty: what elides first.
    Q_PROPERTY(QString statusName READ statusName NOTIFY statusTextChanged)
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY hasGroupsChanged)
    Q_PROPERTY(bool emptyStateShowsMessage READ emptyStateShowsMessage NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyStateDetail READ emptyStateDetail NOTIFY emptyStateChanged)
    // The store's group model split in two, each in the store's order.
    Q_PROPERTY(QAbstractItemModel *activeGroups READ activeGroups CONSTANT)
    Q_PROPERTY(QAbstractItemModel *idleGroups READ idleGroups CONSTANT)
    Q_PROPERTY(bool hasActiveGroups READ hasActiveGroups NOTIFY sectionsChanged)
    Q_PROPERTY(bool hasIdleGroups READ hasIdleGroups NOTIFY sectionsChanged)
    // Whether the two section models have their rows (default). The tray leaves them empty
    // while the panel is closed: the rows' objects are most of the panel's memory, and
    // nothing shows them then.
    Q_PROPERTY(bool listBuilt READ listBuilt WRITE setListBuilt NOTIFY listBuiltChanged)
    // Whether a build of the list makes the content of only the group headers and speaker
    // rows that its cap can show, and the rest as it scrolls to them (default: all at once).
    // The tray's panel does: a household of a hundred rooms would otherwise open a quarter of
    // a second late, and keep the heap of rows that nobody looked at.
    Q_PROPERTY(bool buildsRowsInView READ buildsRowsInView WRITE setBuildsRowsInView NOTIFY buildsRowsInViewChanged)
    // Rows whose ticket (takeRowTicket) lies above this show their content.
    Q_PROPERTY(qreal buildsDownTo READ buildsDownTo NOTIFY buildsDownToChanged)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY scrollsChanged)
    // The room list's own height: its content, or the cap when it scrolls.
    Q_PROPERTY(qreal listViewHeight READ listViewHeight NOTIFY listViewHeightChanged)
    // The Refresh row's trailing text (PanelTexts::freshnessText).
    Q_PROPERTY(QString freshnessText READ freshnessText NOTIFY freshnessTextChanged)
    // After the chip's arrow: "Ungroup", the target group's name, or empty.
    Q_PROPERTY(QString chipTargetText READ chipTargetText NOTIFY chipTargetTextChanged)
    Q_PROPERTY(QString chipSymbol READ chipSymbol NOTIFY chipChanged)
    Q_PROPERTY(QPointF chipCenter READ chipCenter NOTIFY chipChanged)
    Q_PROPERTY(QString ungroupZoneText READ ungroupZoneText NOTIFY chipTargetTextChanged)
    Q_PROPERTY(qreal speakerRowHeight READ rowHeight CONSTANT)
    // While the pointer is over the panel or one of its controls has the keyboard focus, the
    // groups shown keep their order (MenuSections::keepingOrder): a row never moves from under
    // the pointer. The store's order comes once it is false again.
    Q_PROPERTY(bool holdsOrder READ holdsOrder WRITE setHoldsOrder NOTIFY holdsOrderChanged)
    // The household's groups in the order shown, as the sections read them.
    Q_PROPERTY(GroupListModel *groupModel READ groupModel CONSTANT)

public:
    explicit PanelPresenter(QObject *parent = nullptr);
    ~PanelPresenter() override;

    SonosStore *store() const { return m_store; }
    void setStore(SonosStore *store);
    qreal maxListHeight() const { return m_maxListHeight; }
    void setMaxListHeight(qreal height);
    qreal listContentHeight() const { return m_listContentHeight; }
    void setListContentHeight(qreal height);
    bool holdsOrder() const { return m_holdsOrder; }
    void setHoldsOrder(bool holds);
    GroupListModel *groupModel() const { return m_groupModel; }

    QString statusText() const { return m_statusText; }
    QString statusName() const { return m_statusName; }
    bool hasGroups() const { return m_hasGroups; }
    bool emptyStateShowsMessage() const { return m_emptyStateShowsMessage; }
    QString emptyStateTitle() const { return m_emptyStateTitle; }
    QString emptyStateDetail() const { return m_emptyStateDetail; }
    QAbstractItemModel *activeGroups() const { return m_activeGroups; }
    QAbstractItemModel *idleGroups() const { return m_idleGroups; }
    // coordinatorIDs in the store's order.
    QStringList activeGroupIDs() const { return m_activeGroupIDs; }
    QStringList idleGroupIDs() const { return m_idleGroupIDs; }
    bool hasActiveGroups() const { return !m_activeGroupIDs.isEmpty(); }
    bool hasIdleGroups() const { return !m_idleGroupIDs.isEmpty(); }
    bool listBuilt() const { return m_listBuilt; }
    void setListBuilt(bool built);
    bool buildsRowsInView() const { return m_buildsRowsInView; }
    void setBuildsRowsInView(bool inView);
    qreal buildsDownTo() const { return m_buildsDownTo; }
    // Taken by each group header and speaker row as it is made, top to bottom, with the least
    // height it can take in the list: the least its top can be in a build of the list, or -1
    // for a row that comes later (a room that joins an open panel shows at once).
    Q_INVOKABLE qreal takeRowTicket(qreal leastHeight);
    // The list has scrolled so far that `bottom` (in its content) may show soon.
    Q_INVOKABLE void showRowsDownTo(qreal bottom);
    // Every row shows its content (the keyboard is about to move through them).
    void showAllRows();

    // A speaker row's height, the most that a row cut at an edge of the view can hide.
    static constexpr qreal speakerRowHeight = 28;
    static qreal rowHeight() { return speakerRowHeight; }
    bool scrolls() const { return m_scrolls; }
    QString freshnessText() const { return m_freshnessText; }
    QString chipTargetText() const { return m_chipTargetText; }
    QString chipSymbol() const { return m_chipSymbol; }
    QPointF chipCenter() const { return m_chipCenter; }
    QString ungroupZoneText() const { return m_ungroupZoneText; }

    qreal listViewHeight() const { return m_listViewHeight; }
    // Where the room list scrolls to so that a focused control at top…bottom of its content
    // shows whole with its focus ring (RoomListLayout::contentYShowing).
    Q_INVOKABLE qreal listContentYShowing(qreal contentY, qreal top, qreal bottom) const;

Q_SIGNALS:
    void storeChanged();
    void maxListHeightChanged();
    void listContentHeightChanged();
    void statusTextChanged();
    void hasGroupsChanged();
    void emptyStateChanged();
    void sectionsChanged();
    void listBuiltChanged();
    void buildsRowsInViewChanged();
    void buildsDownToChanged();
    void scrollsChanged();
    void listViewHeightChanged();
    void freshnessTextChanged();
    void chipTargetTextChanged();
    void chipChanged();
    void holdsOrderChanged();

private:
    static QCoro::Task<> runTimeline(QPointer<PanelPresenter> self, Clock *clock, std::shared_ptr<bool> stopped);
    void recompute();
    void updateGroups();
    void setBuildsDownTo(qreal bottom);
    void updateFreshness();
    void updateChip();
    void followMenu();

    QPointer<SonosStore> m_store;
    GroupListModel *m_groupModel;
    bool m_holdsOrder = false;
    QList<SonosGroup> m_shownGroups; // in the order shown
    GroupSectionFilter *m_activeGroups;
    GroupSectionFilter *m_idleGroups;
    qreal m_maxListHeight;
    qreal m_listContentHeight = 0;
    QString m_statusText;
    QString m_statusName;
    bool m_hasGroups = false;
    bool m_emptyStateShowsMessage = false;
    QString m_emptyStateTitle;
    QString m_emptyStateDetail;
    QStringList m_activeGroupIDs;
    QStringList m_idleGroupIDs;
    bool m_listBuilt = true;
    bool m_buildsRowsInView = false;
    bool m_ticketsCount = false;
    qreal m_ticketsTop = 0;
    qreal m_buildsDownTo = std::numeric_limits<qreal>::infinity();
    bool m_scrolls = false;
    qreal m_listViewHeight = 0;
    QString m_freshnessText;
    QString m_chipTargetText;
    QString m_chipSymbol;
    QPointF m_chipCenter;
    QString m_ungroupZoneText;
    std::shared_ptr<bool> m_timelineStopped; // set while the menu is open
};
