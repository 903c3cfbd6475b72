// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/PanelTexts.h"

#include <QCoreApplication>

#include <algorithm>

namespace PanelTexts {

// A target or a drag returns before the groups are looked at, so neither text depends on the list
// being filled.
QString statusText(const StatusInput &in)
{
    if (in.activeDropTarget) {
        // Every kind other than ungroup is worded as grouping, so the caller has to fill
        // targetGroupName for those; an empty name leaves "Group with " and nothing after it.
        if (in.activeDropTarget->kind == DropTarget::Kind::ungroup)
            return QCoreApplication::translate("PanelTexts", "Release to ungroup");
        return QCoreApplication::translate("PanelTexts", "Group with %1").arg(in.targetGroupName);
    }
    // The header gives these one line beside "Sonos": translations stay as short.
    if (in.isDragging)
        return in.draggedSpeakerIsInMultiGroup
            ? QCoreApplication::translate("PanelTexts", "Drop on a room, or below to ungroup")
            : QCoreApplication::translate("PanelTexts", "Drop on a room to group");
    // An empty list ends here with or without text, so the counts below have at least one group to
    // work on.
    if (in.groups.isEmpty())
        return in.isRefreshing && !in.hasSearched ? QCoreApplication::translate("PanelTexts", "Searching\u2026")
                                                  : QString();

    // Counts groups, not rooms: three rooms playing together are one group playing.
    const auto playing = std::count_if(in.groups.cbegin(), in.groups.cend(),
        [](const SonosGroup &g) { return TransportStates::isPlaying(g.transportState); });
    if (playing > 0) return QCoreApplication::translate("PanelTexts", "%n group(s) playing", nullptr, int(playing));

    // Reached when no group plays. Rooms are the members summed over the groups: groups of 3 and 1
    // give a count of 4.
    qsizetype speakers = 0;
    for (const SonosGroup &g : in.groups)
        speakers += g.members.size();
    return QCoreApplication::translate("PanelTexts", "%n room(s)", nullptr, int(speakers));
}

bool emptyStateShowsMessage(const std::optional<QDateTime> &lastUpdated, const std::optional<QString> &errorMessage)
{
    // Only presence counts: an error with an empty text still brings up the message.
    return lastUpdated.has_value() || errorMessage.has_value();
}

QString emptyStateTitle(bool hasError, bool controlRefused)
{
    // A refusal changes the title only together with an error, while emptyStateDetail looks at the
    // refusal alone; pass both functions the same state, or title and detail may disagree.
    if (hasError && controlRefused) return QCoreApplication::translate("PanelTexts", "UPnP Is Turned Off");
    return hasError ? QCoreApplication::translate("PanelTexts", "Couldn\u2019t Reach Sonos")
                    : QCoreApplication::translate("PanelTexts", "No Sonos Speakers Found");
}

QString emptyStateDetail(bool controlRefused)
{
    if (controlRefused)
        return QCoreApplication::translate("PanelTexts",
            "The speakers refuse control because UPnP is turned off on them. You can turn it on in the Sonos "
            "app\u2019s settings.");
    return QCoreApplication::translate(
        "PanelTexts", "Make sure this computer is on the same network as your speakers.");
}

QString loadingText()
{
    return QCoreApplication::translate("PanelTexts", "Looking for Sonos speakers\u2026");
}
QString headerTitle()
{
    // Not passed to translate, so it reads the same in every language.
    return QStringLiteral("Sonos");
}
QString refreshTitle()
{
    return QCoreApplication::translate("PanelTexts", "Refresh");
}
QString quitTitle()
{
    return QCoreApplication::translate("PanelTexts", "Quit Halvane");
}
QString shortcutText(QChar key)
{
    // The menu-bar convention names the Command key; on other desktops the same shortcut is Ctrl.
#ifdef Q_OS_MACOS
    return QStringLiteral("\u2318") + key;
#else
    // The key's name is part of the translated text, so a language can use its own name for Ctrl.
    return QCoreApplication::translate("PanelTexts", "Ctrl+%1").arg(key);
#endif
}
QString quitShortcutText()
{
    return shortcutText(u'Q');
}
QString otherRoomsTitle()
{
    return QCoreApplication::translate("PanelTexts", "Other Rooms");
}

QString freshnessText(const FreshnessInput &in)
{
    // With no snapshot and an earlier error this is skipped even while refreshing, and the next
    // line gives the shortcut.
    if (in.isRefreshing && (in.lastUpdated || !in.hasError))
        return in.lastUpdated ? QCoreApplication::translate("PanelTexts", "Refreshing\u2026")
                              : QCoreApplication::translate("PanelTexts", "Finding speakers\u2026");
    if (!in.lastUpdated) return shortcutText(u'R');
    // A clock set back makes the age negative, which counts as 0. Division drops the fraction:
    // 14,999 ms is 14 and still "Just now", 15,000 ms is "15s ago".
    const qint64 seconds = std::max<qint64>(0, in.lastUpdated->msecsTo(in.now) / 1000);
    // Past this, ages up to 59 are given in seconds and the rest in whole minutes, with no larger
    // unit: 119 seconds is "1m ago", two hours "120m ago".
    if (seconds <= 14) return QCoreApplication::translate("PanelTexts", "Just now");
    // (lupdate does not finish on an expression in a plural's count: counts are named first.)
    const int minutes = int(seconds / 60);
    const int wholeSeconds = int(seconds);
    //: Minutes since the last refresh, abbreviated
    if (seconds > 59) return QCoreApplication::translate("PanelTexts", "%nm ago", nullptr, minutes);
    //: Seconds since the last refresh, abbreviated
    return QCoreApplication::translate("PanelTexts", "%ns ago", nullptr, wholeSeconds);
}

} // namespace PanelTexts
