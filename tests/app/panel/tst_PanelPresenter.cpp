/*
 * Checks that a panel without groups keeps its empty-state message steady while a repeated search
 * runs. Each data row takes a real store through an undelayed first search and then one held up
 * for three seconds, and the presenter is asked before, during and after it. The clock is virtual,
 * so the wait costs no real time.
 */
#include "panel/PanelPresenter.h"
#include "RecordingTransport.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using Op = RecordingTransport::Operation;

// The presenter on a real store whose backend finds nothing, on virtual time.
class PanelPresenterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void emptyStateStaysDuringARepeatedSearch_data();
    void emptyStateStaysDuringARepeatedSearch();
};

void PanelPresenterTest::emptyStateStaysDuringARepeatedSearch_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("title");
    QTest::newRow("nothing found") << false << u"No Sonos Speakers Found"_qs;
    QTest::newRow("search failed") << true << u"Couldn’t Reach Sonos"_qs;
}

void PanelPresenterTest::emptyStateStaysDuringARepeatedSearch()
{
    QFETCH(bool, fails);
    QFETCH(QString, title);
    VirtualClock clock;
    auto transport = std::make_unique<RecordingTransport>(clock);
    // The store takes over the transport below, so this raw pointer is kept to change the delay
    // later, while the store is still alive.
    RecordingTransport *backend = transport.get();
    if (fails) backend->setFailure(Op::fetchGroups, RecordingTransport::sampleError());
    SonosStore store(std::move(transport), clock);
    PanelPresenter presenter;
    presenter.setStore(&store);
    QVERIFY(!presenter.emptyStateShowsMessage()); // the first search shows the loading row

    store.refresh(true);
    QVERIFY(presenter.emptyStateShowsMessage());
    QCOMPARE(presenter.emptyStateTitle(), title);

    // The next search runs for a while; the message neither leaves nor flickers meanwhile.
    QSignalSpy changed(&presenter, &PanelPresenter::emptyStateChanged);
    // Without a delay the second search would be over before the checks that follow could see it
    // running.
    backend->setDelay(Op::fetchGroups, 3s);
    store.refresh(true);
    QVERIFY(store.isRefreshing());
    QVERIFY(presenter.emptyStateShowsMessage());
    QCOMPARE(presenter.emptyStateTitle(), title);
    clock.advance(3s);
    QVERIFY(!store.isRefreshing());
    QVERIFY(presenter.emptyStateShowsMessage());
    // The spy starts after the first search, whose own change must not be counted.
    QCOMPARE(changed.count(), 0);
}

QTEST_MAIN(PanelPresenterTest)
#include "tst_PanelPresenter.moc"
