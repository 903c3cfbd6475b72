// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Result.h"
#include "SemanticVersion.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Opening a downloaded SquashFS image and taking the app directory out of it: mounted
// read-only with squashfuse (unmounted with fusermount -u), or, where FUSE is missing,
// extracted with unsquashfs into the work directory. Everything here blocks on files and
// child processes: run it off the main thread.
namespace UpdateImage {

// Far above a real release; an image that unpacks to more is refused before a byte is written.
inline constexpr qint64 maxAppBytes = 1024LL * 1024 * 1024;
inline constexpr qint64 maxInfoPlistBytes = 64 * 1024;

// What the app directory inside the image must be.
struct Expectation {
    QString identifier; // CFBundleIdentifier
    SemanticVersion version; // the release's; the signed manifest must say the same
    QList<QByteArray> trustedKeys;
};

// Opens `imagePath`, checks `Halvane.app` in it (present, signature first, then identifier)
// and copies it to `workDir`/Halvane.app keeping times and the signed file modes, with every
// folder 0755; the image is detached on every exit once it was opened. Without FUSE only the
// signature folder is extracted first, then only the files the verified manifest lists,
// when they fit (maxAppBytes, the free space). Returns the staged app directory, or mountFailed, appMissingInDMG,
// invalidBundleIdentifier, signatureVerificationFailed, stagingFailed, or the platform's
// own error when a tool cannot be started.
Result<QString> extractAndVerifyApp(const QString &imagePath, const QString &workDir, const Expectation &expected);

// How an image is opened: mounted with FUSE, or extracted into the work directory.
enum class Opening { mount, extract };
// The same with the way of opening chosen by the caller (the one above picks mount when
// fuseAvailable()).
Result<QString> extractAndVerifyApp(
    const QString &imagePath, const QString &workDir, const Expectation &expected, Opening opening);

struct ProcessResult {
    int status = -1;
    QByteArray stdOut;
};
// Runs `program` with exactly `arguments`, standard error to the null device, to its end.
// An Error when it cannot be started.
Result<ProcessResult> runProcess(const QString &program, const QStringList &arguments);

// Whether this machine can mount with FUSE (the device opens, both tools are found).
bool fuseAvailable();

} // namespace UpdateImage
