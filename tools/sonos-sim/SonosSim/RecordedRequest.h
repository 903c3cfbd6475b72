// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace SonosSim {

// One HTTP request as a speaker received it, before any fault or latency applied.
struct RecordedRequest {
    quint64 sequence = 0; // household-wide order of arrival
    quint64 connection = 0; // household-wide id of the TCP connection it came on
    QString speakerID;
    QString speakerIP;
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers; // as received, in order
    QByteArray body;
    QString service; // from the SOAPACTION header, e.g. "RenderingControl"; empty when absent
    QString action; // e.g. "SetVolume"; "DeviceDescription" for the description GET
    qint64 receivedMs = 0; // milliseconds since the household was started

    // First header of that name (case-insensitive); empty when absent.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
};

// One M-SEARCH datagram the household received.
struct MSearchRecord {
    QHostAddress sender;
    quint16 senderPort = 0;
    QByteArray datagram;
    qint64 receivedMs = 0;
};

} // namespace SonosSim
