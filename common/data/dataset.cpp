/*
 * Holds a table in memory by column. Each Field keeps its values in one typed vector chosen from
 * its FieldType. Texts are UTF-16 in one shared pool, addressed by 64-bit spans: the offset sits
 * above kLengthBits and the length below, and very long texts are kept whole in m_long. Nulls sit
 * in a byte vector that grows only once a null appears. Dataset owns the Fields and a sorted
 * upper-case name index; a load runs BeginLoad, appends to every column, then EndLoad checks that
 * the counts agree. A cursor with Bof/Eof picks the current row, edits gather pending values until
 * Post stores them, and observers hear of changes unless controls are disabled.
 */
#include "dataset.h"

#include "numberformat.h"

#include <QLocale>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Day numbers count from this date: 1899-12-31 is day 1, and a time of day is the fraction, so
// noon that day is 1.5.
const QDate kDayZero(1899, 12, 30);

// How a column keeps its values; several field types share a store, e.g. Date and DateTime both as
// day numbers in doubles.
enum class Store { Int32, Int64, Double, Bool, Text, Bytes };

Store storeOf(FieldType t)
{
    switch (t) {
    case FieldType::Integer: return Store::Int32;
    case FieldType::LargeInt: return Store::Int64;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::DateTime: return Store::Double;
    case FieldType::Boolean: return Store::Bool;
    case FieldType::String:
    case FieldType::Memo: return Store::Text;
    case FieldType::Blob: return Store::Bytes;
    }
    // Reached only for a value outside the enum; such a type is kept as text.
    return Store::Text;
}

// Errors here are thrown as std::runtime_error carrying the message.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Widens the ASCII start of `in` into `out`, 16 bytes at a time where it can; returns how
// many bytes that was.
qsizetype widenAscii(const uchar *in, qsizetype size, char16_t *out)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        // A chunk with any byte of 0x80 or above has that byte's top bit set, so a nonzero
        // movemask ends the fast path at that chunk.
        if (_mm_movemask_epi8(bytes) != 0)
            break;
        // Interleaving with zero bytes turns the low 8 bytes into 8 little-endian UTF-16 units;
        // the high 8 go to out + 8.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(
            reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    // The rest of a text of 8 bytes or more in one step that overlaps what is done (the
    // units written twice are the same); a byte at a time only for short texts.
    if (i < size && i == (size & ~qsizetype(15)) && size >= 16) {
        // Reached only when the loop ran through every full chunk, not when it stopped at a
        // non-ASCII one. E.g. 20 bytes: the loop did bytes 0 to 15, and this load covers 4 to 19.
        const qsizetype at = size - 16;
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + at));
        if (_mm_movemask_epi8(bytes) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + at), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(out + at + 8), _mm_unpackhi_epi8(bytes, zero));
            return size;
        }
    } else if (i == 0 && size >= 8 && size < 16) {
        // E.g. 11 bytes: head is bytes 0 to 7 and tail is 3 to 10; both must be ASCII before
        // either is written.
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in + size - 8));
        if ((_mm_movemask_epi8(_mm_or_si128(head, tail)) & 0xff) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(head, zero));
            _mm_storeu_si128(
                reinterpret_cast<__m128i *>(out + size - 8), _mm_unpacklo_epi8(tail, zero));
            return size;
        }
    }
#endif
    // Byte by byte for short texts, or after a chunk that held a non-ASCII byte, up to the first
    // such byte.
    for (; i < size && in[i] < 0x80; ++i)
        out[i] = in[i];
    // The caller goes on from this count; out must have room for size units.
    return i;
}

// One cell's UTF-8 into `out`, which has room for as many units as it has bytes (UTF-16
// never needs more). Turkish text is ASCII with two-byte letters between: runs of ASCII
// are widened as they are checked and two-byte letters decoded here; only from the first
// other sequence on does the rest go through the decoder. The units written, or -1 when
// `check` finds it is not UTF-8.
qsizetype decodeUtf8Into(QByteArrayView utf8, char16_t *out, bool check)
{
    const auto *in = reinterpret_cast<const uchar *>(utf8.data());
    const qsizetype size = utf8.size();
    // Leading ASCII first; the loop then alternates ASCII runs and two-byte letters until
    // something else turns up.
    qsizetype i = widenAscii(in, size, out);
    qsizetype o = i;
    while (i < size) {
        const uchar b = in[i];
        if (b < 0x80) {
            const qsizetype n = widenAscii(in + i, size - i, out + o);
            i += n;
            o += n;
        } else if (b >= 0xc2 && b <= 0xdf && i + 1 < size && (in[i + 1] & 0xc0) == 0x80) {
            // Lead bytes from 0xc2 on are never overlong, and two bytes never a surrogate.
            out[o++] = char16_t((b & 0x1f) << 6 | (in[i + 1] & 0x3f));
            // E.g. 0xC4 0x9F gives (0x04 << 6) | 0x1F = 0x11F, one unit for two bytes.
            i += 2;
        } else {
            // Three- and four-byte leads, stray continuation bytes, 0xC0 and 0xC1, and a lead cut
            // off at the end all leave the fast loop for the decoder.
            break;
        }
    }
    if (i == size)
        return o;
    // What is decoded so far is valid UTF-8 by itself; only the rest needs the check.
    const QByteArrayView rest = utf8.sliced(i);
    if (check && !rest.isValidUtf8())
        return -1;
    // Stateless, so nothing carries over from an earlier cell; the decoder writes from out + o and
    // returns where it stopped, so the unit count is that end minus out.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar *end = decoder.appendToBuffer(reinterpret_cast<QChar *>(out + o), rest);
    return reinterpret_cast<char16_t *>(end) - out;
}

}  // namespace

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::Integer: return QStringLiteral("Integer");
    case FieldType::LargeInt: return QStringLiteral("LargeInt");
    case FieldType::Float: return QStringLiteral("Float");
    case FieldType::Currency: return QStringLiteral("Currency");
    case FieldType::String: return QStringLiteral("String");
    case FieldType::Memo: return QStringLiteral("Memo");
    case FieldType::Boolean: return QStringLiteral("Boolean");
    case FieldType::Date: return QStringLiteral("Date");
    case FieldType::DateTime: return QStringLiteral("DateTime");
    case FieldType::Blob: return QStringLiteral("Blob");
    }
    return {};
}

