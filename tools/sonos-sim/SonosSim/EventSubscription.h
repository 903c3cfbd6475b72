// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace SonosSim {

// One GENA subscription a speaker holds.
struct EventSubscription {
    QString sid; // "uuid:RINCON_…_sub0000000001"
    QString speakerID;
    QString service; // "RenderingControl", "AVTransport", "ZoneGroupTopology"
    QString callback; // the first URL of CALLBACK, always http on 127.0.0.0/8
    int timeoutSeconds = 0; // as granted
    qint64 expiresMs = 0; // household time
    quint32 nextSeq = 0; // SEQ of the next NOTIFY (0: the initial event)
    QByteArray lastBody; // what the last NOTIFY said, to send only changes
    int renewals = 0;
};

// One NOTIFY the household sent.
struct NotifyRecord {
    QString sid;
    QString speakerID;
    QString service;
    quint32 seq = 0;
    QByteArray body;
    int status = 0; // the subscriber's answer; 0 while none (or when the connection failed)
    qint64 sentMs = 0;
};

} // namespace SonosSim

Q_DECLARE_METATYPE(SonosSim::NotifyRecord)
