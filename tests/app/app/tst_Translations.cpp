// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Translations.h"
#include "panel/GroupRowTexts.h"
#include "panel/PanelTexts.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// `rooms` single rooms, the first `playing` of them playing.
QList<SonosGroup> household(int rooms, int playing)
{
    QList<SonosGroup> groups;
    for (int i = 0; i < rooms; ++i) {
        const QString id = u"RINCON_%1"_qs.arg(i);
        // With rooms = 3 and playing = 2, rooms 0 and 1 play and room 2 is stopped.
        groups.append(SonosGroup(id, { SonosSpeaker(id, u"Room %1"_qs.arg(i), u"192.0.2.9"_qs, 20) },
            i < playing ? TransportState::playing : TransportState::stopped, NowPlaying()));
    }
    return groups;
}

// The header's text for such a household, with the other inputs left at their defaults. In the
// rows below it counts the rooms when nothing plays, and otherwise the groups that are playing.
QString statusFor(int rooms, int playing)
{
    PanelTexts::StatusInput input;
    input.groups = household(rooms, playing);
    return PanelTexts::statusText(input);
}

// The group is stopped and has no title, so the subtitle gives its number of rooms instead of a
// track.
QString subtitleFor(int members)
{
    QList<SonosSpeaker> speakers;
    for (int i = 0; i < members; ++i)
        speakers.append(SonosSpeaker(u"RINCON_%1"_qs.arg(i), u"Room %1"_qs.arg(i), u"192.0.2.9"_qs, 20));
    return GroupRowTexts::nowPlayingSubtitle(
        SonosGroup(u"RINCON_0"_qs, speakers, TransportState::stopped, NowPlaying()));
}

struct Message {
    QString context;
    QString source;
    bool numerus = false;
    QString type; // "unfinished", "vanished", "obsolete" or empty
    QStringList forms; // the translation, or each plural form
};

// Reads a .ts file in one forward pass and stores the language of its TS element in *language. A
// file that cannot be opened or is not well-formed gives an empty list, which the caller's check
// of the size turns into a failure.
QList<Message> readTs(const QString &path, QString *language)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    QList<Message> messages;
    QString context;
    Message message;
    while (!xml.atEnd()) {
        xml.readNext();
        // A message is complete only at its end tag, after its source and translation have been
        // read. This has to come before the next line, which skips everything but start tags.
        if (xml.isEndElement() && xml.name() == u"message") messages.append(message);
        if (!xml.isStartElement()) continue;
        const QString name = xml.name().toString();
        if (name == u"TS") {
            *language = xml.attributes().value(QStringLiteral("language")).toString();
        } else if (name == u"name") {
            // The name stands ahead of the context's messages, so it is kept here until the next
            // context replaces it.
            context = xml.readElementText();
        } else if (name == u"message") {
            // Assigning the whole struct also clears the type and forms of the message before,
            // which would otherwise carry over.
            message = { context, {}, xml.attributes().value(QStringLiteral("numerus")) == u"yes", {}, {} };
        } else if (name == u"source") {
            message.source = xml.readElementText();
        } else if (name == u"translation") {
            message.type = xml.attributes().value(QStringLiteral("type")).toString();
            // A plural translation holds numerusform elements, and readElementText() reports an
            // error on child elements. So it is not called here, and the loop reaches the forms
            // one by one.
            if (!message.numerus) message.forms = { xml.readElementText() };
        } else if (name == u"numerusform") {
            message.forms.append(xml.readElementText());
        }
    }
    // After an XML error the list may end early, so none of it is returned.
    return xml.hasError() ? QList<Message>() : messages;
}

// Collects %n and %1 to %9 as a set, so neither order nor repetition counts: a translation may
// turn "%1 in %2" into "%2: %1".
QSet<QString> placeholders(const QString &text)
{
    static const QRegularExpression marker(u"%(n|[1-9])"_qs);
    QSet<QString> found;
    for (const QRegularExpressionMatch &m : marker.globalMatch(text))
        found.insert(m.captured());
    return found;
}

} // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The installed language applies to the whole process, so English is put back after the last
    // test.
    void cleanupTestCase() { Translations::install(QLocale(QLocale::English)); }
    void languageOfTheLocale_data();
    void languageOfTheLocale();
    void pluralForms_data();
    void pluralForms();
    void tsFilesAreCompleteForTheSources();
};

void TranslationsTest::languageOfTheLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("quit");
    QTest::newRow("German") << QLocale(u"de_DE"_qs) << u"de"_qs << u"Halvane beenden"_qs;
    QTest::newRow("Austrian German") << QLocale(u"de_AT"_qs) << u"de"_qs << u"Halvane beenden"_qs;
    QTest::newRow("English") << QLocale(u"en_GB"_qs) << u"en"_qs << u"Quit Halvane"_qs;
    // A language without a translation falls back to English, and install() has to report "en",
    // the language really used, not "fr".
    QTest::newRow("French, not shipped") << QLocale(u"fr_FR"_qs) << u"en"_qs << u"Quit Halvane"_qs;
    QTest::newRow("C") << QLocale::c() << u"en"_qs << u"Quit Halvane"_qs;
}

