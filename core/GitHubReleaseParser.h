// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AppRelease.h"
#include "Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reads GitHub's "latest release" document.
namespace GitHubReleaseParser {

// Which asset is the platform's image: first an exact name (compared lower-cased), then a
// name suffix (compared lower-cased).
struct AssetRule {
    QString exactName;
    QString suffix;
};

// "halvane-linux-ARCH.squashfs", then "-linux-ARCH.squashfs".
AssetRule linuxAssetRule(const QString &architecture);
// "halvane.dmg", then ".dmg".
AssetRule macAssetRule();
// The rule of the platform this build runs on (Linux: the current CPU architecture).
AssetRule platformAssetRule();

// A release to offer, or none (draft, pre-release, tag not a version, page address unusable).
// A document that does not decode is an Error with the decoder's description.
Result<std::optional<AppRelease>> parse(const QByteArray &data, const AssetRule &rule = platformAssetRule());

// " SHA256:ABC… " → "abc…" when exactly 64 hex digits remain; otherwise none.
std::optional<QString> parseSHA256Digest(const QString &digest);

} // namespace GitHubReleaseParser
