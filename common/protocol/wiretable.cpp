#include "wiretable.h"

#include "cborreader.h"
#include "cborwriter.h"
#include "dataset.h"
#include "wirecodec.h"
#include "wireerror.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <exception>
#include <mutex>
#include <limits>
#include <thread>

namespace {

constexpr int kMaxColumns = 4096;

const FieldType kAllTypes[] = {
    FieldType::Integer,
    FieldType::LargeInt,
    FieldType::Float,
    FieldType::Currency,
    FieldType::String,
    FieldType::Memo,
    FieldType::Boolean,
    FieldType::Date,
    FieldType::DateTime,
    FieldType::Blob,
};

FieldType parseType(const QString &name)
{
    for (FieldType t : kAllTypes) {
        if (fieldTypeName(t) == name)
            return t;
    }
    throw ProtocolError(QStringLiteral("Unknown column type \"%1\"").arg(name));
}

[[noreturn]] void badCell(const Field &field, int row)
{
    throw ProtocolError(QStringLiteral("Column %1, row %2: value does not fit type %3")
                            .arg(field.FieldName())
                            .arg(row)
                            .arg(fieldTypeName(field.DataType())));
}

void expectKey(CborReader &r, const char *key)
{
    if (WireCodec::readText(r) != QLatin1String(key))
        throw ProtocolError(QStringLiteral("Table: expected key \"%1\"").arg(QLatin1String(key)));
}

FieldDef readColumn(CborReader &r)
{
    if (r.type() != CborReader::Type::Map)
        throw ProtocolError(QStringLiteral("Table: a column definition must be a map"));
    FieldDef def;
    bool haveName = false;
    bool haveType = false;
    bool haveSize = false;
    auto map = r.enterMap();
    while (r.hasNext(map)) {
        const QString key = WireCodec::readText(r);
        if ((key == QLatin1String("name") && haveName) || (key == QLatin1String("type") && haveType)
            || (key == QLatin1String("size") && haveSize))
            throw ProtocolError(QStringLiteral("Duplicate map key \"%1\"").arg(key));
        if (key == QLatin1String("name")) {
            def.name = WireCodec::readText(r);
            haveName = true;
        } else if (key == QLatin1String("type")) {
            def.type = parseType(WireCodec::readText(r));
            haveType = true;
        } else if (key == QLatin1String("size")) {
            const qint64 size = WireCodec::readInteger(r);
            if (size < 0 || size > std::numeric_limits<int>::max())
                throw ProtocolError(QStringLiteral("Table: bad column size"));
            def.size = int(size);
            haveSize = true;
        } else {
            r.skip(WireCodec::kMaxDepth);
        }
    }
    if (!haveName || !haveType)
        throw ProtocolError(QStringLiteral("Table: a column needs a name and a type"));
    return def;
}

void appendText(Field &field, QByteArrayView utf8)
{
    if (!field.appendCheckedUtf8(utf8.data(), utf8.size()))
        CborReader::fail("text string is not valid UTF-8");
}

// Any cell the general way: nulls, every head width, chunked strings, and the errors.
void readCell(CborReader &r, Field &field, int row, QByteArray &scratch)
{
    const CborReader::Type type = r.type();
    if (type == CborReader::Type::Null) {
        r.readNull();
        field.appendNull();
        return;
    }
    const bool integer
        = type == CborReader::Type::UnsignedInteger || type == CborReader::Type::NegativeInteger;
    switch (field.DataType()) {
    case FieldType::Integer: {
        if (!integer)
            badCell(field, row);
        const qint64 v = r.readInteger();
        if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            badCell(field, row);
        field.appendInt(v);
        return;
    }
    case FieldType::LargeInt:
        if (!integer)
            badCell(field, row);
        field.appendInt(r.readInteger());
        return;
    case FieldType::Boolean:
        if (type != CborReader::Type::Boolean)
            badCell(field, row);
        field.appendInt(r.readBool() ? 1 : 0);
        return;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::DateTime:
        if (type == CborReader::Type::Float)
            field.appendFloat(r.readFloat());
        else if (integer)
            field.appendFloat(double(r.readInteger()));
        else
            badCell(field, row);
        return;
    case FieldType::String:
    case FieldType::Memo:
        if (type != CborReader::Type::TextString)
            badCell(field, row);
        appendText(field, r.readUtf8Unchecked(scratch));
        return;
    case FieldType::Blob:
        if (type != CborReader::Type::ByteString)
            badCell(field, row);
        field.appendBytes(r.readBytes());
        return;
    }
}

// Tables of this many cells are encoded and decoded by two threads, a share of the
// columns each: a thread costs far less than the work it takes over.
constexpr qint64 kParallelCells = 512 * 1024;

bool parallelWorth(qint64 cells)
{
    return cells >= kParallelCells && std::thread::hardware_concurrency() > 1;
}

// The threads that take the second share. They stay: a thread made per table cost its start,
// and its allocations came from an arena of its own each time, so the memory a table freed
// was never there for the next one's columns.
QThreadPool &shareThreads()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setExpiryTimeout(-1);
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

// Runs `first` here and `second` on a share thread meanwhile (both here, in turn, when every
// share thread is busy). Rethrows what `first` threw, else what `second` threw: the error
// of the earlier columns, as one thread would meet them.
template <typename First, typename Second> void inParallel(First &&first, Second &&second)
{
    std::exception_ptr secondError;
    QSemaphore done;
    const bool started = shareThreads().tryStart([&] {
        try {
            second();
        } catch (...) {
            secondError = std::current_exception();
        }
        done.release();
    });
    if (!started) {
        first();
        second();
        return;
    }
    try {
        first();
    } catch (...) {
        done.acquire();
        throw;
    }
    done.acquire();
    if (secondError)
        std::rethrow_exception(secondError);
}

// The column where the second share starts, so both shares weigh about the same.
template <typename Weight> int splitColumn(int columns, Weight &&weight)
{
    qint64 total = 0;
    for (int c = 0; c < columns; ++c)
        total += weight(c);
    qint64 first = 0;
    int split = 0;
    while (split < columns - 1 && 2 * (first + weight(split)) <= total)
        first += weight(split++);
    return qMax(1, split);
}

// One column's cells straight from its typed store: no value or string per cell.
void writeCells(CborWriter &w, const Field &f, int count)
{
    w.startArray(quint64(count));
    const std::vector<quint8> &nulls = f.nullFlags();
    // A store shorter than the rows (a row being added) reads as null past its end. Numbers
    // go as one run with room for the widest cell of the kind.
    const auto write = [&](const auto &cells, qsizetype widest, auto &&put) {
        const size_t n = size_t(count);
        const size_t stored = std::min(n, cells.size());
        char *at = w.claim(qsizetype(n) * widest);
        if (nulls.empty()) {
            for (size_t row = 0; row < stored; ++row)
                at = put(at, cells[row]);
        } else {
            for (size_t row = 0; row < stored; ++row)
                at = row < nulls.size() && nulls[row] != 0 ? CborWriter::putNull(at)
                                                           : put(at, cells[row]);
        }
        for (size_t row = stored; row < n; ++row)
            at = CborWriter::putNull(at);
        w.settle(at);
    };
    switch (f.DataType()) {
    case FieldType::Integer:
        write(f.int32Cells(), 5, [](char *at, qint32 v) { return CborWriter::putInteger(at, v); });
        return;
    case FieldType::LargeInt:
        write(f.int64Cells(), 9, [](char *at, qint64 v) { return CborWriter::putInteger(at, v); });
        return;
    case FieldType::Boolean:
        write(f.boolCells(), 1, [](char *at, quint8 v) { return CborWriter::putBool(at, v != 0); });
        return;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::DateTime:
        write(f.doubleCells(), 9, [](char *at, double v) { return CborWriter::putDouble(at, v); });
        return;
    case FieldType::String:
    case FieldType::Memo: {
        // The rows it skips (null, or not loaded) are written as nulls.
        int next = 0;
        f.forEachText(nullptr, count, [&](int row, QStringView text) {
            for (; next < row; ++next)
                w.appendNull();
            w.append(text);
            next = row + 1;
        });
        for (; next < count; ++next)
            w.appendNull();
        return;
    }
    case FieldType::Blob:
        for (int row = 0; row < count; ++row) {
            if (f.isNullAt(row))
                w.appendNull();
            else
                w.appendBytes(f.valueAt(row).toByteArray());
        }
        return;
    }
}

// One column's cells, `rows` of them, straight into the field: the plain kinds of cell
// (the ones our encoder writes) are read in line, anything else through readCell.
void readCells(CborReader &r, Field &field, const QString &name, qint64 rows,
    QByteArray &scratch)
{
    auto cells = r.enterArray();
    const auto tooMany = [&] {
        throw ProtocolError(QStringLiteral("Table: column %1 has too many rows").arg(name));
    };
    int row = 0;
    // Plain cells gather in runs handed to the field at once (`tryRead` reads one into the
    // run, or nothing), and so do nulls; anything else ends the run first, so the cells stay
    // in order and an error still names the first bad cell.
    constexpr int kRun = 256;
    const auto inRuns = [&](auto *run, auto &&tryRead, auto &&hand) {
        int n = 0;
        int nulls = 0; // only one of the two runs is ever pending
        const auto flush = [&] {
            if (n > 0)
                hand(run, n);
            field.appendNulls(nulls);
            n = 0;
            nulls = 0;
        };
        for (; r.hasNext(cells); ++row) {
            if (row >= rows) {
                flush();
                tooMany();
            }
            if (tryRead(run[n])) {
                if (nulls > 0) {
                    // The cell just read stays in the run: only the nulls before it go.
                    field.appendNulls(nulls);
                    nulls = 0;
                }
                if (++n == kRun)
                    flush();
                continue;
            }
            if (r.tryReadNull()) {
                if (n > 0)
                    flush();
                ++nulls;
                continue;
            }
            flush();
            readCell(r, field, row, scratch);
        }
        flush();
    };
    switch (field.DataType()) {
    case FieldType::Integer: {
        qint64 run[kRun];
        // A head past 32 bits goes the general way, which refuses it as this column's.
        inRuns(
            run,
            [&](qint64 &v) {
                const qsizetype at = r.offset();
                if (!r.tryReadInt32Head(v))
                    return false;
                if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max())
                    return true;
                r.seek(at);
                return false;
            },
            [&](const qint64 *values, int n) { field.appendInts(values, n); });
        break;
    }
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::DateTime: {
        double run[kRun];
        inRuns(
            run, [&](double &d) { return r.tryReadDouble(d); },
            [&](const double *values, int n) { field.appendFloats(values, n); });
        break;
    }
    case FieldType::String:
    case FieldType::Memo: {
        // The pool takes the column's text at once: UTF-16 needs no more units than UTF-8
        // has bytes. Only plain strings (and nulls) ahead are read; the rest grows as usual.
        CborReader ahead = r;
        auto counted = cells;
        qsizetype units = 0;
        QByteArrayView utf8;
        for (qint64 k = 0; k < rows && ahead.hasNext(counted); ++k) {
            if (ahead.tryReadNull())
                continue;
            if (!ahead.tryReadUtf8(utf8))
                break;
            units += utf8.size();
        }
        field.reserveText(units);
        QByteArrayView run[kRun];
        inRuns(
            run, [&](QByteArrayView &text) { return r.tryReadUtf8(text); },
            [&](const QByteArrayView *texts, int n) {
                if (field.appendCheckedUtf8s(texts, n) != n)
                    CborReader::fail("text string is not valid UTF-8");
            });
        break;
    }
    default:
        for (; r.hasNext(cells); ++row) {
            if (row >= rows)
                tooMany();
            readCell(r, field, row, scratch);
        }
        break;
    }
    if (row != rows)
        throw ProtocolError(QStringLiteral("Table: column %1 has too few rows").arg(name));
}

