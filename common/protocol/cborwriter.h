#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QStringView>
#include <QtEndian>

#include <cstring>

// Appends CBOR (RFC 8949) items to a byte array: shortest heads, definite lengths,
// doubles always as 64-bit floats. Writing straight into the buffer keeps a 4-million-cell
// table from paying a QIODevice call per item, as QCborStreamWriter does. The array holds
// spare room while the writer lives; its destructor trims it to what was written.
class CborWriter
{
public:
    explicit CborWriter(QByteArray &out)
        : m_out(out)
        , m_used(out.size())
    {
    }
    ~CborWriter() { m_out.resize(m_used); }
    CborWriter(const CborWriter &) = delete;
    CborWriter &operator=(const CborWriter &) = delete;

    // Room for `bytes` more: one allocation up front instead of copies while growing.
    void reserve(qsizetype bytes);

    void startArray(quint64 count) { head(4, count); }
    void startMap(quint64 count) { head(5, count); }
    void append(qint64 v)
    {
        if (v >= 0)
            head(0, quint64(v));
        else
            head(1, quint64(-1 - v));
    }
    void append(int v) { append(qint64(v)); }
    void append(double v)
    {
        char *at = room(9);
        at[0] = char(0xfb);
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToBigEndian(bits, at + 1);
    }
    void append(bool v) { *room(1) = char(v ? 0xf5 : 0xf4); }
    void appendNull() { *room(1) = char(0xf6); }
    void append(QStringView text);
    void append(QLatin1String ascii); // keys and type names: ASCII only
    void appendBytes(QByteArrayView bytes);
    // Items encoded by another writer, as they are.
    void appendEncoded(QByteArrayView items) { put(items.data(), items.size()); }

private:
    void head(int major, quint64 argument)
    {
        const char type = char(major << 5);
        if (argument < 24) {
            *room(1) = char(type | char(argument));
        } else if (argument <= 0xff) {
            char *at = room(2);
            at[0] = char(type | 24);
            at[1] = char(argument);
        } else if (argument <= 0xffff) {
            char *at = room(3);
            at[0] = char(type | 25);
            qToBigEndian(quint16(argument), at + 1);
        } else if (argument <= 0xffffffffu) {
            char *at = room(5);
            at[0] = char(type | 26);
            qToBigEndian(quint32(argument), at + 1);
        } else {
            char *at = room(9);
            at[0] = char(type | 27);
            qToBigEndian(argument, at + 1);
        }
    }
    void put(const char *data, qsizetype size);
    // Claims `size` bytes at the end and returns where they start.
    char *room(qsizetype size)
    {
        if (m_out.size() - m_used < size)
            grow(size);
        char *at = m_out.data() + m_used;
        m_used += size;
        return at;
    }
    void grow(qsizetype size);

    QByteArray &m_out;
    qsizetype m_used;
};
