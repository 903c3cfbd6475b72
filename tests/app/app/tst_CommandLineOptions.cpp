// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLineOptions.h"

#include "HalvaneVersion.h"

#include <QTest>

using Mode = CommandLineOptions::Mode;

namespace {

// Puts the program name in front, because parse() takes the whole argument list as main gets it;
// the rows then hold only what a user types. The list is passed by value, so the caller's own list
// stays as it was.
CommandLineOptions parsed(QStringList arguments)
{
    arguments.prepend(u"halvane"_qs);
    return CommandLineOptions::parse(arguments);
}

} // namespace

// Qt Test runs a slot once for each row of the _data slot named after it, so a new case needs only
// a new row. Accepted command lines are in the first two pairs, refused ones in errors_data(),
// with the bad ports in both places: once for the options left behind, once for the message.
class CommandLineOptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void eventPortAndVerbose_data();
    void eventPortAndVerbose();
    void errors_data();
    void errors();
    void versionText();
    void helpNamesEveryOption();
};

// The mode, the demo flag, the preview and inspector directories and the speakers: each row
// the whole outcome of one command line.
void CommandLineOptionsTest::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    // A Mode cast to int; parse() casts the result the same way before it compares.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<QString>("preview");
    QTest::addColumn<QString>("inspect"); // empty: not asked for
    QTest::addColumn<QStringList>("speakers");

    const QStringList none;
    const auto tray = int(Mode::tray);
    QTest::newRow("nothing") << none << tray << false << QString() << QString() << none;
    QTest::newRow("--demo") << QStringList { u"--demo"_qs } << tray << true << QString() << QString() << none;
    // --speaker takes exactly one argument, so the --demo after the address is read as a flag
    // again.
    QTest::newRow("demo anywhere") << QStringList { u"--speaker"_qs, u"127.0.0.1"_qs, u"--demo"_qs } << tray << true
                                   << QString() << QString() << QStringList { u"127.0.0.1"_qs };
    QTest::newRow("= form") << QStringList { u"--speaker=127.0.0.4"_qs, u"--speaker"_qs, u"127.0.0.5"_qs } << tray
                            << false << QString() << QString() << QStringList { u"127.0.0.4"_qs, u"127.0.0.5"_qs };

    const auto probe = int(Mode::probe);
    // The probe beats the preview although it is typed later, but the other options are still
    // recorded: the directory is "out" and demo is true.
    QTest::newRow("probe wins") << QStringList { u"--render-preview"_qs, u"out"_qs, u"--probe"_qs, u"--demo"_qs }
                                << probe << true << u"out"_qs << QString() << none;
    QTest::newRow("probe with speakers") << QStringList { u"--probe"_qs, u"--speaker"_qs, u"127.0.0.2"_qs,
        u"--speaker"_qs, u"127.0.0.3"_qs }
                                         << probe << false << QString() << QString()
                                         << QStringList { u"127.0.0.2"_qs, u"127.0.0.3"_qs };

    const auto preview = int(Mode::renderPreview);
    // With nothing after it the option falls back to a default directory, where --speaker and
    // --event-port would report a missing value.
    QTest::newRow("preview last") << QStringList { u"--render-preview"_qs } << preview << false << u"preview-shots"_qs
                                  << QString() << none;
    QTest::newRow("preview into") << QStringList { u"--render-preview"_qs, u"out"_qs } << preview << false << u"out"_qs
                                  << QString() << none;
    // The argument after --render-preview is the directory whatever it looks like. Here "--demo"
    // becomes the path, so the demo flag stays false.
    QTest::newRow("preview verbatim") << QStringList { u"--render-preview"_qs, u"--demo"_qs } << preview << false
                                      << u"--demo"_qs << QString() << none;
    // The first directory is kept: the result is "a", and the later "b" changes nothing.
    QTest::newRow("preview twice") << QStringList { u"--render-preview"_qs, u"a"_qs, u"--render-preview"_qs, u"b"_qs }
                                   << preview << false << u"a"_qs << QString() << none;
    // --speaker is used up as the directory name, so it is not seen as an option that lacks its
    // address, and no error arises.
    QTest::newRow("preview of a speaker flag") << QStringList { u"--render-preview"_qs, u"--speaker"_qs } << preview
                                               << false << u"--speaker"_qs << QString() << none;

    // Unlike --render-preview, --inspect-popover leaves the mode at tray; it too has a default
    // directory for when it comes last.
    QTest::newRow("inspect last") << QStringList { u"--demo"_qs, u"--inspect-popover"_qs } << tray << true << QString()
                                  << u"inspect-shots"_qs << none;
    QTest::newRow("inspect into") << QStringList { u"--inspect-popover"_qs, u"shots/a"_qs, u"--demo"_qs } << tray
                                  << true << QString() << u"shots/a"_qs << none;

    // Help ranks above both the probe and the version, although it is typed last.
    QTest::newRow("help wins") << QStringList { u"--probe"_qs, u"--version"_qs, u"--help"_qs } << int(Mode::help)
                               << false << QString() << QString() << none;
    // --version decides the mode only; the demo flag before it is still recorded.
    QTest::newRow("version") << QStringList { u"--demo"_qs, u"--version"_qs } << int(Mode::version) << true << QString()
                             << QString() << none;
    QTest::newRow("-h") << QStringList { u"-h"_qs } << int(Mode::help) << false << QString() << QString() << none;
    QTest::newRow("-v") << QStringList { u"-v"_qs } << int(Mode::version) << false << QString() << QString() << none;
}

