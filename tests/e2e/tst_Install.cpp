// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include "ToolRun.h"
#include <QTimeZone>

namespace {

// Judges a finished build tree from the outside, by installing it, packing it, configuring its
// sources afresh and running its release script. Each test works in temporary folders of its own
// and starts real programs through runTool, then decides by their exit codes, their output and the
// files they leave, so the tests need no order among themselves. The staged install and the Debian
// package are held against one shared list of relative paths. Where a test names tools it depends
// on, a missing one skips it instead of failing it.
const QString appId = u"io.github.tessmoor.Halvane"_qs;

// Every file an install puts under its prefix, and nothing else.
QStringList expectedFiles()
{
    // Paths are relative to the prefix, without a leading slash, so the same list fits a staging
    // folder and a package's /usr.
    QStringList files { u"bin/halvane"_qs, u"share/applications/"_qs + appId + u".desktop"_qs,
        u"share/metainfo/"_qs + appId + u".metainfo.xml"_qs,
        u"share/icons/hicolor/scalable/apps/"_qs + appId + u".svg"_qs,
        u"share/icons/hicolor/scalable/status/"_qs + appId + u"-playing-symbolic.svg"_qs,
        u"share/icons/hicolor/scalable/status/"_qs + appId + u"-idle-symbolic.svg"_qs,
        u"share/man/man1/halvane.1.gz"_qs, u"share/doc/halvane/copyright"_qs, u"share/doc/halvane/changelog.gz"_qs,
        u"share/lintian/overrides/halvane"_qs };
    // arg() fills both %1 marks, so 16 gives icons/hicolor/16x16/apps/.
    for (int side : { 16, 22, 24, 32, 48, 64, 128, 256 })
        files << u"share/icons/hicolor/%1x%1/apps/"_qs.arg(side) + appId + u".png"_qs;
    // The lists are compared element by element, so both sides must be sorted the same way.
    files.sort();
    return files;
}

QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Hidden is needed to notice stray dot files, which the iterator would otherwise pass over.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order of its own.
    files.sort();
    return files;
}

using Run = ToolRun;

// Searches PATH; the result is empty when the program isn't found, which missingTools relies on.
QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// Returns an empty string when all the tools are there, otherwise a sentence ready to be a skip
// reason, so callers test only for emptiness.
QString missingTools(const QStringList &names)
{
    QStringList missing;
    for (const QString &name : names)
        if (tool(name).isEmpty()) missing << name;
    return missing.isEmpty() ? QString()
                             : u"not installed: "_qs + missing.join(u", "_qs) + u" (scripts/deps.sh installs them)"_qs;
}

// A file that can't be opened reads as empty, the same as an empty file. A comparison of two reads
// therefore needs its own check that something was read.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The build tree as a user installs it: `cmake --install` into a staging folder, and the
// Debian package made from the same tree, each checked by the tools distributions use.
class InstallTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void installsExactlyItsFiles();
    void debianPackage();
    void configuresWithoutTests();
    void releaseRefusesAnUntrustedKey();
};

