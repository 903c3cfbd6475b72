#include "updater/UpdaterError.h"

namespace UpdaterError {

namespace {
Error make(Kind kind, const QString &description)
{
    return Error { ErrorDomain::updater, static_cast<int>(kind), description, 0, {} };
}
} // namespace

Error httpError(int statusCode)
{
    Error e = make(Kind::httpError, QStringLiteral("GitHub returned HTTP ") + QString::number(statusCode) + u'.');
    e.statusCode = statusCode;
    return e;
}

Error checksumMismatch()
{
    return make(Kind::checksumMismatch, QStringLiteral("Downloaded update failed SHA-256 verification."));
}

Error mountFailed()
{
    return make(Kind::mountFailed, QStringLiteral("Couldn\u2019t mount downloaded disk image."));
}

Error appMissingInDMG()
{
    return make(Kind::appMissingInDMG, QStringLiteral("Halvane.app was not found in the disk image."));
}

Error invalidBundleIdentifier()
{
    return make(Kind::invalidBundleIdentifier, QStringLiteral("Downloaded app has an unexpected bundle ID."));
}

Error signatureVerificationFailed()
{
    return make(Kind::signatureVerificationFailed, QStringLiteral("Downloaded app signature check failed."));
}

Error stagingFailed()
{
    return make(Kind::stagingFailed, QStringLiteral("Couldn\u2019t stage the downloaded app."));
}

Error insecureFeedAddress(const QUrl &address)
{
    return make(Kind::insecureFeedAddress,
        QStringLiteral("Update feed %1 refused: plain HTTP is allowed only for a loopback address.")
            .arg(address.toDisplayString()));
}

Error invalidFeedAddress(const QString &setting)
{
    return make(Kind::invalidFeedAddress,
        QStringLiteral("Update feed address \u201C%1\u201D is not a valid https:// host.").arg(setting));
}

Error insecureDownloadAddress(const QUrl &address)
{
    return make(Kind::insecureDownloadAddress,
        QStringLiteral("Update download %1 refused: plain HTTP is allowed only for a loopback address.")
            .arg(address.toDisplayString()));
}

std::optional<Kind> kindOf(const Error &error)
{
    if (error.domain != ErrorDomain::updater) return std::nullopt;
    return static_cast<Kind>(error.code);
}

} // namespace UpdaterError
