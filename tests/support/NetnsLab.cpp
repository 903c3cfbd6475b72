// SPDX-License-Identifier: GPL-3.0-or-later
#include "NetnsLab.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Creates a network namespace with the `ip` tool, runs programs in it and removes it again.
// create() sets m_created, from which point inside() wraps commands in `ip netns exec`.
// launchInside() hands long-running processes to m_processes, waitReady() watches their output,
// and stop() ends and deletes them. startBus() changes m_busAddress, which environment() passes to
// processes started afterwards, so a bus has to be up before its clients start. Failures come back
// as false or null, with the reason in `error` where the caller gave one.
const QString namePrefix = QStringLiteral("halvane-");

// Tells apart labs that share a tag within one process: the first name ends in -0, the next in -1.
std::atomic<int> labCounter { 0 };

// Lab namespaces whose test process is gone (killed by a time-out) are removed on the next run.
void removeOrphanedNamespaces()
{
    // A missing folder gives an empty list, so the loop has nothing to do.
    const QStringList entries = QDir(QStringLiteral("/run/netns")).entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries) {
        if (!entry.startsWith(namePrefix)) continue;
        const QStringList parts = entry.split(u'-');
        bool ok = false;
        // Counted from the end because a tag may itself hold dashes: "halvane-a-b-4711-0" splits
        // into five parts, and the one at index 3 is the pid 4711. With fewer than four parts `ok`
        // stays false and the entry is left alone.
        const qint64 pid = parts.size() >= 4 ? parts.at(parts.size() - 2).toLongLong(&ok) : 0;
        // A pid found under /proc may belong to a test still running in parallel, so its namespace
        // is kept.
        if (!ok || pid <= 0 || QFile::exists(QStringLiteral("/proc/%1").arg(pid))) continue;
        QProcess::execute(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("delete"), entry });
    }
}

QString output(QProcess &process)
{
    return QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
}

QString quoted(const QStringList &command)
{
    // For messages only: no quotes are added, so an argument with spaces can't be told from two
    // arguments.
    return command.join(u' ');
}

} // namespace

QString NetnsLab::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root to create network namespaces (run the suite as root, as CI does)");
    QProcess ip;
    ip.start(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("list") });
    // waitForFinished() also returns false when `ip` can't be started at all, so a missing tool
    // ends up here too.
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0)
        return QStringLiteral("`ip netns` is not available here: ") + output(ip);
    for (const char *tool : { "dbus-daemon", "avahi-daemon", "avahi-publish" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
            && QStandardPaths::findExecutable(QString::fromLatin1(tool), { QStringLiteral("/usr/sbin") }).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/deps.sh installs it)").arg(QString::fromLatin1(tool));
    }
    return {};
}

// Makes the name and the temporary folder but no namespace; whether the folder could be made is
// checked in create().
NetnsLab::NetnsLab(const QString &tag)
    : m_name(namePrefix + tag + u'-' + QString::number(QCoreApplication::applicationPid()) + u'-'
        + QString::number(labCounter++))
    , m_dir(QDir::tempPath() + QStringLiteral("/halvane-lab-XXXXXX"))
{
    // Nothing is created at this path, so a program that looks for the system bus before
    // startBus() finds none instead of reaching the machine's own.
    m_busAddress = QStringLiteral("unix:path=") + path(QStringLiteral("no-bus-here"));
}

// stop() erases what it ends, so taking the last entry each time empties the list, newest first.
// The namespace is deleted after its processes have been stopped, and m_dir removes the folder
// when the members are destroyed.
NetnsLab::~NetnsLab()
{
    // Publishers before the daemon, the daemon before its bus.
    while (!m_processes.empty())
        stop(m_processes.back().get());
    if (m_created)
        QProcess::execute(QStringLiteral("ip"), { QStringLiteral("netns"), QStringLiteral("delete"), m_name });
}

QString NetnsLab::path(const QString &fileName) const
{
    return m_dir.filePath(fileName);
}

// Runs a short command in the caller's own namespace and blocks for up to 15 seconds. `command`
// must hold at least the program name.
bool NetnsLab::run(const QStringList &command, QString *error)
{
    QProcess process;
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error) *error = quoted(command) + QStringLiteral(" failed: ") + output(process);
        // Still running here means the wait timed out; the process is ended before `process` goes
        // out of scope.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        return false;
    }
    return true;
}

bool NetnsLab::create(QString *error)
{
    if (!m_dir.isValid()) {
        if (error) *error = QStringLiteral("no temporary folder: ") + m_dir.errorString();
        return false;
    }
    removeOrphanedNamespaces();
    const QString ip = QStringLiteral("ip");
    if (!run({ ip, QStringLiteral("netns"), QStringLiteral("add"), m_name }, error)) return false;
    // Set before the links are configured, so that the destructor removes the namespace even when
    // a later step fails.
    m_created = true;
    // Loopback starts out down in a new namespace, and without the route multicast packets would
    // have no interface to leave by. The && skips the route if the link can't be set up.
    return run({ ip, QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                   QStringLiteral("up"), QStringLiteral("multicast"), QStringLiteral("on") },
               error)
        && run({ ip, QStringLiteral("-n"), m_name, QStringLiteral("route"), QStringLiteral("add"),
                   QStringLiteral("224.0.0.0/4"), QStringLiteral("dev"), QStringLiteral("lo") },
            error);
}