void InstallTest::installsExactlyItsFiles()
{
    if (const QString reason = missingTools({ u"desktop-file-validate"_qs, u"appstreamcli"_qs }); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    // The folder is deleted with this object, so it has to outlive everything that reads from it.
    QTemporaryDir stage;
    QVERIFY(stage.isValid());
    const QString prefix = stage.filePath(u"usr"_qs);
    // As `make install` does it.
    const Run install = runTool(QStringLiteral(HALVANE_CMAKE),
        { u"--install"_qs, QStringLiteral(HALVANE_BINARY_DIR), u"--prefix"_qs, prefix, u"--strip"_qs });
    // Both streams go into the message, as a failed tool may explain itself on either.
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
    // Equality works both ways: a lost file fails, and so does a newly installed one until
    // expectedFiles() lists it.
    QCOMPARE(filesUnder(prefix), expectedFiles());
    const Run sections = runTool(tool(u"readelf"_qs), { u"--section-headers"_qs, prefix + u"/bin/halvane"_qs }, 20000);
    // Checked before the search below, which looks for absent text and would pass on the empty
    // output of a failed run.
    QCOMPARE(sections.exitCode, 0);
    QVERIFY2(!sections.out.contains(u".symtab"_qs) && !sections.out.contains(u".debug_"_qs), "installed stripped");

    const Run version = runTool(prefix + u"/bin/halvane"_qs, { u"--version"_qs }, 20000);
    // The whole output must match, newline included, so anything extra on standard output fails
    // too.
    QCOMPARE(version.out, u"Halvane "_qs + QStringLiteral(HALVANE_VERSION) + u'\n');
    QCOMPARE(version.exitCode, 0);

    const Run desktop
        = runTool(tool(u"desktop-file-validate"_qs), { prefix + u"/share/applications/"_qs + appId + u".desktop"_qs });
    // Output must be empty as well, because the validator can print warnings and still exit with
    // 0.
    QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty(), qPrintable(desktop.out + desktop.err));
    // The desktop matches the running program's windows (WM_CLASS "halvane", "Halvane") to it.
    QVERIFY(
        readAll(prefix + u"/share/applications/"_qs + appId + u".desktop"_qs).contains("\nStartupWMClass=Halvane\n"));
    // --no-net keeps the result independent of a network connection.
    const Run metainfo = runTool(tool(u"appstreamcli"_qs),
        { u"validate"_qs, u"--no-net"_qs, prefix + u"/share/metainfo/"_qs + appId + u".metainfo.xml"_qs });
    QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.out + metainfo.err));
    // The closing quote is part of the search, so version 1.2 isn't satisfied by an entry for
    // 1.2.1.
    QVERIFY2(readAll(prefix + u"/share/metainfo/"_qs + appId + u".metainfo.xml"_qs)
                 .contains("<release version=\"" HALVANE_VERSION "\""),
        "the metainfo names this version");
    QVERIFY2(
        readAll(prefix + u"/share/metainfo/"_qs + appId + u".metainfo.xml"_qs).contains("<caption xml:lang=\"de\">"),
        "the screenshot's caption is translated");

    // The symbolic tray icons are the panel's own symbols in the symbolic grey.
    for (const auto &[symbolic, symbol] :
        { std::pair(u"playing"_qs, u"hifispeaker.fill"_qs), std::pair(u"idle"_qs, u"hifispeaker"_qs) }) {
        // For the first pair this reads the file ending in -playing-symbolic.svg, to be matched
        // with hifispeaker.fill.svg from the sources.
        const QByteArray installed = readAll(
            prefix + u"/share/icons/hicolor/scalable/status/"_qs + appId + u'-' + symbolic + u"-symbolic.svg"_qs);
        QByteArray drawn
            = readAll(QStringLiteral(HALVANE_SOURCE_DIR) + u"/HalvaneApp/look/symbols/"_qs + symbol + u".svg"_qs);
        // Without this, two unreadable files would compare as equal.
        QVERIFY(!drawn.isEmpty());
        // replace() changes the drawing in memory only; apart from the colour, the two must agree
        // byte for byte.
        QCOMPARE(installed, drawn.replace("#000", "#2e3436"));
    }

    // The man page is the help text.
    const Run man = runTool(tool(u"gzip"_qs), { u"-dc"_qs, prefix + u"/share/man/man1/halvane.1.gz"_qs }, 20000);
    QCOMPARE(man.exitCode, 0);
    // Roff writes a literal hyphen as \-, so --speaker is looked for as \-\-speaker, with each
    // backslash doubled for C++.
    for (const char *text :
        { "\\-\\-speaker", "\\-\\-event\\-port", "\\-\\-version", ".SH FILES", ".SH ENVIRONMENT", "QT_LOGGING_RULES",
            ".SH \"SEE ALSO\"", "playerctl", ".SH \"REPORTING BUGS\"", "https://github.com/tessmoor/halvane/issues" })
        QVERIFY2(man.out.contains(QLatin1String(text)), text);
    QVERIFY(!man.out.contains(QLatin1String("render\\-preview"))); // a developer's tool
}

