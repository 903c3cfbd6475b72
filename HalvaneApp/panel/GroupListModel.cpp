#include "panel/GroupListModel.h"

#include "ListDiff.h"
#include "panel/MemberListModel.h"
#include "TransportState.h"

namespace {

QStringList idsOf(const QList<SonosGroup> &items)
{
    return ListDiff::keys(items, [](const SonosGroup &item) { return item.coordinatorID; });
}

// Every role but MembersRole, which is the row's own model.
QVariant roleValue(const SonosGroup &group, int role)
{
    using R = GroupListModel::Role;
    switch (role) {
    case R::GroupIDRole:
        return group.coordinatorID;
    case Qt::DisplayRole:
    case R::DisplayNameRole:
        return group.displayName();
    case R::CoordinatorNameRole: {
        const SonosSpeaker *c = group.coordinator();
        return c ? c->name : QStringLiteral("Group");
    }
    case R::TransportStateRole:
        return TransportStates::rawValue(group.transportState);
    case R::IsPlayingRole:
        return TransportStates::isPlaying(group.transportState);
    case R::TitleRole:
        return group.nowPlaying.title;
    case R::ArtistRole:
        return group.nowPlaying.artist;
    case R::AlbumRole:
        return group.nowPlaying.album;
    case R::TrackURIRole:
        return group.nowPlaying.trackURI;
    case R::IsTVInputRole:
        return group.nowPlaying.isTVInput;
    case R::SummaryLineRole:
        return group.nowPlaying.summaryLine().value_or(QString());
    case R::HasHomeTheaterAudioRole:
        return group.homeTheaterAudio.has_value();
    case R::NightSoundRole:
        return group.homeTheaterAudio && group.homeTheaterAudio->nightSound;
    case R::SpeechEnhancementRole:
        return group.homeTheaterAudio && group.homeTheaterAudio->speechEnhancement;
    case R::IsMultiSpeakerRole:
        return group.isMultiSpeaker();
    case R::MemberCountRole:
        return static_cast<int>(group.members.size());
    default:
        return {};
    }
}

// The roles compared when a kept row may have changed.
constexpr int valueRoles[] = {
    GroupListModel::GroupIDRole,
    Qt::DisplayRole,
    GroupListModel::DisplayNameRole,
    GroupListModel::CoordinatorNameRole,
    GroupListModel::TransportStateRole,
    GroupListModel::IsPlayingRole,
    GroupListModel::TitleRole,
    GroupListModel::ArtistRole,
    GroupListModel::AlbumRole,
    GroupListModel::TrackURIRole,
    GroupListModel::IsTVInputRole,
    GroupListModel::SummaryLineRole,
    GroupListModel::HasHomeTheaterAudioRole,
    GroupListModel::NightSoundRole,
    GroupListModel::SpeechEnhancementRole,
    GroupListModel::IsMultiSpeakerRole,
    GroupListModel::MemberCountRole,
};

} // namespace

GroupListModel::GroupListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

GroupListModel::~GroupListModel() = default;

int GroupListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    if (role == MembersRole) return QVariant::fromValue(m_memberModels.at(index.row()));
    return roleValue(m_groups.at(index.row()), role);
}

QHash<int, QByteArray> GroupListModel::roleNames() const
{
    return {
        { GroupIDRole, "groupID" },
        { DisplayNameRole, "displayName" },
        { CoordinatorNameRole, "coordinatorName" },
        { TransportStateRole, "transportState" },
        { IsPlayingRole, "isPlaying" },
        { TitleRole, "title" },
        { ArtistRole, "artist" },
        { AlbumRole, "album" },
        { TrackURIRole, "trackURI" },
        { IsTVInputRole, "isTVInput" },
        { SummaryLineRole, "summaryLine" },
        { HasHomeTheaterAudioRole, "hasHomeTheaterAudio" },
        { NightSoundRole, "nightSound" },
        { SpeechEnhancementRole, "speechEnhancement" },
        { IsMultiSpeakerRole, "isMultiSpeaker" },
        { MemberCountRole, "memberCount" },
        { MembersRole, "members" },
    };
}

int GroupListModel::indexOf(const QString &groupID) const
{
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].coordinatorID == groupID) return i;
    return -1;
}

void GroupListModel::setGroups(const QList<SonosGroup> &groups)
{
    if (groups == m_groups) return;
    const int oldCount = count();

    for (const ListDiff::Step &step : ListDiff::steps(idsOf(m_groups), idsOf(groups))) {
        switch (step.kind) {
        case ListDiff::Step::Kind::remove: {
            beginRemoveRows({}, step.first, step.last);
            const QList<MemberListModel *> gone = m_memberModels.mid(step.first, step.last - step.first + 1);
            m_groups.remove(step.first, step.last - step.first + 1);
            m_memberModels.remove(step.first, step.last - step.first + 1);
            endRemoveRows();
            // A delegate may still be tearing down with the old model in hand.
            for (MemberListModel *model : gone)
                model->deleteLater();
            break;
        }
        case ListDiff::Step::Kind::move:
            beginMoveRows({}, step.first, step.first, {}, step.last > step.first ? step.last + 1 : step.last);
            m_groups.move(step.first, step.last);
            m_memberModels.move(step.first, step.last);
            endMoveRows();
            break;
        case ListDiff::Step::Kind::insert:
            beginInsertRows({}, step.first, step.last);
            for (int i = step.first; i <= step.last; ++i) {
                auto *members = new MemberListModel(this);
                members->setMembers(groups[i].coordinatorID, groups[i].members);
                m_groups.insert(i, groups[i]);
                m_memberModels.insert(i, members);
            }
            endInsertRows();
            break;
        }
    }

    for (int i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i] == groups[i]) continue;
        QList<int> roles;
        for (int role : valueRoles)
            if (roleValue(m_groups[i], role) != roleValue(groups[i], role)) roles.append(role);
        m_groups[i] = groups[i];
        m_memberModels[i]->setMembers(groups[i].coordinatorID, groups[i].members);
        if (!roles.isEmpty()) Q_EMIT dataChanged(index(i), index(i), roles);
    }
    if (oldCount != count()) Q_EMIT countChanged();
}
