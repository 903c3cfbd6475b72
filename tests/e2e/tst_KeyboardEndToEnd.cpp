#include "NetnsLab.h"
#include "SimLog.h"
#include "XSession.h"

#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString name = u"Halvane"_qs;
const QString den = u"RINCON_5CAAFD0C009301400"_qs;

// The panel is the 320-wide window; a speaker's menu is any other window of the program
// that is not the tray icon.
std::optional<XSession::Window> panel(const XSession &x)
{
    for (const XSession::Window &w : x.visibleWindows(name))
        if (w.frame.width() == 320) return w;
    return std::nullopt;
}

bool menuShows(const XSession &x)
{
    for (const XSession::Window &w : x.visibleWindows(name))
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
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    if (const QString reason = NetnsLab::unavailableReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
    XSession x;
    QString error;
    QVERIFY2(x.start(QSize(1280, 800), &error), qPrintable(error));
    QVERIFY2(x.startTray(&error), qPrintable(error));
    NetnsLab lab(u"keys"_qs);
    QVERIFY2(lab.create(&error), qPrintable(error));
    const QString log = lab.path(u"sim.log"_qs);
    QVERIFY2(
        lab.startInside({ QStringLiteral(HALVANE_BINARY_DIR) + u"/tools/sonos-sim/sonos-sim"_qs,
                            QStringLiteral(HALVANE_TEST_FIXTURES) + u"/households/keyboard.json"_qs, u"--log"_qs, log },
            u"127.0.91.3:1400"_qs, &error),
        qPrintable(error));
    QProcessEnvironment env = x.environment();
    env.insert(u"XDG_CONFIG_HOME"_qs, lab.path(u"config"_qs));
    env.insert(u"HOME"_qs, lab.path(u"home"_qs));
    QProcess *halvane = lab.launchInside(
        { QStringLiteral(HALVANE_BINARY_DIR) + u"/HalvaneApp/halvane"_qs, u"--speaker"_qs, u"127.0.91.1"_qs }, &error,
        env);
    QVERIFY2(halvane, qPrintable(error));
    const auto said = [&] {
        const QString state = halvane->state() == QProcess::Running
            ? u"halvane runs"_qs
            : u"halvane ended with status %1"_qs.arg(halvane->exitCode());
        return QByteArray(x.xwininfo({ u"-root"_qs, u"-tree"_qs }).value_or(QString()).toLocal8Bit()
            + halvane->readAll() + state.toLocal8Bit()
            + ", requests logged: " + QByteArray::number(SimLog::lines(log).size()));
    };
    // Every speaker's volume read: the household is in the panel.
    QVERIFY2(XSession::waitFor([&] { return !bodies(log, u"GetVolume"_qs, u"127.0.91.3"_qs).isEmpty(); }, 30s),
        said().constData());

    // Opened with a click on the icon, the one thing the pointer does here.
    std::optional<XSession::Window> icon;
    QVERIFY2(XSession::waitFor([&] {
        for (const XSession::Window &w : x.visibleWindows(name))
            if (w.frame.width() > 4 && w.frame.width() < 64 && w.frame.height() < 64 && w.frame.top() < 24)
                return (icon = w).has_value();
        return false;
    }),
        said().constData());
    for (int attempt = 0; attempt < 3 && !panel(x); ++attempt) {
        QVERIFY(x.click(icon->frame.center()));
        XSession::waitFor([&] { return panel(x).has_value(); }, 4s);
    }
    QVERIFY2(panel(x), said().constData());

    // Den plays first (by name): play/pause, next track, its name, mute, then its slider.
    QVERIFY(press(x, u"Tab Tab Tab Tab Tab"_qs));
    QVERIFY(press(x, u"Right Right Right Page_Up"_qs));
    QVERIFY2(XSession::waitFor([&] {
        const QStringList sent = bodies(log, u"SetVolume"_qs, u"127.0.91.3"_qs);
        return !sent.isEmpty() && sent.last().contains(u"<DesiredVolume>26</DesiredVolume>"_qs);
    }),
        said().constData());
    QVERIFY(bodies(log, u"SetMute"_qs, u"127.0.91.3"_qs).isEmpty());

    // On to Patio's name in Kitchen's group (Kitchen's play/pause, next, three stops of its
    // own), its menu, "Group With", Den.
    QVERIFY(press(x, u"Tab Tab Tab Tab Tab Tab"_qs));
    QVERIFY(press(x, u"shift+F10"_qs));
    QVERIFY2(XSession::waitFor([&] { return menuShows(x); }), said().constData());
    QVERIFY(press(x, u"Right"_qs));
    QVERIFY(press(x, u"Return"_qs));
    QVERIFY2(XSession::waitFor([&] {
        const QStringList sent = bodies(log, u"SetAVTransportURI"_qs, u"127.0.91.2"_qs);
        return !sent.isEmpty() && sent.last().contains(u"x-rincon:"_qs + den);
    }),
        said().constData());
    QVERIFY(XSession::waitFor([&] { return !menuShows(x); }));
    QVERIFY(panel(x));

    // The keys are the panel's again: Patio, focused in its new group, opens its menu once
    // more; Escape closes only the menu; Ctrl+Q quits.
    QVERIFY(press(x, u"Menu"_qs));
    QVERIFY2(XSession::waitFor([&] { return menuShows(x); }), said().constData());
    QVERIFY(press(x, u"Escape"_qs));
    QVERIFY(XSession::waitFor([&] { return !menuShows(x); }));
    QVERIFY(panel(x)); // and Ctrl+Q below reaches only an open panel
    QVERIFY(press(x, u"ctrl+q"_qs));
    QVERIFY2(halvane->waitForFinished(10000), "still running after Ctrl+Q");
    QCOMPARE(halvane->exitCode(), 0);
}

QTEST_MAIN(KeyboardEndToEndTest)
#include "tst_KeyboardEndToEnd.moc"
