// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// When the room list scrolls, and how high its scroll view is. The decision is made on the
// list's measured height; before its first layout an estimate (a fixed height per speaker)
// stands in.
namespace RoomListLayout {

inline constexpr double estimatedRowHeight = 38;

double estimatedHeight(int totalSpeakerCount);
bool scrolls(int totalSpeakerCount, double maxListHeight);
// `measuredHeight` 0: not laid out yet.
bool scrolls(int totalSpeakerCount, double measuredHeight, double maxListHeight);
// The scroll view's height: the measured content, capped, and at least 1 (before the first
// measurement the content height is 0).
double scrollViewHeight(double maxListHeight, double listHeight);
// The scroll position that brings the span top…bottom of the content (a focused control)
// into a view of `viewHeight` at `contentY`, with `margin` to spare (its focus ring); the
// position unchanged when it shows already.
double contentYShowing(
    double contentY, double viewHeight, double contentHeight, double top, double bottom, double margin);

} // namespace RoomListLayout
