// SPDX-License-Identifier: GPL-3.0-or-later
// NOTIFY requests as the event server reads them, in pieces as a socket delivers them: the
// first byte picks the piece size. The caps hold whatever the bytes say.
#include "FuzzInput.h"
#include "NotifyRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    const qsizetype piece = 1 + data[0] % 64;
    const QByteArray bytes = fuzzBytes(data + 1, size - 1);
    constexpr qint64 maxHeaders = 4096;
    constexpr qint64 maxBody = 8192;
    NotifyRequest request(maxHeaders, maxBody);
    qsizetype offset = 0;
    NotifyRequest::Step step = NotifyRequest::Step::more;
    while (offset < bytes.size()) {
        const QByteArrayView rest = QByteArrayView(bytes).sliced(offset, std::min(piece, bytes.size() - offset));
        qsizetype used = 0;
        step = request.feed(rest, &used);
        require(used >= 0 && used <= rest.size());
        offset += used;
        if (step == NotifyRequest::Step::refused || step == NotifyRequest::Step::complete) break;
        if (step == NotifyRequest::Step::headers) {
            require(request.headersDone() && request.contentLength() >= 0 && request.contentLength() <= maxBody);
            (void)request.path();
            (void)request.seq();
            continue;
        }
        if (used == 0) break;
    }
    require(request.body().size() <= maxBody);
    if (step == NotifyRequest::Step::complete) require(request.body().size() == request.contentLength());
    if (step == NotifyRequest::Step::refused) require(request.status() >= 400 && request.status() < 500);
    return 0;
}
