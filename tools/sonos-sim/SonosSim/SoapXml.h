// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Speaker.h"
#include "Track.h"

#include <QByteArray>
#include <QHash>
#include <QString>

// The simulated speakers' XML, shaped like real speakers' answers: compact envelopes without
// an XML declaration, unprefixed output arguments, escaped documents inside text elements.
namespace SoapXml {

// Escapes the five XML special characters for text and attribute values.
QString escape(QStringView text);

// A successful action response; `arguments` is the ready XML of the output arguments.
QByteArray response(const QString &service, const QString &action, const QString &arguments);
// The UPnPError fault body that goes with HTTP 500.
QByteArray fault(int upnpErrorCode);

struct Call {
    bool wellFormed = false;
    QString action; // local name of the Body's first element
    QHash<QString, QString> args; // its child elements' text by local name
};
// Reads a request envelope with namespace processing off, matching elements by local name.
Call parseCall(const QByteArray &body);

// "urn:schemas-upnp-org:service:RenderingControl:1#SetVolume", with or without quotes, into
// service and action; false when it has another shape.
bool parseSoapActionHeader(const QByteArray &value, QString *service, QString *action);

// DIDL-Lite for one item, unescaped (the caller escapes it into TrackMetaData).
QString didlLite(const SonosSim::Track &track);
// dc:title of a DIDL-Lite document, "" when there is none.
QString didlTitle(const QString &didl);

QByteArray deviceDescription(const SonosSim::Speaker &speaker);

inline const QString softwareVersion = QStringLiteral("85.0-64200");
QByteArray serverHeader(const SonosSim::Speaker &speaker);

// A small valid PNG whose colour follows `seed`, so each track has a picture of its own.
QByteArray png(const QString &seed);

} // namespace SoapXml
