// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimLog.h"
#include "TrayLab.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QImage>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

using namespace std::chrono_literals;

// The real program in a real tray: Xvfb, trayer as the tray host, halvane --demo, xdotool
// as the user.
class TrayEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clickOpensThePanelUnderTheIcon();
    void waitsForATrayThatComesLater();
    void speakerSeedsTheClient();
    void wheelAndMiddleClickOnTheIcon();
    void openPanelShowsAnotherControllersVolume();
    void saysSoWithoutAWindowSystem();
    void outsideClickClosesAfterAContextMenu_data();
    void outsideClickClosesAfterAContextMenu();
    void iconReadsOnTheTraysBackground_data();
    void iconReadsOnTheTraysBackground();
};

void TrayEndToEndTest::clickOpensThePanelUnderTheIcon()
{
    if (const QString reason = TrayLab::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.start(&error), qPrintable(error));
    const XSession &x = stage.x();
    QProcess *halvane = stage.launch();
    QVERIFY(halvane);

    const std::optional<XSession::Window> icon = stage.waitForIcon();
    VERIFY_ON_STAGE(stage, icon);
    QVERIFY(!stage.panel());

    // A click opens the panel 5 points under the icon, kept 8 points inside the screen.
    VERIFY_ON_STAGE(stage, stage.clickOpens(*icon));
    const std::optional<XSession::Window> open = stage.panel();
    QCOMPARE(open->frame.top(), icon->frame.bottom() + 1 + 5);
    QCOMPARE(open->frame.right() + 1, TrayLab::screenSize.width() - 8);
    QCOMPARE(open->frame.width(), 320); // Xvfb composites nothing: no room for a shadow around it
    QVERIFY2(open->frame.height() > 300, qPrintable(QString::number(open->frame.height()))); // the demo household
    if (const QByteArray dir = qgetenv("HALVANE_E2E_SCREENSHOTS"); !dir.isEmpty())
        x.screenshot(QString::fromLocal8Bit(dir) + u"/tray-open.png"_qs);

    // Escape closes it, like a menu.
    QVERIFY(x.key(u"Escape"_qs));
    QVERIFY(XSession::waitFor([&] { return !stage.panel(); }));

    // A click outside closes it. One that comes while the panel is mapped but has not yet
    // taken the pointer (seen under sanitizer load, as the rows are built at opening) goes to
    // the desktop; a user clicks again, and so does the test.
    QVERIFY(x.click(icon->frame.center()));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return stage.panel().has_value(); }));
    bool closed = false;
    for (int click = 0; click < 5 && !closed; ++click) {
        QVERIFY(x.click(QPoint(200, 600)));
        closed = XSession::waitFor([&] { return !stage.panel(); }, std::chrono::seconds(2));
    }
    VERIFY_ON_STAGE(stage, closed);

    // So does a second click on the icon.
    QVERIFY(x.click(icon->frame.center()));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return stage.panel().has_value(); }));
    QVERIFY(x.click(icon->frame.center()));
    QVERIFY(XSession::waitFor([&] { return !stage.panel(); }));
    QCOMPARE(halvane->state(), QProcess::Running);

    // Ctrl+Q in the open panel ends the program.
    QVERIFY(x.click(icon->frame.center()));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return stage.panel().has_value(); }));
    QVERIFY(x.key(u"ctrl+q"_qs));
    QVERIFY2(halvane->waitForFinished(10000), "still running after Ctrl+Q");
    QCOMPARE(halvane->exitStatus(), QProcess::NormalExit);
    QCOMPARE(halvane->exitCode(), 0);
    QVERIFY(!stage.trayIcon());
}

// Started before any tray: it says so, keeps running, and its icon shows once a tray comes.
void TrayEndToEndTest::waitsForATrayThatComesLater()
{
    if (const QString reason = TrayLab::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.start(&error, false), qPrintable(error));
    XSession &x = stage.x();
    QProcess *halvane = stage.launch();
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
    const std::optional<XSession::Window> icon = stage.waitForIcon();
    QVERIFY(icon);
    VERIFY_ON_STAGE(stage, stage.clickOpens(*icon));
    QVERIFY(x.key(u"ctrl+q"_qs));
    QVERIFY(halvane->waitForFinished(10000));
    QCOMPARE(halvane->exitCode(), 0);
}

// The tray mode on real speakers: `--speaker` is the address tried first. The household is
// simulated inside a network namespace of the test's own, where halvane and its X server run
// too (so any discovery stays in there).
void TrayEndToEndTest::speakerSeedsTheClient()
{
    if (const QString reason = TrayLab::unavailableReason(true, true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.startInLab(&error), qPrintable(error));
    const XSession &x = stage.x();
    QVERIFY2(stage.startSimulated(u"127.0.20.9"_qs, &error), qPrintable(error));
    QProcess *halvane = stage.halvane();
    const QString log = stage.simLog();

    const auto asked = [&log] { return SimLog::askedActions(log); };
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return asked().size() > 4; }));
    QCOMPARE(asked().first(), u"GetZoneGroupState@127.0.20.9"_qs);

    const std::optional<XSession::Window> icon = stage.waitForIcon();
    VERIFY_ON_STAGE(stage, icon);
    VERIFY_ON_STAGE(stage, stage.clickOpens(*icon));
    if (const QByteArray dir = qgetenv("HALVANE_E2E_SCREENSHOTS"); !dir.isEmpty())
        x.screenshot(QString::fromLocal8Bit(dir) + u"/tray-simulated.png"_qs);
    QVERIFY(x.key(u"ctrl+q"_qs));
    QVERIFY2(halvane->waitForFinished(10000), "still running after Ctrl+Q");
    QCOMPARE(halvane->exitCode(), 0);
}

