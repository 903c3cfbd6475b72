// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "ToolRun.h"

#include <unistd.h>

namespace {

using Run = ToolRun;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString script(const QString &name)
{
    return QStringLiteral(HALVANE_SOURCE_DIR) + u"/scripts/"_qs + name;
}

} // namespace

// The portable release (the image and its launcher) on a bare Debian 12 without Qt: only the
// libraries scripts/bundle-excluded.txt leaves to every desktop, from their Debian packages.
class PortableReleaseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runsOnABareSystem();

private:
    // Runs `arguments` inside the root, with /proc (the loader reads $ORIGIN from it). A
    // sanitizer build's leak report needs suppressions the root does not have: not there.
    Run inRoot(const QStringList &arguments, int timeoutMs = 60000);

    QTemporaryDir m_dist;
    QString m_root;
};

void PortableReleaseTest::initTestCase()
{
    if (geteuid() != 0) QSKIP("needs root: mmdebstrap and chroot make and enter the bare Debian root");
    for (const char *tool : { "mmdebstrap", "chroot", "unshare", "mksquashfs", "patchelf" })
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QString::fromLatin1(tool) + u" is not installed (scripts/deps.sh installs it)"_qs));
    QVERIFY(m_dist.isValid());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HALVANE_SIGNING_KEY"_qs, QStringLiteral(HALVANE_TEST_SIGNING_KEY));
    env.insert(u"HALVANE_RELEASE_PROGRAM"_qs, QStringLiteral(HALVANE_TEST_TRUSTING_PROGRAM));
    env.insert(u"DIST_DIR"_qs, m_dist.path());
    const Run release = runTool(u"bash"_qs, { script(u"release.sh"_qs) }, 300000, env);
    QVERIFY2(release.exitCode == 0, qPrintable(release.out + release.err));

    // The base desktop the bundle expects, as Debian packages, plus fonts and unsquashfs for the
    // launcher; no Qt. Made once per list of packages.
    const Run system = runTool(
        u"bash"_qs, { script(u"bundle.sh"_qs), u"system-packages"_qs, m_dist.filePath(u"Halvane.app"_qs) }, 60000);
    QVERIFY2(system.exitCode == 0, qPrintable(system.err));
    QStringList packages = system.out.split(u'\n', Qt::SkipEmptyParts);
    packages << u"fonts-dejavu-core"_qs << u"squashfs-tools"_qs;
    QVERIFY2(!packages.contains(u"libqt6core6"_qs), qPrintable(packages.join(u' ')));
    const QByteArray key
        = QCryptographicHash::hash(packages.join(u',').toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    m_root = QStringLiteral(HALVANE_ROOT_CACHE) + u"/bookworm-"_qs + QString::fromLatin1(key);
    if (!QFileInfo::exists(m_root + u"/usr/bin/env"_qs)) {
        const QString making = m_root + u".making"_qs;
        QDir(making).removeRecursively();
        QDir().mkpath(QStringLiteral(HALVANE_ROOT_CACHE));
        const Run made = runTool(u"mmdebstrap"_qs,
            { u"--variant=apt"_qs, u"--include="_qs + packages.join(u','), u"bookworm"_qs, making }, 800000);
        QVERIFY2(made.exitCode == 0, qPrintable(made.err.right(3000)));
        QDir(m_root).removeRecursively();
        QVERIFY(QDir().rename(making, m_root));
    }
    QVERIFY2(!QFileInfo::exists(m_root + u"/usr/lib/x86_64-linux-gnu/libQt6Core.so.6"_qs)
            && !QFileInfo::exists(m_root + u"/usr/lib/aarch64-linux-gnu/libQt6Core.so.6"_qs),
        "the root has no Qt");
}

Run PortableReleaseTest::inRoot(const QStringList &arguments, int timeoutMs)
{
    return runTool(u"unshare"_qs,
        QStringList { u"--mount"_qs, u"--pid"_qs, u"--fork"_qs, u"--mount-proc="_qs + m_root + u"/proc"_qs,
            u"chroot"_qs, m_root, u"/usr/bin/env"_qs, u"-i"_qs, u"HOME=/root"_qs, u"PATH=/usr/bin:/bin"_qs,
            u"LANGUAGE=en"_qs, u"ASAN_OPTIONS=detect_leaks=0"_qs }
            + arguments,
        timeoutMs);
}

