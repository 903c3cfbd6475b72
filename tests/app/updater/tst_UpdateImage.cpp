// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSigningKey.h"
#include "updater/BundleSignature.h"
#include "updater/UpdateImage.h"
#include "updater/UpdaterError.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sys/stat.h>

namespace {

using Kind = UpdaterError::Kind;
using Opening = UpdateImage::Opening;

const QString identifier = u"io.github.tessmoor.Halvane"_qs;
// A fixed moment in whole seconds, the precision squashfs stores, so file times can be compared
// exactly after the trip through an image.
const QDateTime builtAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);

// Closing first flushes the data, so that no later write moves the modification time. setFileTime
// needs an open file, hence the second open, which does not truncate and relies on the owner's
// write permission.
bool write(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
    file.close();
    return file.setPermissions(permissions) && file.open(QIODevice::ReadWrite)
        && file.setFileTime(builtAt, QFileDevice::FileModificationTime);
}

QByteArray plist(const QString &id)
{
    return "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>" + id.toUtf8()
        + "</string><key>CFBundleShortVersionString</key><string>1.4.0</string></dict></plist>";
}

const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions rwx = rw | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

// noApp, wrongIdentifier and hugeSignedInfoPlist are built in before signing, so their signatures
// hold. The other damaged apps are changed after signing, and notAnImage replaces the image file
// itself.
enum class Content {
    good,
    notAnImage,
    noApp,
    wrongIdentifier,
    badSignature,
    openFolder, // a folder at 0777 after signing
    setgidFolder,
    extraFolder,
    extraFile, // 64 MiB the manifest does not list
    hugeInfoPlist, // 8 MiB, unsigned
    hugeSignedInfoPlist, // 8 MiB, listed and signed
};

} // namespace

Q_DECLARE_METATYPE(Content)
Q_DECLARE_METATYPE(Opening)
Q_DECLARE_METATYPE(std::optional<Kind>)

class tst_UpdateImage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void extractAndVerifyApp_data();
    void extractAndVerifyApp();

private:
    // Signs every app in the table, and its public half is the only key the extraction is told to
    // accept.
    TestSigningKey m_key;
};

void tst_UpdateImage::initTestCase()
{
    // Skipping here skips all the cases, since every one of them shares the image-building code.
    if (QStandardPaths::findExecutable(u"mksquashfs"_qs).isEmpty()) QSKIP("mksquashfs is missing");
    QVERIFY(m_key.isValid());
}

void tst_UpdateImage::extractAndVerifyApp_data()
{
    QTest::addColumn<Opening>("opening");
    QTest::addColumn<Content>("content");
    QTest::addColumn<std::optional<Kind>>("failure");
    const std::pair<Opening, const char *> openings[]
        = { { Opening::mount, "mounted" }, { Opening::extract, "extracted" } };
    // Each kind of content runs once per way of opening, and the expected failure is the same for
    // both.
    for (const auto &[opening, name] : openings) {
        QTest::addRow("%s: good", name) << opening << Content::good << std::optional<Kind>();
        QTest::addRow("%s: not an image", name) << opening << Content::notAnImage << std::optional(Kind::mountFailed);
        QTest::addRow("%s: no Halvane.app", name) << opening << Content::noApp << std::optional(Kind::appMissingInDMG);
        QTest::addRow("%s: wrong identifier", name)
            << opening << Content::wrongIdentifier << std::optional(Kind::invalidBundleIdentifier);
        QTest::addRow("%s: bad signature", name)
            << opening << Content::badSignature << std::optional(Kind::signatureVerificationFailed);
        // Paired by index with the names below; the loop's count of 5 is written out, so a new
        // case means changing all three.
        const Content refused[] = { Content::openFolder, Content::setgidFolder, Content::extraFolder,
            Content::extraFile, Content::hugeInfoPlist };
        const char *names[] = { "a folder at 0777", "a setgid folder", "an extra folder", "an unlisted 64 MiB file",
            "an unsigned 8 MiB Info.plist" };
        for (int i = 0; i < 5; ++i)
            QTest::addRow("%s: %s", name, names[i])
                << opening << refused[i] << std::optional(Kind::signatureVerificationFailed);
        // The same size without a valid signature is expected to fail on the signature. Signed, it
        // passes that check and must still be refused when the bundle's information is read.
        QTest::addRow("%s: a signed 8 MiB Info.plist", name)
            << opening << Content::hugeSignedInfoPlist << std::optional(Kind::invalidBundleIdentifier);
    }
}

