/*
 * Implements the pull reader over a byte view: each read inspects the head byte, decodes its
 * argument, and checks every length against the bytes that remain before it moves the position.
 * Any fault goes through fail or a direct throw of ProtocolError, so no read returns a partial
 * result. Strings come back as views into the data; only chunked strings are joined into a
 * caller's scratch array. skip walks whole items under a depth limit, with a byte loop for long
 * runs of plain scalars.
 */
#include "cborreader.h"

#include "wireerror.h"

#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Major type 7 with additional information 31: the code that ends an indefinite-length item.
constexpr quint8 kBreak = 0xff;

// Half-precision to double (RFC 8949, appendix D).
double halfToDouble(quint16 half)
{
    // Example: 0x3c00 has exponent 15 and mantissa 0, giving ldexp(1024, -10) = 1.0. With exponent
    // 0 the value is subnormal, so mantissa 1 gives 2^-24. The sign bit is applied last, so 0x8000
    // yields -0.0.
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    double value;
    if (exponent == 0)
        value = std::ldexp(mantissa, -24);
    else if (exponent != 31)
        value = std::ldexp(mantissa + 1024, exponent - 25);
    else
        value = mantissa == 0 ? std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::quiet_NaN();
    return (half & 0x8000) ? -value : value;
}

} // namespace

CborReader::CborReader(QByteArrayView data)
    : m_data(data)
{
}

// Declared [[noreturn]], which is why readFloat can end on a call to fail with no return.
void CborReader::fail(const char *what)
{
    throw ProtocolError(QStringLiteral("Invalid CBOR: %1").arg(QLatin1String(what)));
}

quint8 CborReader::peekByte() const
{
    // Every read starts here, so running off the end always throws instead of reading past the
    // view.
    if (m_pos >= m_data.size())
        fail("unexpected end of data");
    return quint8(m_data[m_pos]);
}

CborReader::Type CborReader::type() const
{
    const quint8 initial = peekByte();
    // The top three bits are the major type. Major 7 falls through to the low five bits: 20 and 21
    // are false and true, 22 is null, 25 to 27 are floats, and 23, 24, 28 to 31 are Other.
    switch (initial >> 5) {
    case 0:
        return Type::UnsignedInteger;
    case 1:
        return Type::NegativeInteger;
    case 2:
        return Type::ByteString;
    case 3:
        return Type::TextString;
    case 4:
        return Type::Array;
    case 5:
        return Type::Map;
    case 6:
        return Type::Tag;
    }
    switch (initial & 0x1f) {
    case 20:
    case 21:
        return Type::Boolean;
    case 22:
        return Type::Null;
    case 25:
    case 26:
    case 27:
        return Type::Float;
    }
    return Type::Other;
}

bool CborReader::isInteger() const
{
    const Type t = type();
    return t == Type::UnsignedInteger || t == Type::NegativeInteger;
}

// The initial byte is consumed before the argument is read; a wrong major type fails before
// anything is consumed. The argument width is 1 << (info - 24), so info 24, 25, 26 and 27 read 1,
// 2, 4 and 8 bytes; 28 to 30 are reserved.
bool CborReader::readHead(int major, quint64 &argument)
{
    const quint8 initial = peekByte();
    if (initial >> 5 != major)
        fail("unexpected item type");
    const int info = initial & 0x1f;
    ++m_pos;
    if (info < 24) {
        argument = quint64(info);
        return true;
    }
    if (info == 31) {
        // Only strings, arrays and maps may be indefinite; a 31 on an integer, tag or simple value
        // is an error here.
        if (major < 2 || major > 5)
            fail("indefinite length on an item that has none");
        return false;
    }
    if (info > 27)
        fail("reserved additional information");
    const qsizetype width = qsizetype(1) << (info - 24);
    if (m_data.size() - m_pos < width)
        fail("unexpected end of data");
    const auto *p = reinterpret_cast<const uchar *>(m_data.data() + m_pos);
    switch (width) {
    case 1:
        argument = *p;
        break;
    case 2:
        argument = qFromBigEndian<quint16>(p);
        break;
    case 4:
        argument = qFromBigEndian<quint32>(p);
        break;
    default:
        argument = qFromBigEndian<quint64>(p);
        break;
    }
    m_pos += width;
    return true;
}