double dateToDayNumber(const QDate &date)
{
    return double(kDayZero.daysTo(date));
}

double dateTimeToDayNumber(const QDateTime &dt)
{
    // The time of day becomes a fraction of 86,400,000 ms; e.g. 18:00 adds 0.75.
    const double ms = dt.time().msecsSinceStartOfDay();
    return dateToDayNumber(dt.date()) + ms / 86400000.0;
}

QDate dayNumberToDate(double day)
{
    // Floor keeps the date for any time that day and counts negative numbers back: -0.25 is
    // 1899-12-29.
    return kDayZero.addDays(qint64(std::floor(day)));
}

QDateTime dayNumberToDateTime(double day)
{
    const double whole = std::floor(day);
    // The fraction is rounded to whole ms; e.g. 2.25 is 1900-01-01 06:00. A fraction that rounds
    // up to a full day moves to the next date through addMSecs.
    const int ms = int(std::llround((day - whole) * 86400000.0));
    return QDateTime(kDayZero.addDays(qint64(whole)), QTime(0, 0)).addMSecs(ms);
}

// ---------------------------------------------------------------- Field

Field::Field(Dataset *owner, const FieldDef &def, int index)
    : m_owner(owner), m_name(def.name), m_type(def.type), m_size(def.size), m_index(index)
{
}

// Boolean and date types are not numeric here, although they are stored as numbers.
bool Field::isNumeric() const
{
    switch (m_type) {
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    case FieldType::Currency: return true;
    default: return false;
    }
}

// Rows held, read from the vector of the column's store; text columns count spans, not pool units.
int Field::loadedCount() const
{
    switch (storeOf(m_type)) {
    case Store::Int32: return int(m_int32.size());
    case Store::Int64: return int(m_int64.size());
    case Store::Double: return int(m_double.size());
    case Store::Bool: return int(m_bool.size());
    case Store::Text: return int(m_spans.size());
    case Store::Bytes: return int(m_bytes.size());
    }
    return 0;
}

void Field::reserve(int rows)
{
    switch (storeOf(m_type)) {
    case Store::Int32: m_int32.reserve(size_t(rows)); break;
    case Store::Int64: m_int64.reserve(size_t(rows)); break;
    case Store::Double: m_double.reserve(size_t(rows)); break;
    case Store::Bool: m_bool.reserve(size_t(rows)); break;
    case Store::Text:
        m_spans.reserve(size_t(rows));
        // Most cells are short codes and names; starting near their size saves the pool
        // most of its regrowth copies while a table loads.
        m_pool.reserve(size_t(rows) * 12);
        break;
    case Store::Bytes: m_bytes.reserve(size_t(rows)); break;
    }
}

void Field::reserveLikeLoaded(int rows)
{
    reserve(rows);
    // The pool is then reserved from the average loaded so far plus a quarter: e.g. 1,000 cells in
    // 20,000 units and rows of 5,000 reserve 20,000 × 5,000 / 1,000 × 5 / 4 = 125,000 units.
    const size_t loaded = m_spans.size();
    if (storeOf(m_type) == Store::Text && loaded > 0)
        m_pool.reserve(m_pool.size() * size_t(rows) / loaded * 5 / 4);
}

void Field::setNullFlag(int row, bool isNull)
{
    // m_nulls stays empty until the first null is set; rows past its end read as not null, so
    // clearing a flag there needs no growth.
    if (!isNull && m_nulls.empty())
        return;
    if (m_nulls.size() <= size_t(row))
        m_nulls.resize(size_t(row) + 1, 0);
    m_nulls[size_t(row)] = isNull ? 1 : 0;
}

void Field::appendNull()
{
    appendNulls(1);
}

void Field::appendInt(qint64 v)
{
    switch (storeOf(m_type)) {
    case Store::Int32: m_int32.push_back(qint32(v)); break;
    case Store::Int64: m_int64.push_back(v); break;
    case Store::Double: m_double.push_back(double(v)); break;
    // A Bool stores 1 for any nonzero value; a Text column gets the decimal digits.
    case Store::Bool: m_bool.push_back(v != 0); break;
    case Store::Text: appendString(QString::number(v)); return;
    case Store::Bytes: fail(QStringLiteral("Field '%1' holds bytes, not a number").arg(m_name));
    }
}

void Field::appendFloat(double v)
{
    switch (storeOf(m_type)) {
    case Store::Double: m_double.push_back(v); break;
    // Rounded half away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    case Store::Int32: m_int32.push_back(qint32(std::llround(v))); break;
    case Store::Int64: m_int64.push_back(std::llround(v)); break;
    case Store::Bool: m_bool.push_back(v != 0); break;
    // Up to 15 significant digits, so 0.1 prints as 0.1 rather than its 17-digit expansion.
    case Store::Text: appendString(QString::number(v, 'g', 15)); return;
    case Store::Bytes: fail(QStringLiteral("Field '%1' holds bytes, not a number").arg(m_name));
    }
}

void Field::appendString(QStringView v)
{
    // Non-text columns take text through appendVariant, so "42" into an Integer column parses to
    // 42, and text that does not convert throws.
    if (storeOf(m_type) != Store::Text) {
        appendVariant(v.toString());
        return;
    }
    const quint64 offset = m_pool.size();
    // A span's length bits hold lengths below kLongMark. kLongMark itself marks the span as an
    // index into m_long, where longer texts are kept whole.
    if (quint64(v.size()) >= kLongMark) {
        m_spans.push_back((quint64(m_long.size()) << kLengthBits) | kLongMark);
        m_long.push_back(v.toString());
        return;
    }
    m_pool.insert(m_pool.end(), v.utf16(), v.utf16() + v.size());
    // E.g. a 5-unit text at pool offset 40 is stored as (40 << kLengthBits) | 5.
    m_spans.push_back((offset << kLengthBits) | quint64(v.size()));
}

