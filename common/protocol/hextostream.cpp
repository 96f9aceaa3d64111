/*
 * Converts hex text to bytes two digits at a time and wraps them in a read-only QBuffer.
 */
#include "hextostream.h"

#include "wireerror.h"

namespace {

int digit(QChar c, const QString &pair)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    // The message quotes the whole pair, not only the bad digit.
    throw ConversionError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(pair));
}

} // namespace

std::unique_ptr<QBuffer> HexToStream(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2 + 1);
    for (qsizetype i = 0; i < text.size(); i += 2) {
        const QString pair = text.mid(i, 2);
        int value = digit(pair[0], pair);
        // An odd-length text ends in a single digit that becomes a byte by itself: "ABC" gives
        // 0xAB, then 0x0C.
        if (pair.size() == 2)
            value = value * 16 + digit(pair[1], pair);
        bytes.append(char(value));
    }
    auto stream = std::make_unique<QBuffer>();
    stream->setData(bytes);
    stream->open(QIODevice::ReadOnly);
    return stream;
}
