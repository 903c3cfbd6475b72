/*
 * Installs the built program twice, once with `cmake --install` into a staging folder and once as
 * a Debian package made by CPack, and holds both results against one sorted list of paths. The
 * installed program is then started from each place, and its desktop files, icons, man page and
 * package fields are checked. The outside programs go through one blocking helper that hands back
 * exit code and output. The HALVANE_ macros have to be string literals supplied by the build.
 */
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString appId = u"io.github.tessmoor.Halvane"_qs;

// Every file an install puts under its prefix, and nothing else.
QStringList expectedFiles()
{
    // Paths are relative to the prefix with no leading slash, the form both filesUnder() and the
    // trimmed package listing produce.
    QStringList files { u"bin/halvane"_qs, u"share/applications/"_qs + appId + u".desktop"_qs,
        u"share/metainfo/"_qs + appId + u".metainfo.xml"_qs,
        u"share/icons/hicolor/scalable/apps/"_qs + appId + u".svg"_qs,
        u"share/icons/hicolor/scalable/status/"_qs + appId + u"-playing-symbolic.svg"_qs,
        u"share/icons/hicolor/scalable/status/"_qs + appId + u"-idle-symbolic.svg"_qs,
        u"share/man/man1/halvane.1.gz"_qs, u"share/doc/halvane/copyright"_qs, u"share/doc/halvane/changelog.gz"_qs };
    // One arg() call fills both %1 marks, so 48 gives share/icons/hicolor/48x48/apps/.
    for (int side : { 16, 22, 24, 32, 48, 64, 128, 256 })
        files << u"share/icons/hicolor/%1x%1/apps/"_qs.arg(side) + appId + u".png"_qs;
    files.sort();
    return files;
}

QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Hidden files are included so that a stray dotfile counts as an extra; directories are not
    // listed, so an empty one goes unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

struct Run {
    // Stays -1 when the program could not start, ran out of time or crashed, so a comparison with
    // 0 fails in those cases too.
    int exitCode = -1;
    QString out;
    QString err;
};

// Blocks until the program ends. A program that cannot be started takes the same path as one that
// times out, because waitForFinished() returns false for both.
Run run(const QString &program, const QStringList &arguments, int timeoutMs = 240000)
{
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed process to end before the QProcess goes out of scope.
        process.waitForFinished();
        result.err = program + u" did not finish"_qs;
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QString tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// Empty when all the tools are found, otherwise the text for QSKIP. The callers skip themselves,
// since QSKIP only returns from the function it stands in.
QString missingTools(const QStringList &names)
{
    QStringList missing;
    for (const QString &name : names)
        if (tool(name).isEmpty()) missing << name;
    return missing.isEmpty() ? QString()
                             : u"not installed: "_qs + missing.join(u", "_qs) + u" (scripts/deps.sh installs them)"_qs;
}

// A file that cannot be opened reads as empty, the same as an empty file.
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
};

void InstallTest::installsExactlyItsFiles()
{
    if (const QString reason = missingTools({ u"desktop-file-validate"_qs, u"appstreamcli"_qs }); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QTemporaryDir stage;
    QVERIFY(stage.isValid());
    const QString prefix = stage.filePath(u"usr"_qs);
    const Run install = run(
        QStringLiteral(HALVANE_CMAKE), { u"--install"_qs, QStringLiteral(HALVANE_BINARY_DIR), u"--prefix"_qs, prefix });
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
    QCOMPARE(filesUnder(prefix), expectedFiles());

    const Run version = run(prefix + u"/bin/halvane"_qs, { u"--version"_qs }, 20000);
    QCOMPARE(version.out, u"Halvane "_qs + QStringLiteral(HALVANE_VERSION) + u'\n');
    QCOMPARE(version.exitCode, 0);

    const Run desktop
        = run(tool(u"desktop-file-validate"_qs), { prefix + u"/share/applications/"_qs + appId + u".desktop"_qs });
    // The validator can print warnings and still exit with 0, so its output has to be empty as
    // well.
    QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty(), qPrintable(desktop.out + desktop.err));
    const Run metainfo = run(tool(u"appstreamcli"_qs),
        { u"validate"_qs, u"--no-net"_qs, prefix + u"/share/metainfo/"_qs + appId + u".metainfo.xml"_qs });
    QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.out + metainfo.err));
    QVERIFY2(readAll(prefix + u"/share/metainfo/"_qs + appId + u".metainfo.xml"_qs)
                 .contains("<release version=\"" HALVANE_VERSION "\""),
        "the metainfo names this version");

    // The symbolic tray icons are the panel's own symbols in the symbolic grey.
    for (const auto &[symbolic, symbol] :
        { std::pair(u"playing"_qs, u"hifispeaker.fill"_qs), std::pair(u"idle"_qs, u"hifispeaker"_qs) }) {
        const QByteArray installed = readAll(
            prefix + u"/share/icons/hicolor/scalable/status/"_qs + appId + u'-' + symbolic + u"-symbolic.svg"_qs);
        QByteArray drawn
            = readAll(QStringLiteral(HALVANE_SOURCE_DIR) + u"/HalvaneApp/look/symbols/"_qs + symbol + u".svg"_qs);
        // Without this, two unreadable files would compare equal, both being empty.
        QVERIFY(!drawn.isEmpty());
        // replace() changes every "#000" in the drawing, so the symbols must write black in that
        // short form: "#000000" would become "#2e3436000".
        QCOMPARE(installed, drawn.replace("#000", "#2e3436"));
    }

    // The man page is the help text.
    const Run man = run(tool(u"gzip"_qs), { u"-dc"_qs, prefix + u"/share/man/man1/halvane.1.gz"_qs }, 20000);
    // gzip gives the raw roff source, where a hyphen is written \-, hence the escaped option names
    // below.
    QCOMPARE(man.exitCode, 0);
    for (const char *option : { "\\-\\-speaker", "\\-\\-render\\-preview", "\\-\\-version" })
        QVERIFY2(man.out.contains(QLatin1String(option)), option);
}

