// SPDX-License-Identifier: GPL-3.0-or-later
#include "SonosClientError.h"

#include <QCoreApplication>

namespace SonosClientError {

namespace {
// Builds the client's errors, each with a translated text for the user and its Kind stored as a
// plain integer code. The public functions go through one helper, and kindOf() turns the code back
// into a Kind, so both ends must agree on the enum's values.
Error make(Kind kind, const QString &description)
{
    return Error { ErrorDomain::client, static_cast<int>(kind), description, 0, {} };
}
} // namespace

Error httpError(int statusCode, const QString &body)
{
    Error e = make(Kind::httpError,
        QCoreApplication::translate("SonosClientError", "Sonos speaker returned HTTP %1.").arg(statusCode));
    // Kept as a field as well, so that callers needn't parse the number out of the translated
    // text.
    e.statusCode = statusCode;
    e.body = body;
    return e;
}

Error noSpeakersFound()
{
    return make(Kind::noSpeakersFound,
        QCoreApplication::translate("SonosClientError", "No Sonos speakers found on your local network."));
}

Error invalidURL()
{
    return make(Kind::invalidURL, QCoreApplication::translate("SonosClientError", "Invalid Sonos speaker address."));
}

Error malformedResponse()
{
    return make(Kind::malformedResponse,
        QCoreApplication::translate("SonosClientError", "Unexpected response from Sonos speaker."));
}

Error upnpDisabled()
{
    return make(Kind::upnpDisabled,
        QCoreApplication::translate("SonosClientError",
            "The Sonos speakers refuse control from this computer because UPnP is turned off on them. "
            "You can turn UPnP on in the Sonos app's settings."));
}

std::optional<Kind> kindOf(const Error &error)
{
    // The code is a Kind only in the client domain; the same integer from another domain would be
    // cast to an unrelated Kind.
    if (error.domain != ErrorDomain::client) return std::nullopt;
    return static_cast<Kind>(error.code);
}

} // namespace SonosClientError
