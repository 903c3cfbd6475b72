// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"

#include <QString>

#include <optional>

// The two entries we read from an app directory's Contents/Info.plist (an XML property
// list). Either is absent when the top-level dictionary lacks it or holds something other
// than a string.
struct BundleInfo {
    std::optional<QString> identifier; // CFBundleIdentifier
    std::optional<QString> shortVersion; // CFBundleShortVersionString

    bool operator==(const BundleInfo &) const = default;

    static constexpr qint64 maxBytes = 64 * 1024;

    // A file that cannot be read, is larger than maxBytes, is not an XML property list or
    // whose root is not a dictionary is an Error (domain `decoding`).
    static Result<BundleInfo> read(const QString &plistPath);
    static Result<BundleInfo> parse(const QByteArray &plist);

    // Where the running program's bundle keeps it: bin/halvane → ../Contents/Info.plist.
    static QString plistPath(const QString &applicationDirPath);
};
