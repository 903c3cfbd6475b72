// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/AppUpdater.h"

#include "Clock.h"
#include "GitHubReleaseParser.h"
#include "HalvaneVersion.h"
#include "updater/BundleInfo.h"
#include "updater/FileDigest.h"
#include "updater/SwapScript.h"
#include "updater/TrustedKeys.h"
#include "updater/UpdateImage.h"
#include "updater/UpdaterError.h"
#include "UserSettings.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QtConcurrent>
#include <QTimer>
#include <QUuid>

#include <unistd.h>

using namespace std::chrono_literals;

// Warnings (a failed check) on by default; QT_LOGGING_RULES="halvane.updater.info=true" shows
// each state and why.
Q_LOGGING_CATEGORY(lcUpdater, "halvane.updater", QtWarningMsg)

namespace {

// latestReleaseURL sets this as the whole path of the feed address, which is why it accepts only
// an origin with no path of its own.
const auto feedPath = QStringLiteral("/repos/tessmoor/halvane/releases/latest");
const auto defaultFeedOrigin = QStringLiteral("https://api.github.com");
// Used when neither the bundle nor the build gives a version that parses. The constructor falls
// back to the same 1.2.0 when the text it was handed does not parse.
const auto fallbackVersion = QStringLiteral("1.2.0");

// Idle limit of any request without its own, the feed request's own idle limit, and the
// limit for a whole transfer.
constexpr auto sessionIdleTimeout = 15s;
constexpr auto feedRequestTimeout = 60s;
// An idle limit starts over whenever data arrives, so a slow trickle could hold a request open
// indefinitely; this one counts from the start and is enforced by TransferLimit.
constexpr auto transferTimeout = 120s;
// Like the bodies of speakers, the feed is capped; a larger answer is abandoned.
constexpr qint64 maxFeedBytes = 1024 * 1024;
// A release image is tens of MiB; anything far beyond is not ours.
constexpr qint64 imageSizeLimit = 512LL * 1024 * 1024;
const auto imageFileName = QStringLiteral("Halvane.squashfs");

// States without a release give an empty text, so setState can compare two states without first
// asking which kinds they are.
QString versionTextOf(const AppUpdater::State &state)
{
    return state.release() ? state.release()->version.description() : QString();
}

// The version goes into a header: keep only visible ASCII so a version text from a bundle
// can never add header lines.
QByteArray userAgent(const QString &versionString)
{
    QByteArray agent = "Halvane/";
    for (const QChar c : versionString) {
        // Spaces, line breaks and non-ASCII characters are dropped, not replaced: "1.2.0\r\nX: y"
        // becomes "Halvane/1.2.0X:y".
        if (c.unicode() > 0x20 && c.unicode() < 0x7f) agent += static_cast<char>(c.unicode());
    }
    return agent;
}

// A GET with the session's rules: the user agent, the per-request idle limit and, for plain
// http (a loopback test feed only), no redirect that could carry it to another origin.
QNetworkRequest sessionRequest(const QUrl &url, const QString &versionString)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", userAgent(versionString));
    // Overrides the 15 s set on the manager. Both the feed and the image request are built here,
    // so each may go 60 s without progress before Qt ends it.
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(feedRequestTimeout).count()));
    // An https request keeps Qt's default policy, which in Qt 6 does not follow a redirect from
    // https down to http.
    if (url.scheme() == u"http")
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    return request;
}

// Aborts a reply whose whole transfer outlasts the session's limit.
class TransferLimit {
public:
    // The reply is the connection's context, so nothing fires once it is gone, and the timer dies
    // with this object when the coroutine leaves its scope. The object must therefore live across
    // the co_await on the reply.
    explicit TransferLimit(QNetworkReply *reply)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, reply, [this, reply] {
            // Set before the abort, because an aborted reply only reports "operation cancelled";
            // the flag is what lets the caller say "timed out" instead.
            m_timedOut = true;
            reply->abort();
        });
        m_timer.start(transferTimeout);
    }
    bool timedOut() const { return m_timedOut; }

private:
    QTimer m_timer;
    bool m_timedOut = false;
};

} // namespace