void Field::appendUtf8(const char *data, qsizetype bytes)
{
    appendUtf8Text(data, bytes, false);
}

bool Field::appendCheckedUtf8(const char *data, qsizetype bytes)
{
    return appendUtf8Text(data, bytes, true);
}

bool Field::appendUtf8Text(const char *data, qsizetype bytes, bool check)
{
    const QByteArrayView utf8(data, bytes);
    // Columns that are not text, or texts too long for a span, go through QString::fromUtf8 and
    // appendString.
    if (storeOf(m_type) != Store::Text || quint64(bytes) >= kLongMark) {
        if (check && !utf8.isValidUtf8())
            return false;
        appendString(QString::fromUtf8(utf8));
        return true;
    }
    // Decoded straight into the pool: no temporary string per cell.
    const size_t offset = m_pool.size();
    // One unit per byte is room enough; the pool is cut back to the decoded length afterwards.
    m_pool.resize(offset + size_t(bytes));
    const qsizetype length = decodeUtf8Into(utf8, m_pool.data() + offset, check);
    if (length < 0) {
        // An invalid cell leaves the pool as it was and appends no row.
        m_pool.resize(offset);
        return false;
    }
    m_pool.resize(offset + size_t(length));
    m_spans.push_back((quint64(offset) << kLengthBits) | quint64(length));
    return true;
}

void Field::appendNulls(qsizetype n)
{
    if (n <= 0)
        return;
    // New rows start at the column's count. Their stored values are defaults (zero, false, an
    // empty span or empty bytes), and only the null flags mark them.
    const size_t row = size_t(loadedCount());
    const size_t rows = row + size_t(n);
    switch (storeOf(m_type)) {
    case Store::Int32: m_int32.resize(rows); break;
    case Store::Int64: m_int64.resize(rows); break;
    case Store::Double: m_double.resize(rows); break;
    case Store::Bool: m_bool.resize(rows); break;
    case Store::Text: m_spans.resize(rows); break;
    case Store::Bytes: m_bytes.resize(rows); break;
    }
    // Grows m_nulls to cover the new rows even if it was empty; earlier rows get 0.
    m_nulls.resize(std::max(m_nulls.size(), rows), 0);
    std::fill(m_nulls.begin() + std::ptrdiff_t(row), m_nulls.begin() + std::ptrdiff_t(rows), 1);
}

void Field::appendInts(const qint64 *values, qsizetype n)
{
    // Resizes once and converts in place for the numeric stores; text and bytes go value by value
    // through appendInt.
    const auto into = [&](auto &store, auto convert) {
        const size_t at = store.size();
        store.resize(at + size_t(n));
        for (qsizetype i = 0; i < n; ++i)
            store[at + size_t(i)] = convert(values[i]);
    };
    switch (storeOf(m_type)) {
    case Store::Int32: into(m_int32, [](qint64 v) { return qint32(v); }); return;
    case Store::Int64: into(m_int64, [](qint64 v) { return v; }); return;
    case Store::Double: into(m_double, [](qint64 v) { return double(v); }); return;
    case Store::Bool: into(m_bool, [](qint64 v) { return quint8(v != 0); }); return;
    case Store::Text:
    case Store::Bytes:
        for (qsizetype i = 0; i < n; ++i)
            appendInt(values[i]);
        return;
    }
}

void Field::appendFloats(const double *values, qsizetype n)
{
    // Only a Double column copies the values as they are; the others convert each one through
    // appendFloat.
    if (storeOf(m_type) != Store::Double) {
        for (qsizetype i = 0; i < n; ++i)
            appendFloat(values[i]);
        return;
    }
    m_double.insert(m_double.end(), values, values + n);
}

qsizetype Field::appendCheckedUtf8s(const QByteArrayView *texts, qsizetype n)
{
    qsizetype total = 0;
    bool plain = storeOf(m_type) == Store::Text;
    // A first pass sums the byte sizes for a single pool growth. It stops at the first text too
    // long for a span, which sends the whole run the slow way.
    for (qsizetype i = 0; i < n && plain; ++i) {
        total += texts[i].size();
        plain = quint64(texts[i].size()) < kLongMark;
    }
    if (!plain) {
        // One text at a time, returning how many were appended before the first invalid one.
        for (qsizetype i = 0; i < n; ++i)
            if (!appendUtf8Text(texts[i].data(), texts[i].size(), true))
                return i;
        return n;
    }
    // The pool grows once for the run; UTF-16 never needs more units than UTF-8 has bytes.
    const size_t start = m_pool.size();
    m_pool.resize(start + size_t(total));
    char16_t *const base = m_pool.data();
    size_t used = start;
    m_spans.reserve(m_spans.size() + size_t(n));
    qsizetype done = 0;
    // base stays valid, because only m_spans grows in the loop and the pool was sized before it.
    for (; done < n; ++done) {
        const qsizetype length = decodeUtf8Into(texts[done], base + used, true);
        // The invalid text is not appended; done is its index, which is also the count appended.
        if (length < 0)
            break;
        m_spans.push_back((quint64(used) << kLengthBits) | quint64(length));
        used += size_t(length);
    }
    // E.g. texts of 4 and 10 bytes that decode to 4 and 7 units: the pool grew by 14 and is cut
    // back by 3.
    m_pool.resize(used);
    return done;
}

void Field::reserveText(qsizetype units)
{
    if (storeOf(m_type) == Store::Text && units > 0)
        m_pool.reserve(m_pool.size() + size_t(units));
}

