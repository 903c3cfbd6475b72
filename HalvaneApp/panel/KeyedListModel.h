// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ListDiff.h"

#include <QAbstractListModel>
#include <QList>

#include <span>

// The base of the panel's list models. Each model has one role table (role, name, getter)
// that answers data() and roleNames() and decides what changed; setRows() matches rows by
// key and shows a change as removes, moves and inserts, then one dataChanged per kept row
// with exactly the roles whose values differ. Never a reset; an equal list emits nothing.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_count; }
    int count() const { return m_count; }

    template <typename Row> struct Role {
        int role;
        // Null for an alias that QML does not see (Qt::DisplayRole).
        const char *name;
        QVariant (*value)(const Row &);
    };

    // What a model does with the state a row owns besides its value (a child model).
    template <typename Row> struct RowHooks {
        // A new row, before it is shown.
        void (*adopt)(KeyedListModel *self, Row &row) = nullptr;
        // A row that is no longer shown.
        void (*release)(Row &row) = nullptr;
        // A kept row: `next` takes over what `held` owns, before the two are compared.
        void (*carry)(const Row &held, Row &next) = nullptr;
    };

Q_SIGNALS:
    void countChanged();

protected:
    template <typename Row> static QHash<int, QByteArray> namesOf(std::span<const Role<Row>> roles)
    {
        QHash<int, QByteArray> names;
        for (const Role<Row> &r : roles)
            if (r.name) names.insert(r.role, r.name);
        return names;
    }

    template <typename Row>
    QVariant valueAt(const QList<Row> &rows, std::span<const Role<Row>> roles, const QModelIndex &index, int role) const
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
        for (const Role<Row> &r : roles)
            if (r.role == role) return r.value(rows.at(index.row()));
        return {};
    }

    template <typename Row, typename KeyOf>
    void setRows(QList<Row> &rows, QList<Row> next, std::span<const Role<Row>> roles, KeyOf keyOf,
        const RowHooks<Row> &hooks = {})
    {
        const int oldCount = m_count;
        for (const ListDiff::Step &step : ListDiff::steps(ListDiff::keys(rows, keyOf), ListDiff::keys(next, keyOf))) {
            switch (step.kind) {
            case ListDiff::Step::Kind::remove: {
                beginRemoveRows({}, step.first, step.last);
                QList<Row> gone = rows.mid(step.first, step.last - step.first + 1);
                rows.remove(step.first, step.last - step.first + 1);
                m_count = static_cast<int>(rows.size());
                endRemoveRows();
                if (hooks.release)
                    for (Row &row : gone)
                        hooks.release(row);
                break;
            }
            case ListDiff::Step::Kind::move:
                beginMoveRows({}, step.first, step.first, {}, step.last > step.first ? step.last + 1 : step.last);
                rows.move(step.first, step.last);
                endMoveRows();
                break;
            case ListDiff::Step::Kind::insert:
                beginInsertRows({}, step.first, step.last);
                for (int i = step.first; i <= step.last; ++i) {
                    if (hooks.adopt) hooks.adopt(this, next[i]);
                    rows.insert(i, next[i]);
                }
                m_count = static_cast<int>(rows.size());
                endInsertRows();
                break;
            }
        }

        for (int i = 0; i < rows.size(); ++i) {
            Row &held = rows[i];
            if (hooks.carry) hooks.carry(held, next[i]);
            QList<int> changed;
            for (const Role<Row> &r : roles)
                if (r.value(held) != r.value(next[i])) changed.append(r.role);
            held = std::move(next[i]);
            if (!changed.isEmpty()) Q_EMIT dataChanged(index(i), index(i), changed);
        }
        if (oldCount != m_count) Q_EMIT countChanged();
    }

private:
    int m_count = 0;
};
