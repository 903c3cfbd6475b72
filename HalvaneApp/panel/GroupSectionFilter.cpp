// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/GroupSectionFilter.h"

#include "ListDiff.h"
#include "panel/GroupListModel.h"

// Shows the source rows whose idle flag equals m_idle, and keeps its own list of their keys as the
// rows that views have been told about. Structural signals of the source lead to sync(), which
// works out the accepted keys again and replays the difference step by step. Values are not
// stored: data() finds the matching source row and reads it there. Because m_keys changes only
// between begin and end calls, rowCount() agrees with what views were told.
GroupSectionFilter::GroupSectionFilter(bool idle, QObject *parent)
    : QAbstractListModel(parent)
    , m_idle(idle)
{
}

void GroupSectionFilter::setSourceModel(GroupListModel *source)
{
    if (source == m_source) return;
    beginResetModel();
    // Drops every connection from the old source to this object, so its later signals no longer
    // cause a sync.
    if (m_source) disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    m_keys = acceptedKeys();
    if (m_source) {
        connect(m_source, &QAbstractItemModel::rowsInserted, this, &GroupSectionFilter::sync);
        connect(m_source, &QAbstractItemModel::rowsRemoved, this, &GroupSectionFilter::sync);
        connect(m_source, &QAbstractItemModel::rowsMoved, this, &GroupSectionFilter::sync);
        connect(m_source, &QAbstractItemModel::layoutChanged, this, &GroupSectionFilter::sync);
        connect(m_source, &QAbstractItemModel::modelReset, this, &GroupSectionFilter::sync);
        connect(m_source, &QAbstractItemModel::dataChanged, this, &GroupSectionFilter::forwardDataChanged);
    }
    endResetModel();
}

GroupListModel *GroupSectionFilter::sourceModel() const
{
    return m_source;
}

void GroupSectionFilter::setBuilt(bool built)
{
    if (built == m_built) return;
    m_built = built;
    // Acceptance depends on m_built, so turning it off makes sync() remove every row, and turning
    // it on inserts the matching ones.
    sync();
}

int GroupSectionFilter::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_keys.size());
}

QVariant GroupSectionFilter::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const int row = sourceRowOf(index.row());
    return row < 0 ? QVariant() : m_source->data(m_source->index(row), role);
}

QHash<int, QByteArray> GroupSectionFilter::roleNames() const
{
    return m_source ? m_source->roleNames() : QAbstractListModel::roleNames();
}

// Needs a source; callers that can run without one test for it first.
bool GroupSectionFilter::accepts(int sourceRow) const
{
    return m_built && m_source->index(sourceRow).data(GroupListModel::IsIdleRole).toBool() == m_idle;
}

QString GroupSectionFilter::keyAt(int sourceRow) const
{
    return m_source->index(sourceRow).data(GroupListModel::GroupIDRole).toString();
}

QStringList GroupSectionFilter::acceptedKeys() const
{
    QStringList keys;
    if (!m_source) return keys;
    for (int row = 0; row < m_source->rowCount(); ++row)
        if (accepts(row)) keys.append(keyAt(row));
    return keys;
}

int GroupSectionFilter::sourceRowOf(int row) const
{
    if (!m_source) return -1;
    // The n-th row with this key here is the n-th accepted one with it there (keys may repeat).
    const QString &key = m_keys.at(row);
    int occurrence = static_cast<int>(std::count(m_keys.begin(), m_keys.begin() + row, key));
    // The count drops only on an accepted row with the same key, as && stops earlier otherwise.
    // With keys a, b, a and row 2, it starts at 1, the first a lowers it to 0 and the second is
    // returned.
    for (int r = 0; r < m_source->rowCount(); ++r)
        if (accepts(r) && keyAt(r) == key && occurrence-- == 0) return r;
    return -1;
}

void GroupSectionFilter::sync()
{
    const QStringList next = acceptedKeys();
    for (const ListDiff::Step &step : ListDiff::steps(m_keys, next)) {
        switch (step.kind) {
        case ListDiff::Step::Kind::remove:
            beginRemoveRows({}, step.first, step.last);
            m_keys.remove(step.first, step.last - step.first + 1);
            endRemoveRows();
            break;
        case ListDiff::Step::Kind::move:
            // Qt wants the row before which the moved one lands, counted before the move. Moving 1
            // to 3 therefore passes 4, while moving 3 to 1 passes 1.
            beginMoveRows({}, step.first, step.first, {}, step.last > step.first ? step.last + 1 : step.last);
            m_keys.move(step.first, step.last);
            endMoveRows();
            break;
        case ListDiff::Step::Kind::insert:
            beginInsertRows({}, step.first, step.last);
            for (int i = step.first; i <= step.last; ++i)
                m_keys.insert(i, next.at(i));
            endInsertRows();
            break;
        }
    }
}

void GroupSectionFilter::forwardDataChanged(
    const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // An empty role list means that anything may have changed. A changed idle flag can add or
    // remove rows, so sync() must come first for the row numbers counted below to match m_keys.
    if (roles.isEmpty() || roles.contains(GroupListModel::IsIdleRole)) sync();
    int row = 0; // proxy row of the next accepted source row
    // Starts at 0 because accepted rows ahead of the changed range also count. If source row 1 of
    // four is rejected, a change to rows 2 and 3 is reported for rows 1 and 2 here.
    for (int r = 0; r <= bottomRight.row(); ++r) {
        if (!accepts(r)) continue;
        if (r >= topLeft.row()) Q_EMIT dataChanged(index(row), index(row), roles);
        ++row;
    }
}
