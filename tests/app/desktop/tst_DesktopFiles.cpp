// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/ApplicationsMenuEntry.h"
#include "desktop/AutostartEntry.h"
#include "desktop/DisplayChoice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using DisplayChoice::Choice;
using DisplayChoice::Environment;

// Checks how the program chooses its Qt platform, quotes its path for a desktop entry, manages its
// autostart file and applications menu entry, and hands the chosen platform to QApplication. The
// two tests that write files first point XDG_CONFIG_HOME or XDG_DATA_HOME at a temporary
// directory, because the entry paths are derived from these variables. The table-driven tests use
// an empty string for an absent result and turn the returned optionals into strings before
// comparing. The metatype declaration lets an Environment travel through a table column.
Q_DECLARE_METATYPE(Environment)
Q_DECLARE_METATYPE(Choice)

class DesktopFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs the private slots as tests in this order. A slot ending in _data is no test
    // itself but fills the table for the slot it is named after.
    void chooseDisplay_data();
    void chooseDisplay();
    void execArgument_data();
    void execArgument();
    void autostartFile();
    void applicationsMenuEntry();
    void platformForThisProcessOnly();
};

// The Environment values are, in order, a platform the user has already set, DISPLAY,
// WAYLAND_DISPLAY and the runtime directory. The order matters, since all four are plain strings
// and a swap would still compile.
void DesktopFilesTest::chooseDisplay_data()
{
    QTest::addColumn<Environment>("environment");
    QTest::addColumn<QStringList>("listening"); // sockets that accept
    QTest::addColumn<QString>("platform"); // empty: none set
    QTest::addColumn<QString>("error"); // empty: none

    const QString runtime = u"/run/user/1000"_qs;
    const QStringList x0 { u"/tmp/.X11-unix/X0"_qs };
    const QStringList wayland { u"/run/user/1000/wayland-0"_qs };
    // A platform that is already set yields neither a platform nor an error, even though only the
    // X socket answers here and the setting says wayland.
    QTest::newRow("user's choice") << Environment { u"wayland"_qs, u":0"_qs, u"wayland-0"_qs, runtime } << x0
                                   << QString() << QString();
    // Both sockets answer and X wins.
    QTest::newRow("both: XWayland") << Environment { {}, u":0"_qs, u"wayland-0"_qs, runtime } << (x0 + wayland)
                                    << u"xcb"_qs << QString();
    // The screen number is not part of the socket name: ":0.0" is probed as X0.
    QTest::newRow("X alone") << Environment { {}, u":0.0"_qs, {}, runtime } << x0 << u"xcb"_qs << QString();
    // An abstract socket reaches the probe as the usual path with "@" in front, so the file path
    // failing does not rule X out.
    QTest::newRow("X in the abstract namespace") << Environment { {}, u":0"_qs, {}, runtime }
                                                 << QStringList { u"@/tmp/.X11-unix/X0"_qs } << u"xcb"_qs << QString();
    // With a host before the colon, xcb is chosen although no local socket listens.
    QTest::newRow("remote X") << Environment { {}, u"host:0"_qs, {}, runtime } << QStringList() << u"xcb"_qs
                              << QString();
    // A bare WAYLAND_DISPLAY name is looked up in the runtime directory: wayland-0 becomes
    // /run/user/1000/wayland-0.
    QTest::newRow("Wayland alone") << Environment { {}, {}, u"wayland-0"_qs, runtime } << wayland << u"wayland"_qs
                                   << QString();
    // DISPLAY is set but X0 is not among the listening sockets, so the choice falls through to
    // Wayland.
    QTest::newRow("dead X, live Wayland")
        << Environment { {}, u":0"_qs, u"wayland-0"_qs, runtime } << wayland << u"wayland"_qs << QString();
    QTest::newRow("nothing set")
        << Environment { {}, {}, {}, runtime } << QStringList() << QString()
        << u"Halvane: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           u"the tray icon needs one. For a text report of the household, run halvane --probe."_qs;
    // Sockets do listen, but for display 0 and wayland-0, while the environment names :3 and
    // wayland-1. The message quotes both values so the user can see which was wrong.
    QTest::newRow("nothing answers") << Environment { {}, u":3"_qs, u"wayland-1"_qs, runtime } << (x0 + wayland)
                                     << QString()
                                     << u"Halvane: cannot reach the graphical session (DISPLAY=:3, WAYLAND_DISPLAY="
                                        u"wayland-1); the tray icon needs one. For a text report of the household, "
                                        u"run halvane --probe."_qs;
}

