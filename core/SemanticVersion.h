// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QString>

#include <compare>
#include <optional>

// major.minor.patch, compared lexicographically. Parts are 64-bit; one that does not fit
// fails the parse.
struct SemanticVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;

    // "v1.2.3", " 2 ", "V1.10", "1.4.0-beta.2"; none for "1.2.3.4", "vv1.2", "1.2.3+build", "".
    static std::optional<SemanticVersion> parse(const QString &text);
    QString description() const; // "1.2.0"

    auto operator<=>(const SemanticVersion &) const = default;
    bool operator==(const SemanticVersion &) const = default;
};

inline size_t qHash(const SemanticVersion &v, size_t seed = 0)
{
    return qHashMulti(seed, v.major, v.minor, v.patch);
}
