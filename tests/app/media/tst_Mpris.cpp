// SPDX-License-Identifier: GPL-3.0-or-later
// The MPRIS player on a private session bus, driven by a second connection as a desktop's
// media widget would, with the store's real client against the simulated household: what
// the desktop sees and the SOAP requests its calls become. Addresses: 127.0.82.x.
#include "media/MprisService.h"
#include "PrivateSessionBus.h"
#include "SonosUPnPClient.h"
#include "store/SonosStore.h"
#include "VirtualClock.h"

#include <SonosSim/Household.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QTest>

using namespace std::chrono_literals;

namespace {

const QString subnet = u"127.0.82"_qs;
const QString kitchen = u"RINCON_MP1"_qs; // coordinator of Kitchen + Dining, playing a queue
const QString office = u"RINCON_MP3"_qs; // alone, paused
const QString playerInterface = u"org.mpris.MediaPlayer2.Player"_qs;

SonosSim::Speaker speaker(const QString &id, const QString &name, int octet, int volume)
{
    return SonosSim::Speaker::plain(id, name, subnet + u'.' + QString::number(octet), volume);
}

SonosSim::Track track(const QString &title)
{
    SonosSim::Track t = SonosSim::Track::onShare(title, u"The Simulators"_qs, u"Loopback"_qs);
    t.albumArtURI = QString(); // art is another test's concern
    return t;
}

// A map nested in a D-Bus variant arrives as a QDBusArgument, which toMap() would turn into an
// empty map. A value that is already a plain map takes the second path, and an invalid one gives
// an empty map, so a missing Metadata fails the title comparison.
QVariantMap demarshalled(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>()) return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

} // namespace

// The tests share one household, store and service and run in the order they are declared, so each
// starts from the state the last one left. Service and desktop are two connections on one thread:
// a call from the desktop is answered only while the event loop turns, which is why the tests wait
// with qWait or QTRY macros. Time inside the store is m_clock's and moves only when a test
// advances it.
class MprisTest : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Has to be a real slot with exactly this signature, because initTestCase connects it by its
    // SLOT() text. Changes of other interfaces are dropped, so the counts in m_changes concern the
    // player alone.
    void propertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
    {
        if (interface == playerInterface) m_changes.append(changed);
    }

