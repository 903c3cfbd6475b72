// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

// One tray program per user session: the first start owns the name
// io.github.tessmoor.Halvane on the session bus and answers org.freedesktop.Application's
// Activate there; a later start asks it to open its panel and ends. Without a session bus
// every start runs alone.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    static inline const QString serviceName = QStringLiteral("io.github.tessmoor.Halvane");
    static inline const QString objectPath = QStringLiteral("/io/github/tessmoor/Halvane");

    enum class Role {
        alone, // no session bus: nobody to ask, nobody to answer
        first, // owns the name; activationRequested() comes when another start asks
        second, // another process owns the name
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Tries to own the name, once.
    Role claim();
    Role role() const { return m_role; }
    // As the second: asks the first to open its panel. False when it did not answer.
    bool activateFirst();

    // As the first: whether a request came before anyone listened to activationRequested()
    // (a start while this one was still starting); reading it clears it.
    bool takePendingActivation();

    // Called by the bus interface for a request from this user's own processes.
    void requestActivation();

Q_SIGNALS:
    void activationRequested();

private:
    Role m_role = Role::alone;
    bool m_pending = false;
};
