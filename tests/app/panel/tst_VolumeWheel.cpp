// The mouse wheel over a group's now-playing row turns the group's volume: in the real
// panel window on a store with a recording backend, on virtual time.
#include "panel/PanelWindow.h"
#include "RecordingTransport.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"

#include <QQuickItem>
#include <QTest>
#include <QWheelEvent>

#include <functional>

namespace {

const QString kitchen = u"RINCON_K"_qs;
const QString patio = u"RINCON_P"_qs;

// Depth-first search that tests root itself before its children and returns the first match, or
// null if there is none. It walks childItems(), the visual tree, since items created by a view
// need not be QObject children of what shows them.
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
    void wheelTurnsTheGroupVolume_data()
    {
        QTest::addColumn<QList<int>>("deltas"); // angle deltas, 120 a notch
        QTest::addColumn<int>("groupVolume"); // from 33 (Kitchen 25, Patio 40)
        QTest::addColumn<QList<int>>("members");
        // A notch moves the group by 2. The members scale from their starting levels by new over
        // old group volume: 25 * 35 / 33 = 26.5 gives 27, and 40 * 35 / 33 = 42.4 gives 42.
        QTest::newRow("one notch up") << QList<int> { 120 } << 35 << QList<int> { 27, 42 };
        QTest::newRow("one notch down") << QList<int> { -120 } << 31 << QList<int> { 23, 38 };
        // Three notches reach 39, and scaling the starting levels once gives 29.5 and 47.3, so 30
        // and 47. A fixed offset of 6 would give 31 and 46 instead.
        QTest::newRow("three notches, one send") << QList<int> { 120, 120, 120 } << 39 << QList<int> { 30, 47 };
        // Four deltas of 30 make 120 and must equal one full notch, so the fractions have to carry
        // over between events.
        QTest::newRow("touchpad halves add up") << QList<int> { 30, 30, 30, 30 } << 35 << QList<int> { 27, 42 };
    }

    void wheelTurnsTheGroupVolume()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(int, groupVolume);
        QFETCH(QList<int>, members);

        VirtualClock clock;
        auto transport = std::make_unique<RecordingTransport>(clock,
            QList<SonosGroup> { SonosGroup(kitchen,
                { SonosSpeaker(kitchen, u"Kitchen"_qs, u"192.0.2.21"_qs, 25),
                    SonosSpeaker(patio, u"Patio"_qs, u"192.0.2.22"_qs, 40) },
                TransportState::playing, NowPlaying(u"Song"_qs, u"Band"_qs, {}, {}, false)) });
        // Taken before the move, as the store owns the transport afterwards. The pointer is valid
        // while the store lives.
        RecordingTransport *backend = transport.get();
        SonosStore store(std::move(transport), clock);
        store.refresh(true);
        backend->clearCalls();
        AppUpdater updater(u"1.2.0"_qs, AppUpdater::State::idle(), true, clock);
        PanelWindow window(&store, &updater, 520);
        window.setFlags(Qt::FramelessWindowHint);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Rendering a frame makes the scene lay itself out, so the positions read below are final.
        window.grabWindow();
        QCoreApplication::processEvents();

        QQuickItem *title = findItem(window.panel(), [](QQuickItem *i) {
            return i->objectName() == u"nowPlayingTitle" && i->property("text").toString() == u"Song";
        });
        QVERIFY(title);
        QQuickItem *knob = findItem(window.panel(), [](QQuickItem *i) { return i->objectName() == u"volumeKnob"; });
        QVERIFY(knob);
        const qreal knobBefore = knob->x();
        // The centre of the title in scene coordinates, so the wheel lands on the now-playing row
        // and not on a slider.
        const QPointF at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
        for (const int delta : deltas) {
            QWheelEvent wheel(at, window.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&window, &wheel);
        }
        QCoreApplication::processEvents();

        QCOMPARE(store.groupVolume(kitchen), groupVolume);
        QList<int> shown;
        for (const SonosSpeaker &s : store.groups().first().members)
            shown.append(s.volume);
        QCOMPARE(shown, members);
        window.grabWindow();
        QVERIFY(knob->x() != knobBefore); // the member sliders follow
        QVERIFY(backend->commands().isEmpty()); // the sliders' debounce
        // Virtual time passes the debounce in one step. Several notches must then arrive as one
        // command with the final volume.
        clock.advance(SonosStore::volumeDebounce);
        QCOMPARE(backend->commands(), QStringList { u"setGroupVolume 192.0.2.21 %1 snapshot"_qs.arg(groupVolume) });
    }
};

// A real window is shown, so this needs the full GUI application.
QTEST_MAIN(VolumeWheelTest)
#include "tst_VolumeWheel.moc"