// A real image opened the real way; whatever the outcome, nothing stays mounted or
// extracted, and only a good app directory is staged, with its modes and times.
void tst_UpdateImage::extractAndVerifyApp()
{
    QFETCH(Opening, opening);
    QFETCH(Content, content);
    QFETCH(std::optional<Kind>, failure);
    // Only the mounted rows need FUSE; the extracted rows still run without it.
    if (opening == Opening::mount && !UpdateImage::fuseAvailable()) QSKIP("no FUSE here");

    QTemporaryDir dir;
    const QString root = dir.filePath(u"root"_qs);
    // For noApp this is a complete, properly signed app under another name, so nothing but the
    // name is wrong.
    const QString app = root + (content == Content::noApp ? u"/Other.app"_qs : u"/Halvane.app"_qs);
    QVERIFY(write(app + u"/bin/halvane"_qs, "#!/bin/sh\necho new\n", rwx));
    // Spaces after the root element keep the XML well formed and the identifier correct, which
    // leaves the size as the only thing out of order.
    const QByteArray hugePlist = plist(identifier) + QByteArray(8 * 1024 * 1024, ' ');
    QVERIFY(write(app + u"/Contents/Info.plist"_qs,
        content == Content::hugeSignedInfoPlist
            ? hugePlist
            : plist(content == Content::wrongIdentifier ? u"org.example.Other"_qs : identifier),
        rw));
    // Made once the files are final, and before the switch below damages them.
    const Result<QByteArray> manifest = BundleSignature::makeManifest(app, u"1.4.0"_qs);
    QVERIFY(manifest.ok());
    QVERIFY(write(app + u'/' + BundleSignature::manifestPath(), *manifest, rw));
    QVERIFY(write(app + u'/' + BundleSignature::signaturePath(), m_key.sign(*manifest), rw));
    switch (content) {
    case Content::badSignature:
        // The manifest and its signature stay intact; it is the program's hash that no longer
        // matches its line.
        QVERIFY(write(app + u"/bin/halvane"_qs, "#!/bin/sh\necho evil\n", rwx));
        break;
    case Content::openFolder:
        QVERIFY(QFile::setPermissions(app + u"/bin"_qs, QFileDevice::Permissions(0x7777)));
        break;
    case Content::setgidFolder:
        QCOMPARE(::chmod(QFile::encodeName(app).constData(), 02755), 0);
        break;
    case Content::extraFolder:
        QVERIFY(QDir().mkpath(app + u"/Contents/Extra"_qs));
        break;
    case Content::extraFile:
        QVERIFY(write(app + u"/Contents/padding"_qs, QByteArray(64 * 1024 * 1024, '\0'), rw));
        break;
    case Content::hugeInfoPlist:
        QVERIFY(write(app + u"/Contents/Info.plist"_qs, hugePlist, rw));
        QVERIFY(write(app + u'/' + BundleSignature::signaturePath(), QByteArray(64, 'x'), rw));
        break;
    default:
        break;
    }

    const QString work = dir.filePath(u"Halvane-Update-TEST"_qs);
    QVERIFY(QDir().mkpath(work));
    const QString image = work + u"/Halvane.squashfs"_qs;
    if (content == Content::notAnImage) {
        QVERIFY(write(image, "not a file system", rw));
    } else {
        QProcess mksquashfs;
        // mksquashfs puts the contents of root, not root itself, at the top of the image, so
        // Halvane.app is a top-level entry there.
        mksquashfs.start(
            u"mksquashfs"_qs, { root, image, u"-noappend"_qs, u"-all-root"_qs, u"-quiet"_qs, u"-no-progress"_qs });
        QVERIFY(mksquashfs.waitForFinished(60000));
        QCOMPARE(mksquashfs.exitCode(), 0);
    }

    const Result<QString> staged = UpdateImage::extractAndVerifyApp(
        image, work, { identifier, SemanticVersion { 1, 4, 0 }, { m_key.publicPem() } }, opening);
    // Checked before the outcome is looked at, so a mount left behind fails the good and the
    // refused rows alike.
    QFile mounts(u"/proc/self/mountinfo"_qs);
    QVERIFY(mounts.open(QIODevice::ReadOnly));
    QVERIFY(!mounts.readAll().contains(QFile::encodeName(work)));
    QStringList left = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (failure) {
        QVERIFY(!staged.ok());
        QCOMPARE(UpdaterError::kindOf(staged.error()), failure);
        // A refusal may leave only the image that was there before the call, with no half-staged
        // app beside it.
        QCOMPARE(left, QStringList { u"Halvane.squashfs"_qs });
        return;
    }
    QVERIFY2(staged.ok(), qPrintable(staged.ok() ? QString() : staged.error().description));
    QCOMPARE(*staged, work + u"/Halvane.app"_qs);
    QCOMPARE(left, QStringList({ u"Halvane.app"_qs, u"Halvane.squashfs"_qs }));
    const QFileInfo program(*staged + u"/bin/halvane"_qs);
    // Masked because Qt also reports flags for the current user, which are not part of rwx.
    QCOMPARE(program.permissions() & rwx, rwx);
    QCOMPARE(program.lastModified().toUTC(), builtAt);
    // Verifying the staged copy again shows that bytes, modes and the signature files all came
    // through staging unchanged.
    QVERIFY(BundleSignature::verify(*staged, SemanticVersion { 1, 4, 0 }, { m_key.publicPem() }).ok());
}

QTEST_GUILESS_MAIN(tst_UpdateImage)
#include "tst_UpdateImage.moc"
