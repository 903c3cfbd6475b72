// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/BundleSignature.h"

#include "updater/FileDigest.h"
#include "updater/UpdaterError.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <sys/stat.h>

#include <memory>

namespace {

using BundleSignature::Entry;
using BundleSignature::manifestLimit;
using BundleSignature::signatureSize;

// Bits no folder or file of an installed program may carry: another user could replace
// what runs, or it would run with someone else's rights.
constexpr uint unsafeBits = S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH;

// One lstat: symlinks are seen as themselves, never followed.
bool lstatPath(const QString &path, struct stat *st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

// Keeps a joined appDir + '/' + path textually below appDir. "a/../b" fails on its middle part,
// "a//b" and "a/" on an empty one.
bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(QChar(0)) || path.contains(u'\\')) return false;
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts)
        if (part.isEmpty() || part == u"." || part == u"..") return false;
    return true;
}

// Upper-case digits are refused because verify() compares digests as text with the lower-case
// output of sha256Hex().
bool isLowerHex64(const QString &text)
{
    if (text.size() != 64) return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
    return true;
}

// Every entry below `root` by relative path, without following symlinks: regular files go
// to `files`, folders to `folders` (when given); a symlink or special file anywhere fails.
bool walk(const QString &root, const QString &relative, QStringList *files, QStringList *folders = nullptr)
{
    // QDir::System makes the listing include broken symlinks, FIFOs, sockets and devices. Without
    // it they would be skipped silently instead of failing the walk.
    QDir dir(relative.isEmpty() ? root : root + u'/' + relative);
    const QStringList names
        = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString rel = relative.isEmpty() ? name : relative + u'/' + name;
        struct stat st { };
        if (!lstatPath(root + u'/' + rel, &st)) return false;
        if (S_ISDIR(st.st_mode)) {
            if (folders) folders->append(rel);
            if (!walk(root, rel, files, folders)) return false;
        } else if (S_ISREG(st.st_mode)) {
            files->append(rel);
        } else {
            return false;
        }
    }
    return true;
}

// The manifest's lines, or none when its form is wrong.
std::optional<QMap<QString, Entry>> parseEntries(const QByteArray &manifest, QString *version)
{
    // The final line break is required and then cut off, so split() yields no empty last line. An
    // empty line elsewhere has no spaces and is refused below.
    if (!manifest.endsWith('\n')) return std::nullopt;
    const QList<QByteArray> lines = manifest.chopped(1).split('\n');
    if (lines.isEmpty() || !lines.first().startsWith("version ")) return std::nullopt;
    *version = QString::fromUtf8(lines.first().mid(8));
    QMap<QString, Entry> entries;
    QString previous;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        // Only the first two spaces separate fields, so a path may itself contain spaces: "644
        // <sha256> Contents/My File" gives the path "Contents/My File".
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second < 0) return std::nullopt;
        const QByteArray modeText = line.left(first);
        bool ok = false;
        // The mode is octal text: "644" becomes 0644 (420 in decimal), while "689" fails to
        // convert.
        const uint mode = modeText.toUInt(&ok, 8);
        if (!ok || modeText.isEmpty() || modeText.size() > 4 || mode > 07777) return std::nullopt;
        const QString sha = QString::fromLatin1(line.mid(first + 1, second - first - 1));
        const QString path = QString::fromUtf8(line.mid(second + 1));
        if (!isLowerHex64(sha) || !isSafeRelativePath(path)) return std::nullopt;
        // Strictly sorted by bytes: no path twice.
        if (!previous.isEmpty() && previous.toUtf8() >= path.toUtf8()) return std::nullopt;
        previous = path;
        entries.insert(path, Entry { mode, sha });
    }
    // A manifest with only its version line gives an empty map, which is distinct from the nullopt
    // of a wrong form.
    return entries;
}

