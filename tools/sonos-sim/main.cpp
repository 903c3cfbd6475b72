// SPDX-License-Identifier: GPL-3.0-or-later
// sonos-sim household.json [--log FILE] [--ssdp] [--ssdp-delay MS] …: serves a simulated
// household on loopback until SIGTERM or SIGINT.
#include <SonosSim/ControllerCommands.h>
#include <SonosSim/Household.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns the command line into a configured household, serves it from the Qt event loop and takes
// it down again when the loop ends. Options are applied to the loaded household first, then
// logging, signal handling, the servers and SSDP start in that order, and the served speakers are
// listed on stdout. While the loop runs, two notifiers feed it: one for signals, through a socket
// pair, and one for commands on standard input. Messages go to stderr; the exit status is 2 for
// bad usage and 1 when loading or starting fails.
int signalPipe[2] = { -1, -1 };

// Runs in signal context, where only async-signal-safe calls are allowed. write() is one of them,
// while Qt calls such as quit() are not, so the handler only passes a byte to the notifier.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop from a notifier, outside the handler.
bool installSignalHandlers(QCoreApplication &app)
{
    // The pair must exist before the handlers are installed, because onSignal() writes to its
    // second end.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        // Taking the byte out makes the socket unreadable again; otherwise the notifier would keep
        // firing.
        [[maybe_unused]] const auto got = ::read(signalPipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action { };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by these signals are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

void printErr(const QString &text)
{
    std::fprintf(stderr, "sonos-sim: %s\n", qPrintable(text));
}

// Describes a speaker's place in the household for the startup listing. Satellites are handled
// first because they belong to no group; of the others, a speaker that is its own coordinator
// leads its group.
QString role(const SonosSim::Household &h, const SonosSim::Speaker &s)
{
    if (!s.satelliteOf.isEmpty()) return QStringLiteral("satellite of %1").arg(s.satelliteOf);
    QString r = h.coordinatorOf(s.id) == s.id ? QStringLiteral("coordinator")
                                              : QStringLiteral("member of %1").arg(h.coordinatorOf(s.id));
    if (s.invisible) r += QStringLiteral(", invisible");
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sonos-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves a simulated Sonos household on loopback addresses."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("household"), QStringLiteral("Household description (JSON)."));
    const QCommandLineOption logOption(
        QStringLiteral("log"), QStringLiteral("Append every request as a JSON line."), QStringLiteral("file"));
    const QCommandLineOption ssdpOption(
        QStringLiteral("ssdp"), QStringLiteral("Answer M-SEARCH (only inside a loopback-only namespace)."));
    const QCommandLineOption delayOption(
        QStringLiteral("ssdp-delay"), QStringLiteral("Wait before the first SSDP reply."), QStringLiteral("ms"));
    const QCommandLineOption silentOption(
        QStringLiteral("ssdp-silent"), QStringLiteral("Count M-SEARCH but never answer."));
    const QCommandLineOption portOption(
        QStringLiteral("port"), QStringLiteral("HTTP port (default 1400)."), QStringLiteral("port"));
    const QCommandLineOption subnetOption(QStringLiteral("subnet"),
        QStringLiteral("Serve on these first three octets, e.g. 127.0.52."), QStringLiteral("a.b.c"));
    const QCommandLineOption generateOption(QStringLiteral("generate"),
        QStringLiteral("Print a household of N speakers as JSON and exit."), QStringLiteral("n"));
    const QCommandLineOption partOption(QStringLiteral("part"),
        QStringLiteral("Serve only every K-th speaker from the I-th (0-based): several processes serve one large "
                       "household in parallel (reads only; commands change only the serving part)."),
        QStringLiteral("I/K"));
    const QCommandLineOption noNotifyOption(QStringLiteral("no-notify"),
        QStringLiteral("Grant subscriptions but send no NOTIFY (a firewall that drops them), for these speakers "
                       "(comma-separated ids) or \"all\"."),
        QStringLiteral("ids"));
    const QCommandLineOption elsewhereOption(QStringLiteral("notify-from-elsewhere"),
        QStringLiteral("Send the NOTIFYs of these speakers (ids or \"all\") from 127.0.0.1."), QStringLiteral("ids"));
    const QCommandLineOption offOption(QStringLiteral("off"),
        QStringLiteral("Keep these speakers (ids) in the topology but answer nothing from them (switched off)."),
        QStringLiteral("ids"));
    parser.addOptions({ logOption, ssdpOption, delayOption, silentOption, portOption, subnetOption, generateOption,
        partOption, noNotifyOption, elsewhereOption, offOption });
    // Handles --help and unknown options by itself and exits the process in those cases, so the
    // code below sees only parsed options.
    parser.process(app);

    const QString subnet = parser.value(subnetOption);
    // The fixed 127 holds the subnet to the loopback range: "127.0.52" passes and "10.0.0" does
    // not. An empty value means the option was not given.
    if (!subnet.isEmpty()
        && !QRegularExpression(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}$")).match(subnet).hasMatch()) {
        printErr(QStringLiteral("--subnet must look like 127.0.52."));
        return 2;
    }
    // Comes before the check for a positional argument, since generating needs no household file.
    if (parser.isSet(generateOption)) {
        bool ok = false;
        const int n = parser.value(generateOption).toInt(&ok);
        if (!ok || n < 1 || n > 250) {
            printErr(QStringLiteral("--generate needs a count from 1 to 250."));
            return 2;
        }
        const QJsonObject household
            = SonosSim::Household::generate(n, subnet.isEmpty() ? QStringLiteral("127.0.10") : subnet);
        std::fputs(QJsonDocument(household).toJson().constData(), stdout);
        return 0;
    }
    if (parser.positionalArguments().size() != 1) {
        printErr(QStringLiteral("usage: sonos-sim household.json [--log FILE] [--ssdp] [--ssdp-delay MS] "
                                "[--ssdp-silent] [--port N] [--subnet 127.A.B] [--no-notify IDS] "
                                "[--notify-from-elsewhere IDS] [--off IDS] | --generate N"));
        return 2;
    }

    SonosSim::Household household;
    QString error;
    // Must come before the options below, which override loaded settings and look up speakers by
    // id.
    if (!household.loadFile(parser.positionalArguments().first(), &error)) {
        printErr(error);
        return 1;
    }
    if (!subnet.isEmpty()) household.setSubnet(subnet);
    if (parser.isSet(portOption)) {
        bool ok = false;
        const int port = parser.value(portOption).toInt(&ok);
        // The range check makes the later cast to quint16 lossless.
        if (!ok || port <= 0 || port > 65535) {
            printErr(QStringLiteral("--port needs a number from 1 to 65535."));
            return 2;
        }
        household.setPort(static_cast<quint16>(port));
    }
    if (parser.isSet(delayOption)) {
        bool ok = false;
        const int ms = parser.value(delayOption).toInt(&ok);
        if (!ok || ms < 0) {
            printErr(QStringLiteral("--ssdp-delay needs a number of milliseconds."));
            return 2;
        }
        household.setSsdpDelay(std::chrono::milliseconds(ms));
    }
    if (parser.isSet(silentOption)) household.setSsdpSilent(true);
    // Comma-separated ids, or "all"; an unknown id is a usage error.
    const auto chosen = [&](const QCommandLineOption &option, QStringList *ids) {
        // Empty parts are dropped, so "A,,B" names A and B. "all" counts only when it stands
        // alone; in a longer list it is looked up as an id. The output list is written only after
        // every id has been found.
        const QStringList named = parser.value(option).split(u',', Qt::SkipEmptyParts);
        if (named == QStringList { QStringLiteral("all") }) {
            *ids = household.speakerIDs();
            return true;
        }
        for (const QString &id : named)
            if (!household.speaker(id)) {
                printErr(QStringLiteral("--%1: no speaker %2.").arg(option.names().first(), id));
                return false;
            }
        *ids = named;
        return true;
    };
    // Applied in array order, so a speaker named in both options ends up with fromElsewhere.
    const std::pair<const QCommandLineOption *, SonosSim::NotifyMode> notifyModes[]
        = { { &noNotifyOption, SonosSim::NotifyMode::none },
              { &elsewhereOption, SonosSim::NotifyMode::fromElsewhere } };
    for (const auto &[option, mode] : notifyModes) {
        QStringList ids;
        if (!parser.isSet(*option)) continue;
        if (!chosen(*option, &ids)) return 2;
        for (const QString &id : ids)
            household.speaker(id)->notify = mode;
    }
    QStringList off;
    if (parser.isSet(offOption) && !chosen(offOption, &off)) return 2;
    // The speaker stays in the household and only gets a fault, which is also what the listing
    // below checks.
    for (const QString &id : off)
        household.setFault(id, SonosSim::Fault::of(SonosSim::FaultKind::refuse));
    QStringList notServed;
    if (parser.isSet(partOption)) {
        const QStringList part = parser.value(partOption).split(u'/');
        bool okIndex = false, okCount = false;
        // Without exactly two parts the ok flags stay false, so "1" or "1/2/3" fails the check
        // below.
        const int index = part.size() == 2 ? part[0].toInt(&okIndex) : -1;
        const int count = part.size() == 2 ? part[1].toInt(&okCount) : 0;
        if (!okIndex || !okCount || count < 1 || index < 0 || index >= count) {
            printErr(QStringLiteral("--part needs I/K with 0 <= I < K."));
            return 2;
        }
        const QStringList ids = household.speakerIDs();
        // With "1/3" and seven speakers, positions 1 and 4 are served and 0, 2, 3, 5 and 6 refuse.
        // The parts fit together only if each process gets the ids in the same order.
        for (qsizetype i = 0; i < ids.size(); ++i)
            if (i % count != index) notServed.append(ids[i]);
        for (const QString &id : notServed)
            household.setFault(id, SonosSim::Fault::of(SonosSim::FaultKind::refuse));
    }
    if (!household.setLogFile(parser.value(logOption), &error)) {
        printErr(error);
        return 1;
    }
    // Installed before the servers start. A signal that arrives before exec() leaves its byte in
    // the socket, and the notifier ends the loop once it runs.
    if (!installSignalHandlers(app)) {
        printErr(QStringLiteral("Cannot install signal handlers."));
        return 1;
    }
    if (!household.start(&error)) {
        printErr(error);
        return 1;
    }
    if (parser.isSet(ssdpOption) && !household.startSsdp(&error)) {
        printErr(error);
        return 1;
    }
    for (const QString &id : household.speakerIDs()) {
        const SonosSim::Speaker *s = household.speaker(id);
        // Tested before the fault, because speakers of other parts carry the same refuse fault and
        // would otherwise each be reported on stderr.
        if (notServed.contains(id)) continue; // another part serves it
        if (s->fault.kind == SonosSim::FaultKind::refuse) {
            printErr(QStringLiteral("%1 (%2) refuses connections").arg(s->ip, id));
            continue;
        }
        // One tab-separated line per served speaker: address with port, id, name and role.
        std::printf("%s:%u\t%s\t%s\t%s\n", qPrintable(s->ip), unsigned(household.port()), qPrintable(id),
            qPrintable(s->name), qPrintable(role(household, *s)));
    }
    // Output to a pipe or file is buffered, so without the flush a waiting reader might not see
    // the listing while the loop runs.
    std::fflush(stdout);

    // Changes by another controller, one per line on standard input (README.md).
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    // Holds input that has not yet reached a newline. The lambda below uses it by reference, which
    // works because it outlives exec().
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero is end of input and a negative value is an error. A closed input stays readable, so
        // an enabled notifier would fire again and again.
        if (got <= 0) {
            commands.setEnabled(false); // end of input: serve on
            return;
        }
        pending.append(chunk, got);
        // A read can end in mid-line or carry several lines. From "a\nb" the loop handles "a",
        // removes it with its newline and keeps "b" for the next read, so a command takes effect
        // only once its newline arrives.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            QString why;
            // Decoding whole lines, not chunks, keeps a UTF-8 character split between two reads
            // intact.
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            if (!line.isEmpty() && !SonosSim::applyControllerCommand(household, line, &why)) printErr(why);
        }
    });
    const int status = app.exec();
    // Teardown reverses the startup order: SSDP, then the servers, then the log.
    household.stopSsdp();
    household.stop();
    household.setLogFile({});
    return status;
}
