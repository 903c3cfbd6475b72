#include "updater/AppUpdater.h"

#include "Clock.h"
#include "GitHubReleaseParser.h"
#include "HalvaneVersion.h"
#include "updater/BundleInfo.h"
#include "updater/UpdaterError.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDesktopServices>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QSettings>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

const auto feedPath = QStringLiteral("/repos/tessmoor/halvane/releases/latest");
const auto defaultFeedOrigin = QStringLiteral("https://api.github.com");
const auto fallbackVersion = QStringLiteral("1.2.0");

// Idle limit of any request without its own, the feed request's own idle limit, and the
// limit for a whole transfer.
constexpr auto sessionIdleTimeout = 15s;
constexpr auto feedRequestTimeout = 60s;
constexpr auto transferTimeout = 120s;
// Like the bodies of speakers, the feed is capped; a larger answer is abandoned.
constexpr qint64 maxFeedBytes = 1024 * 1024;

QSettings settings()
{
    return QSettings(QStringLiteral("Halvane"), QStringLiteral("Halvane"));
}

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
        if (c.unicode() > 0x20 && c.unicode() < 0x7f) agent += static_cast<char>(c.unicode());
    }
    return agent;
}

} // namespace

// --- State -------------------------------------------------------------------------------

AppUpdater::State AppUpdater::State::make(
    StateKind kind, std::optional<AppRelease> release, QString message, std::optional<QUrl> releaseURL)
{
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

AppUpdater::State AppUpdater::State::error(QString message, std::optional<QUrl> releaseURL)
{
    return make(StateKind::Error, std::nullopt, std::move(message), std::move(releaseURL));
}

// --- AppUpdater --------------------------------------------------------------------------

QString AppUpdater::feedHostKey()
{
    return QStringLiteral("Halvane.updateFeedHost");
}

QString AppUpdater::lastCheckDateKey()
{
    return QStringLiteral("Halvane.lastUpdateCheckDate");
}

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
{
    // No cache and an in-memory cookie jar: nothing of the session reaches the disk.
    m_session->setTransferTimeout(static_cast<int>(std::chrono::milliseconds(sessionIdleTimeout).count()));
}

AppUpdater::AppUpdater(std::optional<QString> currentVersionString, State initialState, bool disabled, QObject *parent)
    : AppUpdater(std::move(currentVersionString), std::move(initialState), disabled, Clock::system(), parent)
{
}

AppUpdater::~AppUpdater()
{
    // Aborting finishes each reply at once; the waiting checks see m_closing and end
    // without touching the half-destroyed updater.
    m_closing = true;
    const auto replies = m_session->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

void AppUpdater::setState(State state)
{
    if (state == m_state) return;
    const State old = std::exchange(m_state, std::move(state));
    if (old.kind() != m_state.kind()) Q_EMIT stateKindChanged();
    if (versionTextOf(old) != versionTextOf(m_state)) Q_EMIT releaseVersionChanged();
    if (old.message() != m_state.message()) Q_EMIT errorMessageChanged();
    if (old.releaseURL() != m_state.releaseURL()) Q_EMIT errorReleaseURLChanged();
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

void AppUpdater::openUrl(const QUrl &url)
{
    if (m_opener) m_opener(url);
}

void AppUpdater::startAutomaticChecks()
{
    if (m_disabled || m_autoCheckStarted) return;
    m_autoCheckStarted = true;
    runAutomaticChecks(QPointer<AppUpdater>(this), &m_clock);
}

QCoro::Task<> AppUpdater::runAutomaticChecks(QPointer<AppUpdater> self, Clock *clock)
{
    co_await clock->sleep(firstCheckDelay);
    for (;;) {
        if (!self) co_return;
        const StateKind kind = self->m_state.kind();
        const bool quiet = kind == StateKind::Idle || kind == StateKind::UpToDate || kind == StateKind::Error;
        if (quiet && self->isAutomaticCheckDue()) {
            co_await self->checkForUpdates(false);
            if (!self || self->m_closing) co_return;
        }
        co_await clock->sleep(checkPeriod);
    }
}

bool AppUpdater::isAutomaticCheckDue() const
{
    const QDateTime last = settings().value(lastCheckDateKey()).toDateTime();
    if (!last.isValid()) return true;
    const qint64 since = last.secsTo(m_clock.now());
    // A date in the future means the wall clock was set back; waiting for it to catch up
    // could stop the checks for years.
    return since < 0 || since >= minimumCheckSpacing.count();
}

QCoro::Task<> AppUpdater::checkForUpdates(bool userInitiated)
{
    const StateKind kind = m_state.kind();
    if (kind == StateKind::Checking || kind == StateKind::Downloading || kind == StateKind::Installing) co_return;
    cancelReset();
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
    if (!self || self->m_closing) co_return;
    // An installation that began meanwhile owns the row; a late check result never
    // replaces it.
    if (m_state.kind() == StateKind::Downloading || m_state.kind() == StateKind::Installing) co_return;

    if (!result) {
        if (userInitiated) {
            setState(State::error(result.error().description));
            scheduleReset(checkErrorShownFor);
        }
        co_return;
    }
    const std::optional<AppRelease> &release = result.value();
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

QCoro::Task<Result<std::optional<AppRelease>>> AppUpdater::fetchLatestRelease()
{
    if (!m_latestReleaseURL) m_latestReleaseURL = latestReleaseURL(settings().value(feedHostKey()).toString());
    if (!m_latestReleaseURL->ok()) co_return m_latestReleaseURL->error();
    const QUrl url = m_latestReleaseURL->value();

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setRawHeader("Accept", "application/vnd.github+json");
    request.setRawHeader("User-Agent", userAgent(m_currentVersionString));
    request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(feedRequestTimeout).count()));
    // Plain http is only for a loopback test feed; a redirect must not carry it elsewhere.
    if (url.scheme() == u"http")
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    QPointer<AppUpdater> self(this);
    QPointer<QNetworkReply> reply = m_session->get(request);
    const auto cleanup = qScopeGuard([reply] {
        if (reply) reply->deleteLater();
    });
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    limit.start(transferTimeout);
    bool oversize = false;
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [&oversize, reply](qint64 received, qint64 total) {
        if (received <= maxFeedBytes && total <= maxFeedBytes) return;
        oversize = true;
        reply->abort();
    });

    co_await reply.get();
    if (!self || self->m_closing || !reply)
        co_return Error { ErrorDomain::network, QNetworkReply::OperationCanceledError,
            QStringLiteral("The update check was cancelled."), 0, {} };
    if (timedOut)
        co_return Error { ErrorDomain::network, QNetworkReply::TimeoutError,
            QStringLiteral("The update check timed out."), 0, {} };
    if (oversize)
        co_return Error { ErrorDomain::network, QNetworkReply::UnknownContentError,
            QStringLiteral("The update feed is larger than 1 MiB."), 0, {} };

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        co_return UpdaterError::httpError(status.toInt());
    if (reply->error() != QNetworkReply::NoError)
        co_return Error { ErrorDomain::network, reply->error(), reply->errorString(), 0, {} };
    if (!status.isValid()) co_return UpdaterError::httpError(0);

    settings().setValue(lastCheckDateKey(), m_clock.now());
    co_return GitHubReleaseParser::parse(reply->readAll());
}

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

QCoro::Task<> AppUpdater::installUpdate(AppRelease release)
{
    const StateKind kind = m_state.kind();
    if (kind == StateKind::Checking || kind == StateKind::Downloading || kind == StateKind::Installing) co_return;
    cancelReset();
    // Installing in place is not built yet: the release page offers the download.
    openUrl(release.htmlURL);
    setState(State::idle());
}

void AppUpdater::scheduleReset(std::chrono::seconds after)
{
    resetAfter(QPointer<AppUpdater>(this), &m_clock, after, ++m_resetGeneration);
}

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

QString AppUpdater::runningVersionString(const QString &applicationDirPath, const QString &buildVersion)
{
    const Result<BundleInfo> bundle = BundleInfo::read(BundleInfo::plistPath(applicationDirPath));
    if (bundle.ok() && bundle->shortVersion && SemanticVersion::parse(*bundle->shortVersion))
        return bundle->shortVersion->trimmed();
    if (SemanticVersion::parse(buildVersion)) return buildVersion.trimmed();
    return fallbackVersion;
}
