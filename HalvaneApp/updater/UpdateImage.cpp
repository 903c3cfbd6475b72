/*
 * Opens a SquashFS image, checks the app directory in it and leaves a copy in the work directory
 * for the swap. Control runs in a fixed order: mount or extract, refuse anything but a real
 * directory, compare the identifier, verify the signature, and copy last, so nothing is staged
 * before the checks pass. The external tools go through one runner that reports status and output,
 * and a scope guard undoes the opening on success and failure alike.
 */
#include "updater/UpdateImage.h"

#include "updater/BundleInfo.h"
#include "updater/BundleSignature.h"
#include "updater/UpdaterError.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// No tool we run should take long; a hung one must not keep the row in "installing".
constexpr int toolTimeoutMs = 5 * 60 * 1000;

QString fusermount()
{
    const QString three = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
    return three.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("fusermount")) : three;
}

Error toolMissing(const QString &name)
{
    return Error { ErrorDomain::other, 0, QStringLiteral("%1 was not found.").arg(name), 0, {} };
}

} // namespace

namespace UpdateImage {

Result<ProcessResult> runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // A tool that tries to read an answer gets end of file at once instead of waiting for a user.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return Error { ErrorDomain::other, static_cast<int>(process.error()), process.errorString(), 0, {} };
    QByteArray out;
    while (process.state() != QProcess::NotRunning) {
        // A false return can also mean that the process has just ended, hence the second look at
        // the state. The five minutes bound each wait for output, not the whole run.
        if (!process.waitForReadyRead(toolTimeoutMs) && process.state() != QProcess::NotRunning) {
            if (process.error() == QProcess::Timedout) {
                process.kill();
                // The exit status is settled only once the killed process has been reaped.
                process.waitForFinished();
                break;
            }
        }
        out += process.readAllStandardOutput();
    }
    // Picks up output that arrived between the last read in the loop and the exit.
    out += process.readAllStandardOutput();
    // A tool that crashed or was killed after the timeout gets -1, so a caller's single test for a
    // non-zero status covers those cases too.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return ProcessResult { status, out };
}

bool fuseAvailable()
{
    // The device node can exist and still refuse this user, so it is opened the way a mount needs
    // it, not just looked up.
    const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return !QStandardPaths::findExecutable(QStringLiteral("squashfuse")).isEmpty() && !fusermount().isEmpty();
}

Result<QString> extractAndVerifyApp(const QString &imagePath, const QString &workDir, const Expectation &expected)
{
    return extractAndVerifyApp(imagePath, workDir, expected, fuseAvailable() ? Opening::mount : Opening::extract);
}

Result<QString> extractAndVerifyApp(
    const QString &imagePath, const QString &workDir, const Expectation &expected, Opening opening)
{
    // Open the image: a read-only mount, or an extracted copy in the work directory.
    const bool useFuse = opening == Opening::mount;
    const QString mountPoint = workDir + (useFuse ? QStringLiteral("/mount") : QStringLiteral("/image"));
    if (useFuse) {
        const QString squashfuse = QStandardPaths::findExecutable(QStringLiteral("squashfuse"));
        if (squashfuse.isEmpty()) return toolMissing(QStringLiteral("squashfuse"));
        if (!QDir().mkpath(mountPoint)) return UpdaterError::mountFailed();
        const Result<ProcessResult> mounted = runProcess(squashfuse, { imagePath, mountPoint });
        if (!mounted) return mounted.error();
        if (mounted->status != 0) {
            QDir().rmdir(mountPoint);
            return UpdaterError::mountFailed();
        }
    } else {
        const QString unsquashfs = QStandardPaths::findExecutable(QStringLiteral("unsquashfs"));
        if (unsquashfs.isEmpty()) return toolMissing(QStringLiteral("unsquashfs"));
        const Result<ProcessResult> extracted = runProcess(unsquashfs,
            { QStringLiteral("-no-progress"), QStringLiteral("-no-xattrs"), QStringLiteral("-dest"), mountPoint,
                imagePath });
        if (!extracted) return extracted.error();
        if (extracted->status != 0) {
            // A failed run can leave part of the tree behind. The guard below does not exist yet,
            // so this branch cleans up itself.
            QDir(mountPoint).removeRecursively();
            return UpdaterError::mountFailed();
        }
    }
    // Detach on every exit from here on; its own failure is ignored.
    const auto detach = qScopeGuard([&] {
        if (useFuse) {
            (void)runProcess(fusermount(), { QStringLiteral("-u"), mountPoint });
            // Removes only an empty directory, so a mount that is still in place is left alone;
            // the extracted copy is ordinary files and needs the recursive removal.
            QDir().rmdir(mountPoint);
        } else {
            QDir(mountPoint).removeRecursively();
        }
    });

    const QString app = mountPoint + QStringLiteral("/Halvane.app");
    struct stat st { };
    // lstat does not follow links, so a symlink leading out of the image is seen as a link and
    // refused by the next test.
    if (::lstat(QFile::encodeName(app).constData(), &st) != 0) return UpdaterError::appMissingInDMG();
    if (!S_ISDIR(st.st_mode)) return UpdaterError::signatureVerificationFailed(); // a symlink or a file

    const Result<BundleInfo> info = BundleInfo::read(app + QStringLiteral("/Contents/Info.plist"));
    if (!info || info->identifier != expected.identifier) return UpdaterError::invalidBundleIdentifier();

    if (const Result<void> signature = BundleSignature::verify(app, expected.version, expected.trustedKeys); !signature)
        return signature.error();

    // A copy that keeps modes and times (the swap script copies the same way).
    const QString staged = workDir + QStringLiteral("/Halvane.app");
    // The target must not exist yet: cp -R into an existing directory would produce
    // Halvane.app/Halvane.app.
    const Result<ProcessResult> copied = runProcess(QStringLiteral("/bin/cp"),
        { QStringLiteral("-R"), QStringLiteral("--preserve=mode,timestamps"), QStringLiteral("--"), app, staged });
    if (!copied) return copied.error();
    if (copied->status != 0) return UpdaterError::stagingFailed();
    // Nothing to clear like a quarantine mark on Linux.
    return staged;
}

} // namespace UpdateImage
