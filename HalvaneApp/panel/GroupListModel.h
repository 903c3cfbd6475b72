#pragma once

#include "SonosGroup.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

class MemberListModel;

// The household's groups in the store's order, as the group sections read them; each row
// carries a MemberListModel of its speakers that lives as long as the row. setGroups()
// applies only the difference: rows are matched by coordinatorID and moved, inserted or
// removed; a kept row emits dataChanged with just its changed roles, and changes inside its
// members go to its member model alone (a volume change touches no group row). Never a reset.
class GroupListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The store owns the group model.")

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        GroupIDRole = Qt::UserRole, // coordinatorID
        DisplayNameRole, // "Kitchen", "Kitchen + 2", "Group"
        CoordinatorNameRole, // the coordinator's name, "Group" without one
        TransportStateRole, // the speakers' raw text: "PLAYING", "PAUSED_PLAYBACK", …
        IsPlayingRole, // playing or transitioning
        TitleRole,
        ArtistRole,
        AlbumRole,
        TrackURIRole,
        IsTVInputRole,
        SummaryLineRole, // NowPlaying::summaryLine, empty when none
        HasHomeTheaterAudioRole,
        NightSoundRole, // false without settings
        SpeechEnhancementRole, // false without settings
        IsMultiSpeakerRole,
        MemberCountRole,
        MembersRole, // MemberListModel*
    };
    Q_ENUM(Role)

    explicit GroupListModel(QObject *parent = nullptr);
    ~GroupListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_groups.size()); }
    const QList<SonosGroup> &groups() const { return m_groups; }
    const SonosGroup &groupAt(int row) const { return m_groups.at(row); }
    MemberListModel *membersAt(int row) const { return m_memberModels.at(row); }
    // The row of the first group with this coordinatorID, or -1.
    Q_INVOKABLE int indexOf(const QString &groupID) const;

    void setGroups(const QList<SonosGroup> &groups);

Q_SIGNALS:
    void countChanged();

private:
    QList<SonosGroup> m_groups;
    QList<MemberListModel *> m_memberModels; // one per row, owned
};