void Field::appendAllFrom(const Field &other)
{
    const int base = loadedCount();
    const int rows = other.loadedCount();
    // Different stores convert each value through appendVariant; a null comes through as valueAt's
    // empty QVariant and is appended as null.
    if (storeOf(m_type) != storeOf(other.m_type)) {
        for (int r = 0; r < rows; ++r)
            appendVariant(other.valueAt(r));
        return;
    }
    auto append = [](auto &to, const auto &from) { to.insert(to.end(), from.begin(), from.end()); };
    switch (storeOf(m_type)) {
    case Store::Int32: append(m_int32, other.m_int32); break;
    case Store::Int64: append(m_int64, other.m_int64); break;
    case Store::Double: append(m_double, other.m_double); break;
    case Store::Bool: append(m_bool, other.m_bool); break;
    case Store::Bytes: append(m_bytes, other.m_bytes); break;
    case Store::Text: {
        // The other pool goes after ours, so its spans move by our pool's size.
        const quint64 poolShift = m_pool.size();
        const quint64 longShift = m_long.size();
        append(m_pool, other.m_pool);
        append(m_long, other.m_long);
        m_spans.reserve(m_spans.size() + other.m_spans.size());
        // Long spans shift their m_long index and pool spans their offset; e.g. with 100 pool
        // units here, offset 5 length 3 becomes offset 105 length 3.
        for (const quint64 span : other.m_spans) {
            if ((span & kLongMark) == kLongMark)
                m_spans.push_back((((span >> kLengthBits) + longShift) << kLengthBits) | kLongMark);
            else
                m_spans.push_back(span + (poolShift << kLengthBits));
        }
        break;
    }
    }
    // Copies only the set null flags, shifted by the rows held before; rows past the other's
    // m_nulls were not null there and stay so here.
    for (size_t r = 0; r < other.m_nulls.size(); ++r)
        if (other.m_nulls[r])
            setNullFlag(base + int(r), true);
}

void Field::appendBytes(const QByteArray &v)
{
    if (storeOf(m_type) == Store::Bytes)
        m_bytes.push_back(v);
    else
        appendVariant(v);
}

void Field::appendVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        appendNull();
        return;
    }
    switch (storeOf(m_type)) {
    case Store::Int32:
    case Store::Int64:
    case Store::Bool: {
        bool ok = false;
        // Booleans give 0 or 1; other values try a whole number first.
        const qint64 n = v.typeId() == QMetaType::Bool ? qint64(v.toBool()) : v.toLongLong(&ok);
        // Text such as "2.6" fails toLongLong, parses as 2.6 and is rounded by appendFloat to 3;
        // text that is no number at all throws.
        if (!ok && v.typeId() != QMetaType::Bool) {
            const double d = v.toDouble(&ok);
            if (!ok)
                fail(QStringLiteral("Field '%1' cannot take the value '%2'")
                         .arg(m_name, v.toString()));
            appendFloat(d);
            return;
        }
        appendInt(n);
        return;
    }
    case Store::Double: {
        // Dates and date-times become day numbers; any other value must convert to a double, or
        // the append throws.
        if (v.typeId() == QMetaType::QDate) {
            appendFloat(dateToDayNumber(v.toDate()));
            return;
        }
        if (v.typeId() == QMetaType::QDateTime) {
            appendFloat(dateTimeToDayNumber(v.toDateTime()));
            return;
        }
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok)
            fail(QStringLiteral("Field '%1' cannot take the value '%2'").arg(m_name, v.toString()));
        appendFloat(d);
        return;
    }
    case Store::Text: appendString(v.toString()); return;
    case Store::Bytes: m_bytes.push_back(v.toByteArray()); return;
    }
}

// Pads with null rows up to rows; Post uses it to add the inserted row to every column.
void Field::growTo(int rows)
{
    while (loadedCount() < rows)
        appendNull();
}

void Field::eraseRow(int row)
{
    // Text stays in the pool after its span is erased. m_nulls is erased only where it reaches the
    // row, which keeps later flags in line with their rows.
    const auto at = [row](auto &vec) { vec.erase(vec.begin() + row); };
    switch (storeOf(m_type)) {
    case Store::Int32: at(m_int32); break;
    case Store::Int64: at(m_int64); break;
    case Store::Double: at(m_double); break;
    case Store::Bool: at(m_bool); break;
    case Store::Text: at(m_spans); break;
    case Store::Bytes: at(m_bytes); break;
    }
    if (size_t(row) < m_nulls.size())
        at(m_nulls);
}

// Clears every store whatever the type, including the pool and long texts, which reclaims text
// left behind by storeAt and eraseRow.
void Field::clearRows()
{
    m_int32.clear();
    m_int64.clear();
    m_double.clear();
    m_bool.clear();
    m_bytes.clear();
    m_pool.clear();
    m_spans.clear();
    m_long.clear();
    m_nulls.clear();
}

void Field::storeAt(int row, const QVariant &value)
{
    // Write by appending into a scratch column of one and moving the cell over, so that
    // conversion rules are those of loading.
    Field scratch(nullptr, FieldDef{m_name, m_type, m_size}, m_index);
    // A value that does not convert throws here, before this column changes. row must already be
    // loaded, because the stores are indexed without a check.
    scratch.appendVariant(value);
    const bool isNull = scratch.isNullAt(0);
    switch (storeOf(m_type)) {
    case Store::Int32: m_int32[size_t(row)] = scratch.m_int32[0]; break;
    case Store::Int64: m_int64[size_t(row)] = scratch.m_int64[0]; break;
    case Store::Double: m_double[size_t(row)] = scratch.m_double[0]; break;
    case Store::Bool: m_bool[size_t(row)] = scratch.m_bool[0]; break;
    case Store::Bytes: m_bytes[size_t(row)] = scratch.m_bytes[0]; break;
    case Store::Text: {
        // The old text stays in the pool until the rows are cleared.
        const QStringView text = scratch.stringViewAt(0);
        const quint64 offset = m_pool.size();
        if (quint64(text.size()) >= kLongMark) {
            m_spans[size_t(row)] = (quint64(m_long.size()) << kLengthBits) | kLongMark;
            m_long.push_back(text.toString());
        } else {
            m_pool.insert(m_pool.end(), text.utf16(), text.utf16() + text.size());
            m_spans[size_t(row)] = (offset << kLengthBits) | quint64(text.size());
        }
        break;
    }
    }
    setNullFlag(row, isNull);
}

bool Field::isNullAt(int row) const
{
    // Rows outside the loaded range read as null, so reads of a row being inserted see nulls.
    if (row < 0 || row >= loadedCount())
        return true;
    return size_t(row) < m_nulls.size() && m_nulls[size_t(row)] != 0;
}

