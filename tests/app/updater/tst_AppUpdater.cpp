// SPDX-License-Identifier: GPL-3.0-or-later
#include "GitHubReleaseParser.h"
#include "updater/AppUpdater.h"
#include "updater/UpdaterError.h"
#include "UserSettings.h"
#include "VirtualClock.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using Kind = AppUpdater::StateKind;
using State = AppUpdater::State;
using Millis = std::chrono::milliseconds;

namespace {

// A literal loopback address, because the updater accepts plain HTTP only for those. With a host
// name the feed would be refused before any request reached the server.
const QHostAddress serverAddress(u"127.0.40.1"_qs);
// FeedServer gives its current status to this path only and 404 to the others. The expected
// addresses in hostSetting are built from it too.
const QString feedPath = u"/repos/tessmoor/halvane/releases/latest"_qs;

// The feed documents the server can answer with.
enum class Feed { newer, equal, draft, forbidden, malformed, oversize, unreachable, insecureHost };

// A release with a single asset. The digest is a fixed value that belongs to no body served here,
// so a download of any of them fails verification.
QByteArray releaseDocument(const QString &tag, bool draft = false)
{
    // Named for the CPU of the machine running the test, so the document is put together at run
    // time.
    const QString name = u"halvane-linux-"_qs + QSysInfo::currentCpuArchitecture() + u".squashfs"_qs;
    const QJsonObject asset {
        { u"name"_qs, name },
        { u"browser_download_url"_qs,
            QString(u"https://github.com/tessmoor/halvane/releases/download/"_qs + tag + u'/' + name) },
        { u"digest"_qs, u"sha256:9a8b7c6d5e4f30219a8b7c6d5e4f30219a8b7c6d5e4f30219a8b7c6d5e4f3021"_qs },
    };
    const QJsonObject release {
        { u"tag_name"_qs, tag },
        { u"html_url"_qs, QString(u"https://github.com/tessmoor/halvane/releases/tag/"_qs + tag) },
        { u"body"_qs, u"Fixes."_qs },
        { u"draft"_qs, draft },
        { u"prerelease"_qs, false },
        { u"assets"_qs, QJsonArray { asset } },
    };
    return QJsonDocument(release).toJson();
}

// Namespace-scope values are initialised in the order they are written, so this must stay above
// malformedDocument, which is cut from it.
const QByteArray newerDocument = releaseDocument(u"v1.4.0"_qs);
// The first 60 bytes end before the object is closed, so the JSON can't be parsed although it
// begins correctly.
const QByteArray malformedDocument = newerDocument.left(60);

QDateTime storedCheckDate()
{
    return UserSettings::lastUpdateCheckDate();
}

void storeCheckDate(const QDateTime &date)
{
    UserSettings::setLastUpdateCheckDate(date);
}

// Stores the text unchecked, so a test can also set an address that the updater must refuse.
void setFeedHost(const QString &host)
{
    UserSettings::store().setValue(UserSettings::updateFeedHostKey, host);
}

// A one-document HTTP server on loopback that records what it was asked, stamped with
// virtual time.
class FeedServer : public QObject {
public:
    // What one request looked like when its headers were complete. `at` is virtual time since the
    // clock began, so tests can compare it exactly.
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        Millis at;
    };

    explicit FeedServer(const VirtualClock *clock)
        : m_clock(clock)
    {
        // Nothing is accepted until the event loop runs, so the tests have to wait (QTRY_...) for
        // a request to show up.
        connect(&m_server, &QTcpServer::newConnection, this, &FeedServer::accept);
    }

    // No port is given, so the system picks a free one. origin() reads that port and is of use
    // only after this has succeeded.
    bool listen() { return m_server.listen(serverAddress); }
    QString origin() const { return u"http://127.0.40.1:"_qs + QString::number(m_server.serverPort()); }

    // Answers every request from now on, and those held so far in the order they came.
    void answer(int status, QByteArray body)
    {
        // Status and body stay in force until the next call. They are set before the held requests
        // are answered, so those get the new document too.
        m_status = status;
        m_body = std::move(body);
        m_hold = false;
        // The list is emptied before the loop, which then works on its own copy. A socket whose
        // client has gone in the meantime is a null QPointer and is skipped.
        for (const auto &[socket, path] : std::exchange(m_held, {})) {
            if (socket) respond(socket, path);
        }
    }
    // Reads requests but keeps them waiting.
    void hold() { m_hold = true; }
    // The server outlives the clock of a single test, so it has to be pointed at the new one
    // whenever the clock is replaced. read() would otherwise use a destroyed clock.
    void setClock(const VirtualClock *clock) { m_clock = clock; }

