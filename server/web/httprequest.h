#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QUrl>

#include <optional>

// The head of one HTTP/1.x request (request line and header fields) as the web side
// reads it: a strict subset of the syntax, since the only clients are browsers and the
// desktop program. Bodies come only with a Content-Length; a chunked body is refused.
struct HttpRequestHead
{
    QByteArray method; // as sent, e.g. "GET"
    QUrl url; // the target, resolved against http://localhost
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-cased
    qint64 contentLength = 0;
    bool chunked = false;

    QByteArray header(QByteArrayView name) const; // the first of that name, or empty

    // The head from its bytes up to and including the blank line. Fails with the status
    // to answer (400, 411, 505) in `status`.
    static std::optional<HttpRequestHead> parse(QByteArrayView bytes, int *status);
};

namespace HttpText {

// Where the head ends in `bytes` (just after CRLF CRLF), or -1.
qsizetype headEnd(QByteArrayView bytes);
// The reason phrase of a status code this server answers with.
QByteArray reason(int status);

} // namespace HttpText