// Reads every column at the reader's position (a definite array of exactly that many
// columns, its head read) into target, by two threads: this one decodes from the first
// column on, while the other skips ahead (jumping to where this one has got, should it be
// there first) to the middle of what this one has still to decode, takes the columns from
// the next start on and decodes them. Notes each column's start and the end of the last in
// `found`.
void readFindingSplit(CborReader &r, Dataset &target, const QVector<FieldDef> &defs,
    qint64 rows, WireTableLayout &found)
{
    const int columns = int(defs.size());
    std::vector<qsizetype> &starts = found.starts;
    starts.assign(size_t(columns) + 1, -1);
    starts[0] = r.offset();
    const qsizetype end = r.size();
    std::mutex lock;
    // Under the lock: the columns the first share has taken and finished (their ends are
    // in `starts`), and the column the second share starts at once it has claimed it.
    int firstNext = 0;
    int firstDone = 0;
    int secondFrom = columns;
    qsizetype secondAt = -1;
    CborReader tail = r;
    const auto missing = [](int c) {
        return ProtocolError(QStringLiteral("Table: column %1 is missing").arg(c));
    };
    inParallel(
        [&] {
            QByteArray scratch;
            for (;;) {
                int c;
                {
                    std::lock_guard<std::mutex> g(lock);
                    if (firstNext >= secondFrom)
                        break;
                    c = firstNext++;
                }
                if (r.type() != CborReader::Type::Array)
                    throw missing(c);
                readCells(r, target.Fields(c), defs[c].name, rows, scratch);
                std::lock_guard<std::mutex> g(lock);
                starts[size_t(c) + 1] = r.offset();
                firstDone = c + 1;
            }
        },
        [&] {
            int k = 0; // the column at the tail's position
            try {
                for (;;) {
                    {
                        std::lock_guard<std::mutex> g(lock);
                        if (firstDone > k) {
                            k = firstDone;
                            tail.seek(starts[size_t(k)]);
                        }
                        if (k >= columns)
                            return;
                        const qsizetype firstAt = starts[size_t(firstDone)];
                        if (k > 0 && firstNext <= k && tail.offset() >= firstAt + (end - firstAt) / 2) {
                            secondFrom = k;
                            secondAt = tail.offset();
                            break;
                        }
                    }
                    if (tail.type() != CborReader::Type::Array)
                        return; // the first share meets the fault and names it
                    tail.skip(WireCodec::kMaxDepth - 2);
                    ++k;
                }
            } catch (const ProtocolError &) {
                return;
            }
            QByteArray scratch;
            for (int c = secondFrom; c < columns; ++c) {
                if (tail.type() != CborReader::Type::Array)
                    throw missing(c);
                readCells(tail, target.Fields(c), defs[c].name, rows, scratch);
                starts[size_t(c) + 1] = tail.offset();
            }
        });
    if (secondFrom < columns) {
        // The first share ends where the second began: no column lies twice or in between.
        if (r.offset() != secondAt)
            throw ProtocolError(QStringLiteral("Table: columns out of place"));
        r.seek(tail.offset());
    }
}

} // namespace

