#include "app/CommandLineOptions.h"

#include "HalvaneVersion.h"

#include <QTest>

using Mode = CommandLineOptions::Mode;

namespace {

CommandLineOptions parsed(QStringList arguments)
{
    arguments.prepend(u"halvane"_qs);
    return CommandLineOptions::parse(arguments);
}

} // namespace

class CommandLineOptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void speakerErrors_data();
    void speakerErrors();
    void eventPortAndVerbose_data();
    void eventPortAndVerbose();
    void unknownWarning();
    void versionText();
    void helpNamesEveryOption();
};

// The mode, the demo flag, the preview and inspector directories, the speakers, and what is
// ignored: each row the whole outcome of one command line.
void CommandLineOptionsTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("inspect"); // empty: not asked for
    QTest::addColumn<QStringList>("speakers");
    QTest::addColumn<QStringList>("unknown");

    const QStringList none;
    const auto tray = int(Mode::tray);
    QTest::newRow("nothing") << none << tray << false << QString() << QString() << none << none;
    QTest::newRow("--demo") << QStringList { u"--demo"_qs } << tray << true << QString() << QString() << none << none;
    QTest::newRow("demo anywhere") << QStringList { u"--speaker"_qs, u"127.0.0.1"_qs, u"--demo"_qs } << tray << true
                                   << QString() << QString() << QStringList { u"127.0.0.1"_qs } << none;
    // Whole arguments only, case-sensitive: anything else is ignored and named.
    QTest::newRow("longer") << QStringList { u"--demo2"_qs } << tray << false << QString() << QString() << none
                            << QStringList { u"--demo2"_qs };
    QTest::newRow("with a value") << QStringList { u"--demo=1"_qs } << tray << false << QString() << QString() << none
                                  << QStringList { u"--demo=1"_qs };
    QTest::newRow("other case") << QStringList { u"--Demo"_qs } << tray << false << QString() << QString() << none
                                << QStringList { u"--Demo"_qs };
    QTest::newRow("single dash") << QStringList { u"-demo"_qs } << tray << false << QString() << QString() << none
                                 << QStringList { u"-demo"_qs };
    QTest::newRow("abbreviated") << QStringList { u"--prob"_qs, u"--h"_qs } << tray << false << QString() << QString()
                                 << none << QStringList { u"--prob"_qs, u"--h"_qs };

    const auto probe = int(Mode::probe);
    QTest::newRow("probe wins") << QStringList { u"--render-preview"_qs, u"out"_qs, u"--probe"_qs, u"--demo"_qs }
                                << probe << true << u"out"_qs << QString() << none << none;
    QTest::newRow("probe with speakers") << QStringList { u"--probe"_qs, u"--speaker"_qs, u"127.0.0.2"_qs,
        u"--speaker"_qs, u"127.0.0.3"_qs }
                                         << probe << false << QString() << QString()
                                         << QStringList { u"127.0.0.2"_qs, u"127.0.0.3"_qs } << none;

    const auto preview = int(Mode::renderPreview);
    QTest::newRow("preview last") << QStringList { u"--render-preview"_qs } << preview << false << u"preview-shots"_qs
                                  << QString() << none << none;
    QTest::newRow("preview into") << QStringList { u"--render-preview"_qs, u"out"_qs } << preview << false << u"out"_qs
                                  << QString() << none << none;
    QTest::newRow("preview verbatim") << QStringList { u"--render-preview"_qs, u"--demo"_qs } << preview << true
                                      << u"--demo"_qs << QString() << none << none;
    QTest::newRow("preview twice") << QStringList { u"--render-preview"_qs, u"a"_qs, u"--render-preview"_qs, u"b"_qs }
                                   << preview << false << u"a"_qs << QString() << none << none;
    QTest::newRow("preview of a speaker flag") << QStringList { u"--render-preview"_qs, u"--speaker"_qs } << preview
                                               << false << u"--speaker"_qs << QString() << none << none;

    QTest::newRow("inspect last") << QStringList { u"--demo"_qs, u"--inspect-popover"_qs } << tray << true << QString()
                                  << u"inspect-shots"_qs << none << none;
    QTest::newRow("inspect into") << QStringList { u"--inspect-popover"_qs, u"shots/a"_qs, u"stray"_qs } << tray
                                  << false << QString() << u"shots/a"_qs << none << QStringList { u"stray"_qs };

    QTest::newRow("help wins") << QStringList { u"--probe"_qs, u"--version"_qs, u"--help"_qs } << int(Mode::help)
                               << false << QString() << QString() << none << none;
    QTest::newRow("version") << QStringList { u"--demo"_qs, u"--version"_qs } << int(Mode::version) << true << QString()
                             << QString() << none << none;
}

void CommandLineOptionsTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QFETCH(bool, demo);
    QFETCH(QString, preview);
    QFETCH(QString, inspect);
    QFETCH(QStringList, speakers);
    QFETCH(QStringList, unknown);

    const CommandLineOptions options = parsed(arguments);
    QCOMPARE(int(options.mode), mode);
    QCOMPARE(options.demo, demo);
    QCOMPARE(options.previewDirectory, preview);
    QCOMPARE(options.inspectDirectory.value_or(QString()), inspect);
    QCOMPARE(options.speakers, speakers);
    QCOMPARE(options.unknown, unknown);
    QVERIFY2(!options.error, qPrintable(options.error.value_or(QString())));
}