    QList<Request> requests;

private:
    void accept()
    {
        // One signal can stand for several waiting connections, so all of them are taken.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // The socket deletes itself once the connection is closed, whichever side closes it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket *socket)
    {
        // A request may arrive in pieces. What has come so far is kept as a property on its
        // socket, so that connections open at the same time don't mix.
        QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", buffer);
        // An empty line ends the headers. Until it has arrived this returns, and the next
        // readyRead tries again with more bytes. A request body isn't read.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // "GET /path HTTP/1.1" splits into method, path and version. value() gives an empty array
        // where a part is missing, so a malformed line can't index past the end.
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        Request request { requestLine.value(0), requestLine.value(1), {}, m_clock->elapsed() };
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // Recorded before it is answered or held, so a test can wait for a request's arrival while
        // the answer is still kept back.
        requests.append(request);
        if (m_hold)
            m_held.append({ socket, request.path });
        else
            respond(socket, request.path);
    }

    void respond(QTcpSocket *socket, const QByteArray &path)
    {
        // An unknown path gets 404 whatever the current status is. The "image answers 404" row of
        // installUpdate relies on this.
        const int status = path == feedPath.toUtf8() ? m_status : 404;
        socket->write(
            QByteArray("HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n"
                + "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body));
        // Qt sends what is still buffered before it closes, so the body isn't cut off. The
        // disconnected signal then deletes the socket.
        socket->disconnectFromHost();
    }

    const VirtualClock *m_clock;
    QTcpServer m_server;
    int m_status = 200;
    QByteArray m_body;
    bool m_hold = false;
    // Requests waiting for answer(), in order of arrival. The path is kept because respond() picks
    // the status by it.
    QList<std::pair<QPointer<QTcpSocket>, QByteArray>> m_held;
};

} // namespace

// These types travel through the test tables: addColumn and QFETCH need them known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(Feed)
Q_DECLARE_METATYPE(AppUpdater::State)
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(Millis)
Q_DECLARE_METATYPE(AppRelease)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_AppUpdater : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once: the server and its port serve the whole run, while init() makes a new clock and
    // clean settings for each row.
    void initTestCase();
    void init();
    void cleanup();

    void userCheck_data();
    void userCheck();
    void automaticCheck_data();
    void automaticCheck();
    void automaticSchedule_data();
    void automaticSchedule();
    void automaticCheckLeavesErrorStanding();
    void newerResetReplacesOlder();
    void secondPressWhileChecking();
    void primaryAction_data();
    void primaryAction();
    void disabledUpdater();
    void feedRequest_data();
    void feedRequest();
    void notifications_data();
    void notifications();
    void destroyedWhileChecking();
    void lateResultKeepsInstallation();
    void overlappingChecks();
    void hostSetting_data();
    void hostSetting();
    void versionSource_data();
    void versionSource();
    void constructorVersion();
    void installUpdate_data();
    void installUpdate();
    void downloadShowsItsProgress();

private:
    // An updater on the test's clock that records the addresses it would open. The default version
    // 1.2.0 equals the release of Feed::equal and is older than that of Feed::newer.
    std::unique_ptr<AppUpdater> makeUpdater(
        const QString &version = u"1.2.0"_qs, State initial = State::idle(), bool disabled = false);
    // Sets what the next check meets. Most feeds set the server's answer, while unreachable and
    // insecureHost change the stored host and leave the server alone.
    void serve(Feed feed);
    // Runs virtual time up to `target`, letting every check that falls due finish first
    // (for tests where only the automatic loop sleeps).
    bool runUntil(Millis target);

    // The updater holds a reference to the clock, so it is declared after it and destroyed before
    // it.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<FeedServer> m_server;
    std::unique_ptr<AppUpdater> m_updater;
    // The addresses passed to the updater's URL opener in this test, in order.
    QList<QUrl> m_opened;
};

void tst_AppUpdater::initTestCase()
{
    // From here on Qt's standard paths lead to its test locations and not to the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // This clock only gives the server something to point at; init() replaces it before the first
    // test.
    m_clock = std::make_unique<VirtualClock>();
    m_server = std::make_unique<FeedServer>(m_clock.get());
    QVERIFY(m_server->listen());
}

void tst_AppUpdater::init()
{
    // An updater left over would hold a reference to the clock that the next line destroys.
    m_updater.reset();
    m_clock = std::make_unique<VirtualClock>();
    // The old clock is gone by now. No event is processed in between, so the server can't read it.
    m_server->setClock(m_clock.get());
    m_server->requests.clear();
    m_opened.clear();
    // Clearing comes before setFeedHost. The other way round the host would be erased and the
    // updater would ask the public GitHub address.
    UserSettings::store().clear();
    setFeedHost(m_server->origin());
    // Up to date is the starting point for tests that don't choose a feed. It also ends a hold()
    // left by the previous test, because answer() releases what was held.
    serve(Feed::equal);
}

void tst_AppUpdater::cleanup()
{
    // Also runs after a failed test, so no updater lives on into the next one.
    m_updater.reset();
}

std::unique_ptr<AppUpdater> tst_AppUpdater::makeUpdater(const QString &version, State initial, bool disabled)
{
    auto updater = std::make_unique<AppUpdater>(version, std::move(initial), disabled, *m_clock);
    // Records the address where a real updater would open a browser.
    updater->setUrlOpener([this](const QUrl &url) { m_opened.append(url); });
    return updater;
}

void tst_AppUpdater::serve(Feed feed)
{
    // The answering cases don't set the host back, so after unreachable or insecureHost only the
    // next init() leads to the server again.
    switch (feed) {
    case Feed::newer:
        m_server->answer(200, newerDocument);
        break;
    case Feed::equal:
        m_server->answer(200, releaseDocument(u"v1.2.0"_qs));
        break;
    case Feed::draft:
        m_server->answer(200, releaseDocument(u"v1.4.0"_qs, true));
        break;
    case Feed::forbidden:
        // The body is JSON but not a release. The error shown comes from the status, "GitHub
        // returned HTTP 403.", and not from this message.
        m_server->answer(403, R"({"message":"API rate limit exceeded"})");
        break;
    case Feed::malformed:
        m_server->answer(200, malformedDocument);
        break;
    case Feed::oversize: // a release the check would offer, padded past 1 MiB
        // Trailing blanks are valid JSON, so only the size can make this document fail.
        m_server->answer(200, newerDocument + QByteArray(1024 * 1024, ' '));
        break;
    case Feed::unreachable:
        setFeedHost(u"http://127.0.40.2:9"_qs); // nothing listens there
        break;
    case Feed::insecureHost:
        setFeedHost(u"http://updates.example.com"_qs); // refused before any traffic
        break;
    }
}

bool tst_AppUpdater::runUntil(Millis target)
{
    // Time jumps from one deadline to the next and not straight to the target, so a check gets its
    // answer at the instant it started. The requests then carry exact times.
    while (const auto next = m_clock->nextDeadline()) {
        // A deadline exactly at the target still runs. automaticCheck relies on it by stopping at
        // the instant of the first check.
        if (*next > target) break;
        m_clock->advance(*next - m_clock->elapsed());
        // A check that started is finished once its task sleeps again.
        if (!QTest::qWaitFor([this] { return m_clock->sleepers() > 0; })) return false;
    }
    // Covers what is left after the last deadline. The clock ends at the target even if nothing
    // was due.
    m_clock->advance(target - m_clock->elapsed());
    return true;
}

// --- checks ------------------------------------------------------------------------------

void tst_AppUpdater::userCheck_data()
{
    QTest::addColumn<Feed>("feed");
    QTest::addColumn<Kind>("result");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("dateWritten");
    QTest::addColumn<Millis>("shownFor"); // 0: stays

    // Taken from the parser, so the row holds whatever wording the JSON library uses for the cut
    // document.
    const QString decodingError = GitHubReleaseParser::parse(malformedDocument).error().description;
    // The date is written once a document has been fetched whole, even one that can't be decoded.
    // An HTTP error, a body over the limit, no connection or a refused address leave the old date.
    // An available release has no time limit, up to date shows for 4 s and an error for 6 s.
    QTest::newRow("newer") << Feed::newer << Kind::Available << QString() << true << 0ms;
    QTest::newRow("equal") << Feed::equal << Kind::UpToDate << QString() << true << 4000ms;
    QTest::newRow("draft") << Feed::draft << Kind::UpToDate << QString() << true << 4000ms;
    QTest::newRow("403") << Feed::forbidden << Kind::Error << u"GitHub returned HTTP 403."_qs << false << 6000ms;
    QTest::newRow("malformed") << Feed::malformed << Kind::Error << decodingError << true << 6000ms;
    QTest::newRow("oversize") << Feed::oversize << Kind::Error << u"The update feed is larger than 1 MiB."_qs << false
                              << 6000ms;
    // The text is that of the network error itself, passed on unchanged.
    QTest::newRow("unreachable") << Feed::unreachable << Kind::Error << u"Connection refused"_qs << false << 6000ms;
    QTest::newRow("insecure host")
        << Feed::insecureHost << Kind::Error
        << UpdaterError::insecureFeedAddress(QUrl(u"http://updates.example.com"_qs)).description << false << 6000ms;
}

void tst_AppUpdater::userCheck()
{
    QFETCH(Feed, feed);
    QFETCH(Kind, result);
    QFETCH(QString, message);
    QFETCH(bool, dateWritten);
    QFETCH(Millis, shownFor);

    // An automatic check would skip this date; a user-started one runs and rewrites it.
    const QDateTime elevenHoursAgo = m_clock->now().addSecs(-11 * 3600);
    // Stored before the updater is made, so that an unchanged date can be told from a rewritten
    // one.
    storeCheckDate(elevenHoursAgo);
    serve(feed);
    m_updater = makeUpdater();
    // Holds the kind at the moment of each change. A spy would only count the signals, and a state
    // passed through quickly would be missed.
    QList<Kind> kinds;
    connect(m_updater.get(), &AppUpdater::stateKindChanged, this, [&] { kinds.append(m_updater->stateKind()); });

    m_updater->handlePrimaryAction();
    // Two changes are due: to checking, and to the result. The list is then compared as a whole,
    // so a detour through another state fails.
    QTRY_COMPARE(kinds.size(), 2);
    QCOMPARE(kinds, (QList<Kind> { Kind::Checking, result }));
    QCOMPARE(m_updater->errorMessage(), message);
    // A failed check has no release page, and that is what makes the next press retry instead of
    // opening a page.
    QVERIFY(m_updater->errorReleaseURL().isEmpty());
    if (result == Kind::Available) {
        QCOMPARE(m_updater->state().release(), GitHubReleaseParser::parse(newerDocument).value());
        QCOMPARE(m_updater->releaseVersion(), u"1.4.0"_qs);
    }
    // Virtual time stands still while the real request runs, so the written date equals now()
    // exactly.
    QCOMPARE(storedCheckDate(), dateWritten ? m_clock->now() : elevenHoursAgo);

    if (shownFor == 0ms) {
        // A whole day without a change shows that no reset is pending for this result.
        m_clock->advance(24h);
        QCOMPARE(m_updater->stateKind(), result);
        return;
    }
    // Both sides of the limit are tested: with 4000 ms the result still stands at 3999 ms and is
    // gone at 4000 ms.
    m_clock->advance(shownFor - 1ms);
    QCOMPARE(m_updater->stateKind(), result);
    m_clock->advance(1ms);
    QCOMPARE(kinds, (QList<Kind> { Kind::Checking, result, Kind::Idle }));
}

void tst_AppUpdater::automaticCheck_data()
{
    QTest::addColumn<State>("initial");
    QTest::addColumn<Feed>("feed");
    QTest::addColumn<Kind>("result");

    // An error without a release page, as a failed check leaves it.
    const State failed = State::error(u"GitHub returned HTTP 500."_qs);
    // A newer release replaces idle, up to date and error alike. The other rows keep their
    // starting state, since an automatic check that finds nothing or fails isn't shown.
    QTest::newRow("idle, newer") << State::idle() << Feed::newer << Kind::Available;
    QTest::newRow("up to date, newer") << State::upToDate() << Feed::newer << Kind::Available;
    QTest::newRow("error, newer") << failed << Feed::newer << Kind::Available;
    QTest::newRow("idle, equal") << State::idle() << Feed::equal << Kind::Idle;
    QTest::newRow("idle, draft") << State::idle() << Feed::draft << Kind::Idle;
    QTest::newRow("idle, 403") << State::idle() << Feed::forbidden << Kind::Idle;
    QTest::newRow("idle, malformed") << State::idle() << Feed::malformed << Kind::Idle;
    QTest::newRow("idle, unreachable") << State::idle() << Feed::unreachable << Kind::Idle;
    QTest::newRow("error, 403") << failed << Feed::forbidden << Kind::Error;
}

void tst_AppUpdater::automaticCheck()
{
    QFETCH(State, initial);
    QFETCH(Feed, feed);
    QFETCH(Kind, result);

    serve(feed);
    m_updater = makeUpdater(u"1.2.0"_qs, initial);
    // Set up after construction, so it counts only what the automatic check causes.
    QSignalSpy changes(m_updater.get(), &AppUpdater::stateChanged);
    m_updater->startAutomaticChecks();
    // Ends at the very instant of the first check, and runUntil() waits until that check has
    // finished.
    QVERIFY(runUntil(AppUpdater::firstCheckDelay));

    // An automatic check doesn't show itself as checking, so a release found gives exactly one
    // change, straight to available.
    QCOMPARE(m_updater->stateKind(), result);
    // Nothing found, or a failure: not a single notification.
    QCOMPARE(changes.count(), result == Kind::Available ? 1 : 0);
    // Compares the whole state and not just its kind, so an error must keep its message as well.
    if (result != Kind::Available) QCOMPARE(m_updater->state(), initial);
}

void tst_AppUpdater::automaticSchedule_data()
{
    QTest::addColumn<State>("initial");
    QTest::addColumn<std::optional<QDateTime>>("lastCheck");
    QTest::addColumn<Feed>("feed");
    QTest::addColumn<Millis>("until");
    QTest::addColumn<QList<Millis>>("fetches");

    // The table is filled before init() makes the test's clock, so the dates come from a clock of
    // their own. This works because a new VirtualClock starts at the same moment each time.
    const QDateTime start = VirtualClock().now();
    const Millis first = AppUpdater::firstCheckDelay;
    const Millis hour = AppUpdater::checkPeriod;
    const Millis spacing = AppUpdater::minimumCheckSpacing;
    // Long enough for the latest second fetch in the table: one put off by an hour, followed by
    // the full spacing.
    const Millis until = first + hour + spacing;
    // A negative span gives a date in the future: ago(-48h) is two days ahead.
    const auto ago = [&](Millis m) { return std::optional(start.addMSecs(-m.count())); };

    // No stored date means the first run fetches. That writes the date, and the hourly runs in
    // between skip until the spacing has passed.
    QTest::newRow("never checked") << State::idle() << std::optional<QDateTime>() << Feed::equal << until
                                   << QList<Millis> { first, first + spacing };
    // At the first run the date is 11 h plus the delay old, still under 12 h, so it is skipped. An
    // hour later it is over 12 h and the fetch goes out.
    QTest::newRow("11 h ago") << State::idle() << ago(11h) << Feed::equal << until
                              << QList<Millis> { first + hour, first + hour + spacing };
    // The limit is inclusive: a date exactly 12 h old when the loop first wakes counts as due.
    QTest::newRow("12 h ago at the first run")
        << State::idle() << ago(12h - first) << Feed::equal << until << QList<Millis> { first, first + spacing };
    // One second younger than in the row before, which costs a whole period: the loop next looks
    // an hour later.
    QTest::newRow("a second short of 12 h") << State::idle() << ago(12h - first - 1s) << Feed::equal << until
                                            << QList<Millis> { first + hour, first + hour + spacing };
    // A date ahead of the clock counts as due. Waiting for it to age would stop the checks for 48
    // h and the spacing on top.
    QTest::newRow("date in the future") << State::idle() << ago(-48h) << Feed::equal << until
                                        << QList<Millis> { first, first + spacing };
    // A 403 writes no date, so nothing holds back the next hourly run: fetches at the first delay,
    // one hour and two hours after it.
    QTest::newRow("403 retries hourly") << State::idle() << std::optional<QDateTime>() << Feed::forbidden
                                        << first + 2 * hour << QList<Millis> { first, first + hour, first + 2 * hour };
    // The document arrived, so its date is written although it can't be read. The next two hourly
    // runs find it too recent.
    QTest::newRow("malformed counts as fetched") << State::idle() << std::optional<QDateTime>() << Feed::malformed
                                                 << first + 2 * hour << QList<Millis> { first };
    QTest::newRow("up to date shown") << State::upToDate() << std::optional<QDateTime>() << Feed::equal << first + hour
                                      << QList<Millis> { first };
    // With a release already on offer the loop keeps running but asks for nothing. The same holds
    // below while a check is under way.
    QTest::newRow("available: none") << State::available(*GitHubReleaseParser::parse(newerDocument).value())
                                     << std::optional<QDateTime>() << Feed::equal << until << QList<Millis> {};
    QTest::newRow("checking: none") << State::checking() << std::optional<QDateTime>() << Feed::equal << until
                                    << QList<Millis> {};
}

void tst_AppUpdater::automaticSchedule()
{
    QFETCH(State, initial);
    QFETCH(std::optional<QDateTime>, lastCheck);
    QFETCH(Feed, feed);
    QFETCH(Millis, until);
    QFETCH(QList<Millis>, fetches);

    // Must be stored before the loop starts, because the loop decides by this date whether to
    // fetch.
    if (lastCheck) storeCheckDate(*lastCheck);
    serve(feed);
    m_updater = makeUpdater(u"1.2.0"_qs, initial);
    m_updater->startAutomaticChecks();
    m_updater->startAutomaticChecks(); // a second start adds nothing
    // One sleeper is the single loop. It also shows that a starting state of up to date, handed to
    // the constructor, has no reset of its own pending.
    QCOMPARE(m_clock->sleepers(), 1);
    QVERIFY(runUntil(until));

    QList<Millis> times;
    for (const FeedServer::Request &r : std::as_const(m_server->requests))
        times.append(r.at);
    // Compares number and instants together, so an extra, a missing or a late fetch fails.
    QCOMPARE(times, fetches);
}

void tst_AppUpdater::automaticCheckLeavesErrorStanding()
{
    // A check that starts while an error shows cancels its reset, so the error stays until
    // the next action.
    serve(Feed::forbidden);
    m_updater = makeUpdater();
    // The loop is started first, so its first check falls due while the error of the user's check
    // is still on show.
    m_updater->startAutomaticChecks();
    m_updater->handlePrimaryAction();
    QTRY_COMPARE(m_updater->stateKind(), Kind::Error);
    m_clock->advance(AppUpdater::firstCheckDelay);
    // The second request proves that the automatic check really ran. Without it the error could be
    // standing just because nothing had happened.
    QTRY_COMPARE(m_server->requests.size(), 2);
    QTRY_COMPARE(m_clock->sleepers(), 2); // the loop again, and the cancelled reset
    // Far past the 6 s an error is normally shown. The cancelled reset wakes on the way and must
    // change nothing.
    QVERIFY(runUntil(1h));
    QCOMPARE(m_updater->stateKind(), Kind::Error);
}

void tst_AppUpdater::newerResetReplacesOlder()
{
    m_updater = makeUpdater();
    m_updater->handlePrimaryAction();
    QTRY_COMPARE(m_updater->stateKind(), Kind::UpToDate);
    // The second check starts at 2 s. The first reset was due at 4 s, the new one is due at 2 + 4
    // = 6 s.
    m_clock->advance(2s);
    m_updater->handlePrimaryAction();
    // A press switches to checking at once, so this waits for the second result and can't pass on
    // the first one.
    QTRY_COMPARE(m_updater->stateKind(), Kind::UpToDate);
    QCOMPARE(m_server->requests.size(), 2);

    m_clock->advance(2s); // the first reset's instant
    QCOMPARE(m_updater->stateKind(), Kind::UpToDate);
    // One millisecond before the 6 s are up, to show that the second result gets its full time.
    m_clock->advance(2s - 1ms);
    QCOMPARE(m_updater->stateKind(), Kind::UpToDate);
    m_clock->advance(1ms);
    QCOMPARE(m_updater->stateKind(), Kind::Idle);
}

void tst_AppUpdater::secondPressWhileChecking()
{
    m_updater = makeUpdater();
    // Nothing is processed between the two presses, so the second surely meets the updater in its
    // checking state.
    m_updater->handlePrimaryAction();
    m_updater->handlePrimaryAction();
    QTRY_COMPARE(m_updater->stateKind(), Kind::UpToDate);
    // A later check is the barrier: a second request of the first instant, were there one,
    // would have gone to the same server before it.
    m_clock->advance(AppUpdater::upToDateShownFor);
    m_updater->handlePrimaryAction();
    QTRY_COMPARE(m_server->requests.size(), 2);
    QTRY_COMPARE(m_updater->stateKind(), Kind::UpToDate);
    // The times tell which press caused which request: one at the start and one after the reset. A
    // duplicate from the first instant would stand second, with time 0.
    QCOMPARE(m_server->requests[0].at, Millis(0));
    QCOMPARE(m_server->requests[1].at, Millis(AppUpdater::upToDateShownFor));
}

// --- primary action ----------------------------------------------------------------------

void tst_AppUpdater::primaryAction_data()
{
    QTest::addColumn<State>("initial");
    QTest::addColumn<Kind>("after");
    QTest::addColumn<QList<QUrl>>("opened");
    QTest::addColumn<int>("requests");

    const AppRelease release = *GitHubReleaseParser::parse(newerDocument).value();
    const QUrl page = release.htmlURL;
    QTest::newRow("idle checks") << State::idle() << Kind::UpToDate << QList<QUrl> {} << 1;
    QTest::newRow("up to date checks") << State::upToDate() << Kind::UpToDate << QList<QUrl> {} << 1;
    // The same kind as the next row, but without a page. The page alone decides between a retry
    // and opening the browser.
    QTest::newRow("check error retries") << State::error(u"GitHub returned HTTP 403."_qs) << Kind::UpToDate
                                         << QList<QUrl> {} << 1;
    QTest::newRow("install error opens the page")
        << State::error(u"Downloaded update failed SHA-256 verification."_qs, page) << Kind::Idle
        << QList<QUrl> { page } << 0;
    // No app path is set in this test. With one, as in downloadShowsItsProgress, the same press
    // starts the download instead.
    QTest::newRow("available opens the page") << State::available(release) << Kind::Idle << QList<QUrl> { page } << 0;
    // While work is under way a press is ignored: the state stays, no page opens and no request
    // goes out.
    QTest::newRow("checking") << State::checking() << Kind::Checking << QList<QUrl> {} << 0;
    QTest::newRow("downloading") << State::downloading(release) << Kind::Downloading << QList<QUrl> {} << 0;
    QTest::newRow("installing") << State::installing(release) << Kind::Installing << QList<QUrl> {} << 0;
}

void tst_AppUpdater::primaryAction()
{
    QFETCH(State, initial);
    QFETCH(Kind, after);
    QFETCH(QList<QUrl>, opened);
    QFETCH(int, requests);

    m_updater = makeUpdater(u"1.2.0"_qs, initial);
    m_updater->handlePrimaryAction();
    // Checking must show as soon as the press returns. It also gives the next wait a meaning for
    // the row that starts as up to date and ends so.
    if (requests > 0) QCOMPARE(m_updater->stateKind(), Kind::Checking);
    QTRY_COMPARE(m_updater->stateKind(), after);
    QCOMPARE(m_opened, opened);
    // Read after the final state is reached. The rows with 0 requests show that opening a page
    // doesn't also check.
    QCOMPARE(m_server->requests.size(), requests);
}

void tst_AppUpdater::disabledUpdater()
{
    m_updater = makeUpdater(u"1.2.0"_qs, State::idle(), true);
    m_updater->startAutomaticChecks();
    // No sleeper means the automatic loop was not started at all.
    QCOMPARE(m_clock->sleepers(), 0);

    m_updater->handlePrimaryAction();
    // Up to date appears at once, without passing through checking, since no feed is asked. It is
    // reset after the usual 4 s.
    QCOMPARE(m_updater->stateKind(), Kind::UpToDate);
    m_clock->advance(4s - 1ms);
    QCOMPARE(m_updater->stateKind(), Kind::UpToDate);
    m_clock->advance(1ms);
    QCOMPARE(m_updater->stateKind(), Kind::Idle);

    // Two days cover many check periods, so a loop that had started in spite of the setting would
    // have been seen.
    m_clock->advance(48h);
    // Nothing left that could start a check.
    QCOMPARE(m_clock->sleepers(), 0);
    QVERIFY(m_server->requests.isEmpty());
    // No date is written either, because nothing was fetched.
    QVERIFY(!storedCheckDate().isValid());
}

// --- the request -------------------------------------------------------------------------

void tst_AppUpdater::feedRequest_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("userAgent");

