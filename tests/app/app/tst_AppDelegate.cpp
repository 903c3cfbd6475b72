#include "app/AppDelegate.h"
#include "panel/GroupListModel.h"
#include "panel/MenuBarController.h"
#include "panel/PanelWindow.h"
#include "store/DemoData.h"
#include "store/SonosStore.h"
#include "updater/AppUpdater.h"
#include "VirtualClock.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QTest>

class AppDelegateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void isDemo_data();
    void isDemo();
    void demoGraph();
};

void AppDelegateTest::isDemo_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("demo");
    QTest::newRow("none") << QStringList { u"halvane"_qs } << false;
    QTest::newRow("--demo") << QStringList { u"halvane"_qs, u"--demo"_qs } << true;
    QTest::newRow("anywhere") << QStringList { u"halvane"_qs, u"--speaker"_qs, u"127.0.0.1"_qs, u"--demo"_qs } << true;
    QTest::newRow("longer") << QStringList { u"halvane"_qs, u"--demo2"_qs } << false;
    QTest::newRow("with a value") << QStringList { u"halvane"_qs, u"--demo=1"_qs } << false;
    QTest::newRow("other case") << QStringList { u"halvane"_qs, u"--Demo"_qs } << false;
    QTest::newRow("single dash") << QStringList { u"halvane"_qs, u"-demo"_qs } << false;
}

void AppDelegateTest::isDemo()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, demo);
    QCOMPARE(AppDelegate::isDemo(arguments), demo);
}

// The whole graph on the sample household: the first refresh runs at once, the updater never
// reaches the network, the icon shows that something plays.
void AppDelegateTest::demoGraph()
{
    VirtualClock clock; // outlives the delegate, so its tasks can end after it
    auto owner = std::make_unique<AppDelegate>(QStringList { u"halvane"_qs, u"--demo"_qs }, QStringList(), clock);
    AppDelegate &delegate = *owner;
    QVERIFY(!delegate.store() && !delegate.updater() && !delegate.controller());
    delegate.applicationDidFinishLaunching();
    QVERIFY(delegate.store() && delegate.updater() && delegate.controller());
    QAbstractItemModelTester tester(
        delegate.store()->groupModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(delegate.updater()->isDisabled());
    QVERIFY(delegate.store()->isPolling());
    QTRY_COMPARE(delegate.store()->groups().size(), DemoData::sampleGroups().size());
    QVERIFY(delegate.store()->anyPlaying());
    QCOMPARE(delegate.controller()->store(), delegate.store());
    QCOMPARE(delegate.controller()->updater(), delegate.updater());
    QCOMPARE(delegate.controller()->statusIconName(), u"hifispeaker.fill"_qs);
    QVERIFY(!delegate.controller()->isOpen());
    // Once only: a second call builds nothing new.
    SonosStore *store = delegate.store();
    delegate.applicationDidFinishLaunching();
    QCOMPARE(delegate.store(), store);
    // The updater is disabled: an hour on, nothing has been checked.
    clock.advance(std::chrono::hours(1));
    QCOMPARE(delegate.updater()->stateKind(), AppUpdater::StateKind::Idle);
    owner.reset();
    clock.advance(std::chrono::minutes(1)); // sleeping tasks wake, find the store gone, end
}

QTEST_MAIN(AppDelegateTest)
#include "tst_AppDelegate.moc"
