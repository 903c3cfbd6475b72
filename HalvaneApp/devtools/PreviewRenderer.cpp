// SPDX-License-Identifier: GPL-3.0-or-later
#include "devtools/PreviewRenderer.h"

#include "app/Translations.h"
#include "devtools/WindowCapture.h"
#include "GroupingPlanner.h"
#include "look/DesignTokens.h"
#include "panel/HalvaneQml.h"
#include "panel/PanelWindow.h"
#include "store/DemoData.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"

#include <QCursor>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

namespace PreviewRenderer {

namespace {

// Renders a fixed list of panel states to PNG files, one after another on the calling thread.
// run() makes sure an application object exists, then hands each scenario to render(), which
// builds a store from it, shows a real popup and captures its pixels. When that yields no picture,
// renderFlat() draws the same store through a separate QQuickView, at the size already measured
// from the popup. Both paths use wait() to let the windows process events before their pixels are
// read.
struct Scenario {
    QString fileName;
    bool dark = false;
    QList<SonosGroup> groups;
    std::optional<QString> draggedSpeakerID;
    std::optional<DropTarget> activeDropTarget;
    QPointF dragLocation;
};

constexpr qreal minimumPanelHeight = 120;
constexpr int captureDelayMs = 500;
constexpr int flatSettleMs = 300;

const QString dragged = QStringLiteral("RINCON_00000000000301400");

QList<Scenario> scenarios()
{
    const QList<SonosGroup> demo = DemoData::sampleGroups();
    // The inner call runs first: the dragged speaker leaves its group in the demo data, and the
    // second speaker is then taken out of that result, so one list holds both changes.
    const QList<SonosGroup> solo
        = GroupingPlanner::applying(GroupingAction::ungroup(QStringLiteral("RINCON_00000000000201400")),
            GroupingPlanner::applying(GroupingAction::ungroup(dragged), demo));
    return {
        { QStringLiteral("halvane-dark.png"), true, demo, std::nullopt, std::nullopt, {} },
        { QStringLiteral("halvane-light.png"), false, demo, std::nullopt, std::nullopt, {} },
        { QStringLiteral("halvane-drag-dark.png"), true, demo, dragged,
            DropTarget::group(QStringLiteral("RINCON_00000000000401400")), QPointF(150, 262) },
        { QStringLiteral("halvane-ungroup-light.png"), false, demo, dragged, DropTarget::ungroup(), QPointF(150, 405) },
        { QStringLiteral("halvane-solo-dark.png"), true, solo, std::nullopt, std::nullopt, {} },
        { QStringLiteral("halvane-empty-dark.png"), true, {}, std::nullopt, std::nullopt, {} },
    };
}

// Blocks the caller but keeps events flowing, because a nested loop runs until the timer quits it;
// a plain sleep would leave the windows unpainted. Other work queued on this thread can run during
// the call.
void wait(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void say(std::FILE *stream, const QString &line)
{
    // The flush makes each line appear at once, even when the stream is a pipe and would otherwise
    // be buffered.
    std::fputs(qUtf8Printable(line + QLatin1Char('\n')), stream);
    std::fflush(stream);
}

// The scenario's store. The drag location goes in through updateDrag with frames that put
// it exactly on the scenario's target, so the store holds the same target it was built with.
std::unique_ptr<SonosStore> storeFor(const Scenario &scenario)
{
    auto store = std::make_unique<SonosStore>(scenario.groups, scenario.draggedSpeakerID, scenario.activeDropTarget);
    // Both optionals must be set; a scenario with neither keeps the store exactly as constructed.
    if (scenario.draggedSpeakerID && scenario.activeDropTarget) {
        // A 2 × 2 square centred on the pointer: for the location (150, 262) it spans 149 to 151
        // across and 261 to 263 down, so the point lies inside it.
        const QRectF around(scenario.dragLocation - QPointF(1, 1), QSizeF(2, 2));
        QHash<QString, QRectF> groupFrames;
        std::optional<QRectF> ungroupFrame;
        if (scenario.activeDropTarget->kind == DropTarget::Kind::group)
            groupFrames.insert(scenario.activeDropTarget->coordinatorID, around);
        else
            ungroupFrame = around;
        store->updateDrag(*scenario.draggedSpeakerID, scenario.dragLocation, groupFrames, ungroupFrame);
    }
    return store;
}

// The panel drawn off screen on the flat backdrop; false when any step fails.
bool renderFlat(SonosStore &store, bool dark, const QSizeF &size, const QString &path)
{
    // Declared before the view so that it is destroyed after it; the QML objects hold a plain
    // pointer to it.
    AppUpdater updater(std::nullopt, AppUpdater::State::idle(), true, Clock::system());
    QQuickView view;
    view.setFlags(Qt::FramelessWindowHint);
    HalvaneQml::prepare(*view.engine());
    // Initial properties are applied while the root object is being created, so they have to be
    // set before setSource().
    view.setInitialProperties({ { QStringLiteral("store"), QVariant::fromValue(&store) },
        { QStringLiteral("updater"), QVariant::fromValue(&updater) },
        { QStringLiteral("panelHeight"), size.height() } });
    view.setSource(HalvaneQml::view(QStringLiteral("PreviewFrame")));
    if (view.status() != QQuickView::Ready) return false;
    if (DesignTokens *tokens = DesignTokens::forEngine(*view.engine()))
        tokens->setAppearance(dark ? DesignTokens::Appearance::Dark : DesignTokens::Appearance::Light);
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.resize(QSize(int(size.width()) + 48, int(size.height()) + 48));
    wait(flatSettleMs);
    return WindowCapture::writePng(view.grabWindow(), path);
}

void render(const Scenario &scenario, const QString &path)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty()) screen = QGuiApplication::screens().constFirst();
    const QString failure = QStringLiteral("Failed to render ") + QFileInfo(path).fileName();
    if (!screen) {
        say(stderr, failure);
        return;
    }

