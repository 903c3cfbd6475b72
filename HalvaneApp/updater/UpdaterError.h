// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"

#include <QUrl>

#include <optional>

// The updater's own failures, carried as Error values with domain `updater`; the
// description is the text the update row shows.
namespace UpdaterError {

enum class Kind {
    httpError,
    checksumMismatch,
    mountFailed,
    appMissingInDMG,
    invalidBundleIdentifier,
    signatureVerificationFailed,
    stagingFailed,
    insecureFeedAddress,
    invalidFeedAddress,
    insecureDownloadAddress,
};

// Status 0 stands for an answer that was not an HTTP response.
Error httpError(int statusCode);
Error checksumMismatch();
Error mountFailed();
Error appMissingInDMG();
Error invalidBundleIdentifier();
Error signatureVerificationFailed();
Error stagingFailed();
// The feed host setting asks for plain http to a host that is not loopback.
Error insecureFeedAddress(const QUrl &address);
// The feed host setting is not a scheme, host and optional port.
Error invalidFeedAddress(const QString &setting);

// A release's image address that is neither https nor plain http to a loopback host.
Error insecureDownloadAddress(const QUrl &address);

// The kind of an updater error, or none for errors from elsewhere.
std::optional<Kind> kindOf(const Error &error);

} // namespace UpdaterError