    QTest::newRow("plain") << u"1.2.0"_qs << QByteArray("Halvane/1.2.0");
    QTest::newRow("suffix") << u"1.4.0-beta.2"_qs << QByteArray("Halvane/1.4.0-beta.2");
    // The line break and the blank are dropped and the rest is kept, so the text stays within the
    // one User-Agent line.
    QTest::newRow("line break cannot add a header")
        << u"1.4.0-x\r\nX-Injected: 1"_qs << QByteArray("Halvane/1.4.0-xX-Injected:1");
}

void tst_AppUpdater::feedRequest()
{
    QFETCH(QString, version);
    QFETCH(QByteArray, userAgent);

    m_updater = makeUpdater(version);
    m_updater->handlePrimaryAction();
    // The served release 1.2.0 is not newer than any of the versions in the table, so all rows end
    // the same way.
    QTRY_COMPARE(m_updater->stateKind(), Kind::UpToDate);

    QCOMPARE(m_server->requests.size(), 1);
    const FeedServer::Request &request = m_server->requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, feedPath.toUtf8());
    // Names are looked up in lower case, as read() stores them.
    QCOMPARE(request.headers.value("accept"), QByteArray("application/vnd.github+json"));
    QCOMPARE(request.headers.value("user-agent"), userAgent);
    // read() splits at line breaks as a real server would, so a header smuggled in through the
    // version would have an entry of its own.
    QVERIFY(!request.headers.contains("x-injected"));
}

