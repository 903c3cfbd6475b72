// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotifyRequest.h"

#include <limits>

namespace {

// Reads one NOTIFY request piece by piece through http-parser and stops it at two points: after
// the headers and at the end of the message. feed() drives the parser, whose static callbacks find
// their object through the parser's data pointer, fill its fields and record a status when they
// refuse. feed() then turns the parser's state and those fields into a Step. The caller passes
// unread bytes again after Step::headers; refusal and completion are final.
NotifyRequest *self(http_parser *parser)
{
    return static_cast<NotifyRequest *>(parser->data);
}

} // namespace

NotifyRequest::NotifyRequest(qint64 maxHeaderBytes, qint64 maxBody)
    : m_maxHeaderBytes(maxHeaderBytes)
    , m_maxBody(maxBody)
{
    http_parser_init(&m_parser, HTTP_REQUEST);
    // Points at this very object, so a copy's callbacks would write into the original; copying is
    // deleted.
    m_parser.data = this;
    http_parser_settings_init(&m_settings);
    m_settings.on_url = &NotifyRequest::onURL;
    m_settings.on_header_field = &NotifyRequest::onHeaderField;
    m_settings.on_header_value = &NotifyRequest::onHeaderValue;
    m_settings.on_headers_complete = &NotifyRequest::onHeadersComplete;
    m_settings.on_body = &NotifyRequest::onBody;
    m_settings.on_message_complete = &NotifyRequest::onMessageComplete;
}

// A non-zero status also makes every later feed() return refused at once.
NotifyRequest::Step NotifyRequest::refuse(int status)
{
    m_status = status;
    return Step::refused;
}

NotifyRequest::Step NotifyRequest::feed(QByteArrayView data, qsizetype *used)
{
    *used = 0;
    if (m_status != 0) return Step::refused;
    if (m_complete) return Step::complete;
    // With the allowance used up, take would be 0, which the parser would read as the end of
    // input.
    if (!m_headersDone && m_headerBytes >= m_maxHeaderBytes) return refuse(431);
    if (data.isEmpty()) return Step::more; // an empty read would mean the end to the parser
    const bool hadHeaders = m_headersDone;
    qsizetype take = data.size();
    // The parser never sees more header bytes than we allow.
    if (!m_headersDone) take = std::min<qsizetype>(take, m_maxHeaderBytes - m_headerBytes);
    // A paused parser consumes nothing until it is resumed.
    if (HTTP_PARSER_ERRNO(&m_parser) == HPE_PAUSED) http_parser_pause(&m_parser, 0);
    const size_t parsed = http_parser_execute(&m_parser, &m_settings, data.data(), static_cast<size_t>(take));
    *used = static_cast<qsizetype>(parsed);
    // Judged by the state before the call, so the bytes that finish the headers still count. With
    // a limit of 100 and 80 read, 50 new bytes are cut to 20.
    if (!hadHeaders) m_headerBytes += static_cast<qint64>(parsed);
    // Comes before the parser's own error: a callback returning -1 also sets one, and its 405, 411
    // or 413 would turn into 400.
    if (m_status != 0) return Step::refused;
    const http_errno error = HTTP_PARSER_ERRNO(&m_parser);
    if (error == HPE_PAUSED) {
        // Paused at the end of the headers or of the request; the byte it stopped on is not
        // counted by every version of the parser.
        if (m_complete) return Step::complete;
        return hadHeaders ? Step::more : Step::headers;
    }
    if (error == HPE_INVALID_METHOD) return refuse(405);
    if (error != HPE_OK) return refuse(400);
    if (m_complete) return Step::complete;
    if (!m_headersDone && m_headerBytes >= m_maxHeaderBytes) return refuse(431);
    return Step::more;
}

QByteArray NotifyRequest::path() const
{
    const qsizetype query = m_target.indexOf('?');
    return query < 0 ? m_target : m_target.left(query);
}

// 4294967295 is accepted; 4294967296, an empty value or other text gives none.
std::optional<quint32> NotifyRequest::seq() const
{
    bool ok = false;
    const qulonglong value = m_seq.trimmed().toULongLong(&ok);
    if (!ok || value > std::numeric_limits<quint32>::max()) return std::nullopt;
    return static_cast<quint32>(value);
}

QByteArray *NotifyRequest::headerValue()
{
    // Header names are case-insensitive, so SID and sid reach the same field.
    const QByteArray name = m_field.toLower();
    QByteArray *value = &m_ignored;
    if (name == "sid")
        value = &m_sid;
    else if (name == "nt")
        value = &m_nt;
    else if (name == "nts")
        value = &m_nts;
    else if (name == "seq")
        value = &m_seq;
    return value;
}

int NotifyRequest::onURL(http_parser *parser, const char *at, size_t length)
{
    self(parser)->m_target.append(at, static_cast<qsizetype>(length));
    return 0;
}

int NotifyRequest::onHeaderField(http_parser *parser, const char *at, size_t length)
{
    NotifyRequest *r = self(parser);
    // A name can arrive in pieces, "S" then "ID"; only the first piece after a value starts a new
    // name.
    if (r->m_inValue) {
        r->m_field.clear();
        r->m_inValue = false;
    }
    r->m_field.append(at, static_cast<qsizetype>(length));
    return 0;
}

int NotifyRequest::onHeaderValue(http_parser *parser, const char *at, size_t length)
{
    NotifyRequest *r = self(parser);
    QByteArray *value = r->headerValue();
    // A header we read that comes twice is not a request we guess about.
    if (!r->m_inValue && value != &r->m_ignored && !value->isNull()) r->m_duplicate = true;
    // Set after the duplicate test, so further pieces of the same value are not taken for a second
    // header.
    r->m_inValue = true;
    if (value == &r->m_ignored) return 0;
    // Empty but not null, so a header sent with no value still counts as seen when it is repeated.
    if (value->isNull()) *value = QByteArray("");
    value->append(at, static_cast<qsizetype>(length));
    return 0;
}

int NotifyRequest::onHeadersComplete(http_parser *parser)
{
    NotifyRequest *r = self(parser);
    r->m_headersDone = true;
    if (parser->method != HTTP_NOTIFY) {
        r->m_status = 405;
        // Not 1, which would tell the parser that the message has no body.
        return -1;
    }
    if (r->m_duplicate) {
        r->m_status = 400;
        return -1;
    }
    // A NOTIFY says how long its body is; chunks or no length are not taken.
    if ((parser->flags & F_CHUNKED) || parser->content_length == std::numeric_limits<uint64_t>::max()) {
        r->m_status = 411;
        return -1;
    }
    if (parser->content_length > static_cast<uint64_t>(r->m_maxBody)) {
        r->m_status = 413;
        return -1;
    }
    // Fits, having just been held to m_maxBody.
    r->m_contentLength = static_cast<qint64>(parser->content_length);
    // Makes the parser return to feed(), which reports Step::headers before any body is read.
    http_parser_pause(parser, 1);
    return 0;
}

int NotifyRequest::onBody(http_parser *parser, const char *at, size_t length)
{
    NotifyRequest *r = self(parser);
    // Keeps the body within the announced length, and so within m_maxBody.
    if (r->m_body.size() + static_cast<qint64>(length) > r->m_contentLength) {
        r->m_status = 400;
        return -1;
    }
    r->m_body.append(at, static_cast<qsizetype>(length));
    return 0;
}

int NotifyRequest::onMessageComplete(http_parser *parser)
{
    self(parser)->m_complete = true;
    // Whatever follows (a second request) is not read.
    http_parser_pause(parser, 1);
    return 0;
}