void InstallTest::debianPackage()
{
    if (const QString reason = missingTools({ u"dpkg-deb"_qs, u"dpkg-shlibdeps"_qs, u"lintian"_qs }); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    // Made twice from the same tree, the package is the same bytes (file times and the man
    // page's date are the last commit's).
    QTemporaryDir out;
    // A second folder keeps the two packages apart, so each run can be checked for exactly one
    // result.
    QTemporaryDir again;
    QVERIFY(out.isValid() && again.isValid());
    QStringList made;
    for (const QTemporaryDir *folder : { &out, &again }) {
        const Run cpack = runTool(QStringLiteral(HALVANE_CPACK),
            { u"--config"_qs, QStringLiteral(HALVANE_BINARY_DIR) + u"/CPackConfig.cmake"_qs, u"-B"_qs,
                folder->path() });
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
        const QStringList debs = QDir(folder->path()).entryList({ u"*.deb"_qs }, QDir::Files);
        // Also guards constFirst() below, which must not be called on an empty list.
        QCOMPARE(debs.size(), 1);
        made << folder->filePath(debs.constFirst());
    }
    const QString deb = made.constFirst();
    // Compared with == inside QVERIFY2, so a failure prints the sentence and not the packages'
    // contents. The remaining checks can then look at the first package alone.
    QVERIFY2(readAll(made.at(0)) == readAll(made.at(1)), "two packages of one tree differ");
    const QString debName = QFileInfo(deb).fileName();
    // The trailing underscore ends the version: halvane_1.2_ doesn't match halvane_1.2.1_.
    QVERIFY2(debName.startsWith(u"halvane_"_qs + QStringLiteral(HALVANE_VERSION) + u'_'), qPrintable(debName));

    // trimmed() drops the newline dpkg-deb ends with, so values compare directly; line breaks
    // inside a value stay, which the Description check needs.
    const auto field = [&deb](const QString &name) {
        return runTool(tool(u"dpkg-deb"_qs), { u"--field"_qs, deb, name }, 20000).out.trimmed();
    };
    QCOMPARE(field(u"Package"_qs), u"halvane"_qs);
    QCOMPARE(field(u"Version"_qs), QStringLiteral(HALVANE_VERSION));
    QCOMPARE(field(u"Section"_qs), u"sound"_qs);
    // The newline after the synopsis shows that it ends there and that a longer text follows.
    QVERIFY2(field(u"Description"_qs).startsWith(u"controller for the Sonos speakers of one household\n"_qs),
        qPrintable(field(u"Description"_qs)));
    // Entries can carry version constraints, so each library is searched for as part of the field.
    const QString depends = field(u"Depends"_qs);
    for (const QString &library :
        { u"libqt6core6"_qs, u"libqt6quick6"_qs, u"libavahi-client3"_qs, u"qt6-qpa-plugins"_qs })
        QVERIFY2(depends.contains(library), qPrintable(depends));

    // The listing: every installed file under /usr, and nothing else.
    const Run listing = runTool(tool(u"dpkg-deb"_qs), { u"--contents"_qs, deb }, 20000);
    QCOMPARE(listing.exitCode, 0);
    QStringList files;
    // Lines look like those of a verbose tar listing: folders start with d, and the path follows
    // the last space. Cutting the six characters of ./usr/ turns ./usr/bin/halvane into
    // bin/halvane. This holds only for paths without spaces.
    for (const QString &line : listing.out.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u'd')) files << line.section(u' ', -1).mid(int(qstrlen("./usr/")));
    files.sort();
    QCOMPARE(files, expectedFiles());

    // Unpacked, not installed: the package's program runs from here and the system's package
    // database isn't touched.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QCOMPARE(runTool(tool(u"dpkg-deb"_qs), { u"--extract"_qs, deb, root.path() }, 20000).exitCode, 0);
    const Run version = runTool(root.filePath(u"usr/bin/halvane"_qs), { u"--version"_qs }, 20000);
    QCOMPARE(version.out, u"Halvane "_qs + QStringLiteral(HALVANE_VERSION) + u'\n');
    QCOMPARE(version.exitCode, 0);
    const QByteArray copyright = readAll(root.filePath(u"usr/share/doc/halvane/copyright"_qs));
    QVERIFY2(copyright.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
            && copyright.contains("\nLicense: GPL-3+\n"),
        copyright.constData());
    QVERIFY2(readAll(root.filePath(u"usr/share/metainfo/"_qs + appId + u".metainfo.xml"_qs))
                 .contains("<project_license>GPL-3.0-or-later</project_license>"),
        "the metainfo names the licence");
    // The man page is dated by the last commit, not by the build.
    const Run man
        = runTool(tool(u"gzip"_qs), { u"-dc"_qs, root.filePath(u"usr/share/man/man1/halvane.1.gz"_qs) }, 20000);
    // Stays false when git prints no number, as in a source tree without a repository; the date
    // check is then left out.
    bool committed = false;
    const qint64 commitTime = runTool(tool(u"git"_qs),
        { u"-C"_qs, QStringLiteral(HALVANE_SOURCE_DIR), u"log"_qs, u"-1"_qs, u"--format=%ct"_qs }, 20000)
                                  .out.trimmed()
                                  .toLongLong(&committed);
    if (committed) {
        // UTC and the C locale make the month independent of the machine. A commit time of 0 gives
        // January 1970, where a zone west of UTC would give December 1969.
        const QString month
            = QLocale::c().toString(QDateTime::fromSecsSinceEpoch(commitTime, QTimeZone::utc()), u"MMMM yyyy"_qs);
        // Only the first three lines count, so a month mentioned further down can't satisfy the
        // check.
        const QString heading = man.out.section(u'\n', 0, 2);
        QVERIFY2(heading.contains(month), qPrintable(heading + u" lacks "_qs + month));
    }

    // Informational tags too. Hardening tags count in a tree built with the distribution's
    // flags (the ci preset's, as `make package`).
    const Run lintian = runTool(tool(u"lintian"_qs), { u"--display-info"_qs, u"--fail-on"_qs, u"error"_qs, deb });
    // An error line may be the very first one, with no newline before it, hence the two searches.
    QVERIFY2(lintian.exitCode == 0 && !lintian.out.contains(u"\nE: "_qs) && !lintian.out.startsWith(u"E: "_qs),
        qPrintable(lintian.out + lintian.err));
    if (HALVANE_DISTRIBUTION_FLAGS)
        QVERIFY2(!lintian.out.contains(u" hardening-"_qs), qPrintable(lintian.out));
    else
        qInfo("this tree is built without HALVANE_DISTRIBUTION_FLAGS: hardening tags not checked");
}

