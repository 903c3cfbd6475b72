// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AppRelease.h"
#include "Result.h"
#include "SemanticVersion.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class QNetworkAccessManager;

// Checks the latest release of Halvane's own repository, by hand and hourly in the
// background, and drives the update row through its states. One per process; lives and is
// called on the main thread only.
class AppUpdater : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one updater.")

    Q_PROPERTY(StateKind stateKind READ stateKind NOTIFY stateKindChanged)
    // The release of Available, Downloading and Installing as a version text ("1.4.0");
    // empty in the other states.
    Q_PROPERTY(QString releaseVersion READ releaseVersion NOTIFY releaseVersionChanged)
    // The message of Error; empty in the other states.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    // The release page of an Error from a failed installation; empty for a failed check.
    Q_PROPERTY(QUrl errorReleaseURL READ errorReleaseURL NOTIFY errorReleaseURLChanged)
    Q_PROPERTY(QString currentVersionString READ currentVersionString CONSTANT)
    // A disabled updater (demo mode, previews) never touches the network.
    Q_PROPERTY(bool disabled READ isDisabled CONSTANT)
    // How much of the image has arrived while Downloading, 0 to 100; -1 when unknown or in
    // any other state.
    Q_PROPERTY(int downloadPercent READ downloadPercent NOTIFY downloadPercentChanged)

public:
    // Capitalised because QML only sees enum values that begin with a capital letter.
    enum class StateKind { Idle, Checking, UpToDate, Available, Downloading, Installing, Error };
    Q_ENUM(StateKind)

    // One of the seven states with its payload; equal when kind and payload are equal.
    class State {
    public:
        State() = default; // idle

        static State idle();
        static State checking();
        static State upToDate();
        static State available(AppRelease release);
        static State downloading(AppRelease release);
        static State installing(AppRelease release);
        // `releaseURL` is the release page when an installation failed; none for a check.
        static State error(QString message, std::optional<QUrl> releaseURL = std::nullopt);

        StateKind kind() const { return m_kind; }
        // Set for Available, Downloading and Installing only.
        const std::optional<AppRelease> &release() const { return m_release; }
        // Error only; empty otherwise.
        const QString &message() const { return m_message; }
        // Error only, and only after a failed installation.
        const std::optional<QUrl> &releaseURL() const { return m_releaseURL; }

        bool operator==(const State &) const = default;

    private:
        static State make(StateKind kind, std::optional<AppRelease> release = std::nullopt, QString message = {},
            std::optional<QUrl> releaseURL = std::nullopt);

        StateKind m_kind = StateKind::Idle;
        std::optional<AppRelease> m_release;
        QString m_message;
        std::optional<QUrl> m_releaseURL;
    };

    // Opens a web address or file with the desktop's default handler.
    using UrlOpener = std::function<void(const QUrl &)>;
    // Ends the program once the swap script runs.
    using Quitter = std::function<void()>;

    static constexpr std::chrono::seconds firstCheckDelay { 5 };
    static constexpr std::chrono::seconds checkPeriod { 3600 };
    static constexpr std::chrono::seconds minimumCheckSpacing { 43200 };
    static constexpr std::chrono::seconds upToDateShownFor { 4 };
    static constexpr std::chrono::seconds checkErrorShownFor { 6 };
    static constexpr std::chrono::seconds installErrorShownFor { 8 };

    // Without `currentVersionString` the running version is runningVersionString().
    AppUpdater(std::optional<QString> currentVersionString, State initialState, bool disabled, Clock &clock,
        QObject *parent = nullptr);
    ~AppUpdater() override;

    const State &state() const { return m_state; }
    void setState(State state);

    StateKind stateKind() const { return m_state.kind(); }
    QString releaseVersion() const;
    QString errorMessage() const { return m_state.message(); }
    QUrl errorReleaseURL() const { return m_state.releaseURL().value_or(QUrl()); }
    QString currentVersionString() const { return m_currentVersionString; }
    SemanticVersion currentVersion() const { return m_currentVersion; }
    bool isDisabled() const { return m_disabled; }
    int downloadPercent() const { return m_downloadPercent; }

    // Replaces the desktop's default handler (tests record instead of launching a browser).
    void setUrlOpener(UrlOpener opener);
    // Replaces the application's quit (tests stay alive).
    void setQuitter(Quitter quitter);
    // The app directory an installation replaces: by default the running program's
    // (bin/halvane → its parent), none when that does not end in ".app".
    void setTargetAppPath(std::optional<QString> path);
    // Whether an available release is installed in place (else its page is opened).
    bool installsInPlace() const { return m_targetAppPath.has_value(); }
    static std::optional<QString> runningAppPath(const QString &applicationDirPath);

    // Starts the background loop once: first run after 5 s, then hourly, fetching only when
    // the last successful fetch is 12 hours old. Nothing when disabled.
    void startAutomaticChecks();
    // One check; a user-initiated one shows progress and its result in the row.
    QCoro::Task<> checkForUpdates(bool userInitiated);
    // The update row was pressed: starts what the state calls for and returns at once.
    Q_INVOKABLE void handlePrimaryAction();
    // Installs an available, newer release: download, digest, signature, staging, then the
    // swap script and quit. Failures end in Error with the release page; a release without
    // an image, or a program outside an app directory, opens the release page instead.
    QCoro::Task<> installUpdate(AppRelease release);
    // The CFBundleIdentifier an update's app directory must carry.
    static QString bundleIdentifier(); // "io.github.tessmoor.Halvane"

    // The feed address for a host setting: "https://api.github.com" when empty, a bare host
    // name means https; an error for plain http to anything but a loopback host, or for a
    // value that is not just scheme, host and port.
    static Result<QUrl> latestReleaseURL(const QString &hostSetting);

    // The running version: the app directory's ../Contents/Info.plist
    // CFBundleShortVersionString, else the build's version, else "1.2.0" — the first that
    // parses as a version.
    static QString runningVersionString();
    static QString runningVersionString(const QString &applicationDirPath, const QString &buildVersion);

