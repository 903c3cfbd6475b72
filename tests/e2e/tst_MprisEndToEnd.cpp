// playerctl drives the running program as a desktop's media keys would: halvane on the
// simulated household inside a network namespace of the test's own, on an X server without
// a tray, announcing itself on a private session bus; the household's request log shows
// what each command became.
#include "NetnsLab.h"
#include "PrivateSessionBus.h"
#include "SimLog.h"
#include "XSession.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

namespace {

const QString kitchen = u"127.0.20.3"_qs; // coordinator of the playing queue in probe-report.json

QString program()
{
    return QStringLiteral(HALVANE_BINARY_DIR) + u"/HalvaneApp/halvane"_qs;
}

} // namespace

class MprisEndToEndTest : public QObject {
    Q_OBJECT

private:
    // playerctl on the private bus, addressed to halvane; its trimmed standard output.
    QString playerctl(const QStringList &arguments)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, m_bus.address());
        p.setProcessEnvironment(env);
        p.start(u"playerctl"_qs, QStringList { u"--player=halvane"_qs } + arguments);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    PrivateSessionBus m_bus;

private Q_SLOTS:
    void playPauseSkipAndVolume()
    {
        if (QStandardPaths::findExecutable(u"playerctl"_qs).isEmpty()) QSKIP("playerctl is not installed");
        if (const QString reason = XSession::unavailableReason(false); !reason.isEmpty()) QSKIP(qPrintable(reason));
        if (const QString reason = NetnsLab::unavailableReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        XSession x;
        QVERIFY2(x.start(QSize(1024, 768), &error), qPrintable(error));
        NetnsLab lab(u"mpris"_qs);
        QVERIFY2(lab.create(&error), qPrintable(error));
        const QString log = lab.path(u"sim.log"_qs);
        QVERIFY2(lab.startInside({ QStringLiteral(HALVANE_BINARY_DIR) + u"/tools/sonos-sim/sonos-sim"_qs,
                                     QStringLiteral(HALVANE_TEST_FIXTURES) + u"/households/probe-report.json"_qs,
                                     u"--log"_qs, log },
                     u"127.0.20.9:1400"_qs, &error),
            qPrintable(error));
        QProcessEnvironment env = x.environment();
        env.insert(u"XDG_CONFIG_HOME"_qs, lab.path(u"config"_qs));
        env.insert(u"XDG_CACHE_HOME"_qs, lab.path(u"cache"_qs));
        env.insert(u"HOME"_qs, lab.path(u"home"_qs));
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, m_bus.address());
        QProcess *halvane = lab.launchInside({ program(), u"--speaker"_qs, u"127.0.20.9"_qs }, &error, env);
        QVERIFY2(halvane, qPrintable(error));

        // The first playing group, once the first snapshot is in.
        const bool shown = XSession::waitFor(
            [&] {
                return playerctl({ u"metadata"_qs, u"title"_qs }) == u"Morning Light";
            },
            std::chrono::seconds(30));
        if (!shown) qWarning() << halvane->readAll();
        QVERIFY(shown);
        QCOMPARE(playerctl({ u"metadata"_qs, u"artist"_qs }), u"The Simulators"_qs);
        QCOMPARE(playerctl({ u"status"_qs }), u"Playing"_qs);
        // The speaker's own cover art, by a file address.
        QVERIFY(XSession::waitFor([&] {
            return playerctl({ u"metadata"_qs, u"mpris:artUrl"_qs }).startsWith(u"file://");
        }));

        const auto asked
            = [&](const QString &action) { return SimLog::askedActions(log).count(action + u'@' + kitchen); };
        playerctl({ u"pause"_qs });
        QVERIFY(XSession::waitFor([&] { return asked(u"Pause"_qs) == 1; }));
        QVERIFY(XSession::waitFor([&] { return playerctl({ u"status"_qs }) == u"Paused"; }));
        playerctl({ u"play"_qs });
        QVERIFY(XSession::waitFor([&] { return asked(u"Play"_qs) == 1; }));
        // The refresh after Play is read before the skip, so the skip's own refresh is not
        // swallowed by one in flight.
        const auto readAfterPlay = [&] {
            const QStringList all = SimLog::askedActions(log);
            return all.indexOf(u"GetPositionInfo@"_qs + kitchen, all.indexOf(u"Play@"_qs + kitchen)) > 0;
        };
        QVERIFY(XSession::waitFor(readAfterPlay));
        QVERIFY(XSession::waitFor([&] { return playerctl({ u"status"_qs }) == u"Playing"; }));
        playerctl({ u"next"_qs });
        QVERIFY(XSession::waitFor([&] { return asked(u"Next"_qs) == 1; }));
        QVERIFY(XSession::waitFor([&] { return playerctl({ u"metadata"_qs, u"title"_qs }) == u"Rock & Roll"; }));
        playerctl({ u"previous"_qs });
        QVERIFY(XSession::waitFor([&] { return asked(u"Previous"_qs) == 1; }));
        playerctl({ u"volume"_qs, u"0.5"_qs });
        QVERIFY(XSession::waitFor([&] { return asked(u"SetGroupVolume"_qs) == 1; }));
        // Each member's level is rounded on its own, so the group's mean may be one step off.
        QVERIFY(std::abs(playerctl({ u"volume"_qs }).toDouble() - 0.5) <= 0.011);

        QProcess send;
        QProcessEnvironment sendEnv = QProcessEnvironment::systemEnvironment();
        sendEnv.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, m_bus.address());
        send.setProcessEnvironment(sendEnv);
        send.start(u"dbus-send"_qs,
            { u"--session"_qs, u"--type=method_call"_qs, u"--dest=org.mpris.MediaPlayer2.halvane"_qs,
                u"/org/mpris/MediaPlayer2"_qs, u"org.mpris.MediaPlayer2.Quit"_qs });
        QVERIFY(send.waitForFinished(10000));
        QVERIFY2(halvane->waitForFinished(10000), "still running after Quit");
        // Not the exit code: under the sanitizers the store's poll loop, asleep when the
        // program ends, is reported as a leak (as after Ctrl+Q in the window without a tray).
        QCOMPARE(halvane->exitStatus(), QProcess::NormalExit);
    }
};

QTEST_GUILESS_MAIN(MprisEndToEndTest)
#include "tst_MprisEndToEnd.moc"