QStringView Field::stringViewAt(int row) const
{
    // No range or null check; null text cells hold an empty span and read as empty text.
    const quint64 span = m_spans[size_t(row)];
    const quint64 len = span & kLongMark;
    // The length bits equal kLongMark only for texts in m_long, whose index sits above
    // kLengthBits.
    if (len == kLongMark)
        return m_long[size_t(span >> kLengthBits)];
    return QStringView(m_pool.data() + (span >> kLengthBits), qsizetype(len));
}

QVariant Field::valueAt(int row) const
{
    if (row < 0 || row >= loadedCount() || isNullAt(row))
        return QVariant();
    switch (m_type) {
    case FieldType::Integer: return QVariant(int(m_int32[size_t(row)]));
    case FieldType::LargeInt: return QVariant(qlonglong(m_int64[size_t(row)]));
    case FieldType::Float:
    case FieldType::Currency: return QVariant(m_double[size_t(row)]);
    // A Date's fraction is dropped by dayNumberToDate's floor.
    case FieldType::Date: return QVariant(dayNumberToDate(m_double[size_t(row)]));
    case FieldType::DateTime: return QVariant(dayNumberToDateTime(m_double[size_t(row)]));
    case FieldType::Boolean: return QVariant(m_bool[size_t(row)] != 0);
    case FieldType::String:
    case FieldType::Memo: return QVariant(stringViewAt(row).toString());
    case FieldType::Blob: return QVariant(m_bytes[size_t(row)]);
    }
    return QVariant();
}

qint64 Field::intAt(int row) const
{
    if (row < 0 || row >= loadedCount() || isNullAt(row))
        return 0;
    switch (storeOf(m_type)) {
    case Store::Int32: return m_int32[size_t(row)];
    case Store::Int64: return m_int64[size_t(row)];
    case Store::Bool: return m_bool[size_t(row)];
    // Rounded half away from zero.
    case Store::Double: return std::llround(m_double[size_t(row)]);
    // Trimmed and parsed as a whole number; text that is not one gives 0.
    case Store::Text: return stringViewAt(row).trimmed().toLongLong();
    case Store::Bytes: return 0;
    }
    return 0;
}

double Field::floatAt(int row) const
{
    if (row < 0 || row >= loadedCount() || isNullAt(row))
        return 0;
    switch (storeOf(m_type)) {
    case Store::Double: return m_double[size_t(row)];
    case Store::Int32: return m_int32[size_t(row)];
    case Store::Int64: return double(m_int64[size_t(row)]);
    case Store::Bool: return m_bool[size_t(row)];
    case Store::Text: {
        const QString text = stringViewAt(row).trimmed().toString();
        bool ok = false;
        const double d = QLocale().toDouble(text, &ok);
        return ok ? d : text.toDouble();
    }
    case Store::Bytes: return 0;
    }
    return 0;
}

QString Field::stringAt(int row) const
{
    if (row < 0 || row >= loadedCount() || isNullAt(row))
        return QString();
    switch (m_type) {
    case FieldType::String:
    case FieldType::Memo: return stringViewAt(row).toString();
    case FieldType::Integer: return QString::number(m_int32[size_t(row)]);
    case FieldType::LargeInt: return QString::number(m_int64[size_t(row)]);
    case FieldType::Boolean: return m_bool[size_t(row)] ? QStringLiteral("True") : QStringLiteral("False");
    case FieldType::Float:
    // Current locale, up to 15 significant digits.
    case FieldType::Currency: return QLocale().toString(m_double[size_t(row)], 'g', 15);
    case FieldType::Date:
        return QLocale().toString(dayNumberToDate(m_double[size_t(row)]), QLocale::ShortFormat);
    case FieldType::DateTime: {
        const QDateTime dt = dayNumberToDateTime(m_double[size_t(row)]);
        const QString date = QLocale().toString(dt.date(), QLocale::ShortFormat);
        // A date-time at exactly midnight shows as its date alone.
        if (dt.time() == QTime(0, 0))
            return date;
        return date + u' ' + QLocale().toString(dt.time(), QStringLiteral("HH:mm:ss"));
    }
    // The blob's bytes as hex digits.
    case FieldType::Blob: return QString::fromLatin1(m_bytes[size_t(row)].toHex());
    }
    return QString();
}

QString Field::displayTextAt(int row) const
{
    if (m_displayFormat.isEmpty() || row < 0 || row >= loadedCount() || isNullAt(row))
        return stringAt(row);
    switch (m_type) {
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::Float:
    // Integer types go through floatAt as well, so FormatFloat applies to every numeric type.
    case FieldType::Currency: return FormatFloat(m_displayFormat, floatAt(row));
    case FieldType::Date:
    case FieldType::DateTime:
        return QLocale().toString(dayNumberToDateTime(m_double[size_t(row)]), m_displayFormat);
    default: return stringAt(row);
    }
}

// Counts the whole pool, including text left behind by storeAt and eraseRow, plus each long text.
qsizetype Field::textUnits() const
{
    qsizetype units = qsizetype(m_pool.size());
    for (const QString &text : m_long)
        units += text.size();
    return units;
}

size_t Field::memoryUsage() const
{
    // Counts capacities, not sizes; QByteArray and QString count as their handles only, not the
    // data they hold.
    return m_int32.capacity() * sizeof(qint32) + m_int64.capacity() * sizeof(qint64)
        + m_double.capacity() * sizeof(double) + m_bool.capacity()
        + m_bytes.capacity() * sizeof(QByteArray) + m_pool.capacity() * sizeof(char16_t)
        + m_spans.capacity() * sizeof(quint64) + m_long.capacity() * sizeof(QString)
        + m_nulls.capacity();
}

// Current-row accessors: a pending edit wins over the stored value.
namespace {
const QVariant *pendingValue(const std::vector<std::pair<int, QVariant>> &pending, int index)
{
    // A linear search; pending holds at most one entry per field, because SetValue replaces an
    // existing one.
    for (const auto &p : pending)
        if (p.first == index)
            return &p.second;
    return nullptr;
}
}  // namespace