WireTable::WireTable(std::shared_ptr<const Dataset> rows)
    : m_rows(std::move(rows))
{
}

WireTable::WireTable(const QByteArray &frame, qsizetype offset, qsizetype length, Layout layout)
    : m_frame(frame)
    , m_offset(offset)
    , m_length(length)
    , m_layout(std::move(layout))
{
}

void WireTable::writeBody(CborWriter &writer) const
{
    if (m_rows) {
        writeDataset(writer, *m_rows);
        return;
    }
    Dataset copy;
    loadInto(copy);
    writeDataset(writer, copy);
}

void WireTable::loadInto(Dataset &target) const
{
    if (m_rows) {
        target.Assign(*m_rows);
        return;
    }
    std::shared_ptr<Dataset> decoded;
    {
        std::lock_guard<std::mutex> lock(m_decodedMutex);
        decoded.swap(m_decoded);
    }
    if (decoded) {
        target.Assign(std::move(*decoded));
        return;
    }
    CborReader reader(QByteArrayView(m_frame).sliced(m_offset, m_length));
    readDataset(reader, target, m_length, m_layout);
}

std::shared_ptr<WireTable> WireTable::decode(CborReader &r, const QByteArray &frame)
{
    const qsizetype start = r.offset();
    CborReader body(QByteArrayView(frame).sliced(start));
    auto rows = std::make_shared<Dataset>();
    Layout layout;
    try {
        readDataset(body, *rows, body.size(), {}, &layout);
    } catch (const ProtocolError &) {
        layout = skipBody(r);
        return std::make_shared<WireTable>(frame, start, r.offset() - start, std::move(layout));
    }
    r.seek(start + body.offset());
    auto table = std::make_shared<WireTable>(frame, start, body.offset(), std::move(layout));
    table->m_decoded = std::move(rows);
    return table;
}