// Over the icon the wheel turns the active group's volume (the first that plays: Kitchen + 2,
// at 17), 2 a notch; a middle click pauses it. The panel stays closed.
void TrayEndToEndTest::wheelAndMiddleClickOnTheIcon()
{
    if (const QString reason = TrayLab::unavailableReason(true, true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage(u"tray-wheel"_qs);
    QString error;
    QVERIFY2(stage.startSessionBus(&error) && stage.startInLab(&error), qPrintable(error));
    const XSession &x = stage.x();
    QVERIFY2(stage.startSimulated(u"127.0.20.9"_qs, &error), qPrintable(error));
    const QString log = stage.simLog();
    const std::optional<XSession::Window> icon = stage.waitForIcon(30s);
    VERIFY_ON_STAGE(stage, icon);
    // Once the household is read the media controls show the group that plays.
    QDBusConnection bus = QDBusConnection::connectToBus(stage.busAddress(), u"test"_qs);
    const auto playback = [&bus] {
        QDBusMessage get = QDBusMessage::createMethodCall(u"org.mpris.MediaPlayer2.halvane"_qs,
            u"/org/mpris/MediaPlayer2"_qs, u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs);
        get << u"org.mpris.MediaPlayer2.Player"_qs << u"PlaybackStatus"_qs;
        const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
        return reply.arguments().isEmpty() ? QString()
                                           : reply.arguments().constFirst().value<QDBusVariant>().variant().toString();
    };
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return playback() == u"Playing"; }, 30s));
    const QPoint at = icon->frame.center();
    QVERIFY(x.xdotool({ u"mousemove"_qs, QString::number(at.x()), QString::number(at.y()), u"click"_qs, u"--repeat"_qs,
        u"3"_qs, u"4"_qs }));
    const auto sentVolumes = [&log] {
        QStringList volumes;
        static const QRegularExpression desired(u"<DesiredVolume>(\\d+)</DesiredVolume>"_qs);
        for (const QJsonObject &line : SimLog::lines(log))
            if (line.value(u"action").toString() == u"SetGroupVolume")
                volumes << line.value(u"address").toString() + u' '
                        + desired.match(line.value(u"body").toString()).captured(1);
        return volumes;
    };
    // One send per rest of the wheel (the volume's debounce), the last at 17 + 3 × 2.
    VERIFY_ON_STAGE(
        stage, XSession::waitFor([&] { return sentVolumes().value(sentVolumes().size() - 1) == u"127.0.20.3 23"; }));
    QCOMPARE(sentVolumes().filter(u"127.0.20.3 "_qs), sentVolumes());
    QVERIFY(x.click(at, 2));
    VERIFY_ON_STAGE(
        stage, XSession::waitFor([&] { return SimLog::askedActions(log).contains(u"Pause@127.0.20.3"_qs); }));
    QVERIFY(!stage.panel());
    stage.x().stop(stage.halvane());
}

// A window as xwd writes it (ZPixmap, 32 bits a pixel, as Xvfb's TrueColor depth-24
// screen gives); a null image for anything else.
QImage windowCapture(const XSession &x, const QString &id)
{
    QProcess xwd;
    xwd.setProcessEnvironment(x.environment());
    xwd.start(QStandardPaths::findExecutable(u"xwd"_qs), { u"-id"_qs, id, u"-silent"_qs });
    if (!xwd.waitForFinished(20000) || xwd.exitCode() != 0) return {};
    const QByteArray data = xwd.readAllStandardOutput();
    const auto field = [&data](int index) -> quint32 {
        if (data.size() < (index + 1) * 4) return 0;
        return qFromBigEndian<quint32>(data.constData() + index * 4);
    };
    const quint32 headerSize = field(0), format = field(2), width = field(4), height = field(5);
    const quint32 bytesPerLine = field(12), colors = field(19);
    const qint64 pixels = qint64(headerSize) + qint64(colors) * 12;
    // Xvfb reports 24 or 32 bits a pixel for the same 4-byte layout; the line length tells.
    const quint32 step = width == 0 ? 0 : bytesPerLine / width;
    if (format != 2 || (step != 3 && step != 4) || width > 8192 || height > 8192
        || pixels + qint64(bytesPerLine) * height > data.size())
        return {};
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const uchar *>(data.constData() + pixels + qint64(bytesPerLine) * y);
        for (quint32 x = 0; x < width; ++x) {
            const uchar *p = line + x * step;
            image.setPixel(int(x), int(y), qRgb(p[2], p[1], p[0]));
        }
    }
    return image;
}

