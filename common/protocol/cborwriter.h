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
        track();
    }
    ~CborWriter() { m_out.resize(m_used); }
    CborWriter(const CborWriter &) = delete;
    CborWriter &operator=(const CborWriter &) = delete;

    // Room for `bytes` more: one allocation up front instead of copies while growing.
    void reserve(qsizetype bytes);

    void startArray(quint64 count) { head(4, count); }
    void startMap(quint64 count) { head(5, count); }
    void append(qint64 v) { settle(putInteger(claim(9), v)); }
    void append(int v) { append(qint64(v)); }
    void append(double v) { settle(putDouble(claim(9), v)); }
    void append(bool v) { settle(putBool(claim(1), v)); }
    void appendNull() { settle(putNull(claim(1))); }
    void append(QStringView text);
    void append(QLatin1String ascii); // keys and type names: ASCII only
    void appendBytes(QByteArrayView bytes);
    // Items encoded by another writer, as they are.
    void appendEncoded(QByteArrayView items) { put(items.data(), items.size()); }

    // A run of items written through a pointer, with no check per item: `claim` makes room
    // for at most `bytes` and returns where the run starts, the put functions write one
    // item and return where the next goes, and `settle` takes the end of the run.
    char *claim(qsizetype bytes)
    {
        if (m_capacity - m_used < bytes)
            grow(bytes);
        return m_data + m_used;
    }
    void settle(const char *end) { m_used = end - m_data; }
    static char *putHead(char *at, int major, quint64 argument)
    {
        const char type = char(major << 5);
        if (argument < 24) {
            *at = char(type | char(argument));
            return at + 1;
        }
        if (argument <= 0xff) {
            at[0] = char(type | 24);
            at[1] = char(argument);
            return at + 2;
        }
        if (argument <= 0xffff) {
            at[0] = char(type | 25);
            qToBigEndian(quint16(argument), at + 1);
            return at + 3;
        }
        if (argument <= 0xffffffffu) {
            at[0] = char(type | 26);
            qToBigEndian(quint32(argument), at + 1);
            return at + 5;
        }
        at[0] = char(type | 27);
        qToBigEndian(argument, at + 1);
        return at + 9;
    }
    // At most 9 bytes; 5 for a value within 32 bits.
    static char *putInteger(char *at, qint64 v)
    {
        return v >= 0 ? putHead(at, 0, quint64(v)) : putHead(at, 1, quint64(-1 - v));
    }
    static char *putDouble(char *at, double v)
    {
        at[0] = char(0xfb);
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        qToBigEndian(bits, at + 1);
        return at + 9;
    }
    static char *putBool(char *at, bool v)
    {
        *at = char(v ? 0xf5 : 0xf4);
        return at + 1;
    }
    static char *putNull(char *at)
    {
        *at = char(0xf6);
        return at + 1;
    }

private:
    void head(int major, quint64 argument) { settle(putHead(claim(9), major, argument)); }
    void put(const char *data, qsizetype size);
    // Claims `size` bytes at the end and returns where they start.
    char *room(qsizetype size)
    {
        if (m_capacity - m_used < size)
            grow(size);
        char *at = m_data + m_used;
        m_used += size;
        return at;
    }
    void grow(qsizetype size);
    // The array is ours while the writer lives: its address is kept rather than asking the
    // array for it (and whether it is shared) at every cell.
    void track()
    {
        m_data = m_out.data();
        m_capacity = m_out.size();
    }

    QByteArray &m_out;
    qsizetype m_used;
    char *m_data = nullptr;
    qsizetype m_capacity = 0;
};
