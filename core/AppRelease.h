// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SemanticVersion.h"

#include <QString>
#include <QUrl>

#include <optional>

// The latest release as the feed describes it. `dmgURL` is the platform's disk image (on
// Linux the SquashFS image of the app directory).
struct AppRelease {
    SemanticVersion version;
    QString tagName; // verbatim, e.g. "v1.2.0"
    QUrl htmlURL;
    std::optional<QUrl> dmgURL;
    std::optional<QString> dmgSHA256; // 64 lowercase hex digits
    QString notes;

    bool operator==(const AppRelease &) const = default;
};
