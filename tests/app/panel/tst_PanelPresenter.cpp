// SPDX-License-Identifier: GPL-3.0-or-later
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
    void footerAgeCountsFromTheLastSuccessAcrossOutages();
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
    RecordingTransport *backend = transport.get();
    if (fails) backend->setFailure(Op::fetchGroups, RecordingTransport::sampleError());
    SonosStore store(std::move(transport), clock);
    PanelPresenter presenter;
    presenter.setStore(&store);
    QVERIFY(!presenter.emptyStateShowsMessage()); // the first search shows the loading row

    store.refresh(true);
    QVERIFY(presenter.emptyStateShowsMessage());
    QCOMPARE(presenter.emptyStateTitle(), title);

    // The next search runs for a while; the message neither leaves nor flickers meanwhile, and
    // the header does not say "Searching…" again.
    QSignalSpy changed(&presenter, &PanelPresenter::emptyStateChanged);
    QSignalSpy status(&presenter, &PanelPresenter::statusTextChanged);
    QSignalSpy freshness(&presenter, &PanelPresenter::freshnessTextChanged);
    backend->setDelay(Op::fetchGroups, 3s);
    store.refresh(true);
    QVERIFY(store.isRefreshing());
    QVERIFY(presenter.emptyStateShowsMessage());
    QCOMPARE(presenter.emptyStateTitle(), title);
    QCOMPARE(presenter.statusText(), QString());
    clock.advance(3s);
    QVERIFY(!store.isRefreshing());
    QVERIFY(presenter.emptyStateShowsMessage());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(status.count(), 0);
    if (fails) QCOMPARE(freshness.count(), 0); // the footer too ("Refreshing…" once something was found)
}

// The Refresh row's age is that of the last snapshot that succeeded, to the second, through
// outages that come and go while the panel is open.
void PanelPresenterTest::footerAgeCountsFromTheLastSuccessAcrossOutages()
{
    VirtualClock clock;
    auto transport = std::make_unique<RecordingTransport>(clock,
        QList<SonosGroup> {
            SonosGroup(u"RINCON_K"_qs, { SonosSpeaker(u"RINCON_K"_qs, u"Kitchen"_qs, u"192.0.2.21"_qs, 20) },
                TransportState::playing, NowPlaying(u"Song"_qs, {}, {}, {}, false)) });
    RecordingTransport *backend = transport.get();
    SonosStore store(std::move(transport), clock);
    PanelPresenter presenter;
    presenter.setStore(&store);
    store.setMenuOpen(true); // refreshes at once: the data is new
    QCOMPARE(presenter.freshnessText(), u"Just now"_qs);

    // Two outages with a snapshot between them; each failed search takes 2 s.
    backend->setDelay(Op::fetchGroups, 2s);
    const auto failOnce = [&] {
        backend->setFailure(Op::fetchGroups, RecordingTransport::sampleError());
        store.refresh(true);
        clock.advance(2s);
        backend->setFailure(Op::fetchGroups, std::nullopt);
    };
    clock.advance(7s);
    failOnce(); // 9 s
    clock.advance(4s);
    store.refresh(true);
    clock.advance(2s); // the snapshot at 15 s
    QCOMPARE(presenter.freshnessText(), u"Just now"_qs);
    clock.advance(18s);
    failOnce(); // 35 s: 20 s old
    QCOMPARE(presenter.freshnessText(), u"20s ago"_qs);
    clock.advance(5s);
    failOnce();
    clock.advance(17s); // 59 s: 44 s old
    QCOMPARE(presenter.freshnessText(), u"44s ago"_qs);
    clock.advance(16s);
    QCOMPARE(presenter.freshnessText(), u"1m ago"_qs);
}

QTEST_MAIN(PanelPresenterTest)
#include "tst_PanelPresenter.moc"
