// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (a session that logs out, `kill`), SIGINT and SIGHUP reach the event loop as
// received() instead of ending the program on the spot: it then quits as its Quit row does,
// and the speakers hear that its subscriptions are cancelled. Signals that come before the
// event loop hears of the first come as one; once it has, the defaults are back, so that a
// second one ends a program that is slow to quit. One at a time per process; the destructor
// restores the defaults too.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // Whether the handlers are in place (false when a pipe could not be made).
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signal);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
