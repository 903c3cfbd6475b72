#include "SonosClientError.h"

namespace SonosClientError {

namespace {
Error make(Kind kind, const QString &description)
{
    return Error { ErrorDomain::client, static_cast<int>(kind), description, 0, {} };
}
} // namespace

Error httpError(int statusCode, const QString &body)
{
    Error e
        = make(Kind::httpError, QStringLiteral("Sonos speaker returned HTTP ") + QString::number(statusCode) + u'.');
    e.statusCode = statusCode;
    e.body = body;
    return e;
}

Error noSpeakersFound()
{
    return make(Kind::noSpeakersFound, QStringLiteral("No Sonos speakers found on your local network."));
}

Error invalidURL()
{
    return make(Kind::invalidURL, QStringLiteral("Invalid Sonos speaker address."));
}

Error malformedResponse()
{
    return make(Kind::malformedResponse, QStringLiteral("Unexpected response from Sonos speaker."));
}

std::optional<Kind> kindOf(const Error &error)
{
    if (error.domain != ErrorDomain::client) return std::nullopt;
    return static_cast<Kind>(error.code);
}

} // namespace SonosClientError
