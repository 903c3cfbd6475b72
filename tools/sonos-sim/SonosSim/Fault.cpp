// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fault.h"

#include <array>
#include <utility>

namespace SonosSim {

namespace {
// Translates fault kinds to their text names and back, using one table for both directions. Each
// lookup walks the rows and takes the first match, so a new kind needs a row here and a larger
// array size.
constexpr std::array<std::pair<FaultKind, const char16_t *>, 14> names { {
    { FaultKind::none, u"none" },
    { FaultKind::noAnswer, u"noAnswer" },
    { FaultKind::refuse, u"refuse" },
    { FaultKind::drop, u"drop" },
    { FaultKind::soapFault, u"soapFault" },
    { FaultKind::status, u"status" },
    { FaultKind::forbidden, u"forbidden" },
    { FaultKind::garbage, u"garbage" },
    { FaultKind::truncated, u"truncated" },
    { FaultKind::oversize, u"oversize" },
    { FaultKind::doctype, u"doctype" },
    { FaultKind::manyAttributes, u"manyAttributes" },
    { FaultKind::manyElements, u"manyElements" },
    { FaultKind::hugeTopology, u"hugeTopology" },
} };
} // namespace

// The comparison respects letter case: "drop" is found, "Drop" gives nullopt.
std::optional<FaultKind> faultKindFromName(const QString &name)
{
    for (const auto &[kind, text] : names) {
        if (name == QStringView(text)) return kind;
    }
    return std::nullopt;
}

// A kind without a row gives an empty string.
QString faultKindName(FaultKind kind)
{
    for (const auto &[k, text] : names) {
        if (k == kind) return QString::fromUtf16(text);
    }
    return {};
}

} // namespace SonosSim
