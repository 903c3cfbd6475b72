// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTranslator>

namespace Translations {

namespace {

// Loads the compiled translations from the program's resources and remembers which translators it
// installed. install() deletes those of the call before, then adds English and after it the chosen
// language. Qt asks the translator installed last first, so English answers only where the other
// has no text.
const QString directory = QStringLiteral(":/i18n");
const QString prefix = QStringLiteral("halvane_");

// Owned by the application; QPointer, as an application may end before the next install.
QList<QPointer<QTranslator>> &installed()
{
    static QList<QPointer<QTranslator>> translators;
    return translators;
}

void add(QTranslator *translator)
{
    QCoreApplication::installTranslator(translator);
    installed().append(translator);
}

} // namespace

QString install(const QLocale &locale)
{
    for (const QPointer<QTranslator> &old : std::as_const(installed()))
        delete old.data(); // a deleted translator removes itself from the application
    installed().clear();

    auto *english = new QTranslator(QCoreApplication::instance());
    if (english->load(prefix + u"en", directory))
        add(english);
    else
        delete english;

    auto *chosen = new QTranslator(QCoreApplication::instance());
    if (chosen->load(locale, QStringLiteral("halvane"), QStringLiteral("_"), directory)) {
        // The suffix is cut from the file found: ":/i18n/halvane_de.qm" gives "halvane_de.qm",
        // then "halvane_de", then "de". An English match is not added again, as it is already
        // installed; its translator is deleted below.
        const QString language = chosen->filePath().section(u'/', -1).chopped(3).mid(prefix.size());
        if (language != u"en") {
            add(chosen);
            return language;
        }
    }
    delete chosen;
    return QStringLiteral("en");
}

QStringList available()
{
    QStringList languages;
    // Sorted by file name, so "de" comes before "en".
    for (const QString &file : QDir(directory).entryList({ prefix + u"*.qm" }, QDir::Files, QDir::Name))
        languages.append(file.mid(prefix.size()).chopped(3));
    return languages;
}

} // namespace Translations