void WireTable::writeDataset(CborWriter &w, const Dataset &rows)
{
    const int columns = rows.FieldCount();
    const int count = rows.RecordCount();
    w.startMap(rows.truncated() ? 4 : 3);
    w.append(QLatin1String("columns"));
    w.startArray(quint64(columns));
    for (int c = 0; c < columns; ++c) {
        const Field &f = rows.Fields(c);
        w.startMap(3);
        w.append(QLatin1String("name"));
        w.append(f.FieldName());
        w.append(QLatin1String("type"));
        w.append(fieldTypeName(f.DataType()));
        w.append(QLatin1String("size"));
        w.append(qint64(f.Size()));
    }
    // Sized from the text the columns hold, not their declared sizes (answers declare none),
    // so the buffer is not outgrown and copied: a byte per unit for ASCII and a quarter more
    // for the letters that take two, a head per cell, at most 9 bytes per other cell.
    const auto columnEstimate = [&](int c) {
        const Field &f = rows.Fields(c);
        const bool text = f.DataType() == FieldType::String || f.DataType() == FieldType::Memo;
        if (!text)
            return qsizetype(count) * 9;
        const qsizetype units = f.textUnits();
        return units + units / 4 + qsizetype(count) * 3;
    };
    qsizetype estimate = 0;
    for (int c = 0; c < columns; ++c)
        estimate += columnEstimate(c);
    w.reserve(estimate);
    w.append(QLatin1String("rows"));
    w.append(qint64(count));
    w.append(QLatin1String("data"));
    w.startArray(quint64(columns));
    if (columns < 2 || !parallelWorth(qint64(count) * columns)) {
        for (int c = 0; c < columns; ++c)
            writeCells(w, rows.Fields(c), count);
    } else {
        // The second share goes to a buffer of its own and is appended: a copy of half
        // the bytes costs much less than encoding them.
        const int split = splitColumn(columns, [&](int c) { return columnEstimate(c); });
        QByteArray second;
        inParallel(
            [&] {
                for (int c = 0; c < split; ++c)
                    writeCells(w, rows.Fields(c), count);
            },
            [&] {
                CborWriter tail(second);
                qsizetype bytes = 0;
                for (int c = split; c < columns; ++c)
                    bytes += columnEstimate(c);
                tail.reserve(bytes);
                for (int c = split; c < columns; ++c)
                    writeCells(tail, rows.Fields(c), count);
            });
        w.appendEncoded(second);
    }
    if (rows.truncated()) {
        w.append(QLatin1String("truncated"));
        w.append(true);
    }
}

