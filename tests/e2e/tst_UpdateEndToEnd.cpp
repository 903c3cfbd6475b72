// SPDX-License-Identifier: GPL-3.0-or-later
#include "TrayLab.h"
#include "updater/AppUpdater.h"
#include "updater/BundleSignature.h"
#include "UserSettings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <sys/stat.h>

namespace {

const QString feedAddress = u"127.0.31.1"_qs;
constexpr quint16 feedPort = 8080;
const QString feedPath = u"/repos/tessmoor/halvane/releases/latest"_qs;
const QString imageName = u"halvane-linux-"_qs + QSysInfo::currentCpuArchitecture() + u".squashfs"_qs;
constexpr int stepTimeoutMs = 30000;

QString baseUrl()
{
    return u"http://%1:%2"_qs.arg(feedAddress).arg(feedPort);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Runs a program to its end; its exit code, -1 when it did not start or crashed.
int run(const QString &program, const QStringList &arguments, QString *output = nullptr,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) return -1;
    if (output) *output = QString::fromLocal8Bit(process.readAll());
    return process.exitCode();
}

// Every entry below `root`, byte for byte: type, mode, time and content of each.
QMap<QString, QByteArray> snapshot(const QString &root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(
        root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st { };
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
        QByteArray facts = QByteArray::number(st.st_mode, 8) + ' ' + QByteArray::number(qint64(st.st_mtime));
        if (S_ISREG(st.st_mode))
            facts += ' ' + QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
        entries.insert(QDir(root).relativeFilePath(path), facts);
    }
    return entries;
}

// The feed and its image over plain HTTP/1.1 on a loopback address, one answer per
// connection. A route can answer with another status or stop after some bytes of the body.
class LocalFeed : public QObject {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        qint64 cutAfter = -1; // close the connection after this many bytes of the body
    };

    bool listen(const QString &address, quint16 port)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
        return m_server.listen(QHostAddress(address), port);
    }
    void set(const QString &path, Answer answer) { m_routes.insert(path, std::move(answer)); }
    void clear() { m_routes.clear(), m_requests.clear(); }
    const QStringList &requests() const { return m_requests; }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray &head = m_heads[socket];
            head += socket->readAll();
            if (!head.contains("\r\n\r\n")) return;
            const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
            m_heads.remove(socket);
            const QString path = line.size() > 1 ? QString::fromLatin1(line[1]) : QString();
            m_requests.append(path);
            const Answer answer = m_routes.value(path, Answer { 404, "not here", -1 });
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status)
                + " X\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n");
            socket->write(answer.cutAfter >= 0 ? answer.body.left(answer.cutAfter) : answer.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QHash<QString, Answer> m_routes;
    QHash<QTcpSocket *, QByteArray> m_heads;
    QStringList m_requests;
};

// The feed's JSON for a release of `version` whose image has `digest`.
QByteArray feedJson(const QString &version, const QString &digest)
{
    return QStringLiteral("{\"tag_name\":\"v%1\",\"html_url\":\"https://github.com/tessmoor/halvane/releases/tag/v%1\","
                          "\"draft\":false,\"prerelease\":false,\"body\":\"\",\"assets\":[{\"name\":\"%2\","
                          "\"browser_download_url\":\"%3/%2\",\"digest\":\"sha256:%4\"}]}")
        .arg(version, imageName, baseUrl(), digest)
        .toUtf8();
}

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The processes whose program is `executable` (the relaunched one has no parent of ours).
QList<qint64> processesRunning(const QString &executable)
{
    QList<qint64> pids;
    const QStringList entries = QDir(u"/proc"_qs).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (ok && QFileInfo(u"/proc/%1/exe"_qs.arg(pid)).symLinkTarget() == executable) pids.append(pid);
    }
    return pids;
}

// The update row sits above the separator and the Quit row at the panel's foot: 1 below
// the footer, 24 for Quit, 11 for the separator; 10 into the row from its lower edge.
QPoint updateRow(const QRect &panelFrame)
{
    return QPoint(panelFrame.left() + 60, panelFrame.bottom() - 1 - 24 - 11 - 10);
}

enum class Fault {
    digestMismatch,
    badSignature,
    wrongIdentifier,
    noAppInImage,
    unwritableFolder,
    feedHttpError,
    downloadHttpError,
    downloadCutOff,
};

} // namespace

Q_DECLARE_METATYPE(Fault)