QStringList NetnsLab::inside(const QStringList &command) const
{
    if (!m_created) return command;
    return QStringList { QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_name } + command;
}

bool NetnsLab::enter(QString *error)
{
    const QByteArray file = QFile::encodeName(QStringLiteral("/run/netns/") + m_name);
    // O_CLOEXEC keeps programs started meanwhile from inheriting the descriptor.
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
        if (error)
            *error = QStringLiteral("cannot enter %1: %2").arg(m_name, QString::fromLocal8Bit(std::strerror(errno)));
        // Closed after the message is built, since close() may change errno. If open() failed
        // there is nothing to close.
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

QProcessEnvironment NetnsLab::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_busAddress);
    return env;
}

QString NetnsLab::busAddress() const
{
    return m_busAddress;
}

// Starts a process that outlives this call and keeps it in m_processes. The returned pointer stays
// valid until stop() or the end of the lab, even as the vector grows, because the vector holds
// pointers. Values in `extraEnvironment` win over the lab's; unlike in runInside(), an empty one
// is set as empty and does not remove the variable.
QProcess *NetnsLab::launchInside(
    const QStringList &command, QString *error, const QProcessEnvironment &extraEnvironment)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    env.insert(extraEnvironment);
    process->setProcessEnvironment(env);
    // With one channel, readAll() in waitReady() sees the ready text whichever stream it was
    // written to.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Dies with the test process even when that is killed; `ip netns exec` keeps the pid.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QStringList full = inside(command);
    process->start(full.first(), full.mid(1));
    // Within a namespace this shows that `ip` started, not yet the command behind it; a command
    // that can't be run shows up in waitReady() as a process that ended.
    if (!process->waitForStarted(10000)) {
        if (error) *error = quoted(command) + QStringLiteral(" did not start: ") + process->errorString();
        return nullptr;
    }
    // Kept for the message in waitReady(), which would otherwise show the `ip netns exec` wrapper.
    process->setProperty("command", quoted(command));
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

bool NetnsLab::waitReady(QProcess *process, const QString &readyText, QString *error, std::chrono::milliseconds timeout)
{
    // Output read by an earlier wait is kept in this property. If that wait for "A" also read "B",
    // a later wait for "B" succeeds at once.
    QByteArray seen = process->property("output").toByteArray();
    const QDeadlineTimer deadline(timeout);
    while (!seen.contains(readyText.toUtf8())) {
        if (process->state() != QProcess::Running || deadline.hasExpired()) {
            seen += process->readAll();
            if (error)
                *error = QStringLiteral("%1 did not get ready (%2): %3")
                             .arg(process->property("command").toString(),
                                 process->state() == QProcess::Running ? QStringLiteral("time-out")
                                                                       : QStringLiteral("it ended"),
                                 QString::fromLocal8Bit(seen));
            // This deletes the process, so the message above is built first and the caller must
            // not use the pointer after a false result.
            stop(process);
            return false;
        }
        // Waits for the time that is left, so output that trickles in does not extend the limit:
        // after 4 of 15 seconds, 11 remain. At least 1 ms is passed, as a negative value would
        // wait without end.
        process->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        seen += process->readAll();
    }
    process->setProperty("output", seen);
    return true;
}

// Runs a program to its end and keeps its two output streams apart. The process is local to the
// call, so it never enters m_processes and needs no stop().
NetnsLab::Run NetnsLab::runInside(
    const QStringList &command, const QProcessEnvironment &extraEnvironment, std::chrono::milliseconds timeout) const
{
    QProcess process;
    QProcessEnvironment env = environment();
    // Goes name by name because inserting the whole set would store empty values instead of
    // removing the variables.
    for (const QString &name : extraEnvironment.keys()) {
        if (extraEnvironment.value(name).isEmpty())
            env.remove(name);
        else
            env.insert(name, extraEnvironment.value(name));
    }
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    const QStringList full = inside(command);
    QElapsedTimer elapsed;
    elapsed.start();
    process.start(full.first(), full.mid(1));
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished();
    }
    Run run;
    run.ms = elapsed.elapsed();
    // A killed process reports CrashExit, so a time-out gives -1, which differs from the exit
    // codes a program can return itself.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QProcess *NetnsLab::startInside(const QStringList &command, const QString &readyText, QString *error,
    const QProcessEnvironment &extraEnvironment, std::chrono::milliseconds readyTimeout)
{
    QProcess *process = launchInside(command, error, extraEnvironment);
    // With an empty `readyText` the process is returned as soon as it has started. Null after a
    // failed wait means it has already been stopped.
    if (!process || (!readyText.isEmpty() && !waitReady(process, readyText, error, readyTimeout))) return nullptr;
    return process;
}

