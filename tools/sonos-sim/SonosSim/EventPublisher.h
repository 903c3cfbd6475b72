// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "EventSubscription.h"
#include "Speaker.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>

#include <chrono>
#include <functional>

namespace SonosSim {

class Household;

// The household's GENA side: SUBSCRIBE, renewal and UNSUBSCRIBE on the three event paths,
// lazy expiry on the household's clock, and a NOTIFY to every subscriber whose service's
// state changed since its last event (the first one right after subscribing). NOTIFYs go
// only to callbacks on 127.0.0.0/8 and leave from the speaker's own address.
class EventPublisher : public QObject {
    Q_OBJECT

public:
    struct Answer {
        int status = 200;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    EventPublisher(Household *household, std::function<qint64()> nowMs, QObject *parent = nullptr);

    // The service an event path belongs to, "" for any other path.
    static QString serviceForEventPath(const QByteArray &path);

    // SUBSCRIBE (new or renewal) or UNSUBSCRIBE to `service` of speaker `s`.
    Answer handle(const Speaker &s, const QString &service, const QByteArray &method,
        const QList<QPair<QByteArray, QByteArray>> &headers);
    // Sends a NOTIFY to each live subscription whose event would say something new.
    void publish();

    QList<EventSubscription> subscriptions() const; // the live ones
    QList<NotifyRecord> notifications() const { return m_sent; }
    void clearNotifications() { m_sent.clear(); }
    // Longest TIMEOUT granted (default 3600 s).
    void setMaxTimeout(std::chrono::seconds seconds) { m_maxTimeout = seconds; }
    void dropAll() { m_subscriptions.clear(); }

Q_SIGNALS:
    void notifySent(const SonosSim::NotifyRecord &record);
    void notifyAnswered(const SonosSim::NotifyRecord &record);

private:
    void expire();
    QByteArray eventBody(const EventSubscription &subscription) const;
    void send(EventSubscription &subscription, const QByteArray &body);

    Household *m_household;
    std::function<qint64()> m_nowMs;
    QList<EventSubscription> m_subscriptions;
    QList<NotifyRecord> m_sent;
    quint64 m_nextSid = 1;
    std::chrono::seconds m_maxTimeout { 3600 };
};

} // namespace SonosSim
