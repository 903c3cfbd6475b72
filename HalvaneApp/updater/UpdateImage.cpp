// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/UpdateImage.h"

#include "updater/BundleInfo.h"
#include "updater/BundleSignature.h"
#include "updater/UpdaterError.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>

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

// Sets 0755 on `dir` and every folder below it (never following a symlink; there is none
// in a verified copy).
bool setFolderModes(const QString &dir)
{
    if (::chmod(QFile::encodeName(dir).constData(), 0755) != 0) return false;
    const QStringList names = QDir(dir).entryList(QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::NoDotAndDotDot);
    return std::all_of(
        names.cbegin(), names.cend(), [&](const QString &name) { return setFolderModes(dir + u'/' + name); });
}

// One line of `unsquashfs -lln`: "-rw-r--r-- 0/0   1234 2023-11-14 22:13 squashfs-root/PATH".
struct Listed {
    char type = '?';
    qint64 size = 0;
};

// The image's entries by path below its root, from its own listing (no file is written).
std::optional<QHash<QString, Listed>> listImage(const QString &unsquashfs, const QString &imagePath)
{
    const Result<UpdateImage::ProcessResult> listed
        = UpdateImage::runProcess(unsquashfs, { QStringLiteral("-lln"), QStringLiteral("-no-progress"), imagePath });
    if (!listed || listed->status != 0) return std::nullopt;
    static const QRegularExpression line(QStringLiteral(
        "^([-dlcbps])[-rwxsStT]{9} \\d+/\\d+ +(\\d+) \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d squashfs-root(/.*)?$"));
    QHash<QString, Listed> entries;
    for (const QByteArray &bytes : listed->stdOut.split('\n')) {
        if (bytes.isEmpty()) continue;
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(bytes));
        if (!match.hasMatch()) continue; // a name with a line break; it matches no listed path
        const QString path = match.captured(3).mid(1);
        if (path.isEmpty()) continue;
        bool ok = false;
        const qint64 size = match.captured(2).toLongLong(&ok);
        // Twice is a line forged by such a name.
        if (!ok || entries.contains(path)) return std::nullopt;
        entries.insert(path, Listed { match.captured(1).at(0).toLatin1(), size });
    }
    return entries;
}

bool extractPaths(const QString &unsquashfs, const QString &imagePath, const QString &dest, const QString &listFile,
    const QStringList &paths)
{
    QFile list(listFile);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    for (const QString &path : paths)
        list.write(path.toUtf8() + '\n');
    list.close();
    const Result<UpdateImage::ProcessResult> extracted = UpdateImage::runProcess(unsquashfs,
        { QStringLiteral("-no-progress"), QStringLiteral("-no-xattrs"), QStringLiteral("-force"),
            QStringLiteral("-dest"), dest, QStringLiteral("-extract-file"), listFile, imagePath });
    QFile::remove(listFile);
    return extracted && extracted->status == 0;
}

