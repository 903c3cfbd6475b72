// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordedRequest.h"

namespace SonosSim {

// Searches in order of arrival, so a repeated name gives its first value. An absent header and an
// empty one look alike here; hasHeader() tells them apart.
QByteArray RecordedRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

} // namespace SonosSim