void CommandLineOptionsTest::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, mode);
    QFETCH(bool, demo);
    QFETCH(QString, preview);
    QFETCH(QString, inspect);
    QFETCH(QStringList, speakers);

    const CommandLineOptions options = parsed(arguments);
    QCOMPARE(int(options.mode), mode);
    QCOMPARE(options.demo, demo);
    QCOMPARE(options.previewDirectory, preview);
    // An unset directory and an empty one look alike here, which fits the column, where empty
    // means not asked for.
    QCOMPARE(options.inspectDirectory.value_or(QString()), inspect);
    QCOMPARE(options.speakers, speakers);
    // Every row of parse_data() is a valid command line; if one is refused, the failure shows the
    // parser's own message.
    QVERIFY2(!options.error, qPrintable(options.error.value_or(QString())));
}

// --event-port takes 1…65535 in plain digits (after a space or an "="), anything else stops the
// program (nothing of the command line is used then); --verbose is a flag.
void CommandLineOptionsTest::eventPortAndVerbose_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("port"); // 0: unset
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<bool>("error");
    QTest::newRow("neither") << QStringList { u"--demo"_qs } << 0 << false << false;
    QTest::newRow("a port") << QStringList { u"--event-port"_qs, u"40123"_qs } << 40123 << false << false;
    // 1 is the lowest port accepted, as 65535 in the next row is the highest; 0 and 65536 further
    // down are the first values outside.
    QTest::newRow("= form") << QStringList { u"--event-port=1"_qs, u"--verbose"_qs } << 1 << true << false;
    QTest::newRow("the highest") << QStringList { u"--event-port"_qs, u"65535"_qs } << 65535 << false << false;
    QTest::newRow("verbose probe") << QStringList { u"--probe"_qs, u"--verbose"_qs } << 0 << true << false;
    QTest::newRow("zero") << QStringList { u"--event-port"_qs, u"0"_qs } << 0 << false << true;
    QTest::newRow("too high") << QStringList { u"--event-port"_qs, u"65536"_qs } << 0 << false << true;
    QTest::newRow("a sign") << QStringList { u"--event-port"_qs, u"+80"_qs } << 0 << false << true;
    QTest::newRow("a name") << QStringList { u"--event-port"_qs, u"http"_qs } << 0 << false << true;
    // --verbose is valid and comes first, yet false is expected: once an error is found, the
    // result keeps nothing of what was read before it.
    QTest::newRow("last") << QStringList { u"--verbose"_qs, u"--event-port"_qs } << 0 << false << true;
}

