#include "panel/MemberListModel.h"

#include "ListDiff.h"

namespace {

QStringList idsOf(const QList<SonosSpeaker> &items)
{
    return ListDiff::keys(items, [](const SonosSpeaker &item) { return item.id; });
}

} // namespace

MemberListModel::MemberListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int MemberListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant MemberListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = m_rows.at(index.row());
    const SonosSpeaker &speaker = row.speaker;
    switch (role) {
    case SpeakerIDRole:
        return speaker.id;
    case Qt::DisplayRole:
    case NameRole:
        return speaker.name;
    case IPRole:
        return speaker.ip;
    case VolumeRole:
        return speaker.volume;
    case IsMutedRole:
        return speaker.isMuted;
    case IsHomeTheaterRole:
        return speaker.isHomeTheater;
    case HasBondedSubRole:
        return speaker.hasBondedSub;
    case IsCoordinatorRole:
        return row.isCoordinator;
    default:
        return {};
    }
}

QHash<int, QByteArray> MemberListModel::roleNames() const
{
    return {
        { SpeakerIDRole, "speakerID" },
        { NameRole, "name" },
        { IPRole, "ip" },
        { VolumeRole, "volume" },
        { IsMutedRole, "isMuted" },
        { IsHomeTheaterRole, "isHomeTheater" },
        { HasBondedSubRole, "hasBondedSub" },
        { IsCoordinatorRole, "isCoordinator" },
    };
}

QList<SonosSpeaker> MemberListModel::members() const
{
    QList<SonosSpeaker> members;
    members.reserve(m_rows.size());
    for (const Row &row : m_rows)
        members.append(row.speaker);
    return members;
}

void MemberListModel::setMembers(const QString &groupID, const QList<SonosSpeaker> &members)
{
    const int oldCount = count();
    const bool groupIDChanges = groupID != m_groupID;

    for (const ListDiff::Step &step : ListDiff::steps(idsOf(this->members()), idsOf(members))) {
        switch (step.kind) {
        case ListDiff::Step::Kind::remove:
            beginRemoveRows({}, step.first, step.last);
            m_rows.remove(step.first, step.last - step.first + 1);
            endRemoveRows();
            break;
        case ListDiff::Step::Kind::move:
            beginMoveRows({}, step.first, step.first, {}, step.last > step.first ? step.last + 1 : step.last);
            m_rows.move(step.first, step.last);
            endMoveRows();
            break;
        case ListDiff::Step::Kind::insert:
            beginInsertRows({}, step.first, step.last);
            for (int i = step.first; i <= step.last; ++i)
                m_rows.insert(i, Row { members[i], members[i].id == groupID });
            endInsertRows();
            break;
        }
    }

    m_groupID = groupID;
    for (int i = 0; i < m_rows.size(); ++i) {
        Row &row = m_rows[i];
        const SonosSpeaker &now = members[i];
        const bool isCoordinator = now.id == groupID;
        QList<int> roles;
        if (row.speaker.name != now.name) roles << NameRole << Qt::DisplayRole;
        if (row.speaker.ip != now.ip) roles << IPRole;
        if (row.speaker.volume != now.volume) roles << VolumeRole;
        if (row.speaker.isMuted != now.isMuted) roles << IsMutedRole;
        if (row.speaker.isHomeTheater != now.isHomeTheater) roles << IsHomeTheaterRole;
        if (row.speaker.hasBondedSub != now.hasBondedSub) roles << HasBondedSubRole;
        if (row.isCoordinator != isCoordinator) roles << IsCoordinatorRole;
        row = Row { now, isCoordinator };
        if (!roles.isEmpty()) Q_EMIT dataChanged(index(i), index(i), roles);
    }
    if (groupIDChanges) Q_EMIT groupIDChanged();
    if (oldCount != count()) Q_EMIT countChanged();
}