// --- notification ------------------------------------------------------------------------

void tst_AppUpdater::notifications_data()
{
    QTest::addColumn<State>("from");
    QTest::addColumn<State>("to");
    QTest::addColumn<QList<int>>("counts"); // state, kind, release version, message, release URL

    AppRelease release = *GitHubReleaseParser::parse(newerDocument).value();
    AppRelease sameVersionOtherNotes = release;
    // Only the notes differ. The state as a whole is then unequal, while the version shown is the
    // same, so just the general signal is due.
    sameVersionOtherNotes.notes = u"Other notes."_qs;
    AppRelease later = release;
    later.version = SemanticVersion { 1, 5, 0 };
    const QUrl page(u"https://github.com/tessmoor/halvane/releases/tag/v1.4.0"_qs);

    // Setting an equal state gives no signal at all, although it is a new object.
    QTest::newRow("equal") << State::error(u"a"_qs) << State::error(u"a"_qs) << QList<int> { 0, 0, 0, 0, 0 };
    QTest::newRow("idle to checking") << State::idle() << State::checking() << QList<int> { 1, 1, 0, 0, 0 };
    // The kind stays error, so views that follow only the kind hear nothing; the message signal
    // carries the change.
    QTest::newRow("other message") << State::error(u"a"_qs) << State::error(u"b"_qs) << QList<int> { 1, 0, 0, 1, 0 };
    QTest::newRow("page added") << State::error(u"a"_qs) << State::error(u"a"_qs, page) << QList<int> { 1, 0, 0, 0, 1 };
    // Both states hold the same release, so the version doesn't change and is not reported.
    QTest::newRow("available to downloading")
        << State::available(release) << State::downloading(release) << QList<int> { 1, 1, 0, 0, 0 };
    QTest::newRow("other notes") << State::available(release) << State::available(sameVersionOtherNotes)
                                 << QList<int> { 1, 0, 0, 0, 0 };
    QTest::newRow("later release") << State::available(release) << State::available(later)
                                   << QList<int> { 1, 0, 1, 0, 0 };
    // All five change: the version goes from empty to 1.4.0, and the message and the page become
    // empty again. Values that disappear are reported too.
    QTest::newRow("error to available") << State::error(u"a"_qs, page) << State::available(release)
                                        << QList<int> { 1, 1, 1, 1, 1 };
}

