#include "app/CommandLineOptions.h"

#include "HalvaneVersion.h"
#include "SonosUPnPClient.h"

#include <QSet>

#include <algorithm>

namespace {

const QString probeFlag = QStringLiteral("--probe");
const QString previewFlag = QStringLiteral("--render-preview");
const QString inspectFlag = QStringLiteral("--inspect-popover");
const QString demoFlag = QStringLiteral("--demo");
const QString speakerFlag = QStringLiteral("--speaker");
const QString helpFlag = QStringLiteral("--help");
const QString versionFlag = QStringLiteral("--version");
const QString eventPortFlag = QStringLiteral("--event-port");
const QString verboseFlag = QStringLiteral("--verbose");

// The directory after the first `flag`, verbatim even when it looks like an option.
std::optional<QString> directoryAfter(const QStringList &arguments, const QString &flag, const QString &fallback)
{
    const qsizetype at = arguments.indexOf(flag);
    if (at < 0) return std::nullopt;
    return at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

} // namespace

CommandLineOptions CommandLineOptions::parse(const QStringList &arguments)
{
    CommandLineOptions options;
    options.demo = arguments.contains(demoFlag);
    options.previewDirectory
        = directoryAfter(arguments, previewFlag, QStringLiteral("preview-shots")).value_or(QString());
    options.inspectDirectory = directoryAfter(arguments, inspectFlag, QStringLiteral("inspect-shots"));

    options.verbose = arguments.contains(verboseFlag);
    static const QSet<QString> flags { probeFlag, previewFlag, inspectFlag, demoFlag, helpFlag, versionFlag,
        verboseFlag };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == speakerFlag) {
            if (i + 1 >= arguments.size()) {
                if (!options.error) options.error = QStringLiteral("--speaker needs an IPv4 address after it");
                continue;
            }
            const QString &address = arguments[++i];
            if (SonosUPnPClient::isIPv4Literal(address))
                options.speakers.append(address);
            else if (!options.error)
                options.error = QStringLiteral("--speaker takes a dotted IPv4 address such as 192.168.1.20, not \"")
                    + address + u'"';
            continue;
        }
        if (argument == eventPortFlag) {
            bool ok = false;
            const uint port = i + 1 < arguments.size() ? arguments[i + 1].toUInt(&ok) : 0;
            // Digits only: toUInt would take "+80" or " 80" too.
            const bool digits = i + 1 < arguments.size() && !arguments[i + 1].isEmpty()
                && std::all_of(
                    arguments[i + 1].cbegin(), arguments[i + 1].cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            if (ok && digits && port >= 1 && port <= 65535)
                options.eventPort = static_cast<quint16>(port);
            else if (!options.error)
                options.error = QStringLiteral("--event-port needs a port number from 1 to 65535 after it");
            if (i + 1 < arguments.size()) ++i;
            continue;
        }
        if (!flags.contains(argument)) {
            options.unknown.append(argument);
            continue;
        }
        // The directory of either tool is its value, not an argument of its own.
        if ((argument == previewFlag || argument == inspectFlag) && i + 1 < arguments.size()) ++i;
    }

    if (arguments.contains(helpFlag))
        options.mode = Mode::help;
    else if (arguments.contains(versionFlag))
        options.mode = Mode::version;
    else if (arguments.contains(probeFlag))
        options.mode = Mode::probe;
    else if (arguments.contains(previewFlag))
        options.mode = Mode::renderPreview;
    return options;
}

QString CommandLineOptions::helpText()
{
    return QStringLiteral("Usage: halvane [OPTION]...\n"
                          "A small desktop controller for the Sonos speakers of one household: an icon in\n"
                          "the system tray whose click opens one live panel with the household's groups,\n"
                          "what each plays, play/pause and next, volume and mute per speaker, and\n"
                          "regrouping by drag and drop. Without an option it runs the tray program on the\n"
                          "household it finds on the local network; a second start opens the running\n"
                          "program's panel.\n"
                          "\n"
                          "Run modes:\n"
                          "      --demo                 the tray program on a built-in sample household\n"
                          "                             (nothing is sent to the network)\n"
                          "      --probe                find the household, print a plain-text report and\n"
                          "                             exit (status 1 when no speaker answers)\n"
                          "      --render-preview [DIR]\n"
                          "                             write screenshots of the panel built from demo\n"
                          "                             data into DIR (default preview-shots)\n"
                          "      --inspect-popover [DIR]\n"
                          "                             open the live panel, regroup one speaker and\n"
                          "                             join it back, write screenshots and hierarchy.txt\n"
                          "                             into DIR (default inspect-shots), then quit\n"
                          "\n"
                          "Options:\n"
                          "      --speaker IP           try the speaker at this dotted IPv4 address first,\n"
                          "                             for networks where discovery cannot work\n"
                          "                             (repeatable)\n"
                          "      --event-port N         receive the speakers' events on port N (for a\n"
                          "                             firewall rule; default: a port the system chooses)\n"
                          "      --verbose              show diagnostics on standard error (the probe\n"
                          "                             prints only its failure line otherwise)\n"
                          "      --help                 show this help and exit\n"
                          "      --version              show the version and exit\n"
                          "\n"
                          "Exit status is 0 on success, 1 when the probe fails or there is no display, and\n"
                          "2 when the command line is wrong.\n");
}

QString CommandLineOptions::versionText()
{
    return QStringLiteral("Halvane " HALVANE_BUILD_VERSION);
}

QString CommandLineOptions::unknownWarning() const
{
    if (unknown.isEmpty()) return {};
    return (unknown.size() == 1 ? QStringLiteral("Halvane: ignoring an unknown argument: ")
                                : QStringLiteral("Halvane: ignoring unknown arguments: "))
        + unknown.join(QStringLiteral(" "));
}
