// Bytes as a web client would send them: the head is cut where the server cuts it and
// parsed; an accepted head must name a method, an origin-form target and a sane length,
// and its query must decode as the endpoints decode it.

#include "httprequest.h"

#include <QUrlQuery>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype end = HttpText::headEnd(bytes.first(qMin<qsizetype>(bytes.size(), 8192)));
    if (end < 0)
        return 0;
    int status = 0;
    const auto head = HttpRequestHead::parse(bytes.first(end), &status);
    if (!head) {
        if (status != 400 && status != 411 && status != 505)
            __builtin_trap();
        return 0;
    }
    if (status != 0 || head->method.isEmpty() || head->contentLength < 0 || head->chunked
        || !head->url.path().startsWith(QLatin1Char('/')))
        __builtin_trap();
    const QUrlQuery query(head->url);
    for (const auto &item : query.queryItems(QUrl::FullyDecoded))
        (void)item;
    (void)HttpText::reason(status);
    return 0;
}