// The bytes of a regular file of at most `limit` bytes; empty for anything else (a FIFO is
// never opened, a large file never read).
QByteArray readCapped(const QString &path, qint64 limit)
{
    // lstat comes before open(), since opening a FIFO could block. An empty file and a refused one
    // look the same to the caller.
    struct stat st { };
    if (!lstatPath(path, &st) || !S_ISREG(st.st_mode) || st.st_size > limit) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // The limit is applied again to the bytes actually read, because the file may have grown since
    // lstat.
    QByteArray bytes = file.read(limit + 1);
    return bytes.size() > limit ? QByteArray() : bytes;
}

} // namespace

namespace BundleSignature {

QString manifestPath()
{
    return QStringLiteral("Contents/_CodeSignature/manifest");
}

QString signaturePath()
{
    return QStringLiteral("Contents/_CodeSignature/manifest.sig");
}

bool isSignedBy(const QByteArray &message, const QByteArray &signature, const QByteArray &trustedKey)
{
    if (signature.size() != signatureSize) return false;
    // The BIO reads straight from trustedKey's memory without copying it, so the array must
    // outlive the BIO.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(trustedKey.constData(), static_cast<int>(trustedKey.size())), BIO_free);
    if (!bio) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // A PEM key of another type, such as RSA, parses fine but is turned down here.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL refuses an
    // explicit digest for it.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Ed25519 needs the whole message in one call. The result can also be negative on an error, so
    // only exactly 1 counts as a match.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
               static_cast<size_t>(signature.size()), reinterpret_cast<const unsigned char *>(message.constData()),
               static_cast<size_t>(message.size()))
        == 1;
}

Result<QByteArray> makeManifest(const QString &appDir, const QString &version)
{
    const auto failed = [] {
        return Error { ErrorDomain::other, 0, QStringLiteral("Cannot list the bundle."), 0, {} };
    };
    QStringList files;
    if (!walk(appDir, QString(), &files)) return failed();
    // parseEntries() demands UTF-8 byte order, and QString's own order differs beyond the basic
    // plane: U+1F600 sorts before U+FF5E in UTF-16 (D83D < FF5E) but after it in UTF-8 (F0 > EF).
    std::sort(files.begin(), files.end(), [](const QString &a, const QString &b) { return a.toUtf8() < b.toUtf8(); });
    QByteArray manifest = "version " + version.toUtf8() + '\n';
    for (const QString &file : std::as_const(files)) {
        // The manifest cannot hold its own digest, nor that of a signature made over it
        // afterwards.
        if (file == manifestPath() || file == signaturePath()) continue;
        // A line break in a name would split its entry into two lines.
        if (file.contains(u'\n')) return failed();
        struct stat st { };
        if (!lstatPath(appDir + u'/' + file, &st)) return failed();
        const Result<QString> sha = FileDigest::sha256Hex(appDir + u'/' + file);
        if (!sha) return sha.error();
        // The mask drops the file type: st_mode 0100644 is written as "644".
        manifest += QByteArray::number(st.st_mode & 07777, 8) + ' ' + sha->toLatin1() + ' ' + file.toUtf8() + '\n';
    }
    return manifest;
}

Result<QMap<QString, Entry>> readManifest(
    const QString &appDir, const SemanticVersion &expectedVersion, const QList<QByteArray> &trustedKeys)
{
    const Error failed = UpdaterError::signatureVerificationFailed();
    const QByteArray manifest = readCapped(appDir + u'/' + manifestPath(), manifestLimit);
    const QByteArray signature = readCapped(appDir + u'/' + signaturePath(), signatureSize);
    if (manifest.isEmpty() || signature.size() != signatureSize) return failed;
    // An empty key list makes any_of false, so nothing is accepted without a key.
    const bool trusted = std::any_of(trustedKeys.cbegin(), trustedKeys.cend(),
        [&](const QByteArray &key) { return isSignedBy(manifest, signature, key); });
    if (!trusted) return failed;

    QString versionText;
    // Parsing starts only after a key has vouched for these exact bytes, and it uses the same
    // buffer rather than reading the file again.
    const std::optional<QMap<QString, Entry>> entries = parseEntries(manifest, &versionText);
    if (!entries) return failed;
    const std::optional<SemanticVersion> version = SemanticVersion::parse(versionText);
    // Ties the signature to the release being installed: a validly signed manifest saying 1.3.0
    // fails when 1.4.0 is expected.
    if (!version || *version != expectedVersion) return failed;
    // verify() takes these two files out of its list before matching it with the entries, so they
    // must not be entries themselves.
    if (entries->contains(manifestPath()) || entries->contains(signaturePath())) return failed;
    // Even a signed manifest gives a file only one of the two modes a program needs.
    for (const Entry &entry : *entries)
        if (entry.mode != 0644 && entry.mode != 0755) return failed;
    return *entries;
}

