// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DropTarget.h"
#include "SonosGroup.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The panel's own texts: the header's one-line status and the empty state shown in place of
// the room list.
namespace PanelTexts {

struct StatusInput {
    QList<SonosGroup> groups;
    bool isRefreshing = false;
    bool isDragging = false; // a speaker is being dragged
    bool draggedSpeakerIsInMultiGroup = false;
    std::optional<DropTarget> activeDropTarget;
    QString targetGroupName; // the store's name of a group target
    bool hasSearched = false; // a search has finished or failed (lastUpdated or an error)
};

// First match wins: the drop target, the drag, searching, then the counts. "Searching…"
// only while the first search runs: the later ones of an empty household do not blink.
QString statusText(const StatusInput &input);

// The message replaces the loading row once a search has finished or failed, and stays in
// place while the next search runs (the loading row is for the first search only, so the
// panel does not jump between the two).
bool emptyStateShowsMessage(const std::optional<QDateTime> &lastUpdated, const std::optional<QString> &errorMessage);
// `controlRefused`: the speakers answered 403 (UPnP turned off on them).
QString emptyStateTitle(bool hasError, bool controlRefused = false);
QString emptyStateDetail(bool controlRefused = false);
QString loadingText();

QString headerTitle(); // "Sonos"
QString refreshTitle(); // "Refresh"
QString quitTitle(); // "Quit Halvane"
// "Ctrl+Q" ("⌘Q" on macOS)
QString shortcutText(QChar key);
QString quitShortcutText();
QString otherRoomsTitle(); // "Other Rooms"

struct FreshnessInput {
    bool isRefreshing = false;
    std::optional<QDateTime> lastUpdated; // the last snapshot that succeeded
    QDateTime now;
    // A search failed before: the searches after it keep the text steady (the shortcut).
    bool hasError = false;
};

// The Refresh row's trailing text: "Finding speakers…", "Refreshing…", "Ctrl+R" (the refresh
// shortcut), "Just now", "42s ago", "3m ago"; the age counts from lastUpdated.
QString freshnessText(const FreshnessInput &input);

} // namespace PanelTexts
