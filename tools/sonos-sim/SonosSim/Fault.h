// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace SonosSim {

// How a speaker misbehaves on a request.
enum class FaultKind {
    none,
    noAnswer, // reads the request and never replies (the connection stays open)
    refuse, // for a whole speaker: does not listen at all; for one action: like `drop`
    drop, // reads the request and closes the connection without a reply
    soapFault, // HTTP 500 with a UPnPError fault carrying `upnpErrorCode`
    status, // HTTP `httpStatus` with `body` verbatim (e.g. 204 or 404, or 200 with an empty body)
    forbidden, // HTTP 403
    garbage, // HTTP 200 whose body is the normal answer with bytes that are not UTF-8 in it
    truncated, // announces the whole body in Content-Length, sends half of it, then closes
    oversize, // HTTP 200 with a body of more than 8 MiB
    // Hostile answers: HTTP 200, the normal answer changed so that reading it is costly.
    doctype, // a DOCTYPE with a 4000-character entity, referenced `count` times in the value
    manyAttributes, // the value's element carries `count` distinct attributes
    manyElements, // `count` empty elements inside the value
    hugeTopology, // GetZoneGroupState lists `count` members, each its own room on its own address
};

struct Fault {
    FaultKind kind = FaultKind::none;
    int upnpErrorCode = 501; // soapFault
    int httpStatus = 500; // status
    QByteArray body; // status
    int times = -1; // how many requests it still applies to; -1 until cleared
    int count = 0; // the hostile kinds: how many references, attributes, elements or members

    static Fault of(FaultKind kind, int times = -1) { return Fault { kind, 501, 500, {}, times }; }
    static Fault hostile(FaultKind kind, int count, int times = -1)
    {
        return Fault { kind, 501, 500, {}, times, count };
    }
    static Fault soap(int upnpErrorCode, int times = -1)
    {
        return Fault { FaultKind::soapFault, upnpErrorCode, 500, {}, times };
    }
    static Fault reply(int httpStatus, QByteArray body = {}, int times = -1)
    {
        return Fault { FaultKind::status, 501, httpStatus, std::move(body), times };
    }

    bool active() const { return kind != FaultKind::none && times != 0; }
    bool operator==(const Fault &) const = default;
};

// "noAnswer", "soapFault", … as used in household files; nullopt for an unknown name.
std::optional<FaultKind> faultKindFromName(const QString &name);
QString faultKindName(FaultKind kind);

} // namespace SonosSim