void DesktopFilesTest::chooseDisplay()
{
    QFETCH(Environment, environment);
    QFETCH(QStringList, listening);
    QFETCH(QString, platform);
    QFETCH(QString, error);
    // The probe is passed in as a function, so the rows decide what listens and no real socket is
    // contacted.
    const Choice choice
        = DisplayChoice::choose(environment, [&](const QString &path) { return listening.contains(path); });
    QCOMPARE(choice.platform.value_or(QString()), platform);
    QCOMPARE(choice.error.value_or(QString()), error);
}

// Two layers of escaping apply to an Exec argument. Inside the double quotes a quote, backtick,
// dollar or backslash gets a backslash, and then each backslash is doubled because the value is a
// desktop entry string.
void DesktopFilesTest::execArgument_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argument"); // empty: none can be written
    QTest::newRow("plain") << u"/usr/bin/halvane"_qs << u"\"/usr/bin/halvane\""_qs;
    QTest::newRow("space") << u"/opt/My Apps/halvane"_qs << u"\"/opt/My Apps/halvane\""_qs;
    QTest::newRow("reserved") << u"/a\"b`c$d/halvane"_qs << u"\"/a\\\\\"b\\\\`c\\\\$d/halvane\""_qs;
    // One backslash in the path becomes two by quoting and four by string escaping; the C++
    // literal doubles them once more to eight.
    QTest::newRow("backslash") << u"/a\\b/halvane"_qs << u"\"/a\\\\\\\\b/halvane\""_qs;
    // A single percent sign would start a field code such as %f, so it is doubled.
    QTest::newRow("percent") << u"/100%/halvane"_qs << u"\"/100%%/halvane\""_qs;
    // A line break would end the Exec line, so no argument is returned at all.
    QTest::newRow("line break") << u"/a\nb/halvane"_qs << QString();
}

void DesktopFilesTest::execArgument()
{
    QFETCH(QString, program);
    QFETCH(QString, argument);
    QCOMPARE(AutostartEntry::execArgument(program).value_or(QString()), argument);
}

// Enabling writes the entry (creating the folder), disabling removes it, and the state is
// the file's existence alone.
void DesktopFilesTest::autostartFile()
{
    QTemporaryDir config;
    // This has to come before the first call that asks for the entry's path.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString file = config.filePath(u"autostart/io.github.tessmoor.Halvane.desktop"_qs);
    QCOMPARE(AutostartEntry::path(), file);
    QVERIFY(!AutostartEntry::isEnabled());
    QString error;
    QVERIFY2(AutostartEntry::setEnabled(true, u"/usr/bin/halvane"_qs, &error), qPrintable(error));
    QVERIFY(AutostartEntry::isEnabled());
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(written.readAll()), AutostartEntry::contents(u"/usr/bin/halvane"_qs));
    // The leading and trailing line breaks make the match cover a whole line; for the German
    // comment only the key is checked, not its text.
    for (const QString &line :
        { u"\nExec=\"/usr/bin/halvane\"\n"_qs, u"\nComment[de]="_qs, u"\nStartupWMClass=Halvane\n"_qs })
        QVERIFY2(AutostartEntry::contents(u"/usr/bin/halvane"_qs).contains(line), qPrintable(line));
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also be
    // noticed.
    QCOMPARE(QDir(config.filePath(u"autostart"_qs)).entryList(QDir::Files | QDir::Hidden),
        QStringList { u"io.github.tessmoor.Halvane.desktop"_qs }); // no temporary file left
    QVERIFY(AutostartEntry::setEnabled(false, u"/usr/bin/halvane"_qs, &error));
    QVERIFY(!QFile::exists(file));
    QVERIFY(AutostartEntry::setEnabled(false, u"/usr/bin/halvane"_qs, &error)); // already off
    // A path that cannot be written as an Exec argument makes enabling fail with a message, and no
    // entry is left behind.
    QVERIFY(!AutostartEntry::setEnabled(true, u"/a\nb"_qs, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!AutostartEntry::isEnabled());
}

