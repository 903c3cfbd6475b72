// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/MemberListModel.h"

#include "panel/GroupRowTexts.h"

namespace {

using Role = KeyedListModel::Role<MemberRow>;
using M = MemberListModel;

// This table ties each role to its QML name and to the function that reads it from a row. data(),
// roleNames() and setGroup() all pass the same table to KeyedListModel, so a role's name and value
// are set in one place. DisplayRole has no name here and gives the same text as NameRole.
const Role roles[] = {
    { M::SpeakerIDRole, "speakerID", [](const MemberRow &r) -> QVariant { return r.speaker.id; } },
    { Qt::DisplayRole, nullptr, [](const MemberRow &r) -> QVariant { return r.speaker.name; } },
    { M::NameRole, "name", [](const MemberRow &r) -> QVariant { return r.speaker.name; } },
    { M::VolumeRole, "volume", [](const MemberRow &r) -> QVariant { return r.speaker.volume; } },
    { M::IsMutedRole, "isMuted", [](const MemberRow &r) -> QVariant { return r.speaker.isMuted; } },
    { M::HasBondedSubRole, "hasBondedSub", [](const MemberRow &r) -> QVariant { return r.speaker.hasBondedSub; } },
    { M::IsCoordinatorRole, "isCoordinator", [](const MemberRow &r) -> QVariant { return r.isCoordinator; } },
    { M::BadgeSymbolRole, "badgeSymbol",
        [](const MemberRow &r) -> QVariant { return GroupRowTexts::badgeSymbol(r.speaker.isHomeTheater); } },
    { M::BadgeGlyphSizeRole, "badgeGlyphSize",
        [](const MemberRow &r) -> QVariant { return GroupRowTexts::badgeGlyphSize(r.speaker.isHomeTheater); } },
    { M::BadgeIsActiveRole, "badgeIsActive", [](const MemberRow &r) -> QVariant { return r.badgeIsActive; } },
    { M::HandleTooltipRole, "handleTooltip", [](const MemberRow &r) -> QVariant { return r.handleTooltip; } },
    { M::IsRespondingRole, "isResponding", [](const MemberRow &r) -> QVariant { return r.speaker.isResponding; } },
};

// The speaker id alone identifies a row, so a renamed speaker or a new coordinator keeps its key.
QString keyOf(const MemberRow &row)
{
    return row.speaker.id;
}

} // namespace

MemberListModel::MemberListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

QVariant MemberListModel::data(const QModelIndex &index, int role) const
{
    return valueAt<MemberRow>(m_rows, roles, index, role);
}

QHash<int, QByteArray> MemberListModel::roleNames() const
{
    return namesOf<MemberRow>(roles);
}

// Returns copies in row order, without the per-row texts; the list is empty before the first
// setGroup().
QList<SonosSpeaker> MemberListModel::members() const
{
    QList<SonosSpeaker> members;
    members.reserve(m_rows.size());
    for (const MemberRow &row : m_rows)
        members.append(row.speaker);
    return members;
}

void MemberListModel::setGroup(const SonosGroup &group)
{
    // Compared before m_groupID is overwritten below, or the change could no longer be seen.
    const bool groupIDChanges = group.coordinatorID != m_groupID;
    // Depends on the group alone, so it is worked out once and every row gets the same text.
    const QString handleTooltip = GroupRowTexts::handleTooltip(group.isMultiSpeaker());
    QList<MemberRow> next;
    next.reserve(group.members.size());
    for (const SonosSpeaker &speaker : group.members)
        next.append({ speaker, speaker.id == group.coordinatorID, GroupRowTexts::badgeIsActive(group, speaker),
            handleTooltip });
    // Set before the rows change, so that a slot run by a row signal already reads the new
    // groupID.
    m_groupID = group.coordinatorID;
    setRows<MemberRow>(m_rows, std::move(next), roles, &keyOf);
    // Emitted last: a listener that calls members() gets the new group's speakers.
    if (groupIDChanges) Q_EMIT groupIDChanged();
}