// The real program installs a real release: app directories and images made by
// scripts/release.sh from the built program, a feed on a loopback address in a network
// namespace of the test's own, the tray on Xvfb and the pointer on the update row.
class UpdateEndToEndTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void failureLeavesTheInstalledProgram_data();
    void failureLeavesTheInstalledProgram();
    void updatesItselfInPlace();
    void cleanup();

private:
    // scripts/release.sh with the built program; the app directory and image land in `dist`.
    bool release(const QString &version, const QString &dist, QString *error);
    // An image of `folder` as release.sh packs one.
    bool pack(const QString &folder, const QString &image);
    // Signs `app`'s manifest for `version` with the test key, as release.sh does.
    bool sign(const QString &app, const QString &version);
    // Starts the installed program, presses the update row and waits for the updater's
    // state named `until` in its log; the log so far.
    QString pressUpdate(bool unwritableFolder, bool expectAvailableFirst, const QString &until);
    QStringList workDirectories() const;

    std::unique_ptr<TrayLab> m_stage;
    QTemporaryDir m_dir;
    LocalFeed m_feed;
    QString m_apps; // the application folder
    QString m_target; // the installed app directory in it
    QString m_tmp; // the program's temporary folder
    QString m_opened; // what the stand-in xdg-open was asked to open
    std::unique_ptr<QProcess> m_halvane;
    QMap<QString, QByteArray> m_installed;
};

bool UpdateEndToEndTest::release(const QString &version, const QString &dist, QString *error)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HALVANE_SIGNING_KEY"_qs, QStringLiteral(HALVANE_TEST_SIGNING_KEY));
    env.insert(u"HALVANE_RELEASE_PROGRAM"_qs, QStringLiteral(HALVANE_TEST_TRUSTING_PROGRAM));
    env.insert(u"VERSION"_qs, version);
    env.insert(u"RELEASE_BASE_URL"_qs, baseUrl());
    env.insert(u"DIST_DIR"_qs, dist);
    return run(u"bash"_qs, { QStringLiteral(HALVANE_SOURCE_DIR) + u"/scripts/release.sh"_qs }, error, env) == 0;
}

bool UpdateEndToEndTest::pack(const QString &folder, const QString &image)
{
    QFile::remove(image);
    return run(u"mksquashfs"_qs, { folder, image, u"-noappend"_qs, u"-all-root"_qs, u"-quiet"_qs, u"-no-progress"_qs })
        == 0;
}

bool UpdateEndToEndTest::sign(const QString &app, const QString &version)
{
    const Result<QByteArray> manifest = BundleSignature::makeManifest(app, version);
    const QString manifestFile = app + u'/' + BundleSignature::manifestPath();
    return manifest.ok() && writeFile(manifestFile, *manifest)
        && run(u"openssl"_qs,
               { u"pkeyutl"_qs, u"-sign"_qs, u"-rawin"_qs, u"-inkey"_qs, QStringLiteral(HALVANE_TEST_SIGNING_KEY),
                   u"-in"_qs, manifestFile, u"-out"_qs, app + u'/' + BundleSignature::signaturePath() })
        == 0;
}

