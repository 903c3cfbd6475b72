// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSigningKey.h"
#include "updater/BundleSignature.h"
#include "updater/UpdaterError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Creates missing parent folders, then replaces the file. Setting the permissions explicitly gives
// the exact mode whatever the umask, which matters because the manifest records modes. A short
// write or a failed open returns false.
bool write(const QString &path, const QByteArray &bytes, QFile::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size()
        && file.setPermissions(permissions);
}

// As Unix modes these are 0644 and, with the execute bits added below, 0755, which is how the
// manifest lines spell them.
const QFile::Permissions rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions rwx = rw | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
const QByteArray iconBytes = "<svg/>";

// Each value is one departure from a good bundle. verify() applies wrongVersion, dotDotPath and
// the manifest half of the two signed modes before signing, unknownKey and truncatedSignature at
// signing, and the others on disk afterwards. A new value needs a row in verify_data() and a step
// in the right one of these places.
enum class Change {
    none,
    oneByte,
    fileAdded,
    fileRemoved,
    modeChanged,
    symlinkOut,
    dotDotPath,
    wrongVersion,
    unknownKey,
    truncatedSignature,
    openFolder,
    setgidTop,
    stickyFolder,
    extraFolder,
    signedSetuid,
    signedGroupWritable,
};

} // namespace

Q_DECLARE_METATYPE(Change)

class tst_BundleSignature : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void manifestForm();
    void verify_data();
    void verify();
};

// One line per file, sorted by bytes, modes in octal, the signature files left out.
void tst_BundleSignature::manifestForm()
{
    QTemporaryDir dir;
    const QString app = dir.filePath(u"Halvane.app"_qs);
    QVERIFY(write(app + u"/bin/halvane"_qs, "#!/bin/sh\n", rwx));
    QVERIFY(write(app + u"/Contents/Info.plist"_qs, "plist", rw));
    // These two files exist before the manifest is made, so their absence from the expected text
    // shows that they are skipped, not merely missing.
    QVERIFY(write(app + u"/Contents/_CodeSignature/manifest"_qs, "old", rw));
    QVERIFY(write(app + u"/Contents/_CodeSignature/manifest.sig"_qs, "old", rw));
    const Result<QByteArray> manifest = BundleSignature::makeManifest(app, u"1.4.0"_qs);
    QVERIFY(manifest.ok());
    // Byte order puts Contents before bin, because 'C' is 0x43 and 'b' is 0x62; a sort that
    // ignores case would swap the two lines.
    QCOMPARE(*manifest,
        QByteArray("version 1.4.0\n"
                   "644 9ceec13202afbf12ee3abb994c669c711749c18e194326734db6123e94947e04 Contents/Info.plist\n"
                   "755 ")
            + QCryptographicHash::hash("#!/bin/sh\n", QCryptographicHash::Sha256).toHex() + " bin/halvane\n");
}

void tst_BundleSignature::verify_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("good") << Change::none << true;
    QTest::newRow("one byte changed") << Change::oneByte << false;
    QTest::newRow("file added") << Change::fileAdded << false;
    QTest::newRow("file removed") << Change::fileRemoved << false;
    QTest::newRow("mode changed") << Change::modeChanged << false;
    QTest::newRow("symlink out of the bundle") << Change::symlinkOut << false;
    QTest::newRow("../ in a path") << Change::dotDotPath << false;
    QTest::newRow("wrong version") << Change::wrongVersion << false;
    QTest::newRow("unknown key") << Change::unknownKey << false;
    QTest::newRow("truncated signature") << Change::truncatedSignature << false;
    // Folder modes are not signed: the installer allows none that others could write to.
    QTest::newRow("a folder at 0777") << Change::openFolder << false;
    QTest::newRow("the app folder setgid") << Change::setgidTop << false;
    QTest::newRow("a sticky folder") << Change::stickyFolder << false;
    QTest::newRow("an empty extra folder") << Change::extraFolder << false;
    // Signed, and still not a mode an installed file may have.
    QTest::newRow("signed setuid") << Change::signedSetuid << false;
    QTest::newRow("signed group-writable") << Change::signedGroupWritable << false;
}

