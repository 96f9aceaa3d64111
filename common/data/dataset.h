#pragma once

#include "largebuffer.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

class Dataset;

enum class FieldType : quint8 {
    Integer,   // 32-bit
    LargeInt,  // 64-bit
    Float,     // plain double: the only kind that takes the amount format
    Currency,  // double with a currency meaning; keeps its own format
    String,
    Memo,
    Boolean,
    Date,      // day number (days since 1899-12-30), whole
    DateTime,  // day number with the time as fraction
    Blob
};

QString fieldTypeName(FieldType type);

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0;  // declared length of string fields; informative only
};

// Day numbers as the server sends them: days since 1899-12-30, time as fraction.
double dateToDayNumber(const QDate &date);
double dateTimeToDayNumber(const QDateTime &dateTime);
QDate dayNumberToDate(double day);
QDateTime dayNumberToDateTime(double day);

// Leaves new elements of a plain type unset, so a buffer written right after it grows is
// not cleared first; a large buffer starts on a huge page boundary (see LargeBuffer), so a
// table's text fills it with a page fault per 2 MiB instead of per 4 KiB.
template <typename T>
struct UninitializedAllocator : std::allocator<T>
{
    template <typename U>
    struct rebind
    {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <typename U>
    UninitializedAllocator(const UninitializedAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n)
    {
        if (n * sizeof(T) < LargeBuffer::kAlignedBytes)
            return std::allocator<T>::allocate(n);
        return static_cast<T *>(LargeBuffer::allocateAligned(n * sizeof(T)));
    }
    void deallocate(T *p, size_t n)
    {
        if (n * sizeof(T) < LargeBuffer::kAlignedBytes)
            std::allocator<T>::deallocate(p, n);
        else
            LargeBuffer::releaseAligned(p);
    }
    template <typename U>
    void construct(U *p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args)
    {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

// One column of a Dataset. Values live in a typed column store; the accessors without a
// row argument read and write the dataset's current row (writes need Edit or Append).
class Field
{
public:
    const QString &FieldName() const { return m_name; }
    FieldType DataType() const { return m_type; }
    int Size() const { return m_size; }
    int Index() const { return m_index; }
    bool isNumeric() const;

    const QString &DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format) { m_displayFormat = format; }

    // Current row.
    bool IsNull() const;
    QVariant Value() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    QString AsString() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    QString DisplayText() const;

    void SetValue(const QVariant &value);
    void SetAsInteger(int v) { SetValue(v); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsString(const QString &v) { SetValue(v); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void Clear() { SetValue(QVariant()); }

    // Random access by row (0-based), independent of the cursor.
    bool isNullAt(int row) const;
    QVariant valueAt(int row) const;
    qint64 intAt(int row) const;        // Integer, LargeInt, Boolean; other kinds convert
    double floatAt(int row) const;      // numeric and date kinds; strings parse; null is 0
    QString stringAt(int row) const;    // plain text of the value (no display format)
    // The text of a String or Memo value without a copy; valid until the field changes.
    QStringView stringViewAt(int row) const;
    QString displayTextAt(int row) const;  // with the display format applied

    // Bulk loading (between Dataset::BeginLoad and EndLoad), one value per row in order.
    void reserve(int rows);
    // Reserves for `rows` rows in all, judging text sizes by the rows loaded so far.
    void reserveLikeLoaded(int rows);
    void appendNull();
    void appendInt(qint64 v);           // Integer, LargeInt, Boolean
    void appendFloat(double v);         // Float, Currency, Date, DateTime
    void appendString(QStringView v);   // String, Memo
    void appendUtf8(const char *data, qsizetype bytes);  // String, Memo; decoded in place
    // The same for text that must be valid UTF-8: false, and nothing appended, when not.
    [[nodiscard]] bool appendCheckedUtf8(const char *data, qsizetype bytes);
    // Room for `units` more UTF-16 units of text (String, Memo), so a bulk load whose text
    // size is known grows the pool once.
    void reserveText(qsizetype units);
    // Runs of cells at once, for decoders (a call per cell cost more than the cell): `n`
    // values in row order, as the single appends above would take them.
    void appendNulls(qsizetype n);
    void appendInts(const qint64 *values, qsizetype n);
    void appendFloats(const double *values, qsizetype n);
    // UTF-8 texts; stops before the first that is not valid UTF-8 and returns how many
    // were appended.
    qsizetype appendCheckedUtf8s(const QByteArrayView *texts, qsizetype n);
    void appendBytes(const QByteArray &v);
    void appendVariant(const QVariant &v);  // any kind, converted
    void appendAllFrom(const Field &other);  // every value of another loaded column
    int loadedCount() const;

    // Tight loops over the column for the grid's filters, widths and footers: `f(row, value)`
    // for each non-null value among `count` rows listed in `rows` (rows 0..count-1 when
    // `rows` is null). Numbers come as doubles (numeric, date and flag kinds only); texts as
    // views into the column (String and Memo only), valid until the field changes.
    template <typename F> void forEachNumber(const int *rows, int count, F &&f) const;
    template <typename F> void forEachText(const int *rows, int count, F &&f) const;

    // Whole columns for bulk encoders, without a call per cell: the typed store of the
    // column's kind (Integer: int32Cells, LargeInt: int64Cells, Float, Currency, Date and
    // DateTime: doubleCells, Boolean: boolCells; the others are empty), one value per loaded
    // row, 0 where the cell is null. nullFlags()[row] != 0 marks a null cell; rows past its
    // end are not null.
    const std::vector<qint32> &int32Cells() const { return m_int32; }
    const std::vector<qint64> &int64Cells() const { return m_int64; }
    const std::vector<double> &doubleCells() const { return m_double; }
    const std::vector<quint8> &boolCells() const { return m_bool; }
    const std::vector<quint8> &nullFlags() const { return m_nulls; }

    // UTF-16 units of text the column holds (String, Memo; 0 for the others), so an
    // encoder can size its output before it writes.
    qsizetype textUnits() const;
    // Bytes held by this column's storage (for measurements).
    size_t memoryUsage() const;

private:
    friend class Dataset;
    Field(Dataset *owner, const FieldDef &def, int index);

    void storeAt(int row, const QVariant &value);
    bool appendUtf8Text(const char *data, qsizetype bytes, bool check);
    void setNullFlag(int row, bool isNull);
    void growTo(int rows);
    void eraseRow(int row);
    void clearRows();

    Dataset *m_owner;
    QString m_name;
    FieldType m_type;
    int m_size;
    int m_index;
    QString m_displayFormat;

    // Exactly one store is used, chosen by the type.
    std::vector<qint32> m_int32;
    std::vector<qint64> m_int64;
    std::vector<double> m_double;
    std::vector<quint8> m_bool;
    std::vector<QByteArray> m_bytes;
    // Strings share one UTF-16 pool; each cell is (offset, length) into it.
    std::vector<char16_t, UninitializedAllocator<char16_t>> m_pool;
    static constexpr quint64 kLongMark = 0xFFFFFF;  // span length that points into m_long
    static constexpr int kLengthBits = 24;
    std::vector<quint64> m_spans;  // offset << 24 | length; long texts go to m_long
    std::vector<QString> m_long;
    // Null flags, allocated on the first null.
    std::vector<quint8> m_nulls;
};

namespace FieldScan {
// Runs `f(row, i)` over rows[0..count) (or 0..count-1), skipping rows at or past `size` and
// flagged null; each case is a loop of its own, so the common one (every row, no nulls) is
// a plain one the compiler can unroll.
template <typename F>
void rows(const int *rows, int count, int size, const std::vector<quint8> &nulls, F &&f)
{
    const auto isNull = [&](int row) {
        return size_t(row) < nulls.size() && nulls[size_t(row)] != 0;
    };
    if (!rows) {
        const int n = std::min(count, size);
        if (nulls.empty()) {
            for (int row = 0; row < n; ++row)
                f(row);
        } else {
            for (int row = 0; row < n; ++row)
                if (!isNull(row))
                    f(row);
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        const int row = rows[i];
        if (row >= 0 && row < size && !isNull(row))
            f(row);
    }
}
}  // namespace FieldScan

template <typename F> void Field::forEachNumber(const int *rows, int count, F &&f) const
{
    const auto each = [&](const auto &store) {
        FieldScan::rows(rows, count, int(store.size()), m_nulls,
                        [&](int row) { f(row, double(store[size_t(row)])); });
    };
    if (!m_double.empty())
        each(m_double);
    else if (!m_int32.empty())
        each(m_int32);
    else if (!m_int64.empty())
        each(m_int64);
    else if (!m_bool.empty())
        each(m_bool);
}

template <typename F> void Field::forEachText(const int *rows, int count, F &&f) const
{
    const char16_t *pool = m_pool.data();
    FieldScan::rows(rows, count, int(m_spans.size()), m_nulls, [&](int row) {
        const quint64 span = m_spans[size_t(row)];
        const quint64 len = span & kLongMark;
        if (len == kLongMark)
            f(row, QStringView(m_long[size_t(span >> kLengthBits)]));
        else
            f(row, QStringView(pool + (span >> kLengthBits), qsizetype(len)));
    });
}

// Receives change reports of a Dataset. A model attaches itself while it shows the data;
// a dataset being filled by a worker has no observer attached.
class DatasetObserver
{
public:
    virtual ~DatasetObserver() = default;
    virtual void datasetReset() = 0;                 // fields or rows replaced
    virtual void datasetRowChanged(int row) = 0;     // one row posted
    virtual void datasetRowsAboutToBeInserted(int first, int last) = 0;
    virtual void datasetRowsInserted(int first, int last) = 0;
    virtual void datasetRowAboutToBeRemoved(int row) = 0;
    virtual void datasetRowRemoved(int row) = 0;
};

// The in-memory table of the client: typed fields, columnar storage and a cursor.
class Dataset
{
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset();
    ~Dataset();
    Dataset(const Dataset &) = delete;
    Dataset &operator=(const Dataset &) = delete;

    // Structure. Defining fields opens the dataset empty.
    void SetFields(const QVector<FieldDef> &defs);
    void AddField(const FieldDef &def);  // only while the dataset holds no rows
    int FieldCount() const { return int(m_fields.size()); }
    Field &Fields(int index) { return *m_fields[size_t(index)]; }
    const Field &Fields(int index) const { return *m_fields[size_t(index)]; }
    Field *FindField(const QString &name);
    const Field *FindField(const QString &name) const;
    Field &FieldByName(const QString &name);  // throws std::runtime_error when missing
    const Field &FieldByName(const QString &name) const;
    int FieldIndex(const QString &name) const;  // -1 when missing; case-insensitive
    QVector<FieldDef> FieldDefs() const;

    bool Active() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    void Close();  // drops fields and rows

    // Loading in one piece: define, fill each Field with append*, then EndLoad.
    void BeginLoad(const QVector<FieldDef> &defs, int rowCountHint = 0);
    void EndLoad();  // checks that every column has the same length; resets the cursor
    // Appends every row of another loaded dataset with the same fields (one answer read in
    // parts); the cursor goes to the first row.
    void AppendLoaded(const Dataset &other);
    // Replaces this dataset's fields and rows with a deep copy of another's.
    void Assign(const Dataset &other);
    // The same, taking the other's stores instead of copying them; the other is closed.
    void Assign(Dataset &&other);

    // Cursor.
    int RecordCount() const { return m_rowCount; }
    // The rows are the first of a longer answer that the server cut at its cap. Loading
    // new rows clears it; copies and the wire carry it.
    bool truncated() const { return m_truncated; }
    void setTruncated(bool truncated) { m_truncated = truncated; }
    bool IsEmpty() const { return m_rowCount == 0; }
    int RecNo() const { return m_cursor; }  // 0-based current row; the last row at Eof
    void SetRecNo(int row);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool Locate(const QString &fieldName, const QVariant &value);

    // Editing the current row: Edit or Append, set fields, Post (or Cancel).
    void Edit();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    void EmptyDataSet();
    // Appends a whole row of values in field order (a convenience for small tables).
    void AppendRecord(const QVector<QVariant> &values);

    // While disabled no change is reported; enabling reports one reset if anything changed.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    void addObserver(DatasetObserver *observer);
    void removeObserver(DatasetObserver *observer);

    size_t memoryUsage() const;

private:
    friend class Field;
    int currentRowForRead() const;
    void requireEditable(const Field &field) const;
    void notifyReset();
    void notifyRowChanged(int row);
    template <typename F> void notify(F &&report);
    void rebuildIndex();
    // Both Assigns: `hand(mine, theirs)` for each store of each field, then the rest of the
    // other's state.
    template <typename Other, typename Hand> void assignFrom(Other &other, int rowHint, Hand hand);

    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<std::pair<QString, int>> m_index;  // upper-cased name -> field index
    int m_rowCount = 0;
    bool m_truncated = false;
    int m_cursor = 0;
    bool m_eof = true;
    bool m_bof = true;
    State m_state = State::Inactive;
    int m_editRow = -1;
    std::vector<std::pair<int, QVariant>> m_pending;  // field index -> value while editing
    int m_disableCount = 0;
    bool m_changedWhileDisabled = false;
    std::vector<DatasetObserver *> m_observers;
};