void UpdateEndToEndTest::initTestCase()
{
    if (const QString reason = XSession::unavailableReason(true); !reason.isEmpty()) QSKIP(qPrintable(reason));
    if (const QString reason = NetnsLab::unavailableReason(); !reason.isEmpty()) QSKIP(qPrintable(reason));
    for (const QString &tool : { u"mksquashfs"_qs, u"unsquashfs"_qs, u"openssl"_qs, u"unshare"_qs })
        if (QStandardPaths::findExecutable(tool).isEmpty()) QSKIP(qPrintable(tool + u" is missing"_qs));

    QString error;
    QVERIFY2(release(u"1.0.0"_qs, m_dir.filePath(u"installed"_qs), &error), qPrintable(error));
    QVERIFY2(release(u"1.1.0"_qs, m_dir.filePath(u"new"_qs), &error), qPrintable(error));
    m_apps = m_dir.filePath(u"Applications"_qs);
    m_target = m_apps + u"/Halvane.app"_qs;
    QVERIFY(QDir().mkpath(m_apps));
    QCOMPARE(run(u"cp"_qs,
                 { u"-R"_qs, u"--preserve=mode,timestamps"_qs, m_dir.filePath(u"installed/Halvane.app"_qs), m_target }),
        0);
    m_installed = snapshot(m_target);
    QVERIFY(m_installed.contains(u"bin/halvane"_qs));

    // The images of the failure matrix, each wrong in one way only.
    const QString good = m_dir.filePath(u"new/Halvane.app"_qs);
    const auto variant = [&](const QString &name) {
        const QString root = m_dir.filePath(u"variants/"_qs + name);
        QDir().mkpath(root);
        run(u"cp"_qs, { u"-R"_qs, u"--preserve=mode,timestamps"_qs, good, root + u"/Halvane.app"_qs });
        return root;
    };
    const QString badSignature = variant(u"bad-signature"_qs);
    {
        QFile file(badSignature + u"/Halvane.app/Contents/Info.plist"_qs);
        QVERIFY(file.open(QIODevice::Append));
        file.write("\n");
    }
    QVERIFY(pack(badSignature, m_dir.filePath(u"bad-signature.squashfs"_qs)));
    const QString wrongIdentifier = variant(u"wrong-identifier"_qs);
    const QString plist = wrongIdentifier + u"/Halvane.app/Contents/Info.plist"_qs;
    QVERIFY(writeFile(plist, readFile(plist).replace("io.github.tessmoor.Halvane", "org.example.Other")));
    QVERIFY(sign(wrongIdentifier + u"/Halvane.app"_qs, u"1.1.0"_qs));
    QVERIFY(pack(wrongIdentifier, m_dir.filePath(u"wrong-identifier.squashfs"_qs)));
    const QString noApp = variant(u"no-app"_qs);
    QVERIFY(QDir(noApp).rename(u"Halvane.app"_qs, u"Other.app"_qs));
    QVERIFY(pack(noApp, m_dir.filePath(u"no-app.squashfs"_qs)));

    // The program's surroundings: a stand-in for the desktop's opener that only records.
    m_tmp = m_dir.filePath(u"tmp"_qs);
    m_opened = m_dir.filePath(u"opened"_qs);
    QVERIFY(QDir().mkpath(m_tmp));
    QVERIFY(writeFile(m_dir.filePath(u"shims/xdg-open"_qs), "#!/bin/sh\necho \"$1\" >> \"$HALVANE_TEST_OPENED\"\n"));
    QVERIFY(QFile::setPermissions(
        m_dir.filePath(u"shims/xdg-open"_qs), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QSettings settings(m_dir.filePath(u"config/Halvane/Halvane.conf"_qs), QSettings::IniFormat);
    settings.setValue(UserSettings::updateFeedHostKey, baseUrl());
    // No automatic check: only the row starts one.
    settings.setValue(UserSettings::lastUpdateCheckDateKey, QDateTime::currentDateTime().addYears(1));
    settings.sync();

    // The program searches the network for speakers: it, the feed and the X server run
    // inside a namespace of the test's own. There the server's abstract socket is ours
    // alone, whatever else holds the same display number's socket file in /tmp.
    m_stage = std::make_unique<TrayLab>(u"update"_qs);
    QVERIFY2(m_stage->startInLab(&error), qPrintable(error));
    QVERIFY(m_feed.listen(feedAddress, feedPort));
}

QStringList UpdateEndToEndTest::workDirectories() const
{
    return QDir(m_tmp).entryList({ u"Halvane-Update-*"_qs }, QDir::Dirs);
}

QString UpdateEndToEndTest::pressUpdate(bool unwritableFolder, bool expectAvailableFirst, const QString &until)
{
    QProcessEnvironment env = m_stage->x().environment();
    env.insert(u"XDG_CONFIG_HOME"_qs, m_dir.filePath(u"config"_qs));
    env.insert(u"HOME"_qs, m_dir.path());
    env.insert(u"TMPDIR"_qs, m_tmp);
    env.insert(u"PATH"_qs, m_dir.filePath(u"shims"_qs) + u':' + env.value(u"PATH"_qs));
    env.insert(u"HALVANE_TEST_OPENED"_qs, m_opened);
    env.insert(u"QT_LOGGING_RULES"_qs, u"halvane.updater.info=true"_qs);
    m_halvane = std::make_unique<QProcess>();
    m_halvane->setProcessEnvironment(env);
    m_halvane->setProcessChannelMode(QProcess::MergedChannels);
    const QString program = m_target + u"/bin/halvane"_qs;
    if (unwritableFolder) {
        // The application folder read-only, for this program only.
        m_halvane->start(u"unshare"_qs,
            { u"-m"_qs, u"sh"_qs, u"-c"_qs,
                u"mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && shift && exec \"$@\""_qs, u"sh"_qs,
                m_apps, program });
    } else {
        m_halvane->start(program, {});
    }
    if (!m_halvane->waitForStarted(5000)) return u"not started"_qs;

    QString log;
    const auto logHas = [&](const QString &text) {
        log += QString::fromLocal8Bit(m_halvane->readAll());
        return log.contains(text);
    };
    // Opens the panel when it is closed and presses the row, again while the updater does
    // not answer with `expected` (a click that landed while the panel was still mapping).
    const auto press = [&](const QString &expected) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::optional<XSession::Window> open = m_stage->panel();
            if (!open) {
                const std::optional<XSession::Window> icon
                    = m_stage->waitForIcon(std::chrono::milliseconds(stepTimeoutMs));
                if (!icon) return false;
                m_stage->x().click(icon->frame.center());
                if (!QTest::qWaitFor([&] { return (open = m_stage->panel()).has_value(); }, 5000)) continue;
            }
            const qsizetype before = log.size();
            m_stage->x().click(updateRow(open->frame));
            if (QTest::qWaitFor([&] { return logHas(expected); }, 8000)) return true;
            // Heard but slow: pressing again would act on whatever state it led to.
            if (log.indexOf(u"state "_qs, before) >= 0)
                return QTest::qWaitFor([&] { return logHas(expected); }, stepTimeoutMs);
        }
        return false;
    };
    if (!press(u"state Checking"_qs)) return log + QString::fromLocal8Bit(m_halvane->readAll()) + u"\nno check"_qs;
    if (expectAvailableFirst) {
        if (!QTest::qWaitFor([&] { return logHas(u"state Available"_qs); }, stepTimeoutMs))
            return log + u"\nno release offered"_qs;
        if (!press(u"state Downloading"_qs)) return log + u"\nno download"_qs;
    }
    (void)QTest::qWaitFor([&] { return logHas(until); }, stepTimeoutMs);
    return log;
}