// "Add to Applications Menu" of a portable copy: its own desktop entry, valid, starting its
// program, and its icons in the user's theme; removing takes back both.
void DesktopFilesTest::applicationsMenuEntry()
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(u"data"_qs).toLocal8Bit());
    const QString app = home.filePath(u"apps/Halvane.app"_qs);
    const QString data = QStringLiteral(HALVANE_TEST_FIXTURES) + u"/../../data/"_qs;
    const QString icon = u"scalable/apps/io.github.tessmoor.Halvane.svg"_qs;
    // The app directory is built with only what the test needs: the program, its desktop entry and
    // one icon.
    QVERIFY(QDir().mkpath(app + u"/bin"_qs) && QDir().mkpath(app + u"/share/applications"_qs)
        && QDir().mkpath(app + u"/share/icons/hicolor/scalable/apps"_qs));
    // The link makes the path named by Exec start the freshly built program.
    QVERIFY(QFile::link(QStringLiteral(HALVANE_BINARY_DIR) + u"/HalvaneApp/halvane"_qs, app + u"/bin/halvane"_qs));
    QVERIFY(QFile::copy(data + u"io.github.tessmoor.Halvane.desktop"_qs,
        app + u"/share/applications/io.github.tessmoor.Halvane.desktop"_qs));
    QVERIFY(QFile::copy(data + u"icons/hicolor/"_qs + icon, app + u"/share/icons/hicolor/"_qs + icon));

    const QString entry = home.filePath(u"data/applications/io.github.tessmoor.Halvane.desktop"_qs);
    QCOMPARE(ApplicationsMenuEntry::path(), entry);
    QVERIFY(!ApplicationsMenuEntry::isAddedFor(app));
    QString error;
    QVERIFY2(ApplicationsMenuEntry::add(app, &error), qPrintable(error));
    QVERIFY(ApplicationsMenuEntry::isAddedFor(app));
    // The entry belongs to one app directory: the file exists by now, yet another location does
    // not count as added.
    QVERIFY(!ApplicationsMenuEntry::isAddedFor(home.filePath(u"elsewhere/Halvane.app"_qs)));
    QVERIFY(QFile::exists(home.filePath(u"data/icons/hicolor/"_qs + icon)));

    QFile written(entry);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(written.readAll());
    QVERIFY2(text.contains(u"\nExec=\""_qs + app + u"/bin/halvane\"\n"_qs), qPrintable(text));
    QVERIFY2(text.contains(u"\nName=Halvane\n"_qs) && text.contains(u"\nComment[de]="_qs), qPrintable(text));
    // The validator is optional, and without it this step is passed over. Any standard output
    // fails the check as well as a nonzero exit code.
    if (const QString validate = QStandardPaths::findExecutable(u"desktop-file-validate"_qs); !validate.isEmpty()) {
        QProcess check;
        check.start(validate, { entry });
        QVERIFY(check.waitForFinished(20000));
        QVERIFY2(check.exitCode() == 0 && check.readAll().isEmpty(), "desktop-file-validate finds no fault");
    }
    // What Exec names starts the program.
    QProcess started;
    started.start(app + u"/bin/halvane"_qs, { u"--version"_qs });
    QVERIFY(started.waitForFinished(20000));
    QVERIFY2(started.readAllStandardOutput().startsWith("Halvane "), "the entry starts Halvane");

    QVERIFY2(ApplicationsMenuEntry::remove(app, &error), qPrintable(error));
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!QFile::exists(home.filePath(u"data/icons/hicolor/"_qs + icon)));
    QVERIFY(!ApplicationsMenuEntry::isAddedFor(app));
    // An app directory without its desktop entry writes nothing.
    QFile::remove(app + u"/share/applications/io.github.tessmoor.Halvane.desktop"_qs);
    // With its source entry gone, adding has to fail and name the read as the cause, without
    // leaving a partial entry in the menu.
    QVERIFY(!ApplicationsMenuEntry::add(app, &error));
    QVERIFY(error.contains(u"cannot read"_qs));
    QVERIFY(!QFile::exists(entry));
}

// The chosen window system is an argument of this process's QApplication, never an
// environment variable that the programs it starts would inherit.
void DesktopFilesTest::platformForThisProcessOnly()
{
    const QByteArray before = qgetenv("QT_QPA_PLATFORM");
    char program[] = "halvane", demo[] = "--demo";
    char *argv[] = { program, demo, nullptr };
    // Besides collecting the values, this checks that the array ends in a null pointer, as argv
    // must. If it does not, the list becomes "no end" and the comparison fails.
    const auto listed = [](DisplayChoice::ApplicationArguments &arguments) {
        QStringList values;
        for (int i = 0; i < arguments.count(); ++i)
            values << QString::fromLocal8Bit(arguments.values()[i]);
        return arguments.values()[arguments.count()] == nullptr ? values : QStringList { u"no end"_qs };
    };
    DisplayChoice::ApplicationArguments chosen(2, argv, u"xcb"_qs);
    QCOMPARE(listed(chosen), QStringList({ u"halvane"_qs, u"--demo"_qs, u"-platform"_qs, u"xcb"_qs }));
    // Without a platform the arguments pass through unchanged, so Qt keeps its own way of
    // choosing.
    DisplayChoice::ApplicationArguments left(2, argv, std::nullopt);
    QCOMPARE(listed(left), QStringList({ u"halvane"_qs, u"--demo"_qs }));
    QCOMPARE(qgetenv("QT_QPA_PLATFORM"), before);
}

// No test here opens a window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(DesktopFilesTest)
#include "tst_DesktopFiles.moc"