void WireTable::readDataset(CborReader &r, Dataset &target, qsizetype bytesLeft,
    const Layout &layout, Layout *found)
{
    if (r.type() != CborReader::Type::Map)
        throw ProtocolError(QStringLiteral("Table: the body must be a map"));
    auto body = r.enterMap();
    if (!r.hasNext(body))
        throw ProtocolError(QStringLiteral("Table: expected key \"columns\""));
    expectKey(r, "columns");
    if (r.type() != CborReader::Type::Array)
        throw ProtocolError(QStringLiteral("Table: \"columns\" must be an array"));
    QVector<FieldDef> defs;
    auto columns = r.enterArray();
    while (r.hasNext(columns)) {
        if (defs.size() >= kMaxColumns)
            throw ProtocolError(QStringLiteral("Table: too many columns"));
        defs << readColumn(r);
    }
    for (int i = 0; i < defs.size(); ++i) {
        for (int j = 0; j < i; ++j) {
            if (defs[i].name.compare(defs[j].name, Qt::CaseInsensitive) == 0)
                throw ProtocolError(
                    QStringLiteral("Table: column %1 appears twice").arg(defs[i].name));
        }
    }

    if (!r.hasNext(body))
        throw ProtocolError(QStringLiteral("Table: expected key \"rows\""));
    expectKey(r, "rows");
    const qint64 rows = WireCodec::readInteger(r);
    // Every cell takes at least one byte, so the announced count is bounded by the body.
    if (rows < 0 || rows > std::numeric_limits<int>::max() || (defs.isEmpty() && rows > 0)
        || (!defs.isEmpty() && rows > bytesLeft / defs.size()))
        throw ProtocolError(QStringLiteral("Table: bad row count %1").arg(rows));

    if (!r.hasNext(body))
        throw ProtocolError(QStringLiteral("Table: expected key \"data\""));
    expectKey(r, "data");
    if (r.type() != CborReader::Type::Array)
        throw ProtocolError(QStringLiteral("Table: \"data\" must be an array"));
    target.BeginLoad(defs, int(rows));
    try {
        const int columns = int(defs.size());
        const qsizetype dataAt = r.offset();
        auto data = r.enterArray();
        const auto readColumns = [&](CborReader &reader, int first, int end) {
            QByteArray scratch;
            for (int c = first; c < end; ++c) {
                if (reader.type() != CborReader::Type::Array)
                    throw ProtocolError(QStringLiteral("Table: column %1 is missing").arg(c));
                readCells(reader, target.Fields(c), defs[c].name, rows, scratch);
            }
        };
        // The layout comes from skipping these very bytes, so each start is where the
        // column before it ends.
        const bool split = columns >= 2 && layout.data == dataAt && data.left >= columns
            && layout.starts.size() > size_t(columns) && parallelWorth(rows * columns);
        if (split) {
            const auto &starts = layout.starts;
            const int second = splitColumn(
                columns, [&](int c) { return starts[size_t(c) + 1] - starts[size_t(c)]; });
            CborReader tail = r;
            tail.seek(starts[size_t(second)]);
            inParallel([&] { readColumns(r, 0, second); },
                [&] { readColumns(tail, second, columns); });
            if (r.offset() != starts[size_t(second)]
                || tail.offset() != starts[size_t(columns)])
                throw ProtocolError(QStringLiteral("Table: columns out of place"));
            r.seek(tail.offset());
            data.left -= columns;
        } else if (found && columns >= 2 && data.left == columns
            && parallelWorth(rows * columns)) {
            readFindingSplit(r, target, defs, rows, *found);
            found->data = dataAt;
            data.left = 0;
        } else {
            if (found) {
                found->data = dataAt;
                found->starts.assign(1, r.offset());
            }
            for (int c = 0; c < columns; ++c) {
                if (!r.hasNext(data))
                    throw ProtocolError(QStringLiteral("Table: column %1 is missing").arg(c));
                readColumns(r, c, c + 1);
                if (found)
                    found->starts.push_back(r.offset());
            }
        }
        if (r.hasNext(data))
            throw ProtocolError(QStringLiteral("Table: more data arrays than columns"));
        if (r.hasNext(body)) {
            expectKey(r, "truncated");
            if (r.type() != CborReader::Type::Boolean)
                throw ProtocolError(QStringLiteral("Table: \"truncated\" must be a boolean"));
            target.setTruncated(r.readBool());
        }
        if (r.hasNext(body))
            throw ProtocolError(QStringLiteral("Table: unexpected key after \"data\""));
    } catch (...) {
        target.Close();
        throw;
    }
    target.EndLoad();
}

WireTable::Layout WireTable::skipBody(CborReader &r)
{
    // CborReader::skip(kMaxDepth) on a map, with the "data" array walked by hand.
    const qsizetype base = r.offset();
    Layout layout;
    auto body = r.enterMap();
    while (r.hasNext(body)) {
        bool data = false;
        if (layout.data < 0 && r.isText()) {
            CborReader key = r;
            QByteArray scratch;
            data = key.readUtf8Unchecked(scratch) == "data";
        }
        r.skip(WireCodec::kMaxDepth - 1);
        if (!data || r.type() != CborReader::Type::Array) {
            r.skip(WireCodec::kMaxDepth - 1);
            continue;
        }
        layout.data = r.offset() - base;
        auto columns = r.enterArray();
        layout.starts.push_back(r.offset() - base);
        while (r.hasNext(columns)) {
            r.skip(WireCodec::kMaxDepth - 2);
            layout.starts.push_back(r.offset() - base);
        }
    }
    return layout;
}
