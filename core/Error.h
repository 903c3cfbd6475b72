// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where a failure came from; `code` is read in the light of it.
enum class ErrorDomain {
    client, // SonosClientError::Kind
    network, // QNetworkReply::NetworkError, shown by Qt's own description
    decoding, // a document that did not decode (JSON, property lists)
    updater, // UpdaterError kinds
    other,
};

// A failure with the text the user sees. Payload beyond the text (an HTTP body) travels
// along for callers and is never shown.
struct Error {
    ErrorDomain domain = ErrorDomain::other;
    int code = 0;
    QString description;
    int statusCode = 0;
    QString body;

    bool operator==(const Error &) const = default;
};