qint64 CborReader::readInteger()
{
    const quint8 initial = peekByte();
    quint64 raw = 0;
    if (initial >> 5 == 0) {
        readHead(0, raw);
        // Unsigned arguments above the qint64 maximum cannot be returned.
        if (raw > quint64(std::numeric_limits<qint64>::max()))
            throw ProtocolError(QStringLiteral("Integer out of the 64-bit range"));
        return qint64(raw);
    }
    // Example: raw 0 is -1, and raw 9223372036854775807 (the largest allowed) is the qint64
    // minimum, so the check below keeps -1 - raw from overflowing.
    readHead(1, raw); // the value is -1 - raw
    if (raw > quint64(std::numeric_limits<qint64>::max()))
        throw ProtocolError(QStringLiteral("Integer out of the 64-bit range"));
    return -1 - qint64(raw);
}

// peekHead32 refuses 8-byte heads and info 27 and above, so 8-byte integers, indefinite lengths
// and the break all reach the 0xfb check and then return false.
bool CborReader::skipScalar()
{
    // Whatever is not plain here (indefinite lengths, containers, simple values in two
    // bytes, long integers, a short end) is left to skip(), which names the fault.
    int major;
    quint32 argument;
    qsizetype size;
    if (!peekHead32(major, argument, size)) {
        // 8-byte floats, the one long head of table cells.
        if (m_data.size() - m_pos < 9 || quint8(m_data[m_pos]) != 0xfb)
            return false;
        m_pos += 9;
        return true;
    }
    // Tags and containers need the general walk; a major 7 head of size 2 is a two-byte simple
    // value, whose second byte skip() checks.
    if (major == 4 || major == 5 || major == 6 || (major == 7 && size == 2))
        return false;
    if (major == 2 || major == 3) {
        // Compared as sizes after the head, so a length past the end returns false instead of
        // moving beyond the data.
        if (qsizetype(argument) > m_data.size() - m_pos - size)
            return false;
        size += qsizetype(argument);
    }
    m_pos += size;
    return true;
}