bool Field::IsNull() const
{
    // Until Post, a pending value answers every read of this field.
    if (const QVariant *p = pendingValue(m_owner->m_pending, m_index))
        return p->isNull();
    // In Insert state the current row is one past the loaded rows, so unset fields read as null.
    return isNullAt(m_owner->currentRowForRead());
}

QVariant Field::Value() const
{
    if (const QVariant *p = pendingValue(m_owner->m_pending, m_index))
        return *p;
    return valueAt(m_owner->currentRowForRead());
}

int Field::AsInteger() const
{
    return int(AsLargeInt());
}

qint64 Field::AsLargeInt() const
{
    if (const QVariant *p = pendingValue(m_owner->m_pending, m_index))
        return p->toLongLong();
    return intAt(m_owner->currentRowForRead());
}

double Field::AsFloat() const
{
    if (const QVariant *p = pendingValue(m_owner->m_pending, m_index))
        return p->toDouble();
    return floatAt(m_owner->currentRowForRead());
}

QString Field::AsString() const
{
    // Pending text comes from QVariant::toString, not from stringAt's locale formatting.
    if (const QVariant *p = pendingValue(m_owner->m_pending, m_index))
        return p->toString();
    return stringAt(m_owner->currentRowForRead());
}

bool Field::AsBoolean() const
{
    // Nonzero is true; text goes through whole-number parsing, so "1" is true and "yes" is false.
    return AsLargeInt() != 0;
}

QDateTime Field::AsDateTime() const
{
    if (const QVariant *p = pendingValue(m_owner->m_pending, m_index))
        return p->toDateTime();
    const int row = m_owner->currentRowForRead();
    if (isNullAt(row))
        return QDateTime();
    // The stored number is read through floatAt as a day number, so a text column is parsed as a
    // count of days.
    return dayNumberToDateTime(floatAt(row));
}

QByteArray Field::AsBytes() const
{
    // Goes through Value, so a pending value wins here too.
    return Value().toByteArray();
}

QString Field::DisplayText() const
{
    // A pending value shows without the display format.
    if (pendingValue(m_owner->m_pending, m_index))
        return AsString();
    return displayTextAt(m_owner->currentRowForRead());
}

void Field::SetValue(const QVariant &value)
{
    // Throws unless the dataset is in Edit or Insert; a second value for the same field replaces
    // the first.
    m_owner->requireEditable(*this);
    for (auto &p : m_owner->m_pending) {
        if (p.first == m_index) {
            p.second = value;
            return;
        }
    }
    m_owner->m_pending.emplace_back(m_index, value);
}

// ---------------------------------------------------------------- Dataset

Dataset::Dataset() = default;
Dataset::~Dataset() = default;

// Pairs of upper-cased name and index, sorted so FieldIndex can binary-search; rebuilt whenever
// the fields change.
void Dataset::rebuildIndex()
{
    m_index.clear();
    for (const auto &f : m_fields)
        m_index.emplace_back(f->FieldName().toUpper(), f->Index());
    std::sort(m_index.begin(), m_index.end());
}

void Dataset::SetFields(const QVector<FieldDef> &defs)
{
    // An empty table of these fields, in Browse with no rows, built through the load path so
    // duplicate names throw.
    BeginLoad(defs, 0);
    EndLoad();
}

void Dataset::AddField(const FieldDef &def)
{
    // Fields can be added only while there are no rows, since existing rows would have no cells in
    // the new column.
    if (m_rowCount > 0)
        fail(QStringLiteral("Cannot add field '%1' to a dataset that holds rows").arg(def.name));
    // Names are compared upper-cased, so "Name" and "NAME" are duplicates.
    if (FieldIndex(def.name) >= 0)
        fail(QStringLiteral("Duplicate field name '%1'").arg(def.name));
    m_fields.push_back(std::unique_ptr<Field>(new Field(this, def, int(m_fields.size()))));
    rebuildIndex();
    if (m_state == State::Inactive)
        m_state = State::Browse;
    notifyReset();
}

int Dataset::FieldIndex(const QString &name) const
{
    const QString key = name.toUpper();
    // lower_bound on the upper-cased key finds the name in log time; the result is -1 when it is
    // absent.
    const auto it = std::lower_bound(m_index.begin(), m_index.end(), key,
                                     [](const auto &e, const QString &k) { return e.first < k; });
    if (it == m_index.end() || it->first != key)
        return -1;
    return it->second;
}

Field *Dataset::FindField(const QString &name)
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : m_fields[size_t(i)].get();
}

const Field *Dataset::FindField(const QString &name) const
{
    const int i = FieldIndex(name);
    return i < 0 ? nullptr : m_fields[size_t(i)].get();
}

Field &Dataset::FieldByName(const QString &name)
{
    if (Field *f = FindField(name))
        return *f;
    fail(QStringLiteral("Field '%1' not found").arg(name));
}

const Field &Dataset::FieldByName(const QString &name) const
{
    if (const Field *f = FindField(name))
        return *f;
    fail(QStringLiteral("Field '%1' not found").arg(name));
}

QVector<FieldDef> Dataset::FieldDefs() const
{
    QVector<FieldDef> defs;
    defs.reserve(int(m_fields.size()));
    for (const auto &f : m_fields)
        defs.push_back(FieldDef{f->FieldName(), f->DataType(), f->Size()});
    return defs;
}

void Dataset::Close()
{
    // Destroys the Field objects, so Field references taken earlier must not be used afterwards.
    m_fields.clear();
    m_index.clear();
    m_pending.clear();
    m_rowCount = 0;
    m_truncated = false;
    m_cursor = 0;
    m_eof = m_bof = true;
    m_state = State::Inactive;
    m_editRow = -1;
    notifyReset();
}

