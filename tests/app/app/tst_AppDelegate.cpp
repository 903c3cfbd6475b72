// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "panel/GroupListModel.h"
#include "panel/MenuBarController.h"
#include "panel/PanelPresenter.h"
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
    void demoGraph();
};

// The whole graph on the sample household: the first refresh runs at once, the updater never
// reaches the network, the icon shows that something plays.
void AppDelegateTest::demoGraph()
{
    VirtualClock clock; // outlives the delegate, so its tasks can end after it
    auto owner = std::make_unique<AppDelegate>(CommandLineOptions::parse({ u"halvane"_qs, u"--demo"_qs }), clock);
    AppDelegate &delegate = *owner;
    QVERIFY(!delegate.store() && !delegate.updater() && !delegate.controller());
    delegate.applicationDidFinishLaunching();
    QVERIFY(delegate.store() && delegate.updater() && delegate.controller());
    QAbstractItemModelTester tester(delegate.controller()->panelWindow()->presenter()->groupModel(),
        QAbstractItemModelTester::FailureReportingMode::QtTest);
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