Q_SIGNALS:
    // Any real change of state; the properties below have their own signals.
    void stateChanged();
    void stateKindChanged();
    void releaseVersionChanged();
    void errorMessageChanged();
    void errorReleaseURLChanged();
    void downloadPercentChanged();

private:
    static QCoro::Task<> runAutomaticChecks(QPointer<AppUpdater> self, Clock *clock);
    static QCoro::Task<> resetAfter(
        QPointer<AppUpdater> self, Clock *clock, std::chrono::seconds delay, quint64 generation);
    QCoro::Task<Result<std::optional<AppRelease>>> fetchLatestRelease();
    // True once the swap script runs; false when it returned to idle on the way.
    QCoro::Task<Result<bool>> runInstallation(AppRelease release, QString target);
    QCoro::Task<Result<void>> downloadImage(QUrl url, QString path);
    void setDownloadPercent(int percent);
    bool isAutomaticCheckDue() const;
    void scheduleReset(std::chrono::seconds after);
    void cancelReset();
    void openUrl(const QUrl &url);

    Clock &m_clock;
    QString m_currentVersionString;
    SemanticVersion m_currentVersion;
    bool m_disabled = false;
    State m_state;
    std::unique_ptr<QNetworkAccessManager> m_session;
    std::optional<Result<QUrl>> m_latestReleaseURL; // built on first use
    UrlOpener m_opener;
    Quitter m_quitter;
    std::optional<QString> m_targetAppPath;
    int m_downloadPercent = -1;
    bool m_autoCheckStarted = false;
    bool m_closing = false; // set while the destructor aborts requests in flight
    quint64 m_resetGeneration = 0; // a reset runs only if no newer one replaced it
};
