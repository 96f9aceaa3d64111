#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>

#include <cstring>

// A pull reader over CBOR (RFC 8949) held in memory. It reads straight from the bytes
// (QCborStreamReader costs several times more per item, which shows on 4 million table
// cells) and checks every head and length against the bytes left, so a hostile length can
// never make it read or allocate beyond the buffer. Errors throw ProtocolError.
class CborReader
{
public:
    enum class Type {
        UnsignedInteger,
        NegativeInteger,
        ByteString,
        TextString,
        Array,
        Map,
        Tag,
        Boolean,
        Null,
        Float, // half, single or double precision
        Other, // undefined, other simple values, the break code
    };

    // Items of an array, or pairs of a map; `left` is -1 for an indefinite length.
    struct Container
    {
        qint64 left = 0;
    };

    explicit CborReader(QByteArrayView data);

    qsizetype offset() const { return m_pos; }
    qsizetype size() const { return m_data.size(); }
    void seek(qsizetype offset) { m_pos = qBound<qsizetype>(0, offset, m_data.size()); }
    bool atEnd() const { return m_pos >= m_data.size(); }
    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isInteger() const;
    bool isText() const { return type() == Type::TextString; }

    qint64 readInteger(); // within the signed 64-bit range
    // Table cells: these read the item if it is of the plain kind named, and return false,
    // reading nothing, for anything else (which the caller reads the general way).
    // An 8-byte float.
    bool tryReadDouble(double &value)
    {
        if (m_data.size() - m_pos < 9 || quint8(m_data[m_pos]) != 0xfb)
            return false;
        const quint64 bits = qFromBigEndian<quint64>(m_data.data() + m_pos + 1);
        std::memcpy(&value, &bits, sizeof value);
        m_pos += 9;
        return true;
    }
    // An integer of at most 32 bits in its head.
    bool tryReadInt32Head(qint64 &value)
    {
        int major;
        quint32 raw;
        qsizetype size;
        if (!peekHead32(major, raw, size) || major > 1)
            return false;
        value = major == 0 ? qint64(raw) : -1 - qint64(raw);
        m_pos += size;
        return true;
    }
    // A null (the caller reads anything else its own way).
    bool tryReadNull()
    {
        if (m_pos >= m_data.size() || quint8(m_data[m_pos]) != 0xf6)
            return false;
        ++m_pos;
        return true;
    }
    // A definite-length text string, unchecked UTF-8 (the caller checks as it converts).
    bool tryReadUtf8(QByteArrayView &utf8)
    {
        int major;
        quint32 length;
        qsizetype size;
        if (!peekHead32(major, length, size) || major != 3
            || qsizetype(length) > m_data.size() - m_pos - size)
            return false;
        utf8 = m_data.sliced(m_pos + size, qsizetype(length));
        m_pos += size + qsizetype(length);
        return true;
    }
    double readFloat(); // any float width; integers are refused
    bool readBool();
    void readNull();
    QString readText();
    // The UTF-8 bytes of a text string, checked. A chunked string is joined in `scratch`.
    QByteArrayView readUtf8(QByteArray &scratch);
    // The same without the UTF-8 check, for a caller that checks while it converts.
    QByteArrayView readUtf8Unchecked(QByteArray &scratch) { return readString(3, scratch); }
    QByteArray readBytes();

    Container enterArray();
    Container enterMap();
    // True while the container has another item (map: another key); consumes a break.
    bool hasNext(Container &container)
    {
        if (container.left > 0) {
            --container.left;
            return true;
        }
        return container.left < 0 && hasNextIndefinite(container);
    }
    // Throws unless the container has been read to its end.
    void leave(Container &container);

    // Skips one whole item, nested at most `maxDepth` deep.
    void skip(int maxDepth);

    [[noreturn]] static void fail(const char *what);

private:
    // The head at the reader's position when its argument takes at most 32 bits and it is
    // whole within the data; false otherwise. Reads nothing.
    bool peekHead32(int &major, quint32 &argument, qsizetype &size) const
    {
        const qsizetype left = m_data.size() - m_pos;
        if (left < 1)
            return false;
        const auto *p = reinterpret_cast<const uchar *>(m_data.data() + m_pos);
        major = p[0] >> 5;
        const int info = p[0] & 0x1f;
        if (info < 24) {
            argument = quint32(info);
            size = 1;
            return true;
        }
        if (info > 26)
            return false;
        size = 1 + (qsizetype(1) << (info - 24));
        if (left < size)
            return false;
        argument = info == 24 ? p[1]
            : info == 25      ? qFromBigEndian<quint16>(p + 1)
                              : qFromBigEndian<quint32>(p + 1);
        return true;
    }
    bool hasNextIndefinite(Container &container);
    quint8 peekByte() const;
    // Skips an integer, a float or a definite-length string; false for anything else.
    bool skipScalar();
    // Reads a head of major type `major`; returns false for an indefinite length.
    bool readHead(int major, quint64 &argument);
    QByteArrayView readString(int major, QByteArray &scratch);

    QByteArrayView m_data;
    qsizetype m_pos = 0;
};