// Without FUSE: the signature folder's two files first, checked against the image's own
// listing; then, once the manifest is verified, only the files it lists, when their sizes
// fit the free space.
Result<void> extractSigned(
    const QString &imagePath, const QString &workDir, const QString &dest, const UpdateImage::Expectation &expected)
{
    const QString unsquashfs = QStandardPaths::findExecutable(QStringLiteral("unsquashfs"));
    if (unsquashfs.isEmpty()) return toolMissing(QStringLiteral("unsquashfs"));
    const std::optional<QHash<QString, Listed>> listing = listImage(unsquashfs, imagePath);
    if (!listing) return UpdaterError::mountFailed();
    const QString app = QStringLiteral("Halvane.app");
    if (!listing->contains(app)) return UpdaterError::appMissingInDMG();
    const Error failed = UpdaterError::signatureVerificationFailed();
    if (listing->value(app).type != 'd') return failed;
    const QString manifest = app + u'/' + BundleSignature::manifestPath();
    const QString signature = app + u'/' + BundleSignature::signaturePath();
    const Listed m = listing->value(manifest);
    const Listed sig = listing->value(signature);
    if (m.type != '-' || m.size > BundleSignature::manifestLimit || sig.type != '-'
        || sig.size != BundleSignature::signatureSize)
        return failed;
    const QString listFile = workDir + QStringLiteral("/extract-list");
    if (!extractPaths(unsquashfs, imagePath, dest, listFile, { manifest, signature }))
        return UpdaterError::mountFailed();
    const Result<QMap<QString, BundleSignature::Entry>> entries
        = BundleSignature::readManifest(dest + u'/' + app, expected.version, expected.trustedKeys);
    if (!entries) return entries.error();

    // Nothing in the app the manifest does not list or imply (the same as verify() asks of
    // a mounted one), every listed path a regular file, Info.plist small, the sum bounded.
    const QSet<QString> folders = BundleSignature::impliedFolders(*entries);
    for (auto it = listing->cbegin(); it != listing->cend(); ++it) {
        if (!it.key().startsWith(app + u'/')) continue;
        const QString inside = it.key().mid(app.size() + 1);
        const bool known = entries->contains(inside) || inside == BundleSignature::manifestPath()
            || inside == BundleSignature::signaturePath() || (it->type == 'd' && folders.contains(inside));
        if (!known) return failed;
    }
    qint64 total = 0;
    QStringList paths;
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
        const QString path = app + u'/' + it.key();
        const Listed entry = listing->value(path);
        // The extraction list takes patterns: a signed path never has their characters.
        if (entry.type != '-' || path.contains(QRegularExpression(QStringLiteral("[*?\\[\\]\\\\]")))) return failed;
        if (it.key() == u"Contents/Info.plist" && entry.size > UpdateImage::maxInfoPlistBytes)
            return UpdaterError::invalidBundleIdentifier();
        total += entry.size;
        paths.append(path);
    }
    const QStorageInfo space(workDir);
    if (total > UpdateImage::maxAppBytes || !space.isValid() || space.bytesAvailable() < total + 16 * 1024 * 1024)
        return UpdaterError::stagingFailed();
    if (!extractPaths(unsquashfs, imagePath, dest, listFile, paths)) return UpdaterError::mountFailed();
    return {};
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
    // Open the image: a read-only mount, or (the signature first) an extracted copy.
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
    }
    // Detach on every exit from here on; its own failure is ignored.
    const auto detach = qScopeGuard([&] {
        if (useFuse) {
            (void)runProcess(fusermount(), { QStringLiteral("-u"), mountPoint });
            QDir().rmdir(mountPoint);
        } else {
            QDir(mountPoint).removeRecursively();
        }
    });
    if (!useFuse) {
        if (const Result<void> extracted = extractSigned(imagePath, workDir, mountPoint, expected); !extracted)
            return extracted.error();
    }

    const QString app = mountPoint + QStringLiteral("/Halvane.app");
    struct stat st { };
    if (::lstat(QFile::encodeName(app).constData(), &st) != 0) return UpdaterError::appMissingInDMG();
    if (!S_ISDIR(st.st_mode)) return UpdaterError::signatureVerificationFailed(); // a symlink or a file

    // The signature before anything else of the app is read.
    if (const Result<void> signature = BundleSignature::verify(app, expected.version, expected.trustedKeys); !signature)
        return signature.error();
    const QString plist = app + QStringLiteral("/Contents/Info.plist");
    if (::lstat(QFile::encodeName(plist).constData(), &st) != 0 || st.st_size > maxInfoPlistBytes)
        return UpdaterError::invalidBundleIdentifier();
    const Result<BundleInfo> info = BundleInfo::read(plist);
    if (!info || info->identifier != expected.identifier) return UpdaterError::invalidBundleIdentifier();

    // A copy that keeps times and the files' signed modes; every folder gets 0755 whatever
    // the image said (the swap script copies these modes as they are).
    const QString staged = workDir + QStringLiteral("/Halvane.app");
    const Result<ProcessResult> copied = runProcess(QStringLiteral("/bin/cp"),
        { QStringLiteral("-R"), QStringLiteral("--preserve=mode,timestamps"), QStringLiteral("--"), app, staged });
    if (!copied) return copied.error();
    if (copied->status != 0 || !setFolderModes(staged)) {
        QDir(staged).removeRecursively();
        return UpdaterError::stagingFailed();
    }
    // Nothing to clear like a quarantine mark on Linux.
    return staged;
}

} // namespace UpdateImage
