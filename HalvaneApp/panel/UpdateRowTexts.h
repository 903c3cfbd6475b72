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

Row row(const AppUpdater::State &state, const QString &currentVersion);
QString installText(); // "Install"

} // namespace UpdateRowTexts