void tst_AppUpdater::notifications()
{
    QFETCH(State, from);
    QFETCH(State, to);
    QFETCH(QList<int>, counts);

    m_updater = makeUpdater(u"1.2.0"_qs, from);
    AppUpdater *u = m_updater.get();
    // One spy for each signal, so that a signal sent without a change of its own value is noticed
    // as well.
    QSignalSpy state(u, &AppUpdater::stateChanged);
    QSignalSpy kind(u, &AppUpdater::stateKindChanged);
    QSignalSpy version(u, &AppUpdater::releaseVersionChanged);
    QSignalSpy message(u, &AppUpdater::errorMessageChanged);
    QSignalSpy url(u, &AppUpdater::errorReleaseURLChanged);
    // The state is set directly, so no check, timer or network traffic adds signals of its own.
    u->setState(to);
    QCOMPARE(u->state(), to);
    QCOMPARE((QList<int> {
                 int(state.count()), int(kind.count()), int(version.count()), int(message.count()), int(url.count()) }),
        counts);
}

void tst_AppUpdater::destroyedWhileChecking()
{
    // The answer is kept back, so the check is certain to be still running when the updater is
    // destroyed.
    m_server->hold();
    m_updater = makeUpdater();
    // Two tasks are then pending, the sleeping loop and the check waiting for its answer. Both
    // must end without touching the updater.
    m_updater->startAutomaticChecks();
    m_updater->handlePrimaryAction();
    QTRY_COMPARE(m_server->requests.size(), 1);
    m_updater.reset();
    m_clock->advance(2h); // the loop wakes to find the updater gone
    // The loop has ended and not gone back to sleep.
    QCOMPARE(m_clock->sleepers(), 0);
}

