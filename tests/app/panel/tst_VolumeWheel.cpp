// SPDX-License-Identifier: GPL-3.0-or-later
// The mouse wheel over the panel scrolls its list and turns no volume, wherever it is: in
// the real panel window on a store with a recording backend, on virtual time. (The wheel
// turns a group's volume over the tray icon.)
#include "HouseholdBuilder.h"
#include "panel/PanelWindow.h"
#include "RecordingTransport.h"
#include "SteppedAnimations.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"

#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <functional>

using namespace std::chrono_literals;

namespace {

// Searches depth first, testing an item before its children, and walks the visual children, so
// rows under a list's content item are reached too. A null root gives null, and so does a tree
// without a match.
QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &matches)
{
    if (!root) return nullptr;
    if (matches(root)) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, matches)) return found;
    return nullptr;
}

} // namespace

class VolumeWheelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A negative delta scrolls down the list. The rows add up to -2400, -240, -360 and -360, so
    // the touchpad row, with eight events of a quarter notch, covers two notches.
    void wheelScrollsTheListAndTurnsNoVolume_data()
    {
        QTest::addColumn<QString>("under"); // the object under the pointer, in the first group
        QTest::addColumn<QList<int>>("deltas"); // angle deltas, 120 a notch
        QTest::newRow("now-playing title, 20 notches") << u"nowPlayingTitle"_qs << QList<int>(20, -120);
        QTest::newRow("now-playing title, touchpad") << u"nowPlayingTitle"_qs << QList<int>(8, -30);
        QTest::newRow("speaker name") << u"speakerName"_qs << QList<int>(3, -120);
        QTest::newRow("volume slider") << u"volumeSlider"_qs << QList<int>(3, -120);
    }

    void wheelScrollsTheListAndTurnsNoVolume()
    {
        QFETCH(QString, under);
        QFETCH(QList<int>, deltas);

        SteppedAnimations animations;
        VirtualClock clock;
        // The store takes ownership of the transport below, so the raw pointer for reading the
        // call log has to be taken before the move.
        auto transport = std::make_unique<RecordingTransport>(clock, HouseholdBuilder().rooms(20).build());
        RecordingTransport *backend = transport.get();
        SonosStore store(std::move(transport), clock);
        store.refresh(true);
        backend->clearCalls();
        const QList<SonosGroup> before = store.groups();
        AppUpdater updater(u"1.2.0"_qs, AppUpdater::State::idle(), true, clock);
        PanelWindow window(&store, &updater, 300);
        window.setFlags(Qt::FramelessWindowHint);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.grabWindow();
        QCoreApplication::processEvents();

        QQuickItem *list = findItem(window.panel(), [](QQuickItem *i) { return i->objectName() == u"roomList"; });
        // A list that cannot be flicked would make the scroll check at the end meaningless, so
        // this is required first.
        QVERIFY(list && list->property("interactive").toBool());
        QQuickItem *target = findItem(list, [&](QQuickItem *i) { return i->objectName() == under && i->isVisible(); });
        QVERIFY(target);
        // The point is computed once, in scene coordinates. As the list scrolls, later events land
        // on whatever has moved under the same spot, as with a pointer held still.
        const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        for (const int delta : deltas) {
            QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&window, &wheel);
            animations.step(16ms);
        }
        animations.step(1000ms);
        // Any volume change still held by the store's debounce would be sent within this second
        // and show up in the command log.
        clock.advance(1s);

        // Proves that the wheel events arrived; without it the two checks below would also pass if
        // nothing had received them.
        QVERIFY2(list->property("contentY").toReal() > 0, "the list did not scroll");
        QCOMPARE(store.groups(), before);
        QCOMPARE(backend->commands(), QStringList());
    }
};

QTEST_MAIN(VolumeWheelTest)
#include "tst_VolumeWheel.moc"
