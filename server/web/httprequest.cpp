/*
 * Parses the head of one HTTP/1.x request under strict rules and supplies the reason phrases for
 * the statuses the server answers with. parse takes the bytes up to and including the blank line,
 * which headEnd finds. It checks the request line, then each header field, and reports through
 * `status` what to answer: 400 by default, 505 for an unknown HTTP version, 411 when any
 * Transfer-Encoding is present, and 0 on success. The anonymous-namespace helpers hold the token
 * and control-character rules that the method, header names and lines must meet.
 */
#include "httprequest.h"

namespace {

// Counts header fields only, not the request line: 101 lines pass, since lines.size() - 1 is then
// 100.
constexpr int kMaxHeaders = 100;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool hasControl(QByteArrayView s)
{
    for (char c : s) {
        // Tab is allowed because values may contain it; every other C0 control and DEL rejects the
        // line, including a stray CR or NUL.
        if ((uchar(c) < 0x20 && c != '\t') || c == 0x7f)
            return true;
    }
    return false;
}

} // namespace

// Stored names are lower case and the comparison is exact, so a caller must pass a lower-case name
// to get a match.
QByteArray HttpRequestHead::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first == name)
            return h.second;
    }
    return {};
}

std::optional<HttpRequestHead> HttpRequestHead::parse(QByteArrayView bytes, int *status)
{
    *status = 400;
    if (!bytes.endsWith("\r\n\r\n"))
        return std::nullopt;
    // Dropping the final CRLF CRLF and splitting on LF turns "GET / HTTP/1.1\r\nHost: a\r\n\r\n"
    // into "GET / HTTP/1.1\r" and "Host: a".
    const QList<QByteArray> lines
        = bytes.first(bytes.size() - 4).toByteArray().split('\n');
    if (lines.size() - 1 > kMaxHeaders)
        return std::nullopt;
    HttpRequestHead head;
    bool haveLength = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArrayView line = lines[i];
        // Every line but the last still carries its CR; the last lost it with the CRLF CRLF.
        if (i + 1 < lines.size()) {
            if (!line.endsWith('\r'))
                return std::nullopt;
            line.chop(1);
        }
        if (hasControl(line))
            return std::nullopt;
        if (i == 0) {
            const qsizetype first = line.indexOf(' ');
            const qsizetype last = line.lastIndexOf(' ');
            // The method ends at the first blank and the version begins after the last; first > 0
            // refuses an empty method, and last > first requires two blanks.
            if (first <= 0 || last <= first)
                return std::nullopt;
            head.method = line.first(first).toByteArray();
            const QByteArrayView target = line.sliced(first + 1, last - first - 1);
            const QByteArrayView version = line.sliced(last + 1);
            if (!isToken(head.method) || target.isEmpty() || !target.startsWith('/')
                || target.contains(' '))
                return std::nullopt;
            // A version that still looks like HTTP is answered with 505; anything else stays 400.
            if (version != "HTTP/1.1" && version != "HTTP/1.0") {
                if (!version.startsWith("HTTP/"))
                    return std::nullopt;
                *status = 505;
                return std::nullopt;
            }
            // A fixed origin in front of the origin-form target gives an absolute URL, so callers
            // read the path and query from QUrl.
            head.url = QUrl(QStringLiteral("http://localhost")
                + QString::fromLatin1(target.data(), target.size()));
            if (!head.url.isValid())
                return std::nullopt;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.first(colon)))
            return std::nullopt; // also refuses folded lines, which start with a blank
        // Names are lower-cased so header() lookups and the content-length test need only one
        // spelling.
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArray value = line.sliced(colon + 1).toByteArray().trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A leading plus sign is refused explicitly. A repeated Content-Length must carry the
            // same value, so "5" followed by "6" fails.
            if (!ok || length < 0 || value.isEmpty() || value.front() == '+'
                || (haveLength && length != head.contentLength))
                return std::nullopt;
            head.contentLength = length;
            haveLength = true;
        } else if (name == "transfer-encoding") {
            // Any Transfer-Encoding value marks the head as chunked; the 411 comes only after
            // every line has passed its checks.
            head.chunked = true;
        }
        // Every field is kept in arrival order, duplicates and Content-Length included.
        head.headers.append({ name, value });
    }
    if (head.chunked) {
        *status = 411; // bodies only with a length
        return std::nullopt;
    }
    *status = 0;
    return head;
}

namespace HttpText {

qsizetype headEnd(QByteArrayView bytes)
{
    const qsizetype at = bytes.indexOf("\r\n\r\n");
    // The offset is the head's length, so bytes.first(headEnd(bytes)) is exactly what parse
    // expects.
    return at < 0 ? -1 : at + 4;
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    }
    // Unlisted codes get a generic phrase, so the status line always has one.
    return "Status";
}

} // namespace HttpText