void tst_AppUpdater::lateResultKeepsInstallation()
{
    m_server->hold();
    m_updater = makeUpdater();
    m_updater->handlePrimaryAction();
    // The request must have been sent before the state changes, or there would be no late answer
    // to test.
    QTRY_COMPARE(m_server->requests.size(), 1);
    const State downloading = State::downloading(*GitHubReleaseParser::parse(newerDocument).value());
    m_updater->setState(downloading); // as an installation would
    // The answer offers 1.4.0, which would turn a checking updater to available.
    m_server->answer(200, newerDocument);
    // The state must not change here, so it can't show when the answer has been handled. The
    // stored date can, as init() left it empty.
    QTRY_VERIFY(storedCheckDate().isValid()); // the answer was read
    QCOMPARE(m_updater->state(), downloading);
}

void tst_AppUpdater::overlappingChecks()
{
    // The automatic check is answered first; finding nothing, it must not take the row
    // back to idle while the user's check is still running.
    m_server->hold();
    m_updater = makeUpdater();
    QList<Kind> kinds;
    connect(m_updater.get(), &AppUpdater::stateKindChanged, this, [&] { kinds.append(m_updater->stateKind()); });
    m_updater->startAutomaticChecks();
    m_clock->advance(AppUpdater::firstCheckDelay);
    // Waits for the automatic request before the user presses. Held requests are answered in order
    // of arrival, so the automatic one gets its answer first.
    QTRY_COMPARE(m_server->requests.size(), 1);
    m_updater->handlePrimaryAction();
    QTRY_COMPARE(m_server->requests.size(), 2);
    // Releases both requests with the running version: nothing new for either check.
    m_server->answer(200, releaseDocument(u"v1.2.0"_qs));
    QTRY_COMPARE(m_updater->stateKind(), Kind::UpToDate);
    QTRY_COMPARE(m_clock->sleepers(), 2); // the loop, and the reset
    // If the automatic check had ended the user's, an idle would stand between the two.
    QCOMPARE(kinds, (QList<Kind> { Kind::Checking, Kind::UpToDate }));
}

// --- configuration -----------------------------------------------------------------------