// --- State -------------------------------------------------------------------------------

AppUpdater::State AppUpdater::State::make(
    StateKind kind, std::optional<AppRelease> release, QString message, std::optional<QUrl> releaseURL)
{
    // Parts a factory does not pass keep their empty defaults, so a message or a release never
    // carries over from the state before.
    State s;
    s.m_kind = kind;
    s.m_release = std::move(release);
    s.m_message = std::move(message);
    s.m_releaseURL = std::move(releaseURL);
    return s;
}

AppUpdater::State AppUpdater::State::idle()
{
    return State();
}

AppUpdater::State AppUpdater::State::checking()
{
    return make(StateKind::Checking);
}

AppUpdater::State AppUpdater::State::upToDate()
{
    return make(StateKind::UpToDate);
}

AppUpdater::State AppUpdater::State::available(AppRelease release)
{
    return make(StateKind::Available, std::move(release));
}

AppUpdater::State AppUpdater::State::downloading(AppRelease release)
{
    return make(StateKind::Downloading, std::move(release));
}

AppUpdater::State AppUpdater::State::installing(AppRelease release)
{
    return make(StateKind::Installing, std::move(release));
}

// The address decides what the primary action does next: with one, it opens that page; without
// one, it checks again. A failed installation passes it, a failed check does not.
AppUpdater::State AppUpdater::State::error(QString message, std::optional<QUrl> releaseURL)
{
    return make(StateKind::Error, std::nullopt, std::move(message), std::move(releaseURL));
}

// --- AppUpdater --------------------------------------------------------------------------