// Packagers configure without the tests (and without the updater): nothing of data/ needs them.
void InstallTest::configuresWithoutTests()
{
    // A fresh folder has no CMake cache, so the options below aren't mixed with settings from the
    // existing build tree.
    QTemporaryDir tree;
    QVERIFY(tree.isValid());
    const Run configure = runTool(QStringLiteral(HALVANE_CMAKE),
        { u"-S"_qs, QStringLiteral(HALVANE_SOURCE_DIR), u"-B"_qs, tree.path(), u"-G"_qs, u"Ninja"_qs,
            u"-DBUILD_TESTING=OFF"_qs, u"-DHALVANE_UPDATER=OFF"_qs });
    QVERIFY2(configure.exitCode == 0, qPrintable(configure.out + configure.err));
}

// `make release` signs only with a key the packed program trusts, unless told --force.
void InstallTest::releaseRefusesAnUntrustedKey()
{
    if (const QString reason = missingTools({ u"openssl"_qs, u"mksquashfs"_qs }); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // Generated anew on each run, so the program under test can't already know it.
    const QString key = work.filePath(u"stranger.pem"_qs);
    QCOMPARE(runTool(tool(u"openssl"_qs), { u"genpkey"_qs, u"-algorithm"_qs, u"ed25519"_qs, u"-out"_qs, key }, 20000)
                 .exitCode,
        0);
    // Starts from the system's environment, since the script still needs PATH and the like; the
    // additions reach only the processes given this copy.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HALVANE_SIGNING_KEY"_qs, key);
    env.insert(u"HALVANE_RELEASE_PROGRAM"_qs, QStringLiteral(HALVANE_BINARY_DIR) + u"/HalvaneApp/halvane"_qs);
    // Keeps the results inside the temporary folder; the image path below must name the same dist
    // folder.
    env.insert(u"DIST_DIR"_qs, work.filePath(u"dist"_qs));
    const QString script = QStringLiteral(HALVANE_SOURCE_DIR) + u"/scripts/release.sh"_qs;
    const auto release = [&](const QStringList &options) {
        return runTool(u"bash"_qs, QStringList { script } + options, 240000, env);
    };
    // On a 64-bit x86 machine the name is halvane-linux-x86_64.squashfs.
    const QString image
        = work.filePath(u"dist/halvane-linux-"_qs) + QSysInfo::currentCpuArchitecture() + u".squashfs"_qs;
    // The refusal has to come first: once the forced run has left an image, its absence could no
    // longer be shown.
    const Run refused = release({});
    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.contains(u"REFUSED"_qs) && refused.err.contains(u"--force"_qs), qPrintable(refused.err));
    QVERIFY(!QFile::exists(image));
    const Run forced = release({ u"--force"_qs });
    QVERIFY2(forced.exitCode == 0 && forced.err.contains(u"WARNING"_qs), qPrintable(forced.err));
    // Also confirms the path itself, without which the earlier check for no image would prove
    // little.
    QVERIFY(QFile::exists(image));
}

// Needs no display: the tests run under a QCoreApplication.
QTEST_GUILESS_MAIN(InstallTest)
#include "tst_Install.moc"
