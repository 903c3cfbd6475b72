// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/SwapScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Execute bits are added to whatever permissions the new file got, and only when asked for. Any
// failed step returns false.
bool write(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) return false;
    file.close();
    return !executable || file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

// A file that cannot be opened reads as empty, so a log that was never written counts as no
// entries.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An app directory whose program, when started, leaves a mark beside the app directory.
bool makeApp(const QString &app, const QByteArray &version)
{
    // From bin, two levels up is the folder that holds the app, so the mark lands in base/started
    // and contains the version of the program that ran. Info.plist holds the same version, which
    // shows which app sits at a path without starting it.
    return write(app + u"/bin/halvane"_qs, "#!/bin/sh\necho " + version + " > \"$(dirname \"$0\")/../../started\"\n",
               true)
        && write(app + u"/Contents/Info.plist"_qs, version);
}

// A process id that no process has: one of ours that has ended and been reaped.
qint64 endedProcessId()
{
    QProcess p;
    p.start(u"/bin/true"_qs);
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

// oldProcessAlive is not a failure for the script: the swap still goes through. The last two must
// leave the old app in place.
enum class Fault { none, oldProcessAlive, renameFails, copyFails };

} // namespace

Q_DECLARE_METATYPE(Fault)

class tst_SwapScript : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void swap_data();
    void swap();
    void parametersAreNeverPartOfTheText();
};

void tst_SwapScript::swap_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("old process gone") << Fault::none;
    QTest::newRow("old process still alive after the probes") << Fault::oldProcessAlive;
    QTest::newRow("rename fails") << Fault::renameFails;
    QTest::newRow("copy fails") << Fault::copyFails;
}

// The script run for real on temporary folders whose names a shell would misread if they
// were ever part of the script. Stand-ins on PATH count the probes' sleeps and make mv or
// cp fail.
void tst_SwapScript::swap()
{
    QFETCH(Fault, fault);
    QTemporaryDir root;
    // If a shell ever expanded this name, touch would create a file called pwned, which is looked
    // for after the run; the quotes would break a script that had the path pasted in.
    const QString base = root.filePath(u"it's $(touch pwned) \"x\" `id`"_qs);
    const QString target = base + u"/Halvane.app"_qs;
    const QString cleanup = base + u"/Halvane-Update-1"_qs;
    // The new app lies inside the cleanup folder, so removing that folder after a swap also
    // removes what was staged.
    const QString staged = cleanup + u"/Halvane.app"_qs;
    QVERIFY(makeApp(target, "old"));
    QVERIFY(makeApp(staged, "new"));

    const QString shims = root.filePath(u"shims"_qs);
    const QString sleeps = root.filePath(u"sleeps"_qs);
    // This sleep returns at once and logs its argument, one line per call, so a hundred waits cost
    // no real time and can be counted.
    QVERIFY(write(shims + u"/sleep"_qs, "#!/bin/sh\necho \"$1\" >> \"$SLEEP_LOG\"\n", true));
    if (fault == Fault::renameFails) QVERIFY(write(shims + u"/mv"_qs, "#!/bin/sh\nexit 1\n", true));
    // Acts like a copy that breaks off halfway: the loop ends with the last argument, the
    // destination, in $last, a partial file is left there, and the exit status is 1.
    if (fault == Fault::copyFails)
        QVERIFY(write(shims + u"/cp"_qs,
            "#!/bin/sh\nfor a; do last=$a; done\nmkdir -p \"$last\" && echo partial > \"$last/partial\"\nexit 1\n",
            true));

    QProcess shell;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PATH"_qs, shims + u":/usr/bin:/bin"_qs);
    env.insert(u"SLEEP_LOG"_qs, sleeps);
    shell.setProcessEnvironment(env);
    shell.setWorkingDirectory(root.path());
    // The test's own process lives through the whole run, so each probe finds it alive.
    const qint64 pid = fault == Fault::oldProcessAlive ? QCoreApplication::applicationPid() : endedProcessId();
    shell.start(u"/bin/sh"_qs, SwapScript::arguments(pid, staged, target, cleanup));
    QVERIFY(shell.waitForFinished(30000));
    QVERIFY(!QFile::exists(root.filePath(u"pwned"_qs)));
    QVERIFY(!QFile::exists(base + u"/pwned"_qs));
    QVERIFY2(!QFileInfo::exists(target + u".previous"_qs), "the backup is left");

    // Each logged line ends in a newline, so splitting gives one element more than there were
    // sleeps: 101 for 100, and 1 for an empty log. Hence the minus one below.
    const QList<QByteArray> probes = read(sleeps).split('\n');
    switch (fault) {
    case Fault::none:
    case Fault::oldProcessAlive:
        QCOMPARE(shell.exitCode(), 0);
        // Alive: 100 probes with a 0.1 s wait after each, then the swap all the same.
        QCOMPARE(probes.size() - 1, fault == Fault::oldProcessAlive ? 100 : 0);
        if (fault == Fault::oldProcessAlive) QCOMPARE(probes.first(), QByteArray("0.1"));
        QCOMPARE(read(target + u"/Contents/Info.plist"_qs), QByteArray("new"));
        QVERIFY(QFileInfo(target + u"/bin/halvane"_qs).isExecutable());
        QVERIFY2(!QFileInfo::exists(cleanup), "the work directory is left");
        // Retried, because the new program may write its mark only after the shell has exited.
        QTRY_COMPARE(read(base + u"/started"_qs), QByteArray("new\n"));
        break;
    case Fault::renameFails:
    case Fault::copyFails:
        QCOMPARE(shell.exitCode(), 1);
        QCOMPARE(read(target + u"/Contents/Info.plist"_qs), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(target + u"/partial"_qs));
        // After a failed swap the staged app is kept, unlike after a good one, where the whole
        // work folder is gone.
        QVERIFY(QFileInfo::exists(staged));
        QVERIFY(!QFileInfo::exists(base + u"/started"_qs));
        break;
    }
}

void tst_SwapScript::parametersAreNeverPartOfTheText()
{
    const QStringList args = SwapScript::arguments(42, u"/s p/A.app"_qs, u"/t$x/B.app"_qs, u"/c'd"_qs);
    // With sh -c, the word after the script text becomes $0, here "--". The process id is
    // therefore $1, followed by the staged app, the target and the cleanup folder as $2 to $4.
    QCOMPARE(args.size(), 7);
    QCOMPARE(args[0], u"-c"_qs);
    // text() takes no parameters, so equality here shows that no path or id was worked into the
    // script.
    QCOMPARE(args[1], SwapScript::text());
    QCOMPARE(args.mid(2), QStringList({ u"--"_qs, u"42"_qs, u"/s p/A.app"_qs, u"/t$x/B.app"_qs, u"/c'd"_qs }));
}

QTEST_GUILESS_MAIN(tst_SwapScript)
#include "tst_SwapScript.moc"