    // The store outlives the window below, which is given only a raw pointer and is destroyed
    // first. The flat fallback draws from this same store.
    const std::unique_ptr<SonosStore> store = storeFor(scenario);

    AppUpdater updater(QStringLiteral("1.2.0"), AppUpdater::State::idle(), true, Clock::system());
    PanelWindow window(store.get(), &updater);
    if (!window.panel()) {
        say(stderr, failure);
        return;
    }
    if (DesignTokens *tokens = window.tokens())
        tokens->setAppearance(scenario.dark ? DesignTokens::Appearance::Dark : DesignTokens::Appearance::Light);
    // The layout has to settle before its height is read. The window then stops following the
    // panel, so the explicit size set below stays in force.
    window.settle();
    window.setFollowsPanelHeight(false);
    // Rounding up keeps a fraction of a pixel from being cut off: 412.3 becomes 413. A short panel
    // of 87.5 becomes 88 and is then raised to 120.
    const QSizeF size(DesignTokens::panelWidth, std::max(std::ceil(window.panelHeight()), minimumPanelHeight));
    window.resize(size.toSize());

    const QRect visible = screen->availableGeometry();
    // QRect::center() rounds down on an even width, and the added half makes up for it: on an area
    // 1920 wide starting at 0 the centre is 959, and 959.5 - 160 = 799.5 rounds to 800, the exact
    // middle.
    window.setPosition(int(std::round(visible.center().x() + 0.5 - DesignTokens::panelWidth / 2)), visible.top() + 60);

    bool captured = false;
    if (WindowCapture::canCapture()) {
        // The pointer rests in a corner of the screen, so no row shows its hover highlight.
        QCursor::setPos(screen, screen->geometry().bottomRight());
        window.show();
        wait(captureDelayMs);
        const QRect frame = window.geometry().adjusted(
            -WindowCapture::margin, -WindowCapture::margin, WindowCapture::margin, WindowCapture::margin);
        // The capture has to come before hide(), since grab() returns nothing for a window that is
        // not visible.
        captured = WindowCapture::captureOverGradient(&window, frame, scenario.dark, path);
        window.hide();
    }
    if (captured) {
        say(stdout, QStringLiteral("Rendered ") + path);
        return;
    }
    if (renderFlat(*store, scenario.dark, size, path))
        say(stdout,
            QStringLiteral("Rendered ") + path
                + QStringLiteral(" (flat fallback: the session is locked or the display is asleep)"));
    else
        say(stderr, failure);
}

} // namespace

int run(const QString &outputDirectory)
{
    std::unique_ptr<QGuiApplication> ownApp;
    if (!QGuiApplication::instance()) {
        // The platform plugin is chosen when QGuiApplication is constructed, so the variable must
        // be set before that. A value already present in any of the three variables is respected.
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
            && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // QGuiApplication keeps referring to argc and argv for as long as it lives, so they are
        // static and not temporaries of this block.
        static int argc = 1;
        static char name[] = "halvane";
        static char *argv[] = { name, nullptr };
        ownApp = std::make_unique<QGuiApplication>(argc, argv);
        Translations::install(); // the user's language (LANGUAGE=de shows the German panel)
    }
    QDir().mkpath(outputDirectory);
    const QDir directory(outputDirectory);
    // A scenario that fails reports itself inside render() and returns, so the remaining pictures
    // are still attempted.
    for (const Scenario &scenario : scenarios())
        render(scenario, directory.filePath(scenario.fileName));
    return 0;
}

} // namespace PreviewRenderer