void tst_AppUpdater::hostSetting_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("url"); // empty: refused
    QTest::addColumn<int>("errorKind");

    // No error expected. It lies outside the values of UpdaterError::Kind and is not compared in
    // the rows that have an address.
    const int none = -1;
    const int insecure = int(UpdaterError::Kind::insecureFeedAddress);
    const int invalid = int(UpdaterError::Kind::invalidFeedAddress);
    QTest::newRow("unset") << QString() << u"https://api.github.com"_qs + feedPath << none;
    // A host without a scheme gets https.
    QTest::newRow("bare host") << u"ghe.example.com"_qs << u"https://ghe.example.com"_qs + feedPath << none;
    // The port is kept and a lone slash at the end is dropped, so the path isn't joined with two
    // slashes.
    QTest::newRow("https with port") << u"https://ghe.example.com:8443/"_qs
                                     << u"https://ghe.example.com:8443"_qs + feedPath << none;
    QTest::newRow("http loopback") << u"http://127.0.40.1:8080"_qs << u"http://127.0.40.1:8080"_qs + feedPath << none;
    QTest::newRow("http loopback v6") << u"http://[::1]:8080"_qs << u"http://[::1]:8080"_qs + feedPath << none;
    // Plain HTTP needs a loopback address written as a number. A private network address doesn't
    // qualify, and neither does the name localhost, although it usually leads to the same place.
    QTest::newRow("http elsewhere") << u"http://api.github.com"_qs << QString() << insecure;
    QTest::newRow("http private address") << u"http://10.0.0.1"_qs << QString() << insecure;
    QTest::newRow("http localhost by name") << u"http://localhost:8080"_qs << QString() << insecure;
    QTest::newRow("other scheme") << u"ftp://api.github.com"_qs << QString() << invalid;
    // The setting names a host and no more: a path, user info or a query is refused even with
    // https, not silently cut off.
    QTest::newRow("with a path") << u"https://api.github.com/evil"_qs << QString() << invalid;
    QTest::newRow("with user info") << u"https://me@api.github.com"_qs << QString() << invalid;
    QTest::newRow("with a query") << u"https://api.github.com?x=1"_qs << QString() << invalid;
}

void tst_AppUpdater::hostSetting()
{
    QFETCH(QString, setting);
    QFETCH(QString, url);
    QFETCH(int, errorKind);

    // Works on the text alone, so no request goes out and the hosts need not exist.
    const Result<QUrl> result = AppUpdater::latestReleaseURL(setting);
    if (url.isEmpty()) {
        QVERIFY(!result.ok());
        QCOMPARE(int(*UpdaterError::kindOf(result.error())), errorKind);
        QVERIFY(result.error().description.contains(setting.section(u"://"_qs, 1)));
    } else {
        // The inner test keeps error() from being called on a result that has none.
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description));
        QCOMPARE(result.value(), QUrl(url));
    }
}

void tst_AppUpdater::versionSource_data()
{
    QTest::addColumn<QByteArray>("plist"); // empty: no file
    QTest::addColumn<QString>("buildVersion");
    QTest::addColumn<QString>("expected");

    // Wraps the given entries in a complete property list, so that a row states only what matters
    // to it. The identifier means the dictionary is never empty.
    const auto plist = [](const QByteArray &entries) -> QByteArray {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
    <key>CFBundleIdentifier</key><string>org.tessmoor.halvane</string>
)" + entries + "\n</dict>\n</plist>\n";
    };
    QTest::newRow("Info.plist wins") << plist("<key>CFBundleShortVersionString</key><string>1.4.2</string>")
                                     << u"0.1.0"_qs << u"1.4.2"_qs;
    // Only a key at the top level counts. A reader that took the first match would return 9.9 from
    // the nested dictionary.
    QTest::newRow("after nested values") << plist(
        "<key>LSEnvironment</key><dict><key>CFBundleShortVersionString</key><string>9.9</string></dict>"
        "<key>CFBundleShortVersionString</key><string>1.4.2</string>")
                                         << u"0.1.0"_qs << u"1.4.2"_qs;
    // Without a usable entry in the file the version set at build time is taken. The same goes for
    // a number, for text that is no version, and for a missing file.
    QTest::newRow("no version entry") << plist("") << u"0.1.0"_qs << u"0.1.0"_qs;
    QTest::newRow("version not a string")
        << plist("<key>CFBundleShortVersionString</key><integer>2</integer>") << u"0.1.0"_qs << u"0.1.0"_qs;
    QTest::newRow("version does not parse")
        << plist("<key>CFBundleShortVersionString</key><string>beta</string>") << u"0.1.0"_qs << u"0.1.0"_qs;
    // The version text can be read before the XML breaks off, yet a file that doesn't end properly
    // is not used.
    QTest::newRow("broken XML") << QByteArray("<plist><dict><key>CFBundleShortVersionString</key><string>1.4.2")
                                << u"0.1.0"_qs << u"0.1.0"_qs;
    QTest::newRow("no Info.plist") << QByteArray() << u"0.1.0"_qs << u"0.1.0"_qs;
    // "unknown" is no version either, so the last resort is the fixed 1.2.0.
    QTest::newRow("neither") << QByteArray() << u"unknown"_qs << u"1.2.0"_qs;
}

