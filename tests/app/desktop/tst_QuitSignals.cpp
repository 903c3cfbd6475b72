// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class QuitSignalsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signalsReachTheEventLoop_data();
    void signalsReachTheEventLoop();
    void defaultsComeBackAfterwards();
    void oneAtATime();
};

void QuitSignalsTest::signalsReachTheEventLoop_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

// The process lives on until the event loop has heard of it (without the handler the raise
// would end this test).
void QuitSignalsTest::signalsReachTheEventLoop()
{
    QFETCH(int, signal);
    QuitSignals signals;
    QVERIFY(signals.isInstalled());
    QSignalSpy received(&signals, &QuitSignals::received);
    std::raise(signal);
    std::raise(signal); // a second one while the first waits comes as one
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toInt(), signal);
    // Once heard, the next one would end the program at once.
    struct sigaction now = {};
    sigaction(signal, nullptr, &now);
    QVERIFY(now.sa_handler == SIG_DFL);
}

void QuitSignalsTest::defaultsComeBackAfterwards()
{
    {
        QuitSignals signals;
        struct sigaction now = {};
        sigaction(SIGTERM, nullptr, &now);
        QVERIFY(now.sa_handler != SIG_DFL);
    }
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        struct sigaction now = {};
        sigaction(signal, nullptr, &now);
        QVERIFY(now.sa_handler == SIG_DFL);
    }
}

void QuitSignalsTest::oneAtATime()
{
    QuitSignals first;
    QTest::ignoreMessage(QtWarningMsg, "quit signals are already handled");
    QuitSignals second;
    QVERIFY(first.isInstalled());
    QVERIFY(!second.isInstalled());
}

QTEST_GUILESS_MAIN(QuitSignalsTest)
#include "tst_QuitSignals.moc"
