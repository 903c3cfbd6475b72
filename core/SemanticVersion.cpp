// SPDX-License-Identifier: GPL-3.0-or-later
#include "SemanticVersion.h"

#include <QStringList>

namespace {

// An optional sign, then ASCII digits only: QString::toLongLong alone would also take blanks
// around the number.
std::optional<qint64> parsePart(const QString &piece)
{
    const qsizetype start = piece.startsWith(u'+') || piece.startsWith(u'-') ? 1 : 0;
    // A sign alone, such as "+", is not a number.
    if (piece.size() == start) return std::nullopt;
    for (qsizetype i = start; i < piece.size(); ++i)
        if (piece[i] < u'0' || piece[i] > u'9') return std::nullopt;
    bool ok = false;
    const qint64 value = piece.toLongLong(&ok, 10); // fails rather than wrapping past 64 bits
    if (!ok || value < 0) return std::nullopt;
    return value;
}

} // namespace

std::optional<SemanticVersion> SemanticVersion::parse(const QString &text)
{
    QString core = text.trimmed();
    // Strips one letter only: "vv1.2" becomes "v1.2", whose first piece then fails on the "v".
    if (core.startsWith(u'v') || core.startsWith(u'V')) core.remove(0, 1);
    // "1.4.0-beta.2" is offered as 1.4.0.
    const QStringList beforeSuffix = core.split(u'-', Qt::SkipEmptyParts);
    // Text of dashes alone yields no parts; it is kept as it is and fails in parsePart().
    if (!beforeSuffix.isEmpty()) core = beforeSuffix.first();

    // Empty pieces are dropped before counting, so "1..2" reads as 1.2.0.
    const QStringList pieces = core.split(u'.', Qt::SkipEmptyParts);
    if (pieces.isEmpty() || pieces.size() > 3) return std::nullopt;
    // Pieces that are not given stay 0: "V1.10" fills the first two and becomes 1.10.0.
    qint64 numbers[3] = { 0, 0, 0 };
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const auto number = parsePart(pieces[i]);
        // One bad piece fails the whole text; "1.2.3+build" ends here because "3+build" is not all
        // digits.
        if (!number) return std::nullopt;
        numbers[i] = *number;
    }
    return SemanticVersion { numbers[0], numbers[1], numbers[2] };
}

QString SemanticVersion::description() const
{
    return QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(patch);
}
