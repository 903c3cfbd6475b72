// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon's own behaviour: what its tooltip says, and what the wheel and a middle click
// over it do to the active group, on a store with a recording backend, on virtual time.
#include "panel/StatusNotifierScroll.h"
#include "panel/TrayIcon.h"
#include "RecordingTransport.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>

namespace {

const QString kitchen = u"RINCON_K"_qs;
const QString patio = u"RINCON_P"_qs;
const QString den = u"RINCON_D"_qs;

SonosGroup single(const QString &id, const QString &name, TransportState state, NowPlaying playing = {})
{
    return SonosGroup(id, { SonosSpeaker(id, name, u"192.0.2.%1"_qs.arg(id.size()), 30) }, state, playing);
}

// Kitchen + 2 playing (volumes 25, 40, 10: group volume 25), Den paused.
QList<SonosGroup> household()
{
    return {
        SonosGroup(kitchen,
            { SonosSpeaker(kitchen, u"Kitchen"_qs, u"192.0.2.21"_qs, 25),
                SonosSpeaker(patio, u"Patio"_qs, u"192.0.2.22"_qs, 40),
                SonosSpeaker(u"RINCON_B"_qs, u"Bath"_qs, u"192.0.2.23"_qs, 10) },
            TransportState::playing, NowPlaying(u"Song"_qs, u"Artist"_qs, {}, {}, false)),
        single(den, u"Den"_qs, TransportState::paused, NowPlaying(u"Old"_qs, u"Band"_qs, {}, {}, false)),
    };
}

struct Fixture {
    VirtualClock clock;
    RecordingTransport *backend = nullptr;
    std::unique_ptr<SonosStore> store;
    std::unique_ptr<TrayIcon> icon;

    Fixture()
    {
        auto transport = std::make_unique<RecordingTransport>(clock, household());
        backend = transport.get();
        store = std::make_unique<SonosStore>(std::move(transport), clock);
        store->refresh(true);
        QCoreApplication::processEvents();
        backend->clearCalls();
        icon = std::make_unique<TrayIcon>(store.get(), clock);
        icon->setTrayAvailability([] { return true; }, [](const QString &) {});
    }
    ~Fixture() { icon.reset(); }
};

} // namespace

class TrayIconTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toolTip_data()
    {
        QTest::addColumn<QList<SonosGroup>>("groups");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("text");
        const NowPlaying song(u"Song"_qs, u"Artist"_qs, {}, {}, false);
        QTest::newRow("nothing") << QList<SonosGroup>() << QString() << u"Halvane — no music playing"_qs;
        QTest::newRow("all paused") << QList<SonosGroup> { single(den, u"Den"_qs, TransportState::paused, song) } << den
                                    << u"Halvane — no music playing"_qs;
        QTest::newRow("a group of three") << household() << kitchen << u"Kitchen + 2 — Song — Artist"_qs;
        // The group acted on is named while it plays; else the first that plays.
        QTest::newRow("active one paused") << household() << den << u"Kitchen + 2 — Song — Artist"_qs;
        QTest::newRow("active one playing")
            << QList<SonosGroup> { single(kitchen, u"Kitchen"_qs, TransportState::playing, song),
                   single(den, u"Den"_qs, TransportState::playing, NowPlaying(u"Other"_qs, {}, {}, {}, false)) }
            << den << u"Den — Other"_qs;
        QTest::newRow("no title") << QList<SonosGroup> { single(den, u"Den"_qs, TransportState::playing) } << den
                                  << u"Den"_qs;
        QTest::newRow("television") << QList<SonosGroup> {
            single(den, u"Den"_qs, TransportState::playing, NowPlaying({}, {}, {}, {}, true))
        } << den << u"Den — TV Audio"_qs;
    }
    void toolTip()
    {
        QFETCH(QList<SonosGroup>, groups);
        QFETCH(QString, active);
        QFETCH(QString, text);
        QCOMPARE(TrayIcon::toolTip(groups, active), text);
    }

    // A Qt label (the XEmbed icon's tooltip) shows a title that looks like markup as it is.
    void labelText()
    {
        const QString text = TrayIcon::labelText(u"Den — <b>Loud</b> & \"Clear\""_qs);
        QVERIFY(Qt::mightBeRichText(text));
        QTextDocument shown;
        shown.setHtml(text);
        QCOMPARE(shown.toPlainText(), u"Den — <b>Loud</b> & \"Clear\""_qs);
    }

    // The icon's tooltip follows the household.
    void toolTipFollowsTheStore()
    {
        Fixture f;
        QCOMPARE(f.icon->statusItem()->toolTip(), u"Kitchen + 2 — Song — Artist"_qs);
        f.store->togglePlayPause(kitchen);
        QCOMPARE(f.icon->statusItem()->toolTip(), u"Halvane — no music playing"_qs);
    }

    // The wheel turns the active group's volume by 2 a notch (one send after the debounce); a
    // middle click toggles its play/pause. Whole notches from hosts that count them.
    void wheelAndMiddleClick_data()
    {
        QTest::addColumn<QList<int>>("deltas"); // wheel events over the XEmbed icon
        QTest::addColumn<QList<int>>("hostDeltas"); // StatusNotifierItem Scroll calls
        QTest::addColumn<int>("groupVolume"); // from 25
        QTest::newRow("a notch up") << QList<int> { 120 } << QList<int>() << 27;
        QTest::newRow("two notches down") << QList<int> { -120, -120 } << QList<int>() << 21;
        QTest::newRow("touchpad halves") << QList<int> { 60, 60 } << QList<int>() << 27;
        QTest::newRow("host sends angles") << QList<int>() << QList<int> { 120, 120, 120 } << 31;
        QTest::newRow("host counts notches") << QList<int>() << QList<int> { -1 } << 23;
    }
    void wheelAndMiddleClick()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(QList<int>, hostDeltas);
        QFETCH(int, groupVolume);
        Fixture f;
        QSystemTrayIcon *icon = f.icon->statusItem();
        for (const int delta : deltas) {
            QWheelEvent wheel(QPointF(), QPointF(), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(icon, &wheel);
        }
        // As Qt's StatusNotifierItem logs a host's Scroll call.
        QLoggingCategory qtTray("qt.qpa.tray");
        for (const int delta : hostDeltas)
            qCDebug(qtTray) << delta << u"vertical"_qs;
        qCDebug(qtTray) << 120 << u"horizontal"_qs; // not a volume
        QCoreApplication::processEvents();
        QCOMPARE(f.store->groupVolume(kitchen), groupVolume);
        f.clock.advance(SonosStore::volumeDebounce);
        QCOMPARE(f.backend->commands(), QStringList { u"setGroupVolume 192.0.2.21 %1 snapshot"_qs.arg(groupVolume) });

        QSignalSpy clicks(f.icon.get(), &TrayIcon::clicked);
        f.backend->clearCalls();
        Q_EMIT icon->activated(QSystemTrayIcon::MiddleClick);
        QCOMPARE(f.store->groups().first().transportState, TransportState::paused);
        QCOMPARE(clicks.count(), 0); // not the panel
        Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
        QCOMPARE(clicks.count(), 1);
    }

    void hostScrollLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("delta"); // 0: not a Scroll line
        QTest::newRow("up") << u"120 \"vertical\""_qs << 120;
        QTest::newRow("down") << u"-1 \"vertical\""_qs << -1;
        QTest::newRow("sideways") << u"120 \"horizontal\""_qs << 0;
        QTest::newRow("a click") << u"10 20"_qs << 0;
        QTest::newRow("other text") << u"registered \"vertical\""_qs << 0;
    }
    void hostScrollLines()
    {
        QFETCH(QString, line);
        QFETCH(int, delta);
        QCOMPARE(StatusNotifierScroll::verticalDelta(line).value_or(0), delta);
    }
};

QTEST_MAIN(TrayIconTest)
#include "tst_TrayIcon.moc"
