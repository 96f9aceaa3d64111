#include "cborwriter.h"

#include "largebuffer.h"

#include <QtEndian>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Narrows UTF-16 units to bytes, 16 at a time where it can; false when any is not ASCII
// (`out` then holds garbage).
bool narrowAscii(const char16_t *units, qsizetype size, char *out)
{
    qsizetype k = 0;
    char16_t high = 0;
#if defined(__SSE2__)
    __m128i highBits = _mm_setzero_si128();
    const __m128i mask = _mm_set1_epi16(qint16(0xff80));
    for (; k + 16 <= size; k += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + k + 8));
        highBits = _mm_or_si128(highBits, _mm_and_si128(_mm_or_si128(a, b), mask));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + k), _mm_packus_epi16(a, b));
    }
    // The rest of a text of 8 units or more in one step that overlaps what is done.
    if (k < size && size >= 16) {
        const qsizetype at = size - 16;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + at + 8));
        highBits = _mm_or_si128(highBits, _mm_and_si128(_mm_or_si128(a, b), mask));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), _mm_packus_epi16(a, b));
        k = size;
    } else if (k < size && size >= 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(units + size - 8));
        highBits = _mm_or_si128(highBits, _mm_and_si128(_mm_or_si128(a, b), mask));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(a, a));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + size - 8), _mm_packus_epi16(b, b));
        k = size;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(highBits, _mm_setzero_si128())) != 0xffff)
        return false;
#endif
    for (; k < size; ++k) {
        high |= units[k];
        out[k] = char(units[k]);
    }
    return high < 0x80;
}

} // namespace

void CborWriter::reserve(qsizetype bytes)
{
    if (m_capacity - m_used < bytes) {
        m_out.resize(m_used + bytes);
        LargeBuffer::adviseHugePages(m_out.data(), m_out.size());
        track();
    }
}

void CborWriter::grow(qsizetype size)
{
    m_out.resize(qMax(m_used + size, qMax<qsizetype>(256, m_out.size() * 2)));
    LargeBuffer::adviseHugePages(m_out.data(), m_out.size());
    track();
}

void CborWriter::put(const char *data, qsizetype size)
{
    if (size > 0)
        std::memcpy(room(size), data, size_t(size));
}

void CborWriter::append(QStringView text)
{
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    // ASCII, by far the common case: the head assumes it and the text is narrowed while it
    // is checked; anything else starts again through UTF-8.
    char *const start = claim(9 + 2 * size);
    char *at = putHead(start, 3, quint64(size));
    if (narrowAscii(units, size, at)) {
        settle(at + size);
        return;
    }
    // Turkish text: ASCII with letters below U+0800, two bytes each, written here after a
    // head sized for the units and moved up should the bytes need a longer one. Anything
    // from U+0800 on goes through toUtf8.
    char *p = at;
    for (qsizetype k = 0; k < size; ++k) {
        const char16_t u = units[k];
        if (u < 0x80) {
            *p++ = char(u);
        } else if (u < 0x800) {
            *p++ = char(0xc0 | u >> 6);
            *p++ = char(0x80 | (u & 0x3f));
        } else {
            const QByteArray utf8 = text.toUtf8();
            head(3, quint64(utf8.size()));
            put(utf8.constData(), utf8.size());
            return;
        }
    }
    const qsizetype length = p - at;
    char scratch[9];
    const qsizetype headLength = putHead(scratch, 3, quint64(length)) - scratch;
    if (headLength != at - start)
        std::memmove(start + headLength, at, size_t(length));
    std::memcpy(start, scratch, size_t(headLength));
    settle(start + headLength + length);
}

void CborWriter::append(QLatin1String ascii)
{
    head(3, quint64(ascii.size()));
    put(ascii.data(), ascii.size());
}

void CborWriter::appendBytes(QByteArrayView bytes)
{
    head(2, quint64(bytes.size()));
    put(bytes.data(), bytes.size());
}
