// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimLog.h"
#include "TrayLab.h"

#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString den = u"RINCON_5CAAFD0C009301400"_qs;

// A speaker's menu: a window of the program's that is neither the panel nor the tray icon.
bool menuShows(const TrayLab &stage)
{
    for (const XSession::Window &w : stage.x().visibleWindows(u"Halvane"_qs))
        if (w.frame.width() != 320 && w.frame.height() > 30) return true;
    return false;
}

// The request bodies of one action to one address, in order.
QStringList bodies(const QString &log, const QString &action, const QString &address)
{
    QStringList found;
    for (const QJsonObject &line : SimLog::lines(log))
        if (line.value(u"action").toString() == action && line.value(u"address").toString() == address)
            found.append(line.value(u"body").toString());
    return found;
}

// Keys in turn, as xdotool names them, separated by spaces.
bool press(const XSession &x, const QString &keys)
{
    return x.xdotool(QStringList { u"key"_qs } + keys.split(u' ')).has_value();
}

} // namespace

// The real program on a real X server with its tray, driven by xdotool's keys only once the
// panel is open: the panel's keyboard grab hands the keys to a speaker's menu and back.
class KeyboardEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysAloneSetAVolumeAndRegroup();
};

void KeyboardEndToEndTest::keysAloneSetAVolumeAndRegroup()
{
    if (const QString reason = TrayLab::unavailableReason(true, true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage(u"keys"_qs);
    QString error;
    QVERIFY2(stage.startInLab(&error), qPrintable(error));
    const XSession &x = stage.x();
    QVERIFY2(stage.startSimulated(u"127.0.91.1"_qs, &error, u"keyboard.json"_qs, u"127.0.91.3"_qs), qPrintable(error));
    const QString log = stage.simLog();
    // Every speaker's volume read: the household is in the panel.
    VERIFY_ON_STAGE(
        stage, XSession::waitFor([&] { return !bodies(log, u"GetVolume"_qs, u"127.0.91.3"_qs).isEmpty(); }, 30s));

    // Opened with a click on the icon, the one thing the pointer does here.
    const std::optional<XSession::Window> icon = stage.waitForIcon();
    VERIFY_ON_STAGE(stage, icon);
    VERIFY_ON_STAGE(stage, stage.clickOpens(*icon));

    // Den plays first (by name): play/pause, next track, its name, mute, then its slider.
    QVERIFY(press(x, u"Tab Tab Tab Tab Tab"_qs));
    QVERIFY(press(x, u"Right Right Right Page_Up"_qs));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] {
        const QStringList sent = bodies(log, u"SetVolume"_qs, u"127.0.91.3"_qs);
        return !sent.isEmpty() && sent.last().contains(u"<DesiredVolume>26</DesiredVolume>"_qs);
    }));
    QVERIFY(bodies(log, u"SetMute"_qs, u"127.0.91.3"_qs).isEmpty());

    // On to Patio's name in Kitchen's group (Kitchen's play/pause, next, three stops of its
    // own), its menu, "Group With", Den.
    QVERIFY(press(x, u"Tab Tab Tab Tab Tab Tab"_qs));
    QVERIFY(press(x, u"shift+F10"_qs));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return menuShows(stage); }));
    QVERIFY(press(x, u"Right"_qs));
    QVERIFY(press(x, u"Return"_qs));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] {
        const QStringList sent = bodies(log, u"SetAVTransportURI"_qs, u"127.0.91.2"_qs);
        return !sent.isEmpty() && sent.last().contains(u"x-rincon:"_qs + den);
    }));
    QVERIFY(XSession::waitFor([&] { return !menuShows(stage); }));

    // The keys are the panel's again: Patio, focused in its new group, opens its menu once
    // more; Escape closes only the menu; Ctrl+Q quits.
    QVERIFY(press(x, u"Menu"_qs));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return menuShows(stage); }));
    QVERIFY(press(x, u"Escape"_qs));
    QVERIFY(XSession::waitFor([&] { return !menuShows(stage); }));
    QVERIFY(stage.panel()); // and Ctrl+Q below reaches only an open panel
    QVERIFY(press(x, u"ctrl+q"_qs));
    QVERIFY2(stage.halvane()->waitForFinished(10000), "still running after Ctrl+Q");
    QCOMPARE(stage.halvane()->exitCode(), 0);
}

QTEST_MAIN(KeyboardEndToEndTest)
#include "tst_KeyboardEndToEnd.moc"
