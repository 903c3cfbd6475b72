// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Error.h"

#include <optional>

// The network client's own failures, carried as Error values with domain `client`.
namespace SonosClientError {

enum class Kind { httpError, noSpeakersFound, invalidURL, malformedResponse, upnpDisabled };

Error httpError(int statusCode, const QString &body);
Error noSpeakersFound();
Error invalidURL();
Error malformedResponse();
// Every speaker that answered refused control (HTTP 403): UPnP is off on the household.
Error upnpDisabled();

// The kind of a client error, or none for errors from elsewhere.
std::optional<Kind> kindOf(const Error &error);

} // namespace SonosClientError
