// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextCollation.h"

#include <QCollator>
#include <QLocale>

namespace TextCollation {

namespace {
const QCollator &shared()
{
    // Built once; QCollator::compare is const and safe to call from any thread.
    static const QCollator collator = [] {
        QCollator c(QLocale::system());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}
} // namespace

int compare(const QString &a, const QString &b)
{
    return shared().compare(a, b);
}

bool lessThan(const QString &a, const QString &b)
{
    return compare(a, b) < 0;
}

} // namespace TextCollation
