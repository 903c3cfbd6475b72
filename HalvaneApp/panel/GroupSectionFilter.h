// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

class GroupListModel;

// The rows of the group model on one side of the split: the main list or "Other Rooms", in
// the model's order. A change of the source shows here as removes, moves and inserts of
// single rows, never as a reset or a layout change: a view keeps every delegate of a group
// that stays, also when the group moves (QSortFilterProxyModel turns a move into a layout
// change, which makes a Repeater build all its delegates anew). None while it is not built.
class GroupSectionFilter : public QAbstractListModel {
    Q_OBJECT

public:
    GroupSectionFilter(bool idle, QObject *parent = nullptr);

    void setSourceModel(GroupListModel *source);
    GroupListModel *sourceModel() const;
    void setBuilt(bool built);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool accepts(int sourceRow) const;
    QString keyAt(int sourceRow) const;
    QStringList acceptedKeys() const;
    // The source row that proxy row `row` shows, also while sync() is half done; -1 for none.
    int sourceRowOf(int row) const;
    void sync();
    void forwardDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles);

    QPointer<GroupListModel> m_source;
    bool m_idle;
    bool m_built = true;
    // The coordinatorID of every row shown.
    QStringList m_keys;
};