void tst_AppUpdater::versionSource()
{
    QFETCH(QByteArray, plist);
    QFETCH(QString, buildVersion);
    QFETCH(QString, expected);

    QTemporaryDir app;
    QVERIFY(app.isValid());
    // The lookup starts from the directory of the program and finds the file next to it, in
    // Contents.
    QVERIFY(QDir(app.path()).mkpath(u"Halvane.app/bin"_qs));
    QVERIFY(QDir(app.path()).mkpath(u"Halvane.app/Contents"_qs));
    if (!plist.isEmpty()) {
        // The file object ends with this block, which writes out and closes the file before it is
        // read below.
        QFile file(app.filePath(u"Halvane.app/Contents/Info.plist"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(plist);
    }
    QCOMPARE(AppUpdater::runningVersionString(app.filePath(u"Halvane.app/bin"_qs), buildVersion), expected);
}

void tst_AppUpdater::constructorVersion()
{
    // Without a version the constructor looks it up itself, just as runningVersionString() does
    // with its defaults.
    const AppUpdater fromBuild(std::nullopt, State::idle(), true, *m_clock);
    QCOMPARE(fromBuild.currentVersionString(), AppUpdater::runningVersionString());

    // The text is kept as it was given, for showing, while comparisons with releases use 1.2.0
    // instead.
    const AppUpdater unparsable(u"nightly"_qs, State::idle(), true, *m_clock);
    QCOMPARE(unparsable.currentVersionString(), u"nightly"_qs);
    QCOMPARE(unparsable.currentVersion(), (SemanticVersion { 1, 2, 0 }));
}

// --- installation ------------------------------------------------------------------------

void tst_AppUpdater::installUpdate_data()
{
    QTest::addColumn<AppRelease>("release");
    QTest::addColumn<std::optional<QString>>("target");
    QTest::addColumn<Kind>("after");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("pageOpened");
    QTest::addColumn<int>("requests");

    // The other releases are copies of this one with a single field changed, so a row's outcome
    // comes from that field.
    const AppRelease newer = *GitHubReleaseParser::parse(newerDocument).value();
    const std::optional<QString> app = u"/opt/Halvane.app"_qs;
    AppRelease same = newer;
    same.version = SemanticVersion { 1, 2, 0 };
    AppRelease older = newer;
    older.version = SemanticVersion { 1, 1, 9 };
    AppRelease noImage = newer;
    noImage.dmgURL.reset();
    AppRelease insecure = newer;
    // Refused before anything is sent, which is why this row expects 0 requests.
    insecure.dmgURL = QUrl(u"http://updates.example.com/halvane.squashfs"_qs);
    AppRelease missing = newer;
    // The server runs before the tables are filled, so its port is known here. It has nothing at
    // this path and answers 404.
    missing.dmgURL = QUrl(m_server->origin() + u"/halvane.squashfs"_qs);

    // The state offers this release, yet the version is compared again on the press. Equal or
    // older ends in idle, with neither download nor page.
    QTest::newRow("the running version is never installed") << same << app << Kind::Idle << QString() << false << 0;
    QTest::newRow("an older one neither") << older << app << Kind::Idle << QString() << false << 0;
    // With no app to replace, or no image to download, the release page opens so that the user can
    // install by hand.
    QTest::newRow("outside an app directory: the page")
        << newer << std::optional<QString>() << Kind::Idle << QString() << true << 0;
    QTest::newRow("no image: the page") << noImage << app << Kind::Idle << QString() << true << 0;
    QTest::newRow("plain http elsewhere than loopback")
        << insecure << app << Kind::Error
        << u"Update download http://updates.example.com/halvane.squashfs refused: plain HTTP is allowed only for a "
           u"loopback address."_qs
        << false << 0;
    QTest::newRow("image answers 404") << missing << app << Kind::Error << u"GitHub returned HTTP 404."_qs << false
                                       << 1;
}

// The ways an installation ends before any image is opened; nothing of ours stays behind.
void tst_AppUpdater::installUpdate()
{
    QFETCH(AppRelease, release);
    QFETCH(std::optional<QString>, target);
    QFETCH(Kind, after);
    QFETCH(QString, message);
    QFETCH(bool, pageOpened);
    QFETCH(int, requests);

    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // The updater's temporary directories then land in a directory of this test's own, where
    // leftovers can be listed.
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    // A failing check returns from the function early, so the variable is restored by a guard and
    // not at the end.
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });

    m_updater = makeUpdater(u"1.2.0"_qs, State::available(release));
    m_updater->setTargetAppPath(target);
    bool quit = false;
    // Takes the place of quitting the program, which would end the test run, and shows whether it
    // was asked for.
    m_updater->setQuitter([&quit] { quit = true; });
    m_updater->handlePrimaryAction();
    // The starting state is available, so waiting for idle can't succeed before the press has been
    // handled.
    QTRY_COMPARE(m_updater->stateKind(), after);
    QCOMPARE(m_updater->errorMessage(), message);
    QCOMPARE(m_opened, pageOpened ? QList<QUrl> { release.htmlURL } : QList<QUrl> {});
    QCOMPARE(m_server->requests.size(), requests);
    // The image download must identify itself as the feed request does.
    if (requests > 0) QCOMPARE(m_server->requests.first().headers.value("user-agent"), QByteArray("Halvane/1.2.0"));
    // A failed download must remove its directory again, and the other endings must leave none.
    QCOMPARE(QDir(tmp.path()).entryList({ u"Halvane-Update-*"_qs }, QDir::Dirs), QStringList());
    QVERIFY(!quit);
    if (after == Kind::Error) {
        // A failed installation offers the release page and goes back to idle after 8 s.
        QCOMPARE(m_updater->errorReleaseURL(), release.htmlURL);
        // 7.9 s and then 0.1 s make the 8 s: still an error just before, idle on the dot. An error
        // from a check would be gone after 6 s.
        m_clock->advance(7900ms);
        QCOMPARE(m_updater->stateKind(), Kind::Error);
        m_clock->advance(100ms);
        QCOMPARE(m_updater->stateKind(), Kind::Idle);
    }
}

// While the image arrives the percentage changes; it is gone once the download ended.
void tst_AppUpdater::downloadShowsItsProgress()
{
    QTemporaryDir tmp;
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTmp); });

    AppRelease release = *GitHubReleaseParser::parse(newerDocument).value();
    release.dmgURL = QUrl(m_server->origin() + feedPath); // answers 200 with a body
    // Plain filler: the digest in the release belongs to other content, so the download succeeds
    // and only the verification fails.
    m_server->answer(200, QByteArray(300000, 'x'));
    m_updater = makeUpdater(u"1.2.0"_qs, State::available(release));
    m_updater->setTargetAppPath(u"/opt/Halvane.app"_qs);
    QList<int> seen;
    // Keeps each value as it is reported, since after the download only the final -1 could be
    // read.
    connect(m_updater.get(), &AppUpdater::downloadPercentChanged, this,
        [this, &seen] { seen.append(m_updater->downloadPercent()); });
    m_updater->handlePrimaryAction();
    // The download state shows as soon as the press returns, before any byte has arrived.
    QCOMPARE(m_updater->stateKind(), Kind::Downloading);
    // The digest cannot match: the image is removed and the row says so.
    QTRY_COMPARE(m_updater->stateKind(), Kind::Error);
    QCOMPARE(m_updater->errorMessage(), u"Downloaded update failed SHA-256 verification."_qs);
    // How many steps come in between depends on how the data arrives, so only the start at 0 and
    // the 100 are required.
    QVERIFY2(seen.size() >= 2 && seen.first() == 0 && seen.contains(100), qPrintable(QString::number(seen.size())));
    // -1 means that no download is running, which keeps it apart from one that stands at 0
    // percent.
    QCOMPARE(m_updater->downloadPercent(), -1);
    QCOMPARE(QDir(tmp.path()).entryList({ u"Halvane-Update-*"_qs }, QDir::Dirs), QStringList());
}

// Opening pages and quitting go through the hooks set above, so no GUI application is needed.
QTEST_GUILESS_MAIN(tst_AppUpdater)
#include "tst_AppUpdater.moc"
