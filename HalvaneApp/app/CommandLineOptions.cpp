// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CommandLineOptions.h"

#include "HalvaneVersion.h"
#include "SonosUPnPClient.h"

#include <QCommandLineParser>

#include <algorithm>

namespace {

// Turns the argument vector into one CommandLineOptions value and supplies the texts for help,
// version and errors. parse() completes the developer tools' missing directory, lets
// QCommandLineParser split the arguments, then turns away unknown options, stray arguments and
// unusable values, in that order. The first failure is stored in `error` and ends the parse, so
// the fields not yet reached keep their defaults. The run mode is chosen last, from options that
// have passed these checks.
const QString previewName = QStringLiteral("render-preview");
const QString inspectName = QStringLiteral("inspect-popover");

// The developer tools take an optional directory, which QCommandLineParser has no form for:
// one that ends the command line gets its default; one followed by anything takes that
// verbatim, even when it looks like an option ("--render-preview --demo" writes into "--demo").
QStringList withToolDefaults(QStringList arguments)
{
    // Only the last argument is compared, so the list must not be empty; parse() returns before
    // this for fewer than two arguments. "--render-preview" at the end gains "preview-shots",
    // after which the second pass no longer finds a tool's name last, so one directory at most is
    // added. "--render-preview=shots" does not equal the bare name and stays as it is.
    for (const auto &[name, fallback] : { std::pair { previewName, QStringLiteral("preview-shots") },
             std::pair { inspectName, QStringLiteral("inspect-shots") } })
        if (arguments.constLast() == QStringLiteral("--") + name) arguments.append(fallback);
    return arguments;
}

// The first of repeated values wins: "--event-port 80 --event-port 90" gives "80". An option that
// was not given yields nullopt, while one with an empty value ("--event-port=") yields an empty
// string, which the caller must check itself.
std::optional<QString> firstValue(const QCommandLineParser &parser, const QString &name)
{
    const QStringList values = parser.values(name);
    return values.isEmpty() ? std::nullopt : std::optional<QString>(values.constFirst());
}

// The argument as the user typed it, for the error line: "hlep" came as "--hlep".
QString typedOption(const QString &name)
{
    // The parser reports unknown names without their dashes, so these are put back by length: "x"
    // becomes "-x".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser's other texts ("Missing value after '--speaker'.") in the form of ours.
QString asOurLine(QString text)
{
    // The emptiness check comes first because an empty text has no character 0 to change. The
    // result follows "halvane: " in the error line, hence the small first letter and no full stop.
    if (!text.isEmpty()) text[0] = text[0].toLower();
    if (text.endsWith(u'.')) text.chop(1);
    return text;
}

} // namespace

// A failed parse still carries Mode::tray, the default, so a caller has to look at `error` before
// it acts on `mode`.
CommandLineOptions CommandLineOptions::parse(const QStringList &arguments)
{
    CommandLineOptions options;
    QCommandLineParser parser;
    // Letters after a single dash are separate options: "-hv" is -h and -v, and "-help" fails with
    // "unknown option '-e'" instead of showing the help.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    const QCommandLineOption help(QStringList { QStringLiteral("h"), QStringLiteral("help") });
    const QCommandLineOption version(QStringList { QStringLiteral("v"), QStringLiteral("version") });
    const QCommandLineOption probe(QStringLiteral("probe"));
    const QCommandLineOption demo(QStringLiteral("demo"));
    const QCommandLineOption verbose(QStringLiteral("verbose"));
    // The value name ("IP") is what makes the parser demand a value; the flags above have none and
    // refuse one, as in "--demo=x". The descriptions stay empty because helpText() writes its own.
    const QCommandLineOption speaker(QStringLiteral("speaker"), QString(), QStringLiteral("IP"));
    const QCommandLineOption eventPort(QStringLiteral("event-port"), QString(), QStringLiteral("N"));
    const QCommandLineOption preview(previewName, QString(), QStringLiteral("DIR"));
    const QCommandLineOption inspect(inspectName, QString(), QStringLiteral("DIR"));
    parser.addOptions({ help, version, probe, demo, verbose, speaker, eventPort, preview, inspect });

    // With the program path alone there is nothing to parse, and the defaults mean the tray
    // program.
    if (arguments.size() < 2) return options;
    // parse() only reports a failure, where process() would print and end the program itself; the
    // caller keeps control of the output and the exit status.
    if (!parser.parse(withToolDefaults(arguments))) {
        const QStringList unknown = parser.unknownOptionNames();
        // An unknown option is named before any other complaint, and just the first one; the
        // parser's own text serves for the rest, such as a missing value.
        options.error = unknown.isEmpty()
            ? asOurLine(parser.errorText())
            : QStringLiteral("unknown option '%1'").arg(typedOption(unknown.constFirst()));
        return options;
    }
    // No mode takes a positional argument, so "halvane demo" is refused here, and so is whatever
    // follows a bare "--".
    if (const QStringList stray = parser.positionalArguments(); !stray.isEmpty()) {
        options.error = QStringLiteral("unexpected argument '%1'").arg(stray.constFirst());
        return options;
    }

    // One bad address refuses the whole command line, even when the others are fine. Order and
    // repeats are kept as given.
    for (const QString &address : parser.values(speaker)) {
        if (!SonosUPnPClient::isIPv4Literal(address)) {
            options.error
                = QStringLiteral("--speaker takes a dotted IPv4 address such as 192.168.1.20, not \"%1\"").arg(address);
            return options;
        }
        options.speakers.append(address);
    }
    if (const std::optional<QString> port = firstValue(parser, QStringLiteral("event-port"))) {
        bool number = false;
        const uint value = port->toUInt(&number);
        // Digits only: toUInt() would take "+80" and " 80" too.
        const bool digits = !port->isEmpty()
            && std::all_of(port->begin(), port->end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        // Each test catches something else: a number too large for uint clears `number`, "+80"
        // fails `digits`, and "0" and "65536" fail the range. What passes fits into 16 bits, so
        // the cast below loses nothing.
        if (!number || !digits || value < 1 || value > 65535) {
            options.error = QStringLiteral("--event-port takes a port number from 1 to 65535, not \"%1\"").arg(*port);
            return options;
        }
        options.eventPort = quint16(value);
    }
    options.demo = parser.isSet(demo);
    options.verbose = parser.isSet(verbose);
    // Without --render-preview this is an empty string, whereas inspectDirectory stays unset, and
    // its presence is what AppDelegate::run() tests. The inspector has no mode of its own: it runs
    // inside the tray program.
    options.previewDirectory = firstValue(parser, previewName).value_or(QString());
    options.inspectDirectory = firstValue(parser, inspectName);

    // Errors have already returned by now, so "--help --bogus" is reported as wrong and does not
    // print the help.
    if (parser.isSet(help))
        options.mode = Mode::help;
    else if (parser.isSet(version))
        options.mode = Mode::version;
    else if (parser.isSet(probe))
        options.mode = Mode::probe;
    else if (parser.isSet(preview))
        options.mode = Mode::renderPreview;
    return options;
}

QString CommandLineOptions::helpText()
{
    // The text ends in its own line feed and is printed as it is. The exit statuses it names have
    // to agree with what HalvaneEntry::main() and the modes return.
    return QStringLiteral("Usage: halvane [OPTION]...\n"
                          "A small desktop controller for the Sonos speakers of one household: an icon in\n"
                          "the system tray whose click opens one live panel with the household's groups,\n"
                          "what each plays, play/pause and next, volume and mute per speaker, and\n"
                          "regrouping by drag and drop. Without an option it runs the tray program on the\n"
                          "household it finds on the local network; starting it again while it runs\n"
                          "opens its panel, or closes it when it is open.\n"
                          "\n"
                          "Run modes:\n"
                          "      --demo                 the tray program on a built-in sample household\n"
                          "                             (nothing is sent to the network)\n"
                          "      --probe                find the household, print a plain-text report and\n"
                          "                             exit (status 1 when no speaker answers)\n"
                          "\n"
                          "Options:\n"
                          "      --speaker IP           try the speaker at this dotted IPv4 address first,\n"
                          "                             for networks where discovery cannot work\n"
                          "                             (repeatable; also --speaker=IP)\n"
                          "      --event-port N         receive the speakers' events on port N (for a\n"
                          "                             firewall rule; default: a port the system chooses)\n"
                          "      --verbose              show diagnostics on standard error (the probe\n"
                          "                             prints only its failure line otherwise)\n"
                          "  -h, --help                 show this help and exit\n"
                          "  -v, --version              show the version and exit\n"
                          "\n"
                          "Exit status is 0 on success, 1 when the probe fails or there is no display, and\n"
                          "2 when the command line is wrong.\n");
}

QString CommandLineOptions::versionText()
{
    // The two literals are joined by the compiler, so HALVANE_BUILD_VERSION has to be a string
    // literal. There is no line feed here; the caller adds it.
    return QStringLiteral("Halvane " HALVANE_BUILD_VERSION);
}

QString CommandLineOptions::errorText(const QString &error)
{
    // Both lines bring their line feed, for example "halvane: unknown option '--hlep'" followed by
    // the hint.
    return QStringLiteral("halvane: ") + error + QStringLiteral("\nTry 'halvane --help'.\n");
}
