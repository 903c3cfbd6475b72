#include "NetnsLab.h"
#include "SimLog.h"
#include "XSession.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QSize screenSize(1280, 800);
const QString name = u"Halvane"_qs;

QString program()
{
    return QStringLiteral(HALVANE_BINARY_DIR) + u"/HalvaneApp/halvane"_qs;
}

// Halvane's windows on screen: the icon once it is in the tray (along the top edge, at the
// right) and, while open, the 320-wide panel.
std::optional<XSession::Window> trayIcon(const XSession &x)
{
    for (const XSession::Window &w : x.visibleWindows(name))
        if (w.frame.width() > 4 && w.frame.width() < 64 && w.frame.height() < 64 && w.frame.top() < 24
            && w.frame.right() > screenSize.width() - 40)
            return w;
    return std::nullopt;
}

std::optional<XSession::Window> panel(const XSession &x)
{
    for (const XSession::Window &w : x.visibleWindows(name))
        if (w.frame.width() == 320) return w;
    return std::nullopt;
}

// The first click right after the icon shows may reach it while the tray host is still
// embedding it (seen under heavy load); a user clicks again, and so does this.
bool clickOpens(const XSession &x, const XSession::Window &icon)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!x.click(icon.frame.center())) return false;
        if (XSession::waitFor([&] { return panel(x).has_value(); }, std::chrono::seconds(4))) return true;
    }
    return false;
}

QString errorText(QProcess *process)
{
    return QString::fromLocal8Bit(process->readAllStandardError());
}

// What is on screen and what the program said, for a failure message.
QByteArray diagnosis(const XSession &x, QProcess *halvane)
{
    return x.xwininfo({ u"-root"_qs, u"-tree"_qs }).value_or(QString()).toLocal8Bit() + halvane->readAllStandardError();
}

} // namespace

// The real program in a real tray: Xvfb, trayer as the tray host, halvane --demo, xdotool
// as the user.
class TrayEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clickOpensThePanelUnderTheIcon();
    void waitsForATrayThatComesLater();
    void speakerSeedsTheClient();
    void saysSoWithoutAWindowSystem();
    void outsideClickClosesAfterAContextMenu_data();
    void outsideClickClosesAfterAContextMenu();
    void iconReadsOnTheTraysBackground_data();
    void iconReadsOnTheTraysBackground();
};

void TrayEndToEndTest::clickOpensThePanelUnderTheIcon()
{
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    XSession x;
    QString error;
    QVERIFY2(x.start(screenSize, &error), qPrintable(error));
    QVERIFY2(x.startTray(&error), qPrintable(error));
    QProcess *halvane = x.launch(program(), { u"--demo"_qs });
    QVERIFY(halvane);

    std::optional<XSession::Window> icon;
    QVERIFY2(XSession::waitFor([&] { return (icon = trayIcon(x)).has_value(); }), qPrintable(errorText(halvane)));
    QVERIFY(!panel(x));

    // A click opens the panel 5 points under the icon, kept 8 points inside the screen.
    std::optional<XSession::Window> open;
    QVERIFY2(clickOpens(x, *icon), diagnosis(x, halvane).constData());
    open = panel(x);
    QCOMPARE(open->frame.top(), icon->frame.bottom() + 1 + 5);
    QCOMPARE(open->frame.right() + 1, screenSize.width() - 8);
    QVERIFY2(open->frame.height() > 300, qPrintable(QString::number(open->frame.height()))); // the demo household
    if (const QByteArray dir = qgetenv("HALVANE_E2E_SCREENSHOTS"); !dir.isEmpty())
        x.screenshot(QString::fromLocal8Bit(dir) + u"/tray-open.png"_qs);

    // Escape closes it, like a menu.
    QVERIFY(x.key(u"Escape"_qs));
    QVERIFY(XSession::waitFor([&] { return !panel(x); }));

    // A click outside closes it.
    QVERIFY(x.click(icon->frame.center()));
    QVERIFY2(XSession::waitFor([&] { return panel(x).has_value(); }), diagnosis(x, halvane).constData());
    QVERIFY(x.click(QPoint(200, 600)));
    QVERIFY(XSession::waitFor([&] { return !panel(x); }));

    // So does a second click on the icon.
    QVERIFY(x.click(icon->frame.center()));
    QVERIFY2(XSession::waitFor([&] { return panel(x).has_value(); }), diagnosis(x, halvane).constData());
    QVERIFY(x.click(icon->frame.center()));
    QVERIFY(XSession::waitFor([&] { return !panel(x); }));
    QCOMPARE(halvane->state(), QProcess::Running);

    // Ctrl+Q in the open panel ends the program.
    QVERIFY(x.click(icon->frame.center()));
    QVERIFY2(XSession::waitFor([&] { return panel(x).has_value(); }), diagnosis(x, halvane).constData());
    QVERIFY(x.key(u"ctrl+q"_qs));
    QVERIFY2(halvane->waitForFinished(10000), "still running after Ctrl+Q");
    QCOMPARE(halvane->exitStatus(), QProcess::NormalExit);
    QCOMPARE(halvane->exitCode(), 0);
    QVERIFY(!trayIcon(x));
}