void Dataset::BeginLoad(const QVector<FieldDef> &defs, int rowCountHint)
{
    // Old Field objects are destroyed here; the dataset stays Inactive until EndLoad.
    m_fields.clear();
    m_pending.clear();
    m_state = State::Inactive;
    m_rowCount = 0;
    m_truncated = false;
    for (const FieldDef &def : defs) {
        const QString key = def.name.toUpper();
        for (const auto &f : m_fields)
            if (f->FieldName().toUpper() == key)
                fail(QStringLiteral("Duplicate field name '%1'").arg(def.name));
        m_fields.push_back(std::unique_ptr<Field>(new Field(this, def, int(m_fields.size()))));
        // A positive hint reserves every column for that many rows.
        if (rowCountHint > 0)
            m_fields.back()->reserve(rowCountHint);
    }
    rebuildIndex();
}

void Dataset::EndLoad()
{
    // The first column's count becomes the row count, and every other column must match it.
    const int rows = m_fields.empty() ? 0 : m_fields.front()->loadedCount();
    for (const auto &f : m_fields) {
        if (f->loadedCount() != rows) {
            const int got = f->loadedCount();
            const QString name = f->FieldName();
            // On a mismatch all rows are dropped before the throw, leaving the fields with no
            // rows, in Browse.
            for (auto &g : m_fields)
                g->clearRows();
            m_rowCount = 0;
            m_state = State::Browse;
            fail(QStringLiteral("Column '%1' has %2 values, expected %3")
                     .arg(name).arg(got).arg(rows));
        }
    }
    m_rowCount = rows;
    m_state = State::Browse;
    m_editRow = -1;
    // The cursor starts at the first row, and observers get one reset.
    First();
    notifyReset();
}

void Dataset::AppendLoaded(const Dataset &other)
{
    // Needs the same field names in the same order, compared exactly, and refuses the dataset
    // itself; types may differ, because appendAllFrom converts between stores.
    if (&other == this || other.FieldCount() != FieldCount())
        fail(QStringLiteral("Rows of another structure cannot be appended"));
    for (int c = 0; c < FieldCount(); ++c)
        if (m_fields[size_t(c)]->FieldName() != other.Fields(c).FieldName())
            fail(QStringLiteral("Rows of another structure cannot be appended"));
    for (int c = 0; c < FieldCount(); ++c)
        m_fields[size_t(c)]->appendAllFrom(other.Fields(c));
    m_rowCount = m_fields.empty() ? 0 : m_fields.front()->loadedCount();
    m_state = State::Browse;
    m_editRow = -1;
    First();
    notifyReset();
}

template <typename Other, typename Hand>
void Dataset::assignFrom(Other &other, int rowHint, Hand hand)
{
    BeginLoad(other.FieldDefs(), rowHint);
    for (int c = 0; c < other.FieldCount(); ++c) {
        Field &dst = *m_fields[size_t(c)];
        auto &src = *other.m_fields[size_t(c)];
        hand(dst.m_int32, src.m_int32);
        hand(dst.m_int64, src.m_int64);
        hand(dst.m_double, src.m_double);
        hand(dst.m_bool, src.m_bool);
        hand(dst.m_bytes, src.m_bytes);
        hand(dst.m_pool, src.m_pool);
        hand(dst.m_spans, src.m_spans);
        hand(dst.m_long, src.m_long);
        hand(dst.m_nulls, src.m_nulls);
        dst.m_displayFormat = src.m_displayFormat;
    }
    m_truncated = other.m_truncated;
}

void Dataset::Assign(const Dataset &other)
{
    if (&other == this)
        return;
    // Copies, after reserving for the other's row count.
    assignFrom(other, other.RecordCount(), [](auto &mine, const auto &theirs) { mine = theirs; });
    EndLoad();
}

void Dataset::Assign(Dataset &&other)
{
    if (&other == this)
        return;
    // Swaps the vectors in, then closes the other, whose fields now hold the empty vectors
    // BeginLoad made here.
    assignFrom(other, 0, [](auto &mine, auto &theirs) { mine.swap(theirs); });
    other.Close();
    EndLoad();
}

int Dataset::currentRowForRead() const
{
    // While editing or inserting, reads go to the edit row; for Insert that is m_rowCount, one
    // past the last loaded row.
    if (m_state == State::Insert || m_state == State::Edit)
        return m_editRow;
    if (m_eof && m_cursor >= m_rowCount)
        return m_rowCount > 0 ? m_rowCount - 1 : -1;  // at Eof the last row stays current
    return m_cursor;
}

void Dataset::SetRecNo(int row)
{
    if (m_rowCount == 0) {
        m_cursor = 0;
        m_eof = m_bof = true;
        return;
    }
    // Clamped, e.g. row 10 of 4 rows becomes row 3; Bof and Eof are cleared.
    m_cursor = std::clamp(row, 0, m_rowCount - 1);
    m_eof = m_bof = false;
}

void Dataset::First()
{
    m_cursor = 0;
    m_bof = true;
    // Bof is set even when there are rows; Eof only when there are none.
    m_eof = m_rowCount == 0;
}

void Dataset::Last()
{
    m_cursor = m_rowCount > 0 ? m_rowCount - 1 : 0;
    m_eof = m_rowCount == 0;
    m_bof = m_rowCount == 0;
}

void Dataset::Next()
{
    m_bof = false;
    // At the last row Next sets Eof and leaves the cursor there, so a loop until Eof visits each
    // row once.
    if (m_cursor + 1 < m_rowCount)
        ++m_cursor;
    else
        m_eof = true;
}

void Dataset::Prior()
{
    m_eof = false;
    // At the first row Prior sets Bof and the cursor stays.
    if (m_cursor > 0)
        --m_cursor;
    else
        m_bof = true;
}

bool Dataset::Locate(const QString &fieldName, const QVariant &value)
{
    const Field &f = FieldByName(fieldName);
    // Numbers and Booleans compare as doubles, so 5 matches 5.0; other types compare stringAt's
    // text exactly, which puts dates in the locale's short form.
    const bool numeric = f.isNumeric() || f.DataType() == FieldType::Boolean;
    for (int row = 0; row < m_rowCount; ++row) {
        bool match;
        // A null or invalid value finds the first null cell.
        if (!value.isValid() || value.isNull())
            match = f.isNullAt(row);
        else if (f.isNullAt(row))
            match = false;
        else if (numeric)
            match = f.floatAt(row) == value.toDouble();
        else
            match = f.stringAt(row) == value.toString();
        // The cursor moves only on a match; otherwise it stays where it was.
        if (match) {
            m_cursor = row;
            m_eof = m_bof = false;
            return true;
        }
    }
    return false;
}