void tst_BundleSignature::verify()
{
    QFETCH(Change, change);
    QFETCH(bool, accepted);

    // Both keys are valid, but only the public half of this one is handed to verify(), so a
    // signature by the other is well formed and still refused.
    const TestSigningKey trusted;
    const TestSigningKey stranger;
    QVERIFY(trusted.isValid() && stranger.isValid());
    QTemporaryDir dir;
    const QString app = dir.filePath(u"Halvane.app"_qs);
    QVERIFY(write(app + u"/bin/halvane"_qs, "#!/bin/sh\necho new\n", rwx));
    QVERIFY(write(app + u"/Contents/Info.plist"_qs, "<plist/>", rw));
    QVERIFY(write(app + u"/share/icons/halvane.svg"_qs, iconBytes, rw));
    // A file beside the bundle with the same bytes and mode as one inside it.
    const QString outside = dir.filePath(u"outside.svg"_qs);
    QVERIFY(write(outside, iconBytes, rw));

    // The wrong-version manifest is correctly signed and matches the files; it only says 1.3.9
    // where verify() is asked for 1.4.0.
    Result<QByteArray> made
        = BundleSignature::makeManifest(app, change == Change::wrongVersion ? u"1.3.9"_qs : u"1.4.0"_qs);
    QVERIFY(made.ok());
    QByteArray manifest = *made;
    // The edit comes before signing, so the signature covers it: "755 <hash> bin/halvane" becomes
    // "4755 <hash> bin/halvane". The switch below gives the file the same mode on disk, which
    // leaves the mode itself as the only ground for refusal.
    if (change == Change::signedSetuid) manifest.replace("755 ", "4755 ");
    if (change == Change::signedGroupWritable) manifest.replace("644 ", "664 ");
    if (change == Change::dotDotPath) {
        // Listed in sorted place, signed by the trusted key: only the path is wrong.
        const QByteArray line
            = "644 " + QCryptographicHash::hash(iconBytes, QCryptographicHash::Sha256).toHex() + " ../outside.svg\n";
        // The line goes right after the version line, since '.' (0x2e) sorts before 'C'. Seen from
        // the app folder the path leads to outside.svg, whose hash and mode both match.
        manifest.insert(manifest.indexOf('\n') + 1, line);
    }
    QByteArray signature = (change == Change::unknownKey ? stranger : trusted).sign(manifest);
    QCOMPARE(signature.size(), 64);
    // Leaves 63 of the 64 bytes. The size is compared before this, so that check holds for every
    // row.
    if (change == Change::truncatedSignature) signature.chop(1);
    QVERIFY(write(app + u'/' + BundleSignature::manifestPath(), manifest, rw));
    QVERIFY(write(app + u'/' + BundleSignature::signaturePath(), signature, rw));

    switch (change) {
    case Change::oneByte: {
        QFile file(app + u"/bin/halvane"_qs);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // "#!/bin/sh\n" takes ten bytes, so offset 10 is the 'e' of echo. Overwriting it with 'E'
        // keeps the file's length and mode, and only the hash can tell.
        QVERIFY(file.seek(10));
        QVERIFY(file.write("E") == 1);
        break;
    }
    case Change::fileAdded:
        QVERIFY(write(app + u"/bin/helper"_qs, "extra", rwx));
        break;
    case Change::fileRemoved:
        QVERIFY(QFile::remove(app + u"/share/icons/halvane.svg"_qs));
        break;
    case Change::modeChanged:
        QVERIFY(QFile::setPermissions(app + u"/bin/halvane"_qs, rw));
        break;
    case Change::openFolder:
        // Qt's flags use one hex digit each for owner, current user, group and others, so 0x7777
        // comes out as mode 0777.
        QVERIFY(QFile::setPermissions(app + u"/share/icons"_qs, QFileDevice::Permissions(0x7777)));
        break;
    case Change::setgidTop:
        // QFile's permission flags have no setuid, setgid or sticky bit, so these cases call chmod
        // directly.
        QCOMPARE(::chmod(QFile::encodeName(app).constData(), 02755), 0);
        break;
    case Change::stickyFolder:
        QCOMPARE(::chmod(QFile::encodeName(app + u"/bin"_qs).constData(), 01755), 0);
        break;
    case Change::extraFolder:
        // Manifest lines stand for files only, so an empty folder appears in none of them and has
        // to be found by walking the bundle.
        QVERIFY(QDir().mkpath(app + u"/lib"_qs));
        break;
    case Change::signedSetuid:
        QCOMPARE(::chmod(QFile::encodeName(app + u"/bin/halvane"_qs).constData(), 04755), 0);
        break;
    case Change::signedGroupWritable:
        // These are the two files written with rw before signing, the ones whose manifest lines
        // were changed from 644 to 664.
        for (const char *file : { "/Contents/Info.plist", "/share/icons/halvane.svg" })
            QCOMPARE(::chmod(QFile::encodeName(app + QLatin1StringView(file)).constData(), 0664), 0);
        break;
    case Change::symlinkOut:
        // The old file must go first, because QFile::link does not replace an existing name. The
        // link's target has the signed bytes and mode, so only being a link out of the bundle sets
        // it apart.
        QVERIFY(QFile::remove(app + u"/share/icons/halvane.svg"_qs));
        QVERIFY(QFile::link(outside, app + u"/share/icons/halvane.svg"_qs));
        break;
    // Covers the untouched bundle and the changes already made to the manifest or the signature
    // above.
    default:
        break;
    }

    const Result<void> result = BundleSignature::verify(app, SemanticVersion { 1, 4, 0 }, { trusted.publicPem() });
    QCOMPARE(result.ok(), accepted);
    if (!accepted) QCOMPARE(UpdaterError::kindOf(result.error()), UpdaterError::Kind::signatureVerificationFailed);
}

QTEST_GUILESS_MAIN(tst_BundleSignature)
#include "tst_BundleSignature.moc"
