// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "panel/KeyedListModel.h"
#include "SonosGroup.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// One speaker row: the speaker and what its row shows of its group.
struct MemberRow {
    SonosSpeaker speaker;
    bool isCoordinator = false; // the member whose id is the group's coordinatorID
    bool badgeIsActive = false;
    QString handleTooltip;
};

// The speakers of one group, coordinator first, as the speaker rows read them, with the
// texts and choices of each row (GroupRowTexts). setGroup() applies only the difference to
// the rows shown, so a delegate whose slider is being dragged survives a refresh and an
// equal group emits nothing.
class MemberListModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Each group row of GroupListModel carries its members model.")

    // The group's coordinatorID.
    Q_PROPERTY(QString groupID READ groupID NOTIFY groupIDChanged)

public:
    enum Role {
        SpeakerIDRole = Qt::UserRole,
        NameRole,
        VolumeRole,
        IsMutedRole,
        HasBondedSubRole,
        IsCoordinatorRole,
        BadgeSymbolRole,
        BadgeGlyphSizeRole,
        BadgeIsActiveRole, // lit while the group plays and the speaker is audible
        HandleTooltipRole, // also the handle's accessible description
        IsRespondingRole, // false: dimmed, its volume disabled, "Not responding" under its name
    };
    Q_ENUM(Role)

    explicit MemberListModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QString &groupID() const { return m_groupID; }
    QList<SonosSpeaker> members() const;

    // Rows are matched by speaker id.
    void setGroup(const SonosGroup &group);

Q_SIGNALS:
    void groupIDChanged();

private:
    QString m_groupID;
    QList<MemberRow> m_rows;
};