void TranslationsTest::languageOfTheLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, language);
    QFETCH(QString, quit);
    Translations::install(QLocale(u"de_DE"_qs)); // what was installed before is replaced
    QCOMPARE(Translations::install(locale), language);
    QCOMPARE(PanelTexts::quitTitle(), quit);
    // A counted text is checked besides the plain one, so a language whose plural forms did not
    // load fails here too.
    QCOMPARE(statusFor(2, 0), language == u"de" ? u"2 Räume"_qs : u"2 rooms"_qs);
    QCOMPARE(Translations::available(), QStringList({ u"de"_qs, u"en"_qs }));
}

void TranslationsTest::pluralForms_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("text"); // 0: the rooms in the header, 1: the groups playing, 2: a group's rooms
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");
    QTest::newRow("en 1 room") << u"en"_qs << 0 << 1 << u"1 room"_qs;
    QTest::newRow("en 2 rooms") << u"en"_qs << 0 << 2 << u"2 rooms"_qs;
    QTest::newRow("en 1 group playing") << u"en"_qs << 1 << 1 << u"1 group playing"_qs;
    QTest::newRow("en 3 groups playing") << u"en"_qs << 1 << 3 << u"3 groups playing"_qs;
    QTest::newRow("en group of 2") << u"en"_qs << 2 << 2 << u"2 rooms"_qs;
    QTest::newRow("de 1 room") << u"de"_qs << 0 << 1 << u"1 Raum"_qs;
    QTest::newRow("de 2 rooms") << u"de"_qs << 0 << 2 << u"2 Räume"_qs;
    QTest::newRow("de 1 group playing") << u"de"_qs << 1 << 1 << u"1 Gruppe spielt"_qs;
    QTest::newRow("de 3 groups playing") << u"de"_qs << 1 << 3 << u"3 Gruppen spielen"_qs;
    QTest::newRow("de group of 3") << u"de"_qs << 2 << 3 << u"3 Räume"_qs;
}

void TranslationsTest::pluralForms()
{
    QFETCH(QString, language);
    QFETCH(int, text);
    QFETCH(int, count);
    QFETCH(QString, expected);
    // Checked first, because after a fallback the text below would be compared in the wrong
    // language.
    QCOMPARE(Translations::install(QLocale(language)), language);
    // For the groups playing there is one room more than groups that play, so a count of 3 makes 4
    // rooms with 3 of them playing, and the number shown cannot be the count of rooms.
    const QString shown = text == 0 ? statusFor(count, 0)
        : text == 1                 ? statusFor(count + 1, count)
                                    : subtitleFor(count);
    QCOMPARE(shown, expected);
}

// Every text in the sources is translated into German, with the same placeholders and both
// plural forms; English has both forms of every plural. Checked after lupdate has brought
// copies of the .ts files up to date, so a new text without its translation fails here.
void TranslationsTest::tsFilesAreCompleteForTheSources()
{
    // lupdate rewrites the files it is given, so it works on copies; the directory is deleted
    // together with dir.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList copies;
    for (const QString &language : { u"de"_qs, u"en"_qs }) {
        const QString name = u"/halvane_"_qs + language + u".ts"_qs;
        QVERIFY(QFile::copy(QStringLiteral(HALVANE_TRANSLATIONS_DIR) + name, dir.path() + name));
        copies.append(dir.path() + name);
    }
    QProcess lupdate;
    // The "@" makes lupdate read the names of the sources from a file. With -no-obsolete, texts
    // that have left the sources are dropped, so they do not have to stay translated.
    lupdate.start(QStringLiteral(HALVANE_LUPDATE),
        QStringList { u"-silent"_qs, u"-locations"_qs, u"none"_qs, u"-no-obsolete"_qs,
            u"@"_qs + QStringLiteral(HALVANE_TRANSLATED_SOURCES), u"-ts"_qs }
            + copies);
    // Allows up to a minute, and is also false if lupdate could not be started.
    QVERIFY(lupdate.waitForFinished(60000));
    QVERIFY2(lupdate.exitCode() == 0, lupdate.readAllStandardError().constData());

    for (const QString &copy : std::as_const(copies)) {
        QString language;
        const QList<Message> messages = readTs(copy, &language);
        // The loop below would pass on an empty list. This bound catches a file that could not be
        // read, or an lupdate run that found hardly any texts.
        QVERIFY2(messages.size() > 50, qPrintable(copy));
        const bool german = language.startsWith(u"de");
        for (const Message &m : messages) {
            if (!german && !m.numerus) continue; // English is the source language
            const QString where = m.context + u": "_qs + m.source;
            // lupdate marks a text it has just added as unfinished; a finished translation has no
            // type.
            QVERIFY2(m.type.isEmpty(), qPrintable(language + u" " + m.type + u": "_qs + where));
            // German and English both have two plural forms, one for 1 and one for other counts; a
            // language with more would need another number here.
            QVERIFY2(m.forms.size() == (m.numerus ? 2 : 1), qPrintable(where));
            for (const QString &form : m.forms) {
                QVERIFY2(!form.trimmed().isEmpty(), qPrintable(where));
                // This holds for each plural form too: a singular that spells out the number and
                // leaves out %n fails.
                QVERIFY2(placeholders(form) == placeholders(m.source), qPrintable(where + u" → "_qs + form));
            }
        }
    }
}

// The texts are built without a window, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TranslationsTest)
#include "tst_Translations.moc"