// A --speaker without a dotted IPv4 address stops the program, whatever the mode.
void CommandLineOptionsTest::speakerErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    const QString missing = u"--speaker needs an IPv4 address after it"_qs;
    const auto wrong = [](const QString &value) -> QString {
        return u"--speaker takes a dotted IPv4 address such as 192.168.1.20, not \"%1\""_qs.arg(value);
    };
    QTest::newRow("last") << QStringList { u"--demo"_qs, u"--speaker"_qs } << missing;
    QTest::newRow("with the probe") << QStringList { u"--probe"_qs, u"--speaker"_qs } << missing;
    QTest::newRow("a name") << QStringList { u"--speaker"_qs, u"kitchen.local"_qs } << wrong(u"kitchen.local"_qs);
    QTest::newRow("an option") << QStringList { u"--speaker"_qs, u"--demo"_qs } << wrong(u"--demo"_qs);
    QTest::newRow("a port") << QStringList { u"--speaker"_qs, u"127.0.0.1:1400"_qs } << wrong(u"127.0.0.1:1400"_qs);
    QTest::newRow("out of range") << QStringList { u"--speaker"_qs, u"127.0.0.256"_qs } << wrong(u"127.0.0.256"_qs);
    QTest::newRow("leading zero") << QStringList { u"--speaker"_qs, u"127.0.0.010"_qs } << wrong(u"127.0.0.010"_qs);
    QTest::newRow("short form") << QStringList { u"--speaker"_qs, u"127.1"_qs } << wrong(u"127.1"_qs);
    QTest::newRow("empty") << QStringList { u"--speaker"_qs, QString() } << wrong(QString());
    QTest::newRow("the first bad one") << QStringList { u"--speaker"_qs, u"127.0.0.1"_qs, u"--speaker"_qs, u"x"_qs,
        u"--speaker"_qs, u"y"_qs } << wrong(u"x"_qs);
}

void CommandLineOptionsTest::speakerErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QCOMPARE(parsed(arguments).error.value_or(QString()), error);
}

// --event-port takes 1…65535 in plain digits, anything else stops the program; --verbose is a flag.
void CommandLineOptionsTest::eventPortAndVerbose_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port"); // 0: unset
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<bool>("error");
    QTest::newRow("neither") << QStringList { u"--demo"_qs } << 0 << false << false;
    QTest::newRow("a port") << QStringList { u"--event-port"_qs, u"40123"_qs } << 40123 << false << false;
    QTest::newRow("the highest") << QStringList { u"--event-port"_qs, u"65535"_qs } << 65535 << false << false;
    QTest::newRow("verbose probe") << QStringList { u"--probe"_qs, u"--verbose"_qs } << 0 << true << false;
    QTest::newRow("zero") << QStringList { u"--event-port"_qs, u"0"_qs } << 0 << false << true;
    QTest::newRow("too high") << QStringList { u"--event-port"_qs, u"65536"_qs } << 0 << false << true;
    QTest::newRow("a sign") << QStringList { u"--event-port"_qs, u"+80"_qs } << 0 << false << true;
    QTest::newRow("a name") << QStringList { u"--event-port"_qs, u"http"_qs } << 0 << false << true;
    QTest::newRow("last") << QStringList { u"--verbose"_qs, u"--event-port"_qs } << 0 << true << true;
}

void CommandLineOptionsTest::eventPortAndVerbose()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    QFETCH(bool, verbose);
    QFETCH(bool, error);
    const CommandLineOptions options = parsed(arguments);
    QCOMPARE(int(options.eventPort.value_or(0)), port);
    QCOMPARE(options.verbose, verbose);
    QCOMPARE(options.error.has_value(), error);
    QVERIFY(options.unknown.isEmpty());
}

void CommandLineOptionsTest::unknownWarning()
{
    QCOMPARE(parsed({ u"--demo"_qs }).unknownWarning(), QString());
    QCOMPARE(parsed({ u"--demo"_qs, u"-x"_qs }).unknownWarning(), u"Halvane: ignoring an unknown argument: -x"_qs);
    QCOMPARE(parsed({ u"a"_qs, u"--demo"_qs, u"--b"_qs }).unknownWarning(),
        u"Halvane: ignoring unknown arguments: a --b"_qs);
}

void CommandLineOptionsTest::versionText()
{
    QCOMPARE(CommandLineOptions::versionText(), u"Halvane "_qs + QStringLiteral(HALVANE_BUILD_VERSION));
    QVERIFY(QStringLiteral(HALVANE_BUILD_VERSION).count(u'.') == 2);
}

// help2man reads the usage line and one line per option, each starting with spaces and "--".
void CommandLineOptionsTest::helpNamesEveryOption()
{
    const QString help = CommandLineOptions::helpText();
    QVERIFY(help.startsWith(u"Usage: halvane [OPTION]...\n"_qs));
    QVERIFY(help.endsWith(u'\n'));
    for (const QString &option :
        { u"--demo"_qs, u"--probe"_qs, u"--render-preview [DIR]"_qs, u"--inspect-popover [DIR]"_qs, u"--speaker IP"_qs,
            u"--event-port N"_qs, u"--verbose"_qs, u"--help"_qs, u"--version"_qs })
        QVERIFY2(help.contains(u"\n      "_qs + option + u' ') || help.contains(u"\n      "_qs + option + u'\n'),
            qPrintable(option));
    for (const QString &line : help.split(u'\n'))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

QTEST_APPLESS_MAIN(CommandLineOptionsTest)
#include "tst_CommandLineOptions.moc"