private:
    // Only asynchronous calls: the service answers on this same thread.
    QDBusPendingCall callAsync(const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(MprisService::serviceName),
            QString::fromLatin1(MprisService::objectPath), interface, method);
        message.setArguments(arguments);
        return m_desktop.asyncCall(message);
    }

    QVariant playerProperty(const QString &name, const QString &interface = playerInterface)
    {
        // Turning the event loop between checks lets the service handle the Get. An error reply or
        // ten seconds without an answer gives an invalid QVariant, which converts to false, 0 or
        // an empty string, so the tests here compare with other values than those.
        QDBusPendingCall call = callAsync(u"org.freedesktop.DBus.Properties"_qs, u"Get"_qs, { interface, name });
        QDeadlineTimer deadline(10000);
        while (!call.isFinished() && !deadline.hasExpired())
            QTest::qWait(1);
        const QDBusReply<QDBusVariant> reply = call.reply();
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    // Runs the store's refresh to its end (the network needs the event loop).
    bool refreshed()
    {
        // The task stays in a local variable because the waiting lambda refers to it. False means
        // the refresh did not finish within ten real seconds.
        QCoro::Task<> task = m_store->refreshAsync(true);
        return QTest::qWaitFor([&] { return task.isReady(); }, 10000);
    }

    PrivateSessionBus m_bus;
    // Both connections are unconnected until initTestCase replaces them, as the bus address is
    // known only once the private bus runs.
    QDBusConnection m_service { QString() };
    QDBusConnection m_desktop { QString() };
    SonosSim::Household m_household;
    VirtualClock m_clock;
    std::unique_ptr<SonosStore> m_store;
    // Declared after the store it refers to, and the store after the clock, so that members are
    // destroyed in the right order even if cleanupTestCase did not reset them.
    std::unique_ptr<MprisService> m_mpris;
    int m_raised = 0;
    QList<QVariantMap> m_changes;

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_bus.start(&error), qPrintable(error));
        // Distinct names give two separate connections to the bus; with one name Qt would hand
        // back the same connection twice, and the desktop would be talking to itself.
        m_service = QDBusConnection::connectToBus(m_bus.address(), u"halvane-service"_qs);
        m_desktop = QDBusConnection::connectToBus(m_bus.address(), u"desktop"_qs);
        QVERIFY(m_service.isConnected() && m_desktop.isConnected());

        SonosSim::Speaker k = speaker(kitchen, u"Kitchen"_qs, 1, 10);
        // Three tracks, so that aNewTrackIsOnePropertiesChanged can move on to index 2.
        k.queue = { track(u"One"_qs), track(u"Two"_qs), track(u"Three"_qs) };
        k.transportState = u"PLAYING"_qs;
        SonosSim::Speaker o = speaker(office, u"Office"_qs, 3, 50);
        o.queue = { track(u"Solo"_qs) };
        o.transportState = u"PAUSED_PLAYBACK"_qs;
        m_household.addGroup({ k, speaker(u"RINCON_MP2"_qs, u"Dining Room"_qs, 2, 30) });
        m_household.addGroup({ o });
        QVERIFY2(m_household.start(&error), qPrintable(error));

        // Only Kitchen's address is given, yet both groups must turn up in the store, Office
        // included.
        m_store = std::make_unique<SonosStore>(
            std::make_unique<SonosUPnPClient>(QStringList { subnet + u".1"_qs }), m_clock);
        QVERIFY(refreshed());
        QCOMPARE(m_store->groups().size(), 2);
        m_mpris = std::make_unique<MprisService>(
            *m_store, nullptr, [this] { ++m_raised; }, [] {});
        QVERIFY(m_mpris->start(m_service));
        // The empty service name accepts the signal from whichever sender uses this object path.
        QVERIFY(m_desktop.connect(QString(), QString::fromLatin1(MprisService::objectPath),
            u"org.freedesktop.DBus.Properties"_qs, u"PropertiesChanged"_qs, this,
            SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    }

    void cleanupTestCase()
    {
        // The service goes before the store it was given by reference, and both go before the
        // connections are dropped.
        m_mpris.reset();
        m_store.reset();
        QDBusConnection::disconnectFromBus(u"halvane-service"_qs);
        QDBusConnection::disconnectFromBus(u"desktop"_qs);
    }

    void appearsWithItsIdentity()
    {
        // The bus itself answers this question, not the service, so a blocking call is possible
        // here.
        QVERIFY(m_desktop.interface()->isServiceRegistered(QString::fromLatin1(MprisService::serviceName)));
        const QString root = u"org.mpris.MediaPlayer2"_qs;
        QCOMPARE(playerProperty(u"Identity"_qs, root).toString(), u"Halvane"_qs);
        QCOMPARE(playerProperty(u"DesktopEntry"_qs, root).toString(), u"io.github.tessmoor.Halvane"_qs);
        QCOMPARE(playerProperty(u"CanRaise"_qs, root).toBool(), true);
        // The reply is not awaited; QTRY_COMPARE turns the event loop until the callback has
        // counted the call.
        callAsync(root, u"Raise"_qs);
        QTRY_COMPARE(m_raised, 1);
    }

    void showsTheFirstPlayingGroup()
    {
        QCOMPARE(playerProperty(u"PlaybackStatus"_qs).toString(), u"Playing"_qs);
        const QVariantMap metadata = demarshalled(playerProperty(u"Metadata"_qs));
        QCOMPARE(metadata.value(u"xesam:title"_qs).toString(), u"One"_qs);
        QCOMPARE(metadata.value(u"xesam:artist"_qs).toStringList(), QStringList { u"The Simulators"_qs });
        QCOMPARE(metadata.value(u"xesam:album"_qs).toString(), u"Loopback"_qs);
        QVERIFY(metadata.value(u"mpris:trackid"_qs).value<QDBusObjectPath>().path().startsWith(u"/io/github/"));
        QCOMPARE(playerProperty(u"Volume"_qs).toDouble(), 0.2); // mean of 10 and 30
        QCOMPARE(playerProperty(u"CanGoNext"_qs).toBool(), true);
    }

    void callsBecomeRequests_data()
    {
        // The rows run in this order against one household. PlayPause stands first, while Kitchen
        // still plays as set up, and so must become Pause.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("action");
        QTest::newRow("PlayPause while playing") << u"PlayPause"_qs << u"Pause"_qs;
        QTest::newRow("Play") << u"Play"_qs << u"Play"_qs;
        QTest::newRow("Next") << u"Next"_qs << u"Next"_qs;
        QTest::newRow("Previous") << u"Previous"_qs << u"Previous"_qs;
        QTest::newRow("Stop") << u"Stop"_qs << u"Stop"_qs;
    }

    void callsBecomeRequests()
    {
        QFETCH(QString, method);
        QFETCH(QString, action);
        // Forget the requests of setup and earlier rows, so that the counts below belong to this
        // call.
        m_household.clearRequests();
        callAsync(playerInterface, method);
        QTRY_COMPARE_WITH_TIMEOUT(m_household.requests(action, kitchen).size(), 1, 10000);
        // The wait above ends with the first request; a little more time lets a second one, or one
        // sent to another speaker, arrive before the total is counted.
        QTest::qWait(20);
        QCOMPARE(m_household.requests(action).size(), 1); // on the coordinator only
        // Finishing the refresh here keeps it from running on into the next row.
        m_clock.advance(2s); // the settle wait, then the store's refresh
        QTRY_VERIFY_WITH_TIMEOUT(!m_store->isRefreshing(), 10000);
    }

    void settingVolumeSetsTheGroupVolume()
    {
        m_household.clearRequests();
        // Set expects its value as a variant, hence the QDBusVariant around it. MPRIS volume runs
        // from 0.0 to 1.0, so 0.4 stands for 40 percent.
        callAsync(u"org.freedesktop.DBus.Properties"_qs, u"Set"_qs,
            { playerInterface, u"Volume"_qs, QVariant::fromValue(QDBusVariant(0.4)) });
        QTRY_COMPARE(m_store->groupVolume(kitchen), 40); // shown at once, sent after the debounce
        // Not a race: the debounce runs on the virtual clock and cannot end before the next line
        // advances it.
        QVERIFY(m_household.requests(u"SetGroupVolume"_qs).isEmpty());
        m_clock.advance(SonosStore::volumeDebounce);
        QTRY_COMPARE_WITH_TIMEOUT(m_household.requests(u"SetGroupVolume"_qs, kitchen).size(), 1, 10000);
        QVERIFY(m_household.requests(u"SetGroupVolume"_qs).first().body.contains("<DesiredVolume>40</DesiredVolume>"));
        QCOMPARE(m_household.requests(u"SnapshotGroupVolume"_qs, kitchen).size(), 1);
        // The mean goes from 20 to 40, a factor of 2, so 10 becomes 20 and 30 becomes 60.
        QCOMPARE(m_household.speaker(kitchen)->volume, 20); // 10 and 30 keep their ratio
        QCOMPARE(m_household.speaker(u"RINCON_MP2"_qs)->volume, 60);
    }

    void aNewTrackIsOnePropertiesChanged()
    {
        m_clock.advance(5s); // past the volume locks
        QVERIFY(refreshed());
        // Lets announcements still on their way from the volume change arrive before the list is
        // cleared, otherwise they would count below.
        QTest::qWait(50);
        m_changes.clear();
        QVERIFY(refreshed()); // nothing changed: nothing is announced
        QTest::qWait(50);
        QCOMPARE(m_changes.size(), 0);

        // Changed in the simulator directly, without any call from the desktop, so only a refresh
        // can reveal it. The index starts at 0, so 2 is "Three".
        m_household.speaker(kitchen)->queueIndex = 2;
        QVERIFY(refreshed());
        QTRY_COMPARE(m_changes.size(), 1);
        // One signal has arrived; the pause gives a second one the chance to spoil the count.
        QTest::qWait(50);
        QCOMPARE(m_changes.size(), 1);
        const QVariantMap metadata = demarshalled(m_changes.first().value(u"Metadata"_qs));
        QCOMPARE(metadata.value(u"xesam:title"_qs).toString(), u"Three"_qs);
        QVERIFY(!m_changes.first().contains(u"Volume"_qs));
    }

    void withoutABusNothingIsExported()
    {
        // The callbacks are empty and the named connection was never opened, so start() has to
        // refuse and perform() has to cope without an export.
        MprisService service(*m_store, nullptr, {}, {});
        QVERIFY(!service.start(QDBusConnection(u"never-connected"_qs)));
        QVERIFY(!service.isExported());
        service.perform(MprisService::Action::next); // still harmless
    }
};

QTEST_GUILESS_MAIN(MprisTest)
#include "tst_Mpris.moc"