void CommandLineOptionsTest::eventPortAndVerbose()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, port);
    QFETCH(bool, verbose);
    QFETCH(bool, error);
    const CommandLineOptions options = parsed(arguments);
    // An unset port becomes 0 here. That cannot hide a wrong result, since 0 is itself refused as
    // a port and so never stands for one that was accepted.
    QCOMPARE(int(options.eventPort.value_or(0)), port);
    QCOMPARE(options.verbose, verbose);
    QCOMPARE(options.error.has_value(), error);
}

// Whatever the mode, a wrong command line stops the program before anything starts: an
// unknown option or a stray argument (named as typed), a value that cannot be used.
void CommandLineOptionsTest::errors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    // Builds the expected message around the value, so a row also checks that the user's input is
    // quoted exactly as typed.
    const auto wrong = [](const QString &value) -> QString {
        return u"--speaker takes a dotted IPv4 address such as 192.168.1.20, not \"%1\""_qs.arg(value);
    };
    const auto badPort = [](const QString &value) -> QString {
        return u"--event-port takes a port number from 1 to 65535, not \"%1\""_qs.arg(value);
    };
    QTest::newRow("misspelt") << QStringList { u"--hlep"_qs } << u"unknown option '--hlep'"_qs;
    // A valid mode does not excuse the misspelt option beside it; there is no guessing that --prob
    // meant --probe.
    QTest::newRow("misspelt with the probe")
        << QStringList { u"--probe"_qs, u"--prob"_qs } << u"unknown option '--prob'"_qs;
    QTest::newRow("other case") << QStringList { u"--Demo"_qs } << u"unknown option '--Demo'"_qs;
    // The message names the option alone, without the "=1" that was attached to it.
    QTest::newRow("a flag with a value") << QStringList { u"--demo=1"_qs } << u"unexpected value after '--demo'"_qs;
    QTest::newRow("unknown short") << QStringList { u"-x"_qs } << u"unknown option '-x'"_qs;
    QTest::newRow("stray") << QStringList { u"--demo"_qs, u"stray"_qs } << u"unexpected argument 'stray'"_qs;
    // "--" ends the options, so the --demo behind it is a plain argument, and the program accepts
    // none of those.
    QTest::newRow("after --") << QStringList { u"--"_qs, u"--demo"_qs } << u"unexpected argument '--demo'"_qs;
    // Nothing is left to take as the address. That is a different message from the one for an
    // address that is there but cannot be used.
    QTest::newRow("speaker last") << QStringList { u"--demo"_qs, u"--speaker"_qs }
                                  << u"missing value after '--speaker'"_qs;
    QTest::newRow("a name") << QStringList { u"--speaker"_qs, u"kitchen.local"_qs } << wrong(u"kitchen.local"_qs);
    QTest::newRow("= a name") << QStringList { u"--speaker=kitchen.local"_qs } << wrong(u"kitchen.local"_qs);
    // The next argument is taken as the value even if it looks like an option, so --demo is
    // refused as an address and not read as a flag.
    QTest::newRow("an option") << QStringList { u"--speaker"_qs, u"--demo"_qs } << wrong(u"--demo"_qs);
    QTest::newRow("a port") << QStringList { u"--speaker"_qs, u"127.0.0.1:1400"_qs } << wrong(u"127.0.0.1:1400"_qs);
    QTest::newRow("out of range") << QStringList { u"--speaker"_qs, u"127.0.0.256"_qs } << wrong(u"127.0.0.256"_qs);
    // Some address parsers read a leading zero as octal, which would turn 010 into 8; refusing it
    // leaves one meaning for each address.
    QTest::newRow("leading zero") << QStringList { u"--speaker"_qs, u"127.0.0.010"_qs } << wrong(u"127.0.0.010"_qs);
    QTest::newRow("short form") << QStringList { u"--speaker"_qs, u"127.1"_qs } << wrong(u"127.1"_qs);
    // An empty argument still counts as a given value, so the message quotes an empty text instead
    // of reporting a missing one.
    QTest::newRow("empty") << QStringList { u"--speaker"_qs, QString() } << wrong(QString());
    // One good address, then two bad ones: the error names x, where parsing first failed, and says
    // nothing of y.
    QTest::newRow("the first bad one") << QStringList { u"--speaker"_qs, u"127.0.0.1"_qs, u"--speaker"_qs, u"x"_qs,
        u"--speaker"_qs, u"y"_qs } << wrong(u"x"_qs);
    QTest::newRow("port 0") << QStringList { u"--event-port"_qs, u"0"_qs } << badPort(u"0"_qs);
    QTest::newRow("port too big") << QStringList { u"--event-port=65536"_qs } << badPort(u"65536"_qs);
    QTest::newRow("port with a sign") << QStringList { u"--event-port"_qs, u"+80"_qs } << badPort(u"+80"_qs);
    QTest::newRow("port by name") << QStringList { u"--event-port"_qs, u"http"_qs } << badPort(u"http"_qs);
    // The error wins even over a --help typed before it, so the mistake is reported and help does
    // not hide it.
    QTest::newRow("before --help") << QStringList { u"--help"_qs, u"--hlep"_qs } << u"unknown option '--hlep'"_qs;
}

