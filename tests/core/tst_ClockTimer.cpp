// SPDX-License-Identifier: GPL-3.0-or-later
// ClockTimer on virtual time (it fires only when the test moves the clock) and once on the
// system clock, where it is a plain Qt timer.
#include "ClockTimer.h"
#include "VirtualClock.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

class TestClockTimer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each step moves the clock by `advanceMs`, after an optional action, and the timeouts
    // counted so far must be `fired`.
    void firesOnVirtualTime_data()
    {
        QTest::addColumn<bool>("singleShot");
        QTest::addColumn<QList<int>>("advanceMs");
        QTest::addColumn<QStringList>("actions"); // "", "start", "stop", "interval:N"
        QTest::addColumn<QList<int>>("fired");
        QTest::newRow("single shot: exactly at the interval, once")
            << true << QList<int> { 999, 1, 5000 } << QStringList { {}, {}, {} } << QList<int> { 0, 1, 1 };
        QTest::newRow("repeating: every interval")
            << false << QList<int> { 1000, 1000, 2500 } << QStringList { {}, {}, {} } << QList<int> { 1, 2, 4 };
        QTest::newRow("restart counts from now")
            << true << QList<int> { 600, 600, 400 } << QStringList { {}, u"start"_qs, {} } << QList<int> { 0, 0, 1 };
        QTest::newRow("stop: nothing more")
            << false << QList<int> { 1000, 5000 } << QStringList { {}, u"stop"_qs } << QList<int> { 1, 1 };
        QTest::newRow("a new interval restarts an active timer")
            << false << QList<int> { 500, 2999, 1 } << QStringList { {}, u"interval:3000"_qs, {} }
            << QList<int> { 0, 0, 1 };
    }
    void firesOnVirtualTime()
    {
        QFETCH(bool, singleShot);
        QFETCH(QList<int>, advanceMs);
        QFETCH(QStringList, actions);
        QFETCH(QList<int>, fired);
        VirtualClock clock;
        ClockTimer timer(clock);
        timer.setSingleShot(singleShot);
        timer.setInterval(1s);
        QSignalSpy timeouts(&timer, &ClockTimer::timeout);
        timer.start();
        for (qsizetype i = 0; i < advanceMs.size(); ++i) {
            const QString &action = actions[i];
            if (action == u"start")
                timer.start();
            else if (action == u"stop")
                timer.stop();
            else if (action.startsWith(u"interval:"))
                timer.setInterval(std::chrono::milliseconds(action.mid(9).toInt()));
            clock.advance(std::chrono::milliseconds(advanceMs[i]));
            QCOMPARE(timeouts.size(), fired[i]);
        }
        QCOMPARE(timer.isActive(), !singleShot && actions.last() != u"stop");
    }

    // A timeout may destroy its own timer, or restart it; and a timer may outlive its clock.
    void ownerActsInTheTimeout()
    {
        VirtualClock clock;
        auto timer = std::make_unique<ClockTimer>(clock);
        timer->setSingleShot(true);
        int restarts = 0;
        connect(timer.get(), &ClockTimer::timeout, this, [&] {
            if (++restarts < 3)
                timer->start(10ms);
            else
                timer.reset();
        });
        timer->start(10ms);
        clock.advance(100ms);
        QCOMPARE(restarts, 3);
        QVERIFY(!timer);
        QCOMPARE(clock.sleepers(), 0);

        std::unique_ptr<ClockTimer> outliving;
        {
            VirtualClock shortLived;
            outliving = std::make_unique<ClockTimer>(shortLived);
            outliving->start(1s);
        }
        outliving.reset(); // its pending wakeup let go of the clock when the clock went
    }

    void systemClock()
    {
        ClockTimer timer(Clock::system());
        timer.setSingleShot(true);
        QSignalSpy timeouts(&timer, &ClockTimer::timeout);
        timer.start(1ms);
        QVERIFY(timeouts.wait(5000));
        QCOMPARE(timeouts.size(), 1);
        QVERIFY(!timer.isActive());
    }
};

QTEST_GUILESS_MAIN(TestClockTimer)
#include "tst_ClockTimer.moc"
