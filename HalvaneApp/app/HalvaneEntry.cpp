#include "app/HalvaneEntry.h"

#include "app/AppDelegate.h"
#include "app/Probe.h"
#include "devtools/PreviewRenderer.h"

#include <QCoreApplication>
#include <QStringList>

namespace HalvaneEntry {

namespace {

// Every "--speaker" takes the next argument, whatever it is; the client rejects anything
// that is not an IPv4 address when it would send to it.
QStringList speakerSeeds(const QStringList &arguments)
{
    QStringList seeds;
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i)
        if (arguments[i] == u"--speaker") seeds.append(arguments[i + 1]);
    return seeds;
}

int runProbe(int argc, char **argv, const QStringList &seeds)
{
    // No display needed: only a core application, whose event loop carries the requests.
    QCoreApplication app(argc, argv);
    return Probe::run(seeds);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const QStringList seeds = speakerSeeds(arguments);

    if (arguments.contains(QStringLiteral("--probe"))) return runProbe(argc, argv, seeds);

    const qsizetype preview = arguments.indexOf(QStringLiteral("--render-preview"));
    if (preview >= 0) {
        const QString directory
            = preview + 1 < arguments.size() ? arguments[preview + 1] : QStringLiteral("preview-shots");
        return PreviewRenderer::run(directory); // creates its own application, headless if need be
    }

    return AppDelegate::run(argc, argv, seeds);
}

} // namespace HalvaneEntry