// Started before any tray: it says so, keeps running, and its icon shows once a tray comes.
void TrayEndToEndTest::waitsForATrayThatComesLater()
{
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    XSession x;
    QString error;
    QVERIFY2(x.start(screenSize, &error), qPrintable(error));
    QProcess *halvane = x.launch(program(), { u"--demo"_qs });
    QVERIFY(halvane);
    QByteArray err;
    QVERIFY(XSession::waitFor([&] {
        halvane->waitForReadyRead(50);
        err += halvane->readAllStandardError();
        return err.contains("no system tray");
    }));
    QVERIFY2(err.contains("waiting for one to appear"), err.constData());
    QCOMPARE(halvane->state(), QProcess::Running);

    QVERIFY2(x.startTray(&error), qPrintable(error));
    std::optional<XSession::Window> icon;
    QVERIFY(XSession::waitFor([&] { return (icon = trayIcon(x)).has_value(); }));
    QVERIFY2(clickOpens(x, *icon), diagnosis(x, halvane).constData());
    QVERIFY(x.key(u"ctrl+q"_qs));
    QVERIFY(halvane->waitForFinished(10000));
    QCOMPARE(halvane->exitCode(), 0);
}

// The tray mode on real speakers: `--speaker` is the address tried first. The household is
// simulated inside a network namespace of the test's own, where halvane runs too (so any
// discovery stays in there); its windows reach the X server through its socket file.
void TrayEndToEndTest::speakerSeedsTheClient()
{
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    if (const QString reason = NetnsLab::unavailableReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
    XSession x;
    QString error;
    QVERIFY2(x.start(screenSize, &error), qPrintable(error));
    QVERIFY2(x.startTray(&error), qPrintable(error));
    NetnsLab lab(u"tray"_qs);
    QVERIFY2(lab.create(&error), qPrintable(error));
    const QString log = lab.path(u"sim.log"_qs);
    QVERIFY2(lab.startInside(
                 { QStringLiteral(HALVANE_BINARY_DIR) + u"/tools/sonos-sim/sonos-sim"_qs,
                     QStringLiteral(HALVANE_TEST_FIXTURES) + u"/households/probe-report.json"_qs, u"--log"_qs, log },
                 u"127.0.20.9:1400"_qs, &error),
        qPrintable(error));

    QProcessEnvironment env = x.environment();
    env.insert(u"XDG_CONFIG_HOME"_qs, lab.path(u"config"_qs));
    env.insert(u"HOME"_qs, lab.path(u"home"_qs));
    QProcess *halvane = lab.launchInside({ program(), u"--speaker"_qs, u"127.0.20.9"_qs }, &error, env);
    QVERIFY2(halvane, qPrintable(error));

    const auto asked = [&log] { return SimLog::askedActions(log); };
    QVERIFY2(XSession::waitFor([&] { return asked().size() > 4; }), diagnosis(x, halvane).constData());
    QCOMPARE(asked().first(), u"GetZoneGroupState@127.0.20.9"_qs);

    std::optional<XSession::Window> icon;
    QVERIFY2(XSession::waitFor([&] { return (icon = trayIcon(x)).has_value(); }), diagnosis(x, halvane).constData());
    std::optional<XSession::Window> open;
    QVERIFY2(clickOpens(x, *icon), diagnosis(x, halvane).constData());
    open = panel(x);
    if (const QByteArray dir = qgetenv("HALVANE_E2E_SCREENSHOTS"); !dir.isEmpty())
        x.screenshot(QString::fromLocal8Bit(dir) + u"/tray-simulated.png"_qs);
    QVERIFY(x.key(u"ctrl+q"_qs));
    QVERIFY2(halvane->waitForFinished(10000), "still running after Ctrl+Q");
    QCOMPARE(halvane->exitCode(), 0);
}

// No X server, no Wayland: a clear line and status 1 rather than Qt's plugin abort.
void TrayEndToEndTest::saysSoWithoutAWindowSystem()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : { u"DISPLAY"_qs, u"WAYLAND_DISPLAY"_qs, u"QT_QPA_PLATFORM"_qs })
        env.remove(variable);
    QProcess halvane;
    halvane.setProcessEnvironment(env);
    halvane.start(program(), { u"--demo"_qs });
    QVERIFY(halvane.waitForFinished(10000));
    QCOMPARE(halvane.exitStatus(), QProcess::NormalExit);
    QCOMPARE(halvane.exitCode(), 1);
    QCOMPARE(halvane.readAllStandardOutput(), QByteArray());
    QCOMPARE(QString::fromLocal8Bit(halvane.readAllStandardError()),
        u"Halvane: no graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); the tray icon needs one. "
        u"For a text report of the household, run halvane --probe.\n"_qs);
}