// The pointer is looked up before it is used, so null or a process already stopped is ignored.
// After this call the pointer is dangling.
void NetnsLab::stop(QProcess *process)
{
    const auto it = std::find_if(m_processes.begin(), m_processes.end(),
        [process](const std::unique_ptr<QProcess> &p) { return p.get() == process; });
    if (it == m_processes.end()) return;
    // Cleared so that avahiDaemon() gives null and not a deleted process.
    if (process == m_avahi) m_avahi = nullptr;
    // A process halted by SIGSTOP does not act on SIGTERM until it is continued, so SIGCONT goes
    // first; otherwise the full five seconds would pass before the kill.
    if (process->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process->processId()), SIGCONT); // a test may have stopped it
        process->terminate(); // by pid
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    m_processes.erase(it);
}

bool NetnsLab::startBus(QString *error, const QString &socketPath)
{
    const QString socket = socketPath.isEmpty() ? path(QStringLiteral("system_bus_socket")) : socketPath;
    QFile::remove(socket); // left by an earlier bus of the same test
    QFile busConfig(path(QStringLiteral("bus.conf")));
    if (!busConfig.open(QIODevice::WriteOnly)) {
        if (error) *error = busConfig.errorString();
        return false;
    }
    // A system bus for this lab only, open to everyone in it.
    busConfig.write(
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig>\n"
                       "  <type>system</type>\n"
                       "  <listen>unix:path=%1</listen>\n"
                       "  <auth>EXTERNAL</auth>\n"
                       "  <policy context=\"default\">\n"
                       "    <allow user=\"*\"/>\n"
                       "    <allow own=\"*\"/>\n"
                       "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                       "    <allow eavesdrop=\"true\"/>\n"
                       "  </policy>\n"
                       "</busconfig>\n")
            .arg(socket)
            .toUtf8());
    // Closing writes out the buffered text before the daemon reads the file.
    busConfig.close();
    // Set before the launch and kept even if that fails. Processes already running keep the
    // address they were started with.
    m_busAddress = QStringLiteral("unix:path=") + socket;
    // The daemon prints its address once it is listening, and that line is the ready text. With
    // --nofork it stays the process that stop() signals.
    return startInside({ QStringLiteral("dbus-daemon"), QStringLiteral("--config-file=") + busConfig.fileName(),
                           QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog"),
                           QStringLiteral("--print-address=1") },
        QStringLiteral("unix:path="), error);
}

bool NetnsLab::startMdns(QString *error, const QString &socketPath)
{
    if (!m_created) {
        if (error) *error = QStringLiteral("mDNS runs only inside the lab's namespace: create() it first");
        return false;
    }
    // The bus comes first because avahi-daemon connects to it while starting.
    if (!startBus(error, socketPath)) return false;
    QFile avahiConfig(path(QStringLiteral("avahi-daemon.conf")));
    if (!avahiConfig.open(QIODevice::WriteOnly)) {
        if (error) *error = avahiConfig.errorString();
        return false;
    }
    avahiConfig.write("[server]\n"
                      "host-name=halvane-lab\n"
                      "use-ipv4=yes\n"
                      "use-ipv6=yes\n"
                      "enable-dbus=yes\n"
                      "ratelimit-interval-usec=0\n"
                      "[wide-area]\n"
                      "enable-wide-area=no\n"
                      "[publish]\n"
                      "publish-hinfo=no\n"
                      "publish-workstation=no\n");
    avahiConfig.close();

    // The daemon keeps its pid file and socket under /run: a private /run (in the mount namespace
    // that `ip netns exec` makes) keeps parallel labs and any system daemon apart.
    m_avahi
        = startInside({ QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("mount -t tmpfs tmpfs /run && exec avahi-daemon --no-chroot --no-drop-root "
                                         "--no-rlimits --no-proc-title -f \"$0\""),
                          avahiConfig.fileName() },
            QStringLiteral("Server startup complete"), error);
    // The shell replaces itself with avahi-daemon through exec, so signals sent to m_avahi reach
    // the daemon itself. The configuration path arrives as $0, which spares it from being quoted
    // inside the script.
    return m_avahi != nullptr;
}

// The announcement lasts as long as the two processes run, which is until the lab ends unless they
// are stopped earlier.
bool NetnsLab::publish(const QString &instance, const QString &type, const QString &hostName, const QString &address,
    quint16 port, QString *error)
{
    // Both probe their names for about a second: side by side, that second is paid once.
    QProcess *host = launchInside(
        { QStringLiteral("avahi-publish"), QStringLiteral("-a"), QStringLiteral("-R"), hostName, address }, error);
    QProcess *service = launchInside({ QStringLiteral("avahi-publish"), QStringLiteral("-s"), QStringLiteral("-H"),
                                         hostName, instance, type, QString::number(port) },
        error);
    // The waits run in turn, each with its own 15 seconds; what the service prints during the
    // first is read in the second. If one process fails, the other is left running until the lab
    // goes away.
    return host && service && waitReady(host, QStringLiteral("Established"), error)
        && waitReady(service, QStringLiteral("Established"), error);
}
