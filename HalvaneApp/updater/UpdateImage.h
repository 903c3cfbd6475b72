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

// What the app directory inside the image must be.
struct Expectation {
    QString identifier; // CFBundleIdentifier
    SemanticVersion version; // the release's; the signed manifest must say the same
    QList<QByteArray> trustedKeys;
};

// Opens `imagePath`, checks `Halvane.app` in it (present, identifier, signature) and copies it
// to `workDir`/Halvane.app keeping modes and times; the image is detached on every exit
// once it was opened. Returns the staged app directory, or mountFailed, appMissingInDMG,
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