// Cuts each path at every slash: "bin/lib/a.so" has slashes at 3 and 7 and adds "bin" and
// "bin/lib". The two starting folders are set by hand because the signature files are not listed
// in the manifest.
QSet<QString> impliedFolders(const QMap<QString, Entry> &entries)
{
    QSet<QString> folders { QStringLiteral("Contents"), QStringLiteral("Contents/_CodeSignature") };
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        for (qsizetype slash = it.key().indexOf(u'/'); slash > 0; slash = it.key().indexOf(u'/', slash + 1))
            folders.insert(it.key().left(slash));
    return folders;
}

// Matches the disk against the manifest in both directions. The manifest is authenticated first,
// then folders, the two signature files and the remaining files are checked, each against what the
// previous steps established.
Result<void> verify(const QString &appDir, const SemanticVersion &expectedVersion, const QList<QByteArray> &trustedKeys)
{
    const Error failed = UpdaterError::signatureVerificationFailed();
    const Result<QMap<QString, Entry>> entries = readManifest(appDir, expectedVersion, trustedKeys);
    if (!entries) return entries.error();

    QStringList files;
    QStringList folders;
    if (!walk(appDir, QString(), &files, &folders)) return failed;
    // Folders: only those the manifest implies, none with unsafe bits (the top one included).
    const QSet<QString> implied = impliedFolders(*entries);
    // walk() does not report the top folder, so an empty path stands for it. It skips the implied
    // check below but not the one on mode bits.
    folders.append(QString());
    for (const QString &folder : std::as_const(folders)) {
        struct stat st { };
        if (!folder.isEmpty() && !implied.contains(folder)) return failed;
        if (!lstatPath(folder.isEmpty() ? appDir : appDir + u'/' + folder, &st) || (st.st_mode & unsafeBits) != 0)
            return failed;
    }
    // Removing both leaves only files that need an entry; removeOne() is false when one is
    // missing. The manifest gives no mode for them, so only the unsafe bits are checked.
    for (const QString &file : { manifestPath(), signaturePath() }) {
        struct stat st { };
        if (!files.removeOne(file) || !lstatPath(appDir + u'/' + file, &st) || (st.st_mode & unsafeBits) != 0)
            return failed;
    }
    // Paths are unique on both sides, so equal counts plus a match for each file below prove the
    // sets equal. With the lookup alone, a listed file missing from disk would go unnoticed.
    if (files.size() != entries->size()) return failed;
    for (const QString &file : std::as_const(files)) {
        const auto entry = entries->constFind(file);
        if (entry == entries->cend()) return failed;
        struct stat st { };
        // The mode must match exactly, special bits included: 0600 on disk fails against a listed
        // 0644.
        if (!lstatPath(appDir + u'/' + file, &st) || !S_ISREG(st.st_mode) || (st.st_mode & 07777) != entry->mode)
            return failed;
        const Result<QString> sha = FileDigest::sha256Hex(appDir + u'/' + file);
        if (!sha || *sha != entry->sha256) return failed;
    }
    return {};
}

} // namespace BundleSignature
