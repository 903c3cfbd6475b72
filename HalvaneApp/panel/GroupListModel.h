// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "panel/KeyedListModel.h"
#include "SonosGroup.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

class MemberListModel;

// One group row: the group and the model of its speakers, which lives as long as the row.
struct GroupRow {
    SonosGroup group;
    MemberListModel *members = nullptr;
};

// The household's groups in the store's order, as the group sections read them: the values
// and the texts and choices of each row (GroupRowTexts), and a MemberListModel of its
// speakers. setGroups() applies only the difference (KeyedListModel): rows are matched by
// coordinatorID; changes inside its members go to its member model alone (a volume change
// touches no group row).
class GroupListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The store owns the group model.")

public:
    enum Role {
        GroupIDRole = Qt::UserRole, // coordinatorID
        DisplayNameRole, // "Kitchen", "Kitchen + 2", "Group"
        IsPlayingRole, // playing or transitioning
        IsTVInputRole,
        NightSoundRole, // false without settings
        SpeechEnhancementRole, // false without settings
        // Shown under "Other Rooms" (MenuSections::isIdle) rather than in the main list.
        IsIdleRole,
        TitleTextRole, // the now-playing row's two lines
        SubtitleTextRole,
        PlayPauseSymbolRole,
        PlayPauseTooltipRole,
        PlayPauseAccessibleNameRole,
        ShowsNextTrackRole,
        ShowsHomeTheaterTogglesRole,
        // {title, symbol, tooltip, accessibleName} of the Speech and the Night pill.
        SpeechToggleRole,
        NightToggleRole,
        MembersRole, // MemberListModel*
    };
    Q_ENUM(Role)

    explicit GroupListModel(QObject *parent = nullptr);
    ~GroupListModel() override;

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SonosGroup> &groups() const { return m_groups; }
    MemberListModel *membersAt(int row) const { return m_rows.at(row).members; }
    // The row of the first group with this coordinatorID, or -1.
    int indexOf(const QString &groupID) const;

    void setGroups(const QList<SonosGroup> &groups);

private:
    QList<SonosGroup> m_groups;
    QList<GroupRow> m_rows;
};
