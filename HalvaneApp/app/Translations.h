// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

// The program's texts in the user's language. English is the source language, but its plural
// forms ("1 room", "2 rooms") come from a translation too, so English is always installed
// underneath the chosen language.
namespace Translations {

// Replaces the translations installed by an earlier call with the English forms and, above
// them, the first of `locale`'s UI languages that Halvane is translated into. Returns that
// language's file suffix ("de"), or "en" when there is none. A QCoreApplication must exist.
QString install(const QLocale &locale = QLocale::system());

// The languages Halvane ships, as file suffixes ("de", "en").
QStringList available();

} // namespace Translations
