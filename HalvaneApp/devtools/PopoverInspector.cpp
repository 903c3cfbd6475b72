// SPDX-License-Identifier: GPL-3.0-or-later
#include "devtools/PopoverInspector.h"

#include "app/CommandLineOptions.h"

#include "Clock.h"
#include "devtools/WindowCapture.h"
#include "GroupingAction.h"
#include "panel/MenuBarController.h"
#include "panel/PanelWindow.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QQuickWindow>
#include <QSaveFile>

namespace PopoverInspector {

namespace {

// Runs a fixed tour of the panel and leaves pictures and a text report in a directory.
// runIfRequested() starts the script() coroutine when the options name a directory. The script
// opens the panel, takes a speaker out of a group and joins it again, with a snapshot() after each
// step that finds the panel open. Each snapshot pairs the facts from describe() with a capture,
// and reportBlock() turns them into text. At the end the report is written and the program quits.
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The first group with more than one speaker.
const SonosGroup *firstMultiSpeakerGroup(const SonosStore &store)
{
    // The pointer leads into the store's own list, so use it before the next wait and then look
    // the group up again.
    for (const SonosGroup &group : store.groups())
        if (group.isMultiSpeaker()) return &group;
    return nullptr;
}

// The panel window while the panel is open (a closed panel has no window to inspect).
QWindow *openWindow(const MenuBarController *controller)
{
    if (!controller || !controller->isOpen()) return nullptr;
    QWindow *window = controller->panelWindow();
    return window && window->isVisible() ? window : nullptr;
}

// Step names; GCC cannot take QStringLiteral inside a coroutine body.
const QString openStep = QStringLiteral("1-open");
const QString ungroupStep = QStringLiteral("2-after-ungroup");
const QString joinStep = QStringLiteral("3-after-join");

QString pngPath(const QString &dir, const QString &step)
{
    return QDir(dir).filePath(step + QStringLiteral(".png"));
}

QRect captureArea(const QRect &frame)
{
    // Grows the frame on all four sides, so width and height each gain twice the margin.
    return frame.marginsAdded(QMargins(captureMargin, captureMargin, captureMargin, captureMargin));
}

// The strings come by value because a coroutine outlives the call: a reference could dangle after
// the first wait.
QCoro::Task<QString> snapshot(QString step, QPointer<QWindow> window, QString dir)
{
    // Read before the wait, since the window may be gone by the time the capture ends. The
    // capture's outcome goes into the report, and a failed one does not stop the tour.
    const WindowFacts facts = describe(window);
    QList<QPointer<QWindow>> windows { window };
    const bool captured = co_await WindowCapture::captureOffMain(windows, captureArea(facts.frame), pngPath(dir, step));
    co_return reportBlock(step, facts, captured);
}

bool writeReport(const QString &dir, const QString &report)
{
    QSaveFile file(QDir(dir).filePath(reportFileName));
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QByteArray bytes = report.toUtf8();
    // A short write counts as a failure too. Cancelling leaves an earlier report in place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The store and the controller may go away during a wait, so their pointers are tested again after
// each one. The clock is a plain pointer and has to live until the script ends.
QCoro::Task<> script(
    QPointer<SonosStore> store, QPointer<MenuBarController> controller, Clock *clock, QString dir, Terminate terminate)
{
    QString report;
    co_await clock->sleep(settleTime);
    if (controller) controller->open();
    co_await clock->sleep(openDelay);

    // Each step runs only while the store and the controller are there; the report and the
    // quit come in any case.
    if (QPointer<QWindow> window = openWindow(controller)) report += co_await snapshot(openStep, window, dir);

    const SonosGroup *group = store ? firstMultiSpeakerGroup(*store) : nullptr;
    if (group && !group->members.isEmpty()) {
        // A copy of the id, because the group it comes from may change or vanish once perform()
        // runs.
        const QString moved = group->members.last().id;
        store->perform(GroupingAction::ungroup(moved));
        co_await clock->sleep(settleTime);
        if (QPointer<QWindow> window = openWindow(controller)) report += co_await snapshot(ungroupStep, window, dir);

        // Searched anew, as the old pointer may be stale. If A+B+C has lost C and the store now
        // shows A+B first, C joins the coordinator of A+B.
        if (const SonosGroup *target = store ? firstMultiSpeakerGroup(*store) : nullptr) {
            store->perform(GroupingAction::join(moved, target->coordinatorID));
            co_await clock->sleep(settleTime);
            if (QPointer<QWindow> window = openWindow(controller)) report += co_await snapshot(joinStep, window, dir);
        }
    }

    if (controller) controller->close();
    writeReport(dir, report); // a failed write still ends the program
    // A caller can pass its own way to end; otherwise the event loop is told to quit.
    if (terminate)
        terminate();
    else
        QCoreApplication::quit();
}

} // namespace

std::optional<QString> outputDirectory(const CommandLineOptions &options)
{
    if (!options.inspectDirectory) return std::nullopt;
    // A relative directory counts from the current one and an absolute one stays: from /tmp,
    // "a/../shots" becomes /tmp/shots.
    return QDir::cleanPath(QDir::current().absoluteFilePath(*options.inspectDirectory));
}

QString frameText(const QRect &frame)
{
    // The plus signs are fixed text, so a window left of the origin reads 360x500+-10+20.
    return QStringLiteral("%1x%2+%3+%4").arg(frame.width()).arg(frame.height()).arg(frame.x()).arg(frame.y());
}

WindowFacts describe(const QWindow *window)
{
    // A window that has gone gives default facts, so the report block can still be written.
    if (!window) return {};
    WindowFacts facts;
    const QString className = QString::fromLatin1(window->metaObject()->className());
    // Drops the namespaces: "A::B" becomes "B". Without a colon lastIndexOf() is -1, and mid(0)
    // keeps the whole name.
    facts.className = className.mid(className.lastIndexOf(u':') + 1);
    facts.frame = window->frameGeometry();
    facts.visible = window->isVisible();
    // Without an alpha channel nothing shows through; with one, a Qt Quick window is still
    // opaque when it clears to an opaque colour.
    const auto *quick = qobject_cast<const QQuickWindow *>(window);
    facts.opaque = !window->format().hasAlpha() || (quick && quick->color().alpha() == 255);
    facts.shadow = !window->flags().testFlag(Qt::NoDropShadowWindowHint);
    // The window type bits as a number; a Qt::Popup gives 9, a plain Qt::Window 1.
    facts.level = int(window->flags() & Qt::WindowType_Mask);
    return facts;
}

QString reportBlock(const QString &step, const WindowFacts &facts, bool captured)
{
    // One arg() call with all the strings fills the markers in a single pass, so a percent sign
    // inside a value is not taken for a marker.
    return QStringLiteral("\n== %1\n%2 frame=%3 visible=%4 opaque=%5 shadow=%6 level=%7\ncaptured=%8\n")
        .arg(step, facts.className, frameText(facts.frame), boolText(facts.visible), boolText(facts.opaque),
            boolText(facts.shadow), QString::number(facts.level), boolText(captured));
}

void runIfRequested(SonosStore *store, MenuBarController *controller, Clock &clock, const CommandLineOptions &options,
    Terminate terminate)
{
    const std::optional<QString> dir = outputDirectory(options);
    if (!dir) return;
    QDir().mkpath(*dir); // a failure shows as missing files
    // The task is not kept: a QCoro coroutine starts at once and runs on without it. This call
    // returns at the script's first wait, so the clock must outlive it.
    script(QPointer<SonosStore>(store), QPointer<MenuBarController>(controller), &clock, *dir, std::move(terminate));
}

} // namespace PopoverInspector