void UpdateEndToEndTest::cleanup()
{
    if (m_halvane && m_halvane->state() != QProcess::NotRunning) {
        m_halvane->terminate();
        if (!m_halvane->waitForFinished(5000)) m_halvane->kill();
        m_halvane->waitForFinished(5000);
    }
    m_halvane.reset();
    // A relaunched program is no child of ours: found by its executable, ended by its id.
    if (!m_target.isEmpty()) {
        const QString program = m_target + u"/bin/halvane"_qs;
        for (const qint64 pid : processesRunning(program))
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        QVERIFY(QTest::qWaitFor([&] { return processesRunning(program).isEmpty(); }, 10000));
    }
    // Its windows go with it before the next program starts.
    if (m_stage) QVERIFY(QTest::qWaitFor([this] { return !m_stage->trayIcon() && !m_stage->panel(); }, 10000));
    for (const QString &dir : workDirectories())
        QDir(m_tmp + u'/' + dir).removeRecursively();
    QFile::remove(m_opened);
    m_feed.clear();
}

void UpdateEndToEndTest::failureLeavesTheInstalledProgram_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("message"); // the error shown; empty: back to idle
    QTest::addColumn<bool>("workDirectoryStays");
    QTest::newRow("digest mismatch") << Fault::digestMismatch << u"Downloaded update failed SHA-256 verification."_qs
                                     << false;
    QTest::newRow("bad signature") << Fault::badSignature << u"Downloaded app signature check failed."_qs << false;
    QTest::newRow("wrong identifier") << Fault::wrongIdentifier << u"Downloaded app has an unexpected bundle ID."_qs
                                      << false;
    QTest::newRow("image without Halvane.app")
        << Fault::noAppInImage << u"Halvane.app was not found in the disk image."_qs << false;
    // The image is handed to the desktop, so it stays.
    QTest::newRow("unwritable application folder") << Fault::unwritableFolder << QString() << true;
    QTest::newRow("feed HTTP error") << Fault::feedHttpError << u"GitHub returned HTTP 503."_qs << false;
    QTest::newRow("download HTTP error") << Fault::downloadHttpError << u"GitHub returned HTTP 404."_qs << false;
    QTest::newRow("download cut off") << Fault::downloadCutOff << QString() << false;
}

