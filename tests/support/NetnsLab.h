// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <vector>

class QProcess;

// A network namespace of one test's own: only loopback, up with multicast and a 224.0.0.0/4
// route, so SSDP and mDNS stay inside it. It can run a private system bus with an Avahi daemon,
// announce services with avahi-publish, and run any other program inside. Everything it starts
// is ended by process id, and the namespace removed, when the lab goes away (also after a
// failed QVERIFY); children also die with the test process if that is killed.
class NetnsLab {
public:
    // Why no lab can be built here (not root, no `ip netns`), or empty when it can.
    static QString unavailableReason();

    // `tag` names the namespace together with the process id, so parallel tests never meet.
    explicit NetnsLab(const QString &tag);
    ~NetnsLab();
    NetnsLab(const NetnsLab &) = delete;
    NetnsLab &operator=(const NetnsLab &) = delete;

    bool create(QString *error);
    QString name() const { return m_name; }
    // A folder of this lab's own, removed with it.
    QString path(const QString &fileName) const;

    // `command` run inside the namespace (through `ip netns exec`). Before create(), the command
    // as it is: a lab without a namespace serves only what never touches the network (a bus).
    QStringList inside(const QStringList &command) const;
    // Moves the calling thread into the namespace: sockets it opens from now on are in there.
    bool enter(QString *error);

    // A private system bus (no Avahi on it yet), listening on `socketPath` if given. libdbus reads
    // DBUS_SYSTEM_BUS_ADDRESS once per process, so a test that runs several buses one after the
    // other in-process gives them all the same path.
    bool startBus(QString *error, const QString &socketPath = {});
    // A private system bus and, on it, an Avahi daemon inside the namespace.
    bool startMdns(QString *error, const QString &socketPath = {});
    QProcess *avahiDaemon() const { return m_avahi; }
    // DBUS_SYSTEM_BUS_ADDRESS of that bus; before startMdns(), one where no bus listens.
    QString busAddress() const;
    // Announces a service instance on a host of its own with one address: avahi-publish -a HOST
    // ADDRESS (no reverse entry) and -s -H HOST INSTANCE TYPE PORT, side by side, returning once
    // both are established.
    bool publish(const QString &instance, const QString &type, const QString &hostName, const QString &address,
        quint16 port, QString *error);

    // Starts `command` inside the namespace with the lab's environment plus `extraEnvironment`,
    // and waits until it has written `readyText` (to stdout or stderr), unless that is empty.
    QProcess *startInside(const QStringList &command, const QString &readyText, QString *error,
        const QProcessEnvironment &extraEnvironment = {},
        std::chrono::milliseconds readyTimeout = std::chrono::seconds(15));
    // What a program run to its end inside the namespace did.
    struct Run {
        int exitCode = -1; // -1: crashed or killed at the time-out
        QString out;
        QString err;
        qint64 ms = 0; // wall time from start to exit
    };
    // Runs `command` inside the namespace to its end (killed after `timeout`), with the lab's
    // environment plus `extraEnvironment`; an empty value there removes that variable.
    Run runInside(const QStringList &command, const QProcessEnvironment &extraEnvironment = {},
        std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // Starts `command` inside the namespace without waiting for it.
    QProcess *launchInside(
        const QStringList &command, QString *error, const QProcessEnvironment &extraEnvironment = {});
    // Waits until `process` has written `readyText`; on failure it is stopped.
    bool waitReady(QProcess *process, const QString &readyText, QString *error,
        std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Ends one process started here (SIGTERM, then SIGKILL).
    void stop(QProcess *process);
    // The environment every process of the lab gets: the bus address on top of ours.
    QProcessEnvironment environment() const;

private:
    bool run(const QStringList &command, QString *error);

    QString m_name;
    bool m_created = false;
    QTemporaryDir m_dir;
    QString m_busAddress;
    QProcess *m_avahi = nullptr;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
