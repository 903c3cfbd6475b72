// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/GroupListModel.h"

#include "panel/GroupRowTexts.h"
#include "panel/MemberListModel.h"
#include "panel/MenuSections.h"
#include "TransportState.h"

#include <QVariantMap>

namespace {

using Role = KeyedListModel::Role<GroupRow>;
using G = GroupListModel;
using Setting = GroupRowTexts::HomeTheaterSetting;

// Turns the household's groups into rows that QML can read. setGroups() wraps each group in a
// GroupRow and hands the list to the base class's setRows() with the role table, the key function
// and the ownership hooks. The same table answers data() and roleNames() and tells setRows() which
// roles of a kept row changed. The hooks give each row a member model, pass it on while the row's
// key stays and let it go with the row.
bool isPlaying(const SonosGroup &group)
{
    return TransportStates::isPlaying(group.transportState);
}

// The texts travel as a QVariantMap, which QML reads by name and setRows() compares by value, so
// the role counts as changed only when one of the four texts differs.
QVariant toggle(Setting setting, bool isOn)
{
    const GroupRowTexts::ToggleTexts t = GroupRowTexts::toggleTexts(setting, isOn);
    return QVariantMap { { QStringLiteral("title"), t.title }, { QStringLiteral("symbol"), t.symbol },
        { QStringLiteral("tooltip"), t.tooltip }, { QStringLiteral("accessibleName"), t.accessibleName } };
}

// The && tests that settings exist before reading them. TV input plays no part, so this can be
// true while the pills are hidden.
bool nightSound(const SonosGroup &g)
{
    return g.homeTheaterAudio && g.homeTheaterAudio->nightSound;
}

bool speechEnhancement(const SonosGroup &g)
{
    return g.homeTheaterAudio && g.homeTheaterAudio->speechEnhancement;
}

// Each getter must depend on its row alone, because setRows() finds changes by calling it on the
// old and the new row. When a titled music track goes from playing to paused, for example,
// isPlaying, subtitleText, the play/pause roles and showsNextTrack differ, while titleText does
// not.
const Role roles[] = {
    { G::GroupIDRole, "groupID", [](const GroupRow &r) -> QVariant { return r.group.coordinatorID; } },
    { Qt::DisplayRole, nullptr, [](const GroupRow &r) -> QVariant { return r.group.displayName(); } },
    { G::DisplayNameRole, "displayName", [](const GroupRow &r) -> QVariant { return r.group.displayName(); } },
    { G::IsPlayingRole, "isPlaying", [](const GroupRow &r) -> QVariant { return isPlaying(r.group); } },
    { G::IsTVInputRole, "isTVInput", [](const GroupRow &r) -> QVariant { return r.group.nowPlaying.isTVInput; } },
    { G::NightSoundRole, "nightSound", [](const GroupRow &r) -> QVariant { return nightSound(r.group); } },
    { G::SpeechEnhancementRole, "speechEnhancement",
        [](const GroupRow &r) -> QVariant { return speechEnhancement(r.group); } },
    { G::IsIdleRole, "isIdle", [](const GroupRow &r) -> QVariant { return MenuSections::isIdle(r.group); } },
    { G::TitleTextRole, "titleText",
        [](const GroupRow &r) -> QVariant { return GroupRowTexts::nowPlayingTitle(r.group); } },
    { G::SubtitleTextRole, "subtitleText",
        [](const GroupRow &r) -> QVariant { return GroupRowTexts::nowPlayingSubtitle(r.group); } },
    { G::PlayPauseSymbolRole, "playPauseSymbol",
        [](const GroupRow &r) -> QVariant { return GroupRowTexts::playPauseSymbol(isPlaying(r.group)); } },
    { G::PlayPauseTooltipRole, "playPauseTooltip",
        [](const GroupRow &r) -> QVariant { return GroupRowTexts::playPauseTooltip(isPlaying(r.group)); } },
    { G::PlayPauseAccessibleNameRole, "playPauseAccessibleName",
        [](const GroupRow &r) -> QVariant {
            return GroupRowTexts::playPauseAccessibleName(isPlaying(r.group), r.group.displayName());
        } },
    { G::ShowsNextTrackRole, "showsNextTrack",
        [](const GroupRow &r) -> QVariant { return GroupRowTexts::showsNextTrack(r.group); } },
    { G::ShowsHomeTheaterTogglesRole, "showsHomeTheaterToggles",
        [](const GroupRow &r) -> QVariant { return GroupRowTexts::showsHomeTheaterToggles(r.group); } },
    { G::SpeechToggleRole, "speechToggle",
        [](const GroupRow &r) -> QVariant { return toggle(Setting::speechEnhancement, speechEnhancement(r.group)); } },
    { G::NightToggleRole, "nightToggle",
        [](const GroupRow &r) -> QVariant { return toggle(Setting::nightSound, nightSound(r.group)); } },
    { G::MembersRole, "members", [](const GroupRow &r) -> QVariant { return QVariant::fromValue(r.members); } },
};

// A group that comes back under another coordinatorID is a different row to setRows() and gets a
// new member model.
QString keyOf(const GroupRow &row)
{
    return row.group.coordinatorID;
}

const KeyedListModel::RowHooks<GroupRow> hooks {
    [](KeyedListModel *self, GroupRow &row) {
        // The list model is the parent, so member models still held by rows are destroyed along
        // with it.
        row.members = new MemberListModel(self);
        row.members->setGroup(row.group);
    },
    // A delegate may still be tearing down with the old model in hand.
    [](GroupRow &row) { row.members->deleteLater(); },
    [](const GroupRow &held, GroupRow &next) {
        // The incoming row starts with a null pointer. Taking over the held one before the
        // comparison keeps the members role equal, so QML keeps the same child model. This also
        // runs for rows just inserted, where both sides already share one model.
        next.members = held.members;
        next.members->setGroup(next.group);
    },
};

} // namespace

GroupListModel::GroupListModel(QObject *parent)
    : KeyedListModel(parent)
{
}

GroupListModel::~GroupListModel() = default;

QVariant GroupListModel::data(const QModelIndex &index, int role) const
{
    return valueAt<GroupRow>(m_rows, roles, index, role);
}

QHash<int, QByteArray> GroupListModel::roleNames() const
{
    return namesOf<GroupRow>(roles);
}

// Searches m_groups, whose positions match the rows that membersAt() reads once setGroups() has
// returned.
int GroupListModel::indexOf(const QString &groupID) const
{
    for (int i = 0; i < m_groups.size(); ++i)
        if (m_groups[i].coordinatorID == groupID) return i;
    return -1;
}

void GroupListModel::setGroups(const QList<SonosGroup> &groups)
{
    if (groups == m_groups) return;
    QList<GroupRow> next;
    next.reserve(groups.size());
    // The null member model is filled in by the hooks: a new one for an inserted row, the held one
    // for a kept row.
    for (const SonosGroup &group : groups)
        next.append({ group, nullptr });
    setRows<GroupRow>(m_rows, std::move(next), roles, &keyOf, hooks);
    m_groups = groups;
}
