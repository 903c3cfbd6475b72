// SPDX-License-Identifier: GPL-3.0-or-later
// playerctl drives the running program as a desktop's media keys would: halvane on the
// simulated household inside a network namespace of the test's own, on an X server without
// a tray, announcing itself on a private session bus; the household's request log shows
// what each command became.
#include "SimLog.h"
#include "TrayLab.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <cmath>

namespace {

const QString kitchen = u"127.0.20.3"_qs; // coordinator of the playing queue in probe-report.json

} // namespace

class MprisEndToEndTest : public QObject {
    Q_OBJECT

private:
    // playerctl on the private bus, addressed to halvane; its trimmed standard output.
    QString playerctl(const QStringList &arguments)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, m_stage.busAddress());
        p.setProcessEnvironment(env);
        p.start(u"playerctl"_qs, QStringList { u"--player=halvane"_qs } + arguments);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished();
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    TrayLab m_stage { u"mpris"_qs };

private Q_SLOTS:
    void playPauseSkipAndVolume()
    {
        if (QStandardPaths::findExecutable(u"playerctl"_qs).isEmpty()) QSKIP("playerctl is not installed");
        if (const QString reason = TrayLab::unavailableReason(false, true); !reason.isEmpty())
            QSKIP(qPrintable(reason));
        QString error;
        QVERIFY2(m_stage.startSessionBus(&error) && m_stage.startInLab(&error, false), qPrintable(error));
        QVERIFY2(m_stage.startSimulated(u"127.0.20.9"_qs, &error), qPrintable(error));
        QProcess *halvane = m_stage.halvane();
        const QString log = m_stage.simLog();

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
        sendEnv.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, m_stage.busAddress());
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