void PortableReleaseTest::runsOnABareSystem()
{
    // A folder of its own inside the root, removed with the test.
    QTemporaryDir place(m_root + u"/tmp/portable-XXXXXX"_qs);
    QVERIFY(place.isValid());
    const QString inside = place.path().mid(m_root.size()); // its path within the root
    const QString name = u"halvane-linux-"_qs + QSysInfo::currentCpuArchitecture();
    for (const QString &file : QStringList { name + u".run"_qs, name + u".squashfs"_qs, name + u".squashfs.sha256"_qs })
        QVERIFY(QFile::copy(m_dist.filePath(file), place.filePath(file)));
    QFile::setPermissions(place.filePath(name + u".run"_qs), QFile::permissions(m_dist.filePath(name + u".run"_qs)));

    // The launcher installs the app directory into XDG_DATA_HOME and starts it.
    const QString data = u"XDG_DATA_HOME="_qs + inside + u"/data"_qs;
    const Run version = inRoot({ data, u"sh"_qs, inside + u'/' + name + u".run"_qs, u"--version"_qs });
    QVERIFY2(version.exitCode == 0, qPrintable(version.out + version.err));
    QCOMPARE(version.out, u"Halvane "_qs + QStringLiteral(HALVANE_VERSION) + u'\n');
    const QString app = inside + u"/data/halvane/Halvane.app"_qs;
    QVERIFY(QFileInfo(m_root + app + u"/bin/halvane"_qs).isExecutable());
    // Started again, it runs what it installed; a newer installed copy (one that updated itself)
    // is kept, an older one replaced.
    const QStringList launch { data, u"sh"_qs, inside + u'/' + name + u".run"_qs, u"--version"_qs };
    const QString plist = m_root + app + u"/Contents/Info.plist"_qs;
    const QByteArray plistText = readFile(plist);
    const auto installVersion = [&](const QByteArray &installed) {
        return writeFile(plist,
            QByteArray(plistText).replace(
                QByteArray("<string>" HALVANE_VERSION "</string>"), QByteArray("<string>" + installed + "</string>")));
    };
    const QString marker = m_root + app + u"/marker"_qs;
    for (const auto &[installed, kept] : { std::pair("9.0.0", true), std::pair("0.0.1", false) }) {
        QVERIFY(installVersion(installed));
        QVERIFY(writeFile(marker, "kept"));
        QCOMPARE(inRoot(launch).exitCode, 0);
        QCOMPARE(QFile::exists(marker), kept);
    }
    QCOMPARE(readFile(plist), plistText);
    // A damaged image is refused before anything is replaced.
    const QString digest = place.filePath(name + u".squashfs.sha256"_qs);
    const QByteArray goodDigest = readFile(digest);
    QVERIFY(installVersion("0.0.1"));
    QVERIFY(writeFile(digest, QByteArray(64, '0') + goodDigest.mid(64)));
    const Run damaged = inRoot(launch);
    QCOMPARE(damaged.exitCode, 1);
    QVERIFY2(damaged.err.contains(u"is damaged"_qs), qPrintable(damaged.err));
    QVERIFY(readFile(plist).contains("<string>0.0.1</string>"));
    QVERIFY(writeFile(digest, goodDigest));
    QCOMPARE(inRoot(launch).out, version.out);

    const Run preview = inRoot({ data, u"QT_QPA_PLATFORM=offscreen"_qs, app + u"/bin/halvane"_qs,
        u"--render-preview"_qs, inside + u"/shots"_qs });
    QVERIFY2(preview.exitCode == 0, qPrintable(preview.out + preview.err));
    const QImage shot(place.filePath(u"shots/halvane-light.png"_qs));
    QVERIFY2(shot.width() > 200 && shot.height() > 200, "the panel was rendered");
    QVERIFY2(!preview.err.contains(u"Cannot load"_qs) && !preview.err.contains(u"not installed"_qs),
        qPrintable(preview.err));

    // Every library of the program and of each plugin is in the app directory or excluded.
    const Run check = runTool(u"bash"_qs, { script(u"bundle.sh"_qs), u"check"_qs, app, m_root }, 120000);
    QVERIFY2(check.exitCode == 0, qPrintable(check.err));
}

QTEST_GUILESS_MAIN(PortableReleaseTest)
#include "tst_PortableRelease.moc"