void Dataset::requireEditable(const Field &field) const
{
    if (m_state != State::Edit && m_state != State::Insert)
        fail(QStringLiteral("Dataset not in edit or insert mode (field '%1')")
                 .arg(field.FieldName()));
}

void Dataset::Edit()
{
    // Already editing: nothing changes and the pending values are kept.
    if (m_state == State::Edit || m_state == State::Insert)
        return;
    if (m_rowCount == 0)
        fail(QStringLiteral("Cannot edit an empty dataset"));
    // The row being read becomes the edit row, which is the last row when at Eof.
    m_editRow = currentRowForRead();
    m_state = State::Edit;
    m_pending.clear();
}

void Dataset::Append()
{
    if (!Active())
        fail(QStringLiteral("Cannot append to a closed dataset"));
    // An open edit is posted first, so its values are stored before the new row begins; that Post
    // may throw.
    if (m_state == State::Edit || m_state == State::Insert)
        Post();
    m_state = State::Insert;
    m_editRow = m_rowCount;
    m_pending.clear();
}

void Dataset::Post()
{
    if (m_state != State::Edit && m_state != State::Insert)
        return;
    const bool inserting = m_state == State::Insert;
    const int row = m_editRow;
    // Convert every value before storing any, so a bad value leaves the row untouched.
    for (const auto &p : m_pending) {
        const Field &target = *m_fields[size_t(p.first)];
        // A throwaway field of the same type; a value that does not convert throws here, leaving
        // the pending values and the state as they were.
        Field check(nullptr, FieldDef{target.FieldName(), target.DataType(), 0}, 0);
        check.appendVariant(p.second);
    }
    std::vector<std::pair<int, QVariant>> pending;
    // Moved out so that reads stop answering from pending values once the values are stored.
    pending.swap(m_pending);
    if (inserting) {
        // Observers hear of the insert before any column grows, and again once the row count
        // covers it.
        notify([row](DatasetObserver *o) { o->datasetRowsAboutToBeInserted(row, row); });
        // Every column gets a null cell at the new row, so fields with no pending value stay null.
        for (auto &f : m_fields)
            f->growTo(row + 1);
    }
    for (const auto &p : pending)
        m_fields[size_t(p.first)]->storeAt(row, p.second);
    m_state = State::Browse;
    m_editRow = -1;
    if (inserting) {
        // Row count and cursor follow the new row only after every column holds it.
        m_rowCount = row + 1;
        m_cursor = row;
        m_eof = m_bof = false;
        notify([row](DatasetObserver *o) { o->datasetRowsInserted(row, row); });
    } else {
        notifyRowChanged(row);
    }
}

void Dataset::Cancel()
{
    // Drops pending values; a row being inserted was never added, so nothing else changes.
    if (m_state == State::Edit || m_state == State::Insert) {
        m_state = State::Browse;
        m_editRow = -1;
        m_pending.clear();
    }
}

void Dataset::Delete()
{
    // An open edit or insert is dropped first, so the deleted row is the cursor's row.
    Cancel();
    if (m_rowCount == 0)
        fail(QStringLiteral("Cannot delete from an empty dataset"));
    const int row = currentRowForRead();
    notify([row](DatasetObserver *o) { o->datasetRowAboutToBeRemoved(row); });
    for (auto &f : m_fields)
        f->eraseRow(row);
    --m_rowCount;
    // Deleting the last row moves the cursor to the new last row; Eof and Bof are set only when no
    // rows remain.
    if (m_cursor >= m_rowCount)
        m_cursor = std::max(0, m_rowCount - 1);
    m_eof = m_rowCount == 0;
    m_bof = m_rowCount == 0;
    notify([row](DatasetObserver *o) { o->datasetRowRemoved(row); });
}

void Dataset::EmptyDataSet()
{
    // The fields stay; the rows go, pool text included, and observers get a reset.
    Cancel();
    for (auto &f : m_fields)
        f->clearRows();
    m_rowCount = 0;
    First();
    notifyReset();
}

void Dataset::AppendRecord(const QVector<QVariant> &values)
{
    Append();
    // Values pair with fields by position; extra values are ignored and fields without one stay
    // null.
    for (int i = 0; i < values.size() && i < FieldCount(); ++i)
        Fields(i).SetValue(values[i]);
    Post();
}

void Dataset::DisableControls()
{
    // Counted, so nested DisableControls calls need as many EnableControls calls.
    ++m_disableCount;
}

void Dataset::EnableControls()
{
    if (m_disableCount == 0)
        return;
    // Changes made while disabled are reported as one reset when the last EnableControls runs.
    if (--m_disableCount == 0 && m_changedWhileDisabled) {
        m_changedWhileDisabled = false;
        notifyReset();
    }
}

void Dataset::addObserver(DatasetObserver *observer)
{
    // Adding the same observer twice keeps a single entry.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Dataset::removeObserver(DatasetObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

template <typename F> void Dataset::notify(F &&report)
{
    // While disabled, the specific notification is dropped; only the fact that something changed
    // is kept.
    if (m_disableCount > 0) {
        m_changedWhileDisabled = true;
        return;
    }
    // Iterates a copy, so an observer may add or remove observers from within its callback.
    for (auto *o : std::vector<DatasetObserver *>(m_observers))
        report(o);
}

void Dataset::notifyReset()
{
    notify([](DatasetObserver *o) { o->datasetReset(); });
}

void Dataset::notifyRowChanged(int row)
{
    notify([row](DatasetObserver *o) { o->datasetRowChanged(row); });
}

size_t Dataset::memoryUsage() const
{
    // sizeof each Field plus its vectors' capacities; the name index's entries, pending values and
    // the observer list are not counted.
    size_t total = sizeof(Dataset);
    for (const auto &f : m_fields)
        total += sizeof(Field) + f->memoryUsage();
    return total;
}