// The longest run of pixels in one row that differ between two captures of the panel.
int longestChangedRun(const QImage &a, const QImage &b)
{
    int longest = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        int run = 0;
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            run = a.pixel(x, y) != b.pixel(x, y) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// The open panel follows a volume changed by another controller (here: the simulated
// household's own command line) through the speakers' events, before any poll reads it.
void TrayEndToEndTest::openPanelShowsAnotherControllersVolume()
{
    if (const QString reason = TrayLab::unavailableReason(true, true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage(u"tray-events"_qs);
    QString error;
    QVERIFY2(stage.startInLab(&error), qPrintable(error));
    const XSession &x = stage.x();
    QVERIFY2(stage.startSimulated(u"127.0.20.3"_qs, &error), qPrintable(error));
    QProcess *sim = stage.household();
    QProcess *halvane = stage.halvane();
    const QString log = stage.simLog();
    // Five transports, seven renderers and one topology.
    const auto count
        = [&log](const QString &action) { return static_cast<int>(SimLog::askedActions(log).filter(action).size()); };
    // Generous limits: under a sanitizer and a parallel suite the start is slow.
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return count(u"Subscribe@"_qs) >= 13; }, 30s));

    const std::optional<XSession::Window> icon = stage.waitForIcon(30s);
    VERIFY_ON_STAGE(stage, icon);
    QVERIFY(x.click(icon->frame.center()));
    std::optional<XSession::Window> open;
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return (open = stage.panel()).has_value(); }));
    const auto capture = [&] { return windowCapture(x, open->id); };
    // Once the refresh on opening has landed, nothing the width of a slider moves between
    // two captures (only small things do: what plays).
    QImage before;
    QVERIFY(XSession::waitFor([&] {
        QTest::qWait(300);
        const QImage now = capture();
        const bool settled = !now.isNull() && !before.isNull() && longestChangedRun(before, now) < 40;
        before = now;
        return settled;
    }));

    const int polls = count(u"GetVolume@127.0.20.3"_qs);
    sim->write("volume RINCON_5CAAFD0C000301400 95\n"); // Kitchen, shown at 25
    QVERIFY(sim->waitForBytesWritten(5000));
    // Its slider's knob travels 70 % of the track.
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return longestChangedRun(before, capture()) > 60; }));
    QCOMPARE(count(u"GetVolume@127.0.20.3"_qs), polls); // no poll brought it
    if (const QByteArray dir = qgetenv("HALVANE_E2E_SCREENSHOTS"); !dir.isEmpty())
        x.screenshot(QString::fromLocal8Bit(dir) + u"/tray-event-volume.png"_qs);

    // Quitting unsubscribes from every speaker.
    QVERIFY(x.key(u"ctrl+q"_qs));
    QVERIFY2(halvane->waitForFinished(10000), "still running after Ctrl+Q");
    QCOMPARE(halvane->exitCode(), 0);
    QTRY_COMPARE(count(u"Unsubscribe@"_qs), 13);
}

// No X server, no Wayland: a clear line and status 1 rather than Qt's plugin abort.
void TrayEndToEndTest::saysSoWithoutAWindowSystem()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : { u"DISPLAY"_qs, u"WAYLAND_DISPLAY"_qs, u"QT_QPA_PLATFORM"_qs })
        env.remove(variable);
    QProcess halvane;
    halvane.setProcessEnvironment(env);
    halvane.start(TrayLab::program(), { u"--demo"_qs });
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
    if (const QString reason = TrayLab::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.start(&error), qPrintable(error));
    const XSession &x = stage.x();
    QProcess *halvane = stage.launch();
    QVERIFY(halvane);
    const std::optional<XSession::Window> icon = stage.waitForIcon();
    VERIFY_ON_STAGE(stage, icon);
    VERIFY_ON_STAGE(stage, stage.clickOpens(*icon));
    const std::optional<XSession::Window> open = stage.panel();

    // The first speaker row of the demo household ("Living Room") sits under the group's
    // now-playing row.
    const auto menu = [&] {
        for (const XSession::Window &w : x.visibleWindows(u"Halvane"_qs))
            if (w.id != open->id && w.id != icon->id) return true;
        return false;
    };
    QVERIFY(x.click(open->frame.topLeft() + QPoint(80, 90), 3));
    VERIFY_ON_STAGE(stage, XSession::waitFor(menu));
    if (dismiss == u"Return"_qs) QVERIFY(x.key(u"Up"_qs)); // the last item: Mute
    QVERIFY(x.key(dismiss));
    QVERIFY(XSession::waitFor([&] { return !menu(); }));
    QVERIFY(stage.panel());

    QVERIFY(x.click(QPoint(200, 600)));
    VERIFY_ON_STAGE(stage, XSession::waitFor([&] { return !stage.panel(); }));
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
    if (const QString reason = TrayLab::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    TrayLab stage;
    QString error;
    QVERIFY2(stage.start(&error, true, background), qPrintable(error));
    const XSession &x = stage.x();
    QVERIFY(stage.launch());
    const std::optional<XSession::Window> icon = stage.waitForIcon();
    VERIFY_ON_STAGE(stage, icon);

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