void TrayEndToEndTest::outsideClickClosesAfterAContextMenu_data()
{
    QTest::addColumn<QString>("dismiss");
    QTest::newRow("dismissed with Escape") << u"Escape"_qs;
    QTest::newRow("Mute chosen") << u"Return"_qs;
}

// A speaker's context menu takes the pointer while it is open; afterwards a click outside
// must still close the panel.
void TrayEndToEndTest::outsideClickClosesAfterAContextMenu()
{
    QFETCH(QString, dismiss);
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    XSession x;
    QString error;
    QVERIFY2(x.start(screenSize, &error), qPrintable(error));
    QVERIFY2(x.startTray(&error), qPrintable(error));
    QProcess *halvane = x.launch(program(), { u"--demo"_qs });
    QVERIFY(halvane);
    std::optional<XSession::Window> icon;
    QVERIFY2(XSession::waitFor([&] { return (icon = trayIcon(x)).has_value(); }), qPrintable(errorText(halvane)));
    std::optional<XSession::Window> open;
    QVERIFY2(clickOpens(x, *icon), diagnosis(x, halvane).constData());
    open = panel(x);

    // The first speaker row of the demo household ("Living Room") sits under the group's
    // now-playing row.
    const auto menu = [&] {
        for (const XSession::Window &w : x.visibleWindows(name))
            if (w.id != open->id && w.id != icon->id) return true;
        return false;
    };
    QVERIFY(x.click(open->frame.topLeft() + QPoint(80, 90), 3));
    QVERIFY2(XSession::waitFor(menu), diagnosis(x, halvane).constData());
    if (dismiss == u"Return"_qs) QVERIFY(x.key(u"Up"_qs)); // the last item: Mute
    QVERIFY(x.key(dismiss));
    QVERIFY(XSession::waitFor([&] { return !menu(); }));
    QVERIFY(panel(x));

    QVERIFY(x.click(QPoint(200, 600)));
    QVERIFY2(XSession::waitFor([&] { return !panel(x); }), diagnosis(x, halvane).constData());
    QCOMPARE(halvane->state(), QProcess::Running);
}

void TrayEndToEndTest::iconReadsOnTheTraysBackground_data()
{
    QTest::addColumn<QRgb>("background");
    QTest::newRow("dark tray") << QRgb(0x202020);
    QTest::newRow("light tray") << QRgb(0xf0f0f0);
}

// The application's palette is light here; the symbol must still stand out from whichever
// background the tray has.
void TrayEndToEndTest::iconReadsOnTheTraysBackground()
{
    QFETCH(QRgb, background);
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    XSession x;
    QString error;
    QVERIFY2(x.start(screenSize, &error), qPrintable(error));
    QVERIFY2(x.startTray(&error, background), qPrintable(error));
    QProcess *halvane = x.launch(program(), { u"--demo"_qs });
    QVERIFY(halvane);
    std::optional<XSession::Window> icon;
    QVERIFY2(XSession::waitFor([&] { return (icon = trayIcon(x)).has_value(); }), qPrintable(errorText(halvane)));

    // The icon's window as the tray shows it: its outer ring is the tray's background.
    const auto luminance = [](QRgb c) { return (0.2126 * qRed(c) + 0.7152 * qGreen(c) + 0.0722 * qBlue(c)) / 255; };
    double contrast = 0;
    const bool standsOut = XSession::waitFor([&] {
        const QImage shown = x.grab(icon->id);
        if (shown.isNull()) return false;
        const QRgb behind = shown.pixel(0, 0);
        if (std::abs(luminance(behind) - luminance(background)) > 0.1) return false; // not drawn on the tray yet
        contrast = 0;
        for (int py = 0; py < shown.height(); ++py)
            for (int px = 0; px < shown.width(); ++px)
                contrast = std::max(contrast, std::abs(luminance(shown.pixel(px, py)) - luminance(behind)));
        return contrast > 0.6;
    });
    QVERIFY2(standsOut, qPrintable(u"strongest contrast %1"_qs.arg(contrast)));
}

QTEST_GUILESS_MAIN(TrayEndToEndTest)
#include "tst_TrayEndToEnd.moc"