AppUpdater::AppUpdater(
    std::optional<QString> currentVersionString, State initialState, bool disabled, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_currentVersionString(currentVersionString ? std::move(*currentVersionString) : runningVersionString())
    , m_currentVersion(SemanticVersion::parse(m_currentVersionString).value_or(SemanticVersion { 1, 2, 0 }))
    , m_disabled(disabled)
    , m_state(std::move(initialState))
    , m_session(std::make_unique<QNetworkAccessManager>())
    , m_opener([](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_quitter([] { QCoreApplication::quit(); })
    , m_targetAppPath(runningAppPath(QCoreApplication::applicationDirPath()))
{
    // No cache and an in-memory cookie jar: nothing of the session reaches the disk.
    m_session->setTransferTimeout(static_cast<int>(std::chrono::milliseconds(sessionIdleTimeout).count()));
}

AppUpdater::~AppUpdater()
{
    // Aborting finishes each reply at once; the waiting checks see m_closing and end
    // without touching the half-destroyed updater.
    m_closing = true;
    // Replies are children of the manager that made them, so this finds feed and image requests
    // alike.
    const auto replies = m_session->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

// The only place here that replaces the state after construction. The new state is in place before
// the first signal, so a slot reads new values, and stateChanged comes last. Going from available
// 1.3.0 to downloading 1.3.0 emits stateKindChanged and stateChanged, but not
// releaseVersionChanged.
void AppUpdater::setState(State state)
{
    // Setting an equal state is silent: no signal, no log line.
    if (state == m_state) return;
    const State old = std::exchange(m_state, std::move(state));
    if (old.kind() != m_state.kind()) Q_EMIT stateKindChanged();
    if (versionTextOf(old) != versionTextOf(m_state)) Q_EMIT releaseVersionChanged();
    if (old.message() != m_state.message()) Q_EMIT errorMessageChanged();
    if (old.releaseURL() != m_state.releaseURL()) Q_EMIT errorReleaseURLChanged();
    qCInfo(lcUpdater).noquote() << "state" << QMetaEnum::fromType<StateKind>().valueToKey(int(m_state.kind()))
                                << m_state.message();
    // A failed check is named where it fails; a failed installation here.
    if (m_state.kind() == StateKind::Error
        && (old.kind() == StateKind::Downloading || old.kind() == StateKind::Installing))
        qCWarning(lcUpdater).noquote() << "update failed:" << m_state.message();
    Q_EMIT stateChanged();
}

QString AppUpdater::releaseVersion() const
{
    return versionTextOf(m_state);
}

void AppUpdater::setUrlOpener(UrlOpener opener)
{
    m_opener = std::move(opener);
}

void AppUpdater::setQuitter(Quitter quitter)
{
    m_quitter = std::move(quitter);
}

// Without a path, installUpdate opens the release page instead of downloading.
void AppUpdater::setTargetAppPath(std::optional<QString> path)
{
    m_targetAppPath = std::move(path);
}

// The executable's folder must sit directly inside the bundle: "/opt/Halvane.app/bin" gives
// "/opt/Halvane.app", while "/home/me/build/bin" gives nothing, since "build" has no "app" suffix.
// A build run from its build folder thus has no bundle to replace.
std::optional<QString> AppUpdater::runningAppPath(const QString &applicationDirPath)
{
    const QString app = QDir::cleanPath(applicationDirPath + QStringLiteral("/.."));
    if (QFileInfo(app).suffix() != u"app") return std::nullopt;
    return app;
}

// runInstallation hands this to the image verification as the identifier expected of the new app.
QString AppUpdater::bundleIdentifier()
{
    return QStringLiteral("io.github.tessmoor.Halvane");
}

// 0 to 100 while the size of the download is known, -1 when it is not or when no download runs.
// Progress arrives far more often than the whole percent changes, so repeats are dropped.
void AppUpdater::setDownloadPercent(int percent)
{
    if (percent == m_downloadPercent) return;
    m_downloadPercent = percent;
    Q_EMIT downloadPercentChanged();
}

void AppUpdater::openUrl(const QUrl &url)
{
    if (m_opener) m_opener(url);
}

// Starts at most one loop per updater; further calls do nothing. The task is not awaited and runs
// on by itself.
void AppUpdater::startAutomaticChecks()
{
    if (m_disabled || m_autoCheckStarted) return;
    m_autoCheckStarted = true;
    runAutomaticChecks(QPointer<AppUpdater>(this), &m_clock);
}

// Takes a guarded pointer instead of using this, because the updater may be destroyed during any
// of the sleeps. The clock is passed on its own and must outlive the loop's pending sleep.
QCoro::Task<> AppUpdater::runAutomaticChecks(QPointer<AppUpdater> self, Clock *clock)
{
    co_await clock->sleep(firstCheckDelay);
    for (;;) {
        if (!self) co_return;
        const StateKind kind = self->m_state.kind();
        // An offered release is left standing, and a check or installation under way is not
        // disturbed. An error may be replaced, but only by a newer release, since automatic checks
        // report nothing else.
        const bool quiet = kind == StateKind::Idle || kind == StateKind::UpToDate || kind == StateKind::Error;
        if (quiet && self->isAutomaticCheckDue()) {
            co_await self->checkForUpdates(false);
            // The updater can go away during the request, so it is tested again before the next
            // round touches it.
            if (!self || self->m_closing) co_return;
        }
        co_await clock->sleep(checkPeriod);
    }
}

// The date is stored only after a successful answer, so with no date yet, or after failures, a
// check stays due and is tried again at the next period.
bool AppUpdater::isAutomaticCheckDue() const
{
    const QDateTime last = UserSettings::lastUpdateCheckDate();
    if (!last.isValid()) return true;
    const qint64 since = last.secsTo(m_clock.now());
    // A date in the future means the wall clock was set back; waiting for it to catch up
    // could stop the checks for years.
    return since < 0 || since >= minimumCheckSpacing.count();
}

// Runs for the button and for the automatic loop. Only a user-started check shows "checking", "up
// to date" or an error; an automatic one changes the state only when it finds a newer release.
QCoro::Task<> AppUpdater::checkForUpdates(bool userInitiated)
{
    const StateKind kind = m_state.kind();
    // An automatic check does not enter the Checking state, so this does not keep a user from
    // starting one while it runs.
    if (kind == StateKind::Checking || kind == StateKind::Downloading || kind == StateKind::Installing) co_return;
    cancelReset();
    // With the updater disabled no request is sent; a user who asks still gets an answer, which is
    // cleared again after a while.
    if (m_disabled) {
        if (userInitiated) {
            setState(State::upToDate());
            scheduleReset(upToDateShownFor);
        }
        co_return;
    }
    if (userInitiated) setState(State::checking());

    QPointer<AppUpdater> self(this);
    const Result<std::optional<AppRelease>> result = co_await fetchLatestRelease();
    // Must come first after the wait: the updater may be gone, or inside its destructor, and
    // everything below uses its members.
    if (!self || self->m_closing) co_return;
    // An installation that began meanwhile owns the row; a late check result never
    // replaces it.
    if (m_state.kind() == StateKind::Downloading || m_state.kind() == StateKind::Installing) co_return;

    if (!result) {
        qCWarning(lcUpdater).noquote() << "update check failed:" << result.error().description;
        if (userInitiated) {
            setState(State::error(result.error().description));
            scheduleReset(checkErrorShownFor);
        }
        co_return;
    }
    const std::optional<AppRelease> &release = result.value();
    // An empty result counts as up to date, and so does an equal or older version: running 1.2.0,
    // a 1.3.0 is offered but 1.2.0 is not. An offered release gets no scheduled reset and stays
    // until the user acts.
    if (release && m_currentVersion < release->version) {
        setState(State::available(*release));
        co_return;
    }
    if (userInitiated) {
        setState(State::upToDate());
        scheduleReset(upToDateShownFor);
    }
    // An automatic check that found nothing leaves the state as it is (it never changed
    // it), so it cannot undo what a user-started check showed in the meantime.
}

// Gives an error, an empty optional when the parser finds no release to offer, or the release. It
// changes no state itself; checkForUpdates decides what is shown.
QCoro::Task<Result<std::optional<AppRelease>>> AppUpdater::fetchLatestRelease()
{
    // Worked out on the first check and kept, an invalid setting's error included, so later checks
    // do not read the setting again.
    if (!m_latestReleaseURL) m_latestReleaseURL = latestReleaseURL(UserSettings::updateFeedHost());
    if (!m_latestReleaseURL->ok()) co_return m_latestReleaseURL->error();
    const QUrl url = m_latestReleaseURL->value();

    QNetworkRequest request = sessionRequest(url, m_currentVersionString);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/vnd.github+json");

    QPointer<AppUpdater> self(this);
    // Guarded because the reply belongs to the session and is destroyed along with it, possibly
    // while this coroutine waits.
    QPointer<QNetworkReply> reply = m_session->get(request);
    const auto cleanup = qScopeGuard([reply] {
        if (reply) reply->deleteLater();
    });
    const TransferLimit limit(reply);
    bool oversize = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&oversize, reply](qint64 received, qint64 total) {
        // The total is -1 when the server announces no length; then the count received so far does
        // the work. An announced 1048577 bytes is refused at the first progress signal, 1048576 is
        // allowed.
        if (received <= maxFeedBytes && total <= maxFeedBytes) return;
        oversize = true;
        reply->abort();
    });

    co_await reply.get();
    if (!self || self->m_closing || !reply)
        co_return Error { ErrorDomain::network, QNetworkReply::OperationCanceledError,
            QCoreApplication::translate("AppUpdater", "The update check was cancelled."), 0, {} };
    // The timeout and size flags are tested before the reply's own error, since both end in an
    // abort that would otherwise be shown as a cancelled operation.
    if (limit.timedOut())
        co_return Error { ErrorDomain::network, QNetworkReply::TimeoutError,
            QCoreApplication::translate("AppUpdater", "The update check timed out."), 0, {} };
    if (oversize)
        co_return Error { ErrorDomain::network, QNetworkReply::UnknownContentError,
            QCoreApplication::translate("AppUpdater", "The update feed is larger than 1 MiB."), 0, {} };

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Qt also turns many HTTP failures into reply errors, so the status is tested first to report
    // the code itself. Without any response, as when the host is not found, the status is invalid
    // and the reply's error is used.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        co_return UpdaterError::httpError(status.toInt());
    if (reply->error() != QNetworkReply::NoError)
        co_return Error { ErrorDomain::network, reply->error(), reply->errorString(), 0, {} };
    if (!status.isValid()) co_return UpdaterError::httpError(0);

    // Stored before parsing: an answer that cannot be parsed still counts as a check, while a
    // network or HTTP failure does not and leaves the next one due.
    UserSettings::setLastUpdateCheckDate(m_clock.now());
    co_return GitHubReleaseParser::parse(reply->readAll());
}

// One button for all states. The tasks started here are not awaited; their outcome shows through
// later state changes.
void AppUpdater::handlePrimaryAction()
{
    switch (m_state.kind()) {
    case StateKind::Available:
        installUpdate(*m_state.release());
        break;
    case StateKind::Idle:
    case StateKind::UpToDate:
        checkForUpdates(true);
        break;
    case StateKind::Error:
        // The page is copied out of the state before setState replaces it.
        if (const std::optional<QUrl> page = m_state.releaseURL()) {
            openUrl(*page);
            setState(State::idle());
        } else {
            checkForUpdates(true);
        }
        break;
    case StateKind::Checking:
    case StateKind::Downloading:
    case StateKind::Installing:
        break;
    }
}

// The release is taken by value because handlePrimaryAction passes the one held in m_state, which
// the first setState here replaces.
QCoro::Task<> AppUpdater::installUpdate(AppRelease release)
{
    const StateKind kind = m_state.kind();
    if (kind == StateKind::Checking || kind == StateKind::Downloading || kind == StateKind::Installing) co_return;
    cancelReset();
    // Never back to, or over, the running version whatever the feed says.
    if (!(m_currentVersion < release.version)) {
        setState(State::idle());
        co_return;
    }
    // Without an image to download, or a bundle to put it in, the user gets the release page and
    // the row goes back to idle.
    if (!release.dmgURL || !m_targetAppPath) {
        openUrl(release.htmlURL);
        setState(State::idle());
        co_return;
    }

    QPointer<AppUpdater> self(this);
    setState(State::downloading(release));
    const Result<bool> result = co_await runInstallation(release, *m_targetAppPath);
    if (!self || self->m_closing) co_return;
    // Clears the progress on every outcome, before the next state is shown.
    setDownloadPercent(-1);
    if (!result) {
        setState(State::error(result.error().description, release.htmlURL));
        scheduleReset(installErrorShownFor);
    } else if (*result) {
        // True means the swap script is running, so the app has to quit; the state stays
        // "installing" until it does. False means the image was opened on the desktop and the app
        // carries on.
        if (m_quitter) m_quitter();
    } else {
        setState(State::idle());
    }
}

// Steps in order: check the address, make a private work folder, download, compare the digest,
// verify and extract, launch the swap. The first failure ends it with an error. Arguments are
// copies, as the coroutine can outlast its caller's data.
QCoro::Task<Result<bool>> AppUpdater::runInstallation(AppRelease release, QString target)
{
    const QUrl url = *release.dmgURL;
    // The address comes from the feed's answer, so it is tested apart from the feed's own: https,
    // or http to a literal loopback address such as 127.0.0.1.
    if (url.scheme() != u"https" && !(url.scheme() == u"http" && QHostAddress(url.host()).isLoopback()))
        co_return UpdaterError::insecureDownloadAddress(url);

    const QString workDir = QDir::tempPath() + QStringLiteral("/Halvane-Update-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Ours alone (0700), and never one that already exists.
    if (!QDir().mkpath(QDir::tempPath())
        || !QDir().mkdir(workDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        co_return Error { ErrorDomain::other, 0,
            QCoreApplication::translate("AppUpdater", "Couldn\u2019t create the folder %1.").arg(workDir), 0, {} };
    const QString image = workDir + u'/' + imageFileName;
    // The work folder goes on every outcome but the two that hand it on.
    auto removeWork = qScopeGuard([workDir] { QDir(workDir).removeRecursively(); });

    QPointer<AppUpdater> self(this);
    if (const Result<void> downloaded = co_await downloadImage(url, image); !downloaded) co_return downloaded.error();
    // The error given here is not shown to anyone: installUpdate returns before reading the result
    // when the updater is closing.
    if (!self || self->m_closing) co_return UpdaterError::stagingFailed();

    // A release without a digest skips this step; the verification during extraction runs in both
    // cases. Hashing goes to a worker thread, as reading a large image would freeze the interface.
    if (release.dmgSHA256) {
        // Started apart from the co_await: GCC 12 destroys temporaries of a co_await
        // expression twice.
        QFuture<Result<QString>> hashing = QtConcurrent::run([image]() -> Result<QString> {
            try {
                return FileDigest::sha256Hex(image);
            } catch (const std::exception &) {
                return UpdaterError::stagingFailed();
            }
        });
        const Result<QString> digest = co_await hashing;
        if (!self || self->m_closing) co_return UpdaterError::stagingFailed();
        if (!digest) co_return digest.error();
        if (*digest != *release.dmgSHA256) co_return UpdaterError::checksumMismatch();
    }

    // A folder we cannot write to: hand the image to the desktop and leave it there.
    const QString folder = QFileInfo(target).absolutePath();
    // The folder around the bundle is tested, not the bundle: replacing a directory entry needs
    // write permission on its parent. For "/opt/Halvane.app" that is "/opt".
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        removeWork.dismiss();
        openUrl(QUrl::fromLocalFile(image));
        co_return false;
    }

    setState(State::installing(release));
    const UpdateImage::Expectation expected { bundleIdentifier(), release.version, TrustedKeys::builtIn() };
    // An allocation that fails on the way ends in the error state, never in "installing".
    QFuture<Result<QString>> extraction = QtConcurrent::run([image, workDir, expected]() -> Result<QString> {
        try {
            return UpdateImage::extractAndVerifyApp(image, workDir, expected);
        } catch (const std::exception &) {
            return UpdaterError::stagingFailed();
        }
    });
    const Result<QString> staged = co_await extraction;
    if (!self || self->m_closing) co_return UpdaterError::stagingFailed();
    if (!staged) co_return staged.error();

    // If the launch fails, the guard is still armed and deletes the staged app with the work
    // folder; only a successful launch passes the folder on.
    if (const Result<void> swap = SwapScript::launch(QCoreApplication::applicationPid(), *staged, target, workDir);
        !swap)
        co_return swap.error();
    removeWork.dismiss(); // the swap script removes it when done
    co_return true;
}

// Streams the body into the file and succeeds only if the whole of it was written. Partial files
// are left for the caller, whose guard removes the work folder.
QCoro::Task<Result<void>> AppUpdater::downloadImage(QUrl url, QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        co_return Error { ErrorDomain::other, static_cast<int>(file.error()), file.errorString(), 0, {} };

    QPointer<AppUpdater> self(this);
    setDownloadPercent(0);
    QPointer<QNetworkReply> reply = m_session->get(sessionRequest(url, m_currentVersionString));
    const auto cleanup = qScopeGuard([reply] {
        if (reply) reply->deleteLater();
    });
    bool tooLarge = false;
    bool writeFailed = false;
    // Written as it arrives: the image never sits in memory.
    const auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        // Tested before writing, so the file never grows past the limit, whatever length the
        // server announced.
        if (file.size() + chunk.size() > imageSizeLimit) {
            tooLarge = true;
            reply->abort();
        } else if (file.write(chunk) != chunk.size()) {
            // A short write, for instance on a full disk, stops the transfer at once; the file's
            // own error is reported after the wait.
            writeFailed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QObject::connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        // 50 MiB of 200 MiB gives 25. An unknown total arrives as -1 and is passed on as -1, which
        // also avoids a division by zero.
        setDownloadPercent(total > 0 ? static_cast<int>(std::clamp<qint64>(received * 100 / total, 0, 100)) : -1);
    });
    const TransferLimit limit(reply);

    co_await reply.get();
    if (!self || self->m_closing || !reply)
        co_return Error { ErrorDomain::network, QNetworkReply::OperationCanceledError,
            QCoreApplication::translate("AppUpdater", "The download was cancelled."), 0, {} };
    // Picks up bytes that came after the last readyRead. It has to run before the flags below are
    // tested, because it can set them itself.
    if (reply->error() == QNetworkReply::NoError) drain();
    if (limit.timedOut())
        co_return Error { ErrorDomain::network, QNetworkReply::TimeoutError,
            QCoreApplication::translate("AppUpdater", "The download timed out."), 0, {} };
    if (tooLarge)
        co_return Error { ErrorDomain::other, 0,
            QCoreApplication::translate("AppUpdater", "The downloaded image is too large."), 0, {} };
    if (writeFailed) co_return Error { ErrorDomain::other, static_cast<int>(file.error()), file.errorString(), 0, {} };

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        co_return UpdaterError::httpError(status.toInt());
    if (reply->error() != QNetworkReply::NoError)
        co_return Error { ErrorDomain::network, reply->error(), reply->errorString(), 0, {} };
    // A body shorter than announced was cut off on the way.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Without a Content-Length, as with a chunked answer, there is nothing to compare and this
    // test is skipped.
    if (length.isValid() && length.toLongLong() != file.size())
        co_return Error { ErrorDomain::network, QNetworkReply::RemoteHostClosedError,
            QCoreApplication::translate("AppUpdater", "The download ended early."), 0, {} };
    // Buffered bytes can still fail to reach the disk; closing the file in its destructor would
    // not report that.
    if (!file.flush())
        co_return Error { ErrorDomain::other, static_cast<int>(file.error()), file.errorString(), 0, {} };
    co_return Result<void>();
}

// Each call takes a new generation, so at most the latest reset still counts. If number 4 is
// waiting and another is scheduled as 5, number 4 wakes, sees the mismatch and ends.
void AppUpdater::scheduleReset(std::chrono::seconds after)
{
    resetAfter(QPointer<AppUpdater>(this), &m_clock, after, ++m_resetGeneration);
}

// The sleeping task is not stopped; it merely finds its number outdated when it wakes.
void AppUpdater::cancelReset()
{
    ++m_resetGeneration;
}

QCoro::Task<> AppUpdater::resetAfter(
    QPointer<AppUpdater> self, Clock *clock, std::chrono::seconds delay, quint64 generation)
{
    co_await clock->sleep(delay);
    if (!self || self->m_resetGeneration != generation) co_return;
    const StateKind kind = self->m_state.kind();
    // Only a passing message is cleared; an offer or a running installation is left alone even if
    // the generation still matches.
    if (kind == StateKind::UpToDate || kind == StateKind::Error) self->setState(State::idle());
}

Result<QUrl> AppUpdater::latestReleaseURL(const QString &hostSetting)
{
    const QString setting = hostSetting.trimmed();
    const QString origin = setting.isEmpty()      ? defaultFeedOrigin
        : setting.contains(QStringLiteral("://")) ? setting
                                                  : QStringLiteral("https://") + setting;
    QUrl url(origin, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only a bare origin passes, with an optional port and trailing slash. User info, a query, a
    // fragment or a path such as "/api" is refused instead of being silently dropped.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || !(url.path().isEmpty() || url.path() == u"/") || (scheme != u"https" && scheme != u"http"))
        return UpdaterError::invalidFeedAddress(setting);
    if (scheme == u"http" && !QHostAddress(url.host()).isLoopback()) return UpdaterError::insecureFeedAddress(url);
    url.setPath(feedPath);
    return url;
}

QString AppUpdater::runningVersionString()
{
    return runningVersionString(QCoreApplication::applicationDirPath(), QStringLiteral(HALVANE_BUILD_VERSION));
}

// Tries the bundle's version, then the build's, then the fixed fallback, taking the first that
// parses. An unreadable bundle or a malformed version therefore falls through to the next source
// without an error.
QString AppUpdater::runningVersionString(const QString &applicationDirPath, const QString &buildVersion)
{
    const Result<BundleInfo> bundle = BundleInfo::read(BundleInfo::plistPath(applicationDirPath));
    if (bundle.ok() && bundle->shortVersion && SemanticVersion::parse(*bundle->shortVersion))
        return bundle->shortVersion->trimmed();
    if (SemanticVersion::parse(buildVersion)) return buildVersion.trimmed();
    return fallbackVersion;
}
