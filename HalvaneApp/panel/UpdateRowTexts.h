// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "updater/AppUpdater.h"

#include <QString>

#include <optional>

// What the footer's update row shows for each state of the updater.
namespace UpdateRowTexts {

struct Row {
    QString title;
    std::optional<QString> trailing;
    QString tooltip;
    bool enabled = true;
    // An available release is drawn as a dot, "Update to v…" and an accent "Install".
    bool isAvailable = false;

    bool operator==(const Row &) const = default;
};

// `downloadPercent` (0 to 100) is shown as the trailing text while Downloading. Without
// `installsInPlace` (a package, the build tree) an available release promises no install:
// the row names it and opens its page.
Row row(const AppUpdater::State &state, const QString &currentVersion, std::optional<int> downloadPercent = {},
    bool installsInPlace = true);
QString installText(); // "Install"

} // namespace UpdateRowTexts
