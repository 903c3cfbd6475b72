// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The one locale-aware, case-insensitive ordering of names: topology members, the planner's
// groups and members, and everything else that sorts rooms. A prediction only compares equal
// to the next read when both sort with the same collator.
namespace TextCollation {

// a orders before b, ignoring letter case, in the user's locale.
bool lessThan(const QString &a, const QString &b);
int compare(const QString &a, const QString &b);

} // namespace TextCollation