double CborReader::readFloat()
{
    const quint8 initial = peekByte();
    const auto *p = reinterpret_cast<const uchar *>(m_data.data() + m_pos + 1);
    // Never negative: peekByte has already shown one byte at m_pos.
    const qsizetype left = m_data.size() - m_pos - 1;
    // Dispatches on the whole initial byte: 0xf9, 0xfa and 0xfb are the half, single and double
    // heads, and any integer head falls to fail.
    switch (initial) {
    case 0xf9:
        if (left < 2)
            fail("unexpected end of data");
        m_pos += 3;
        return halfToDouble(qFromBigEndian<quint16>(p));
    case 0xfa: {
        if (left < 4)
            fail("unexpected end of data");
        const quint32 bits = qFromBigEndian<quint32>(p);
        float f;
        // The big-endian bits are copied into the float rather than cast, then widened to double,
        // which is exact.
        std::memcpy(&f, &bits, sizeof f);
        m_pos += 5;
        return double(f);
    }
    case 0xfb: {
        if (left < 8)
            fail("unexpected end of data");
        const quint64 bits = qFromBigEndian<quint64>(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        m_pos += 9;
        return d;
    }
    }
    fail("expected a float");
}

bool CborReader::readBool()
{
    const quint8 initial = peekByte();
    if (initial != 0xf4 && initial != 0xf5)
        fail("expected a boolean");
    ++m_pos;
    return initial == 0xf5;
}

void CborReader::readNull()
{
    if (peekByte() != 0xf6)
        fail("expected null");
    ++m_pos;
}

// A definite string returns a view straight into the data, valid as long as the data. An
// indefinite one is joined into `scratch`, and the returned view then lives only as long as
// `scratch` is left unchanged.
QByteArrayView CborReader::readString(int major, QByteArray &scratch)
{
    quint64 length = 0;
    if (readHead(major, length)) {
        if (length > quint64(m_data.size() - m_pos))
            fail("string length beyond the data");
        const QByteArrayView view = m_data.sliced(m_pos, qsizetype(length));
        m_pos += qsizetype(length);
        return view;
    }
    // Chunks of the same major type, each of definite length, up to a break.
    scratch.clear();
    while (peekByte() != kBreak) {
        // Each chunk must have the string's own major type and a definite length, so chunks cannot
        // nest.
        if (peekByte() >> 5 != major || (peekByte() & 0x1f) == 31)
            fail("bad chunk in an indefinite-length string");
        QByteArray none;
        // A chunk is definite, so its call returns a view of the data and never touches `none`.
        scratch += readString(major, none);
    }
    // Consumes the break that ended the chunks.
    ++m_pos;
    return scratch;
}

QByteArrayView CborReader::readUtf8(QByteArray &scratch)
{
    const QByteArrayView utf8 = readString(3, scratch);
    // The check runs on the joined bytes, so a character split across two chunks still passes.
    if (!utf8.isValidUtf8())
        fail("text string is not valid UTF-8");
    return utf8;
}

QString CborReader::readText()
{
    QByteArray scratch;
    return QString::fromUtf8(readUtf8(scratch));
}

QByteArray CborReader::readBytes()
{
    QByteArray scratch;
    const QByteArrayView bytes = readString(2, scratch);
    // A chunked string is already in `scratch` and is returned from there; a definite one is
    // copied out of the data into a new array.
    return bytes.data() == scratch.constData() ? scratch : bytes.toByteArray();
}

CborReader::Container CborReader::enterArray()
{
    quint64 count = 0;
    if (!readHead(4, count))
        return { -1 };
    // Every item takes at least one byte.
    if (count > quint64(m_data.size() - m_pos))
        fail("array length beyond the data");
    return { qint64(count) };
}

CborReader::Container CborReader::enterMap()
{
    quint64 count = 0;
    if (!readHead(5, count))
        return { -1 };
    // A pair is a key and a value, at least two bytes, hence half the bytes left.
    if (count > quint64(m_data.size() - m_pos) / 2)
        fail("map length beyond the data");
    return { qint64(count) };
}

bool CborReader::hasNextIndefinite(Container &c)
{
    if (peekByte() != kBreak)
        return true;
    ++m_pos;
    // Setting `left` to 0 once the break is consumed makes later hasNext calls return false
    // without reading again.
    c.left = 0;
    return false;
}

void CborReader::leave(Container &c)
{
    // For a definite container this throws while any item is unread; for an indefinite one it
    // consumes the break, or throws if another item comes first.
    if (hasNext(c))
        throw ProtocolError(QStringLiteral("Unexpected item in container"));
}

namespace {

// The size of the integer, float or definite-length string at `p`, when it is whole within
// `left` bytes; 0 for anything else (containers, tags, two-byte simple values, indefinite
// lengths, reserved heads, a short end), which skip() reads the general way.
inline qsizetype plainScalarSize(const uchar *p, qsizetype left)
{
    if (left < 1)
        return 0;
    const int major = p[0] >> 5;
    const int info = p[0] & 0x1f;
    if (major == 7) {
        // Major 7: one byte for info below 24, 3, 5 or 9 bytes for the float heads. Info 24 and 28
        // to 31 give 0 and go to skip's general path.
        const qsizetype n = info < 24 ? 1 : info == 25 ? 3 : info == 26 ? 5 : info == 27 ? 9 : 0;
        return n <= left ? n : 0;
    }
    if (major >= 4)
        return 0;
    qsizetype head;
    quint64 argument;
    if (info < 24) {
        head = 1;
        argument = quint64(info);
    } else if (info <= 27) {
        // Example: 0x19 0x01 0x00 is major 0, info 25, so the head is 3 bytes and the integer's
        // size is 3. The text string 0x63 'abc' has a one-byte head with argument 3 and a size of
        // 4.
        head = 1 + (qsizetype(1) << (info - 24));
        if (left < head)
            return 0;
        argument = info == 24 ? p[1]
            : info == 25      ? qFromBigEndian<quint16>(p + 1)
            : info == 26      ? qFromBigEndian<quint32>(p + 1)
                              : qFromBigEndian<quint64>(p + 1);
    } else {
        return 0;
    }
    if (major <= 1)
        return head;
    // Safe from overflow: left >= head is already known, and the comparison is unsigned.
    if (argument > quint64(left - head))
        return 0;
    return head + qsizetype(argument);
}

} // namespace

void CborReader::skip(int maxDepth)
{
    // Each nested container or tag passes maxDepth - 1, so deep nesting throws instead of
    // exhausting the stack.
    if (maxDepth < 0)
        throw ProtocolError(QStringLiteral("Values nested too deeply"));
    const quint8 initial = peekByte();
    const int major = initial >> 5;
    quint64 argument = 0;
    QByteArray scratch;
    switch (major) {
    case 0:
    case 1:
        readHead(major, argument);
        return;
    case 2:
    case 3:
        readString(major, scratch);
        return;
    case 4:
    case 5: {
        // enterArray or enterMap checks the count against the bytes left, so the loop below is
        // bounded by the data size.
        Container c = major == 4 ? enterArray() : enterMap();
        if (c.left > 0) {
            // A table's column is a long run of scalars: one loop over the bytes, the
            // general way only for what is not plain.
            const auto *data = reinterpret_cast<const uchar *>(m_data.data());
            const qsizetype size = m_data.size();
            // A map's keys and values are both items, so n pairs are 2n scalars to step over.
            qint64 items = major == 5 ? 2 * c.left : c.left;
            qsizetype pos = m_pos;
            for (; items > 0; --items) {
                // A run of 8-byte floats: the next head's place does not wait for this one.
                while (items > 0 && size - pos >= 9 && data[pos] == 0xfb) {
                    pos += 9;
                    --items;
                }
                if (items == 0)
                    break;
                const qsizetype n = plainScalarSize(data + pos, size - pos);
                if (n > 0) {
                    pos += n;
                    continue;
                }
                // The general path works on m_pos, so the local position is stored before the
                // recursive call and reloaded after it.
                m_pos = pos;
                skip(maxDepth - 1);
                pos = m_pos;
            }
            m_pos = pos;
            return;
        }
        // Reached for indefinite containers, where hasNext stops at the break and consumes it, and
        // for empty ones, where nothing runs.
        while (hasNext(c)) {
            // Columns of a table are long runs of scalars: no call per cell.
            if (!skipScalar())
                skip(maxDepth - 1);
            // The value of a pair, skipped right after its key.
            if (major == 5 && !skipScalar())
                skip(maxDepth - 1);
        }
        return;
    }
    case 6:
        // A tag's number is consumed, and the tagged item is skipped one level deeper.
        readHead(6, argument);
        skip(maxDepth - 1);
        return;
    }
    const int info = initial & 0x1f;
    if (info < 24) {
        ++m_pos;
    } else if (info == 24) {
        // A two-byte simple value must be at least 32; smaller ones have a one-byte form and are
        // refused in two bytes.
        if (m_data.size() - m_pos < 2 || quint8(m_data[m_pos + 1]) < 32)
            fail("bad simple value");
        m_pos += 2;
    } else if (info >= 25 && info <= 27) {
        // readFloat moves past the half, single or double and checks that its bytes are all there.
        readFloat();
    } else {
        fail(info == 31 ? "unexpected break" : "reserved additional information");
    }
}
