#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("store/SonosStore.h")
class SonosStore;

// The panel root's derived state for QML: the header's status, the empty state, the split
// into the main list and "Other Rooms", whether the list scrolls, and the drag chip's
// target text. Recomputed from the store's signals; each property notifies only on a change.
class PanelPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(SonosStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(qreal maxListHeight READ maxListHeight WRITE setMaxListHeight NOTIFY maxListHeightChanged)

    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool hasGroups READ hasGroups NOTIFY hasGroupsChanged)
    Q_PROPERTY(bool emptyStateShowsMessage READ emptyStateShowsMessage NOTIFY emptyStateChanged)
    Q_PROPERTY(QString emptyStateTitle READ emptyStateTitle NOTIFY emptyStateChanged)
    // coordinatorIDs in the store's order.
    Q_PROPERTY(QStringList activeGroupIDs READ activeGroupIDs NOTIFY sectionsChanged)
    Q_PROPERTY(QStringList idleGroupIDs READ idleGroupIDs NOTIFY sectionsChanged)
    Q_PROPERTY(bool scrolls READ scrolls NOTIFY scrollsChanged)
    // After the chip's arrow: "Ungroup", the target group's name, or empty.
    Q_PROPERTY(QString chipTargetText READ chipTargetText NOTIFY chipTargetTextChanged)

public:
    explicit PanelPresenter(QObject *parent = nullptr);

    SonosStore *store() const { return m_store; }
    void setStore(SonosStore *store);
    qreal maxListHeight() const { return m_maxListHeight; }
    void setMaxListHeight(qreal height);

    QString statusText() const { return m_statusText; }
    bool hasGroups() const { return m_hasGroups; }
    bool emptyStateShowsMessage() const { return m_emptyStateShowsMessage; }
    QString emptyStateTitle() const { return m_emptyStateTitle; }
    QStringList activeGroupIDs() const { return m_activeGroupIDs; }
    QStringList idleGroupIDs() const { return m_idleGroupIDs; }
    bool scrolls() const { return m_scrolls; }
    QString chipTargetText() const { return m_chipTargetText; }

    // The scroll view's height for a measured content height.
    Q_INVOKABLE qreal scrollViewHeight(qreal listHeight) const;

Q_SIGNALS:
    void storeChanged();
    void maxListHeightChanged();
    void statusTextChanged();
    void hasGroupsChanged();
    void emptyStateChanged();
    void sectionsChanged();
    void scrollsChanged();
    void chipTargetTextChanged();

private:
    void recompute();

    QPointer<SonosStore> m_store;
    qreal m_maxListHeight = 520;
    QString m_statusText;
    bool m_hasGroups = false;
    bool m_emptyStateShowsMessage = false;
    QString m_emptyStateTitle;
    QStringList m_activeGroupIDs;
    QStringList m_idleGroupIDs;
    bool m_scrolls = false;
    QString m_chipTargetText;
};
