#include "panel/PanelTexts.h"

#include <algorithm>

namespace PanelTexts {

QString statusText(const StatusInput &in)
{
    if (in.activeDropTarget) {
        if (in.activeDropTarget->kind == DropTarget::Kind::ungroup) return QStringLiteral("Release to ungroup");
        return QStringLiteral("Group with ") + in.targetGroupName;
    }
    if (in.isDragging)
        return in.draggedSpeakerIsInMultiGroup ? QStringLiteral("Drop on a room, or below to ungroup")
                                               : QStringLiteral("Drop on a room to group");
    if (in.groups.isEmpty()) return in.isRefreshing ? QStringLiteral("Searching\u2026") : QString();

    const auto playing = std::count_if(in.groups.cbegin(), in.groups.cend(),
        [](const SonosGroup &g) { return TransportStates::isPlaying(g.transportState); });
    if (playing == 1) return QStringLiteral("1 group playing");
    if (playing > 1) return QString::number(playing) + QStringLiteral(" groups playing");

    qsizetype speakers = 0;
    for (const SonosGroup &g : in.groups)
        speakers += g.members.size();
    if (speakers == 1) return QStringLiteral("1 room");
    return QString::number(speakers) + QStringLiteral(" rooms");
}

bool emptyStateShowsMessage(const std::optional<QDateTime> &lastUpdated, const std::optional<QString> &errorMessage)
{
    return lastUpdated.has_value() || errorMessage.has_value();
}

QString emptyStateTitle(bool hasError)
{
    return hasError ? QStringLiteral("Couldn\u2019t Reach Sonos") : QStringLiteral("No Sonos Speakers Found");
}

QString emptyStateDetail()
{
    return QStringLiteral("Make sure this computer is on the same network as your speakers.");
}

QString loadingText()
{
    return QStringLiteral("Looking for Sonos speakers\u2026");
}
QString headerTitle()
{
    return QStringLiteral("Sonos");
}
QString refreshTitle()
{
    return QStringLiteral("Refresh");
}
QString quitTitle()
{
    return QStringLiteral("Quit Halvane");
}
QString shortcutText(QChar key)
{
    // The menu-bar convention names the Command key; on other desktops the same shortcut is Ctrl.
#ifdef Q_OS_MACOS
    return QStringLiteral("\u2318") + key;
#else
    return QStringLiteral("Ctrl+") + key;
#endif
}
QString quitShortcutText()
{
    return shortcutText(u'Q');
}
QString otherRoomsTitle()
{
    return QStringLiteral("Other Rooms");
}

} // namespace PanelTexts
