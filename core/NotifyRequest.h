// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <http_parser.h>

#include <optional>

// One GENA NOTIFY request as it arrives, read by http-parser. It stops once the headers are
// in, so the sender, path and SID can be checked before a byte of the body is kept, and it
// refuses early (with the status to answer) whatever is not a NOTIFY of bounded size.
class NotifyRequest final {
public:
    enum class Step {
        more, // give it more bytes
        headers, // the headers are in: check them, then call feed() with the rest
        complete, // the whole request is in
        refused, // answer status() and close
    };

    NotifyRequest(qint64 maxHeaderBytes, qint64 maxBody);
    NotifyRequest(const NotifyRequest &) = delete;
    NotifyRequest &operator=(const NotifyRequest &) = delete;

    // Reads from `data`; `*used` is how much of it was taken (less than all at Step::headers
    // and at the end of the request).
    Step feed(QByteArrayView data, qsizetype *used);

    int status() const { return m_status; }
    bool headersDone() const { return m_headersDone; }
    // The request target up to any query, as sent.
    QByteArray path() const;
    const QByteArray &sid() const { return m_sid; }
    const QByteArray &nt() const { return m_nt; }
    const QByteArray &nts() const { return m_nts; }
    // SEQ when it is a 32-bit number.
    std::optional<quint32> seq() const;
    qint64 contentLength() const { return m_contentLength; }
    const QByteArray &body() const { return m_body; }

private:
    static int onURL(http_parser *parser, const char *at, size_t length);
    static int onHeaderField(http_parser *parser, const char *at, size_t length);
    static int onHeaderValue(http_parser *parser, const char *at, size_t length);
    static int onHeadersComplete(http_parser *parser);
    static int onBody(http_parser *parser, const char *at, size_t length);
    static int onMessageComplete(http_parser *parser);
    Step refuse(int status);
    QByteArray *headerValue();

    http_parser m_parser {};
    http_parser_settings m_settings {};
    qint64 m_maxHeaderBytes;
    qint64 m_maxBody;
    qint64 m_headerBytes = 0;
    QByteArray m_target;
    QByteArray m_field;
    bool m_inValue = false;
    bool m_duplicate = false;
    QByteArray m_sid, m_nt, m_nts, m_seq;
    QByteArray m_ignored;
    qint64 m_contentLength = -1;
    QByteArray m_body;
    bool m_headersDone = false;
    bool m_complete = false;
    int m_status = 0;
};
