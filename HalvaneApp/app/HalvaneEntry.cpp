// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/HalvaneEntry.h"

#include "app/AppDelegate.h"
#include "app/CommandLineOptions.h"
#include "app/Probe.h"
#include "devtools/PreviewRenderer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace HalvaneEntry {

namespace {

void printLine(std::FILE *stream, const QString &text)
{
    std::fputs(qUtf8Printable(text + u'\n'), stream);
    std::fflush(stream);
}

// The probe's standard error is its one failure line, which scripts compare: diagnostics
// only when asked for, by --verbose or QT_LOGGING_RULES (which wins over these rules).
void chooseDiagnostics(const CommandLineOptions &options)
{
    if (options.verbose)
        QLoggingCategory::setFilterRules(QStringLiteral("halvane.*.debug=true"));
    else if (options.mode == CommandLineOptions::Mode::probe)
        QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

int runProbe(int argc, char **argv, const QStringList &seeds)
{
    // No display needed: only a core application, whose event loop carries the requests.
    QCoreApplication app(argc, argv);
    return Probe::run(seeds);
}

// glibc gives every thread that allocates a heap of its own, up to eight per core, and each
// keeps the pages of its busiest moment: with the HTTP threads and the parse pool that was
// half of what the program grew by with the size of the household. Our threads mostly wait;
// two heaps serve them. MALLOC_ARENA_MAX, when set, still decides.
void limitHeaps()
{
#ifdef __GLIBC__
    if (!std::getenv("MALLOC_ARENA_MAX")) mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace

int main(int argc, char **argv)
{
    limitHeaps();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const CommandLineOptions options = CommandLineOptions::parse(arguments);
    // Nothing starts on a command line that is wrong: no tray, no search.
    if (options.error) {
        std::fputs(qUtf8Printable(CommandLineOptions::errorText(*options.error)), stderr);
        return 2;
    }
    chooseDiagnostics(options);

    switch (options.mode) {
    case CommandLineOptions::Mode::help:
        std::fputs(qUtf8Printable(CommandLineOptions::helpText()), stdout);
        return 0;
    case CommandLineOptions::Mode::version:
        printLine(stdout, CommandLineOptions::versionText());
        return 0;
    case CommandLineOptions::Mode::probe:
        return runProbe(argc, argv, options.speakers);
    case CommandLineOptions::Mode::renderPreview:
        return PreviewRenderer::run(options.previewDirectory); // its own application, headless if need be
    default:
        return AppDelegate::run(argc, argv, options);
    }
}

} // namespace HalvaneEntry