void UpdateEndToEndTest::failureLeavesTheInstalledProgram()
{
    QFETCH(Fault, fault);
    QFETCH(QString, message);
    QFETCH(bool, workDirectoryStays);

    const QByteArray goodImage = readFile(m_dir.filePath(u"new/"_qs + imageName));
    QByteArray image = goodImage;
    if (fault == Fault::badSignature) image = readFile(m_dir.filePath(u"bad-signature.squashfs"_qs));
    if (fault == Fault::wrongIdentifier) image = readFile(m_dir.filePath(u"wrong-identifier.squashfs"_qs));
    if (fault == Fault::noAppInImage) image = readFile(m_dir.filePath(u"no-app.squashfs"_qs));
    QVERIFY(!image.isEmpty());
    // Each image is served with its own true digest: only the fault under test is wrong.
    const QString digest = fault == Fault::digestMismatch ? sha256("something else") : sha256(image);
    m_feed.set(
        feedPath, LocalFeed::Answer { fault == Fault::feedHttpError ? 503 : 200, feedJson(u"1.1.0"_qs, digest), -1 });
    m_feed.set(u'/' + imageName,
        LocalFeed::Answer { fault == Fault::downloadHttpError ? 404 : 200, image,
            fault == Fault::downloadCutOff ? image.size() / 2 : -1 });

    const bool installs = fault != Fault::feedHttpError;
    const QString until = message.isEmpty() && fault == Fault::unwritableFolder ? u"state Idle"_qs : u"state Error"_qs;
    const QString log = pressUpdate(fault == Fault::unwritableFolder, installs, until);
    QVERIFY2(log.contains(until), qPrintable(log));
    if (!message.isEmpty()) QVERIFY2(log.contains(u"state Error "_qs + message), qPrintable(log));
    if (installs) QVERIFY2(m_feed.requests().contains(u'/' + imageName), qPrintable(m_feed.requests().join(u' ')));
    QCOMPARE(m_halvane->state(), QProcess::Running);

    QCOMPARE(snapshot(m_target), m_installed);
    QVERIFY(!QFileInfo::exists(m_target + u".previous"_qs));
    const QStringList left = workDirectories();
    QCOMPARE(left.size(), workDirectoryStays ? 1 : 0);
    QVERIFY(!readFile(u"/proc/self/mountinfo"_qs).contains(QFile::encodeName(m_tmp + u"/Halvane-Update-"_qs)));
    if (workDirectoryStays) {
        const QString work = m_tmp + u'/' + left.first();
        // The image stays, but nothing was staged and nothing is still mounted.
        QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList { u"Halvane.squashfs"_qs });
        QVERIFY(!readFile(u"/proc/self/mountinfo"_qs).contains(QFile::encodeName(work)));
    }
    if (fault == Fault::unwritableFolder)
        QCOMPARE(readFile(m_opened),
            QUrl::fromLocalFile(m_tmp + u'/' + left.first() + u"/Halvane.squashfs"_qs).toEncoded() + '\n');
    else
        QVERIFY(!QFile::exists(m_opened));
}

void UpdateEndToEndTest::updatesItselfInPlace()
{
    const QByteArray image = readFile(m_dir.filePath(u"new/"_qs + imageName));
    QVERIFY(!image.isEmpty());
    m_feed.set(feedPath, LocalFeed::Answer { 200, readFile(m_dir.filePath(u"new/release.json"_qs)), -1 });
    m_feed.set(u'/' + imageName, LocalFeed::Answer { 200, image, -1 });

    const QString log = pressUpdate(false, true, u"state Installing"_qs);
    QVERIFY2(log.contains(u"state Downloading"_qs) && log.contains(u"state Installing"_qs), qPrintable(log));
    QVERIFY2(m_halvane->waitForFinished(stepTimeoutMs), "the old program did not quit");
    QCOMPARE(m_halvane->exitStatus(), QProcess::NormalExit);

    // The swap script runs after the old program ended and starts the new one.
    const QString program = m_target + u"/bin/halvane"_qs;
    QVERIFY(QTest::qWaitFor([&] { return !processesRunning(program).isEmpty(); }, stepTimeoutMs));
    QCOMPARE(snapshot(m_target), snapshot(m_dir.filePath(u"new/Halvane.app"_qs)));
    QCOMPARE(AppUpdater::runningVersionString(m_target + u"/bin"_qs, u"0.0.1"_qs), u"1.1.0"_qs);
    QVERIFY(!QFileInfo::exists(m_target + u".previous"_qs));
    QCOMPARE(workDirectories(), QStringList());
}

QTEST_GUILESS_MAIN(UpdateEndToEndTest)
#include "tst_UpdateEndToEnd.moc"
