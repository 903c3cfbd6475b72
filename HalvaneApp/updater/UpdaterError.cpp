// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/UpdaterError.h"

#include <QCoreApplication>

namespace UpdaterError {

namespace {
// Builds the updater's failures as plain Error values. The public factories pick a Kind and a
// translated text and hand both to make, which stores the enumerator's integer value as the code
// under the updater domain. kindOf goes the other way and reads the Kind back out of that code, so
// callers can branch on the kind without comparing translated text.
Error make(Kind kind, const QString &description)
{
    return Error { ErrorDomain::updater, static_cast<int>(kind), description, 0, {} };
}
} // namespace

Error httpError(int statusCode)
{
    // The number is filled in after translation, so one catalogue entry serves every status: 404
    // gives "GitHub returned HTTP 404."
    Error e = make(
        Kind::httpError, QCoreApplication::translate("UpdaterError", "GitHub returned HTTP %1.").arg(statusCode));
    // make takes no status, so it is set on the finished value, where callers can read it without
    // parsing the text.
    e.statusCode = statusCode;
    return e;
}

Error checksumMismatch()
{
    return make(Kind::checksumMismatch,
        QCoreApplication::translate("UpdaterError", "Downloaded update failed SHA-256 verification."));
}

Error mountFailed()
{
    return make(
        Kind::mountFailed, QCoreApplication::translate("UpdaterError", "Couldn\u2019t mount downloaded disk image."));
}

Error appMissingInDMG()
{
    return make(Kind::appMissingInDMG,
        QCoreApplication::translate("UpdaterError", "Halvane.app was not found in the disk image."));
}

Error invalidBundleIdentifier()
{
    return make(Kind::invalidBundleIdentifier,
        QCoreApplication::translate("UpdaterError", "Downloaded app has an unexpected bundle ID."));
}

Error signatureVerificationFailed()
{
    return make(Kind::signatureVerificationFailed,
        QCoreApplication::translate("UpdaterError", "Downloaded app signature check failed."));
}

Error stagingFailed()
{
    return make(
        Kind::stagingFailed, QCoreApplication::translate("UpdaterError", "Couldn\u2019t stage the downloaded app."));
}

Error insecureFeedAddress(const QUrl &address)
{
    // toDisplayString leaves out a password held in the URL, so it does not reach the update row.
    return make(Kind::insecureFeedAddress,
        QCoreApplication::translate(
            "UpdaterError", "Update feed %1 refused: plain HTTP is allowed only for a loopback address.")
            .arg(address.toDisplayString()));
}

Error invalidFeedAddress(const QString &setting)
{
    // The setting is quoted as text because it may not form a URL at all.
    return make(Kind::invalidFeedAddress,
        QCoreApplication::translate("UpdaterError", "Update feed address \u201C%1\u201D is not a valid https:// host.")
            .arg(setting));
}

Error insecureDownloadAddress(const QUrl &address)
{
    return make(Kind::insecureDownloadAddress,
        QCoreApplication::translate(
            "UpdaterError", "Update download %1 refused: plain HTTP is allowed only for a loopback address.")
            .arg(address.toDisplayString()));
}

std::optional<Kind> kindOf(const Error &error)
{
    // The domain is tested before the cast because codes are numbered per domain: 2 means
    // mountFailed only under the updater domain.
    if (error.domain != ErrorDomain::updater) return std::nullopt;
    return static_cast<Kind>(error.code);
}

} // namespace UpdaterError