void CommandLineOptionsTest::errors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    // No row expects an empty text, so a command line that is accepted by mistake fails here.
    QCOMPARE(parsed(arguments).error.value_or(QString()), error);
    // The stored error is the bare message; errorText() adds the program name in front, and the
    // hint and the last newline behind.
    QCOMPARE(CommandLineOptions::errorText(error), u"halvane: "_qs + error + u"\nTry 'halvane --help'.\n"_qs);
}

void CommandLineOptionsTest::versionText()
{
    QCOMPARE(CommandLineOptions::versionText(), u"Halvane "_qs + QStringLiteral(HALVANE_BUILD_VERSION));
    // Two dots make three parts, as in 1.2.3. This checks the version the build passes in, which
    // the line above would accept in any shape.
    QVERIFY(QStringLiteral(HALVANE_BUILD_VERSION).count(u'.') == 2);
}

// help2man reads the usage line and one line per option, each starting with spaces and "-".
// The developer tools are accepted but not offered there.
void CommandLineOptionsTest::helpNamesEveryOption()
{
    const QString help = CommandLineOptions::helpText();
    QVERIFY(help.startsWith(u"Usage: halvane [OPTION]...\n"_qs));
    QVERIFY(help.endsWith(u'\n'));
    // The leading spaces are part of what is checked: six of them put a long option without a
    // short form in the same column as --help after "  -h, ".
    for (const QString &option : { u"      --demo"_qs, u"      --probe"_qs, u"      --speaker IP"_qs,
             u"      --event-port N"_qs, u"      --verbose"_qs, u"  -h, --help"_qs, u"  -v, --version"_qs })
        QVERIFY2(help.contains(u'\n' + option + u' '), qPrintable(option));
    for (const QString &developer : { u"--render-preview"_qs, u"--inspect-popover"_qs })
        QVERIFY2(!help.contains(developer), qPrintable(developer));
    // The last newline leaves an empty piece at the end of the split, which passes the limit like
    // any short line.
    for (const QString &line : help.split(u'\n'))
        QVERIFY2(line.size() <= 80, qPrintable(line));
}

// Parsing and the texts need neither an application object nor an event loop, so none is created.
QTEST_APPLESS_MAIN(CommandLineOptionsTest)
#include "tst_CommandLineOptions.moc"
