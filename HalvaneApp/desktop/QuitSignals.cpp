// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/QuitSignals.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDesktop, "halvane.desktop", QtWarningMsg)

namespace {

constexpr int handled[] = { SIGTERM, SIGINT, SIGHUP };

// The handler may only write: the pipe's other end is read by the event loop.
int writeEnd = -1;
int readEnd = -1;

extern "C" void onSignal(int signal)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent)
    : QObject(parent)
{
    if (writeEnd >= 0) {
        qCWarning(lcDesktop) << "quit signals are already handled";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcDesktop) << "no pipe for quit signals:" << strerror(errno);
        return;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : handled)
        sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier) return;
    for (int signal : handled)
        std::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(readEnd);
    ::close(writeEnd);
    readEnd = writeEnd = -1;
}

void QuitSignals::readSignal()
{
    unsigned char byte = 0;
    bool any = false;
    int last = 0;
    while (::read(readEnd, &byte, 1) == 1) {
        any = true;
        last = byte;
    }
    if (!any) return;
    // Quitting may wait a moment on the speakers: a second signal ends the program at once,
    // as it would without us.
    for (int signal : handled)
        std::signal(signal, SIG_DFL);
    Q_EMIT received(last);
}