void InstallTest::debianPackage()
{
    if (const QString reason = missingTools({ u"dpkg-deb"_qs, u"dpkg-shlibdeps"_qs, u"lintian"_qs }); !reason.isEmpty())
        QSKIP(qPrintable(reason));
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run cpack = run(QStringLiteral(HALVANE_CPACK),
        { u"--config"_qs, QStringLiteral(HALVANE_BINARY_DIR) + u"/CPackConfig.cmake"_qs, u"-B"_qs, out.path() });
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    const QStringList debs = QDir(out.path()).entryList({ u"*.deb"_qs }, QDir::Files);
    QCOMPARE(debs.size(), 1);
    const QString deb = out.filePath(debs.constFirst());
    // The closing underscore ends the version, so a longer one that merely begins the same does
    // not match.
    QVERIFY2(debs.constFirst().startsWith(u"halvane_"_qs + QStringLiteral(HALVANE_VERSION) + u'_'),
        qPrintable(debs.constFirst()));

    // The exit code is not looked at: a failed query gives empty text, which the comparisons below
    // reject.
    const auto field = [&deb](const QString &name) {
        return run(tool(u"dpkg-deb"_qs), { u"--field"_qs, deb, name }, 20000).out.trimmed();
    };
    QCOMPARE(field(u"Package"_qs), u"halvane"_qs);
    QCOMPARE(field(u"Version"_qs), QStringLiteral(HALVANE_VERSION));
    QCOMPARE(field(u"Section"_qs), u"sound"_qs);
    // The newline pins the whole summary line, and as field() trims the end, it also requires a
    // longer description after it.
    QVERIFY2(field(u"Description"_qs).startsWith(u"controller for the Sonos speakers of one household\n"_qs),
        qPrintable(field(u"Description"_qs)));
    const QString depends = field(u"Depends"_qs);
    // Matched as substrings, so a suffixed package name such as libqt6core6t64 satisfies
    // libqt6core6.
    for (const QString &library :
        { u"libqt6core6"_qs, u"libqt6quick6"_qs, u"libavahi-client3"_qs, u"qt6-qpa-plugins"_qs })
        QVERIFY2(depends.contains(library), qPrintable(depends));

    // The listing: every installed file under /usr, and nothing else.
    const Run listing = run(tool(u"dpkg-deb"_qs), { u"--contents"_qs, deb }, 20000);
    QCOMPARE(listing.exitCode, 0);
    QStringList files;
    // The path is the last space-separated column: "./usr/bin/halvane" loses six characters and
    // becomes "bin/halvane". This relies on installed names having no spaces. A file outside /usr
    // is cut the same way and then fails the comparison.
    for (const QString &line : listing.out.split(u'\n', Qt::SkipEmptyParts))
        if (!line.startsWith(u'd')) files << line.section(u' ', -1).mid(int(qstrlen("./usr/")));
    files.sort();
    QCOMPARE(files, expectedFiles());

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Extracting needs no root rights and runs no maintainer scripts, unlike installing.
    QCOMPARE(run(tool(u"dpkg-deb"_qs), { u"--extract"_qs, deb, root.path() }, 20000).exitCode, 0);
    const Run version = run(root.filePath(u"usr/bin/halvane"_qs), { u"--version"_qs }, 20000);
    QCOMPARE(version.out, u"Halvane "_qs + QStringLiteral(HALVANE_VERSION) + u'\n');
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(readAll(root.filePath(u"usr/share/doc/halvane/copyright"_qs)).contains("Copyright"), "copyright");

    const Run lintian = run(tool(u"lintian"_qs), { u"--fail-on"_qs, u"error"_qs, deb });
    // An error tag on the very first line has no newline before it, so startsWith() covers that
    // case; warnings are let through.
    QVERIFY2(lintian.exitCode == 0 && !lintian.out.contains(u"\nE: "_qs) && !lintian.out.startsWith(u"E: "_qs),
        qPrintable(lintian.out + lintian.err));
}

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_Install.moc"
