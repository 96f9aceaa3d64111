#include "sqlitestorage.h"

#include "answerfields.h"
#include "searchtext.h"
#include "sqlitedatabase.h"
#include "sqliteschema.h"
#include "sqlitetransaction.h"
#include "stockorder.h"
#include "storageerror.h"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <string_view>

namespace {

// contains_all(haystack, needles): every blank-separated needle occurs in the haystack.
// Filters the words the trigram index cannot take (fewer than three characters).
void containsAll(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto *hay = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const auto *needles = reinterpret_cast<const char *>(sqlite3_value_text(argv[1]));
    if (!hay || !needles) {
        sqlite3_result_int(ctx, needles == nullptr || *needles == 0);
        return;
    }
    // Called once per row of a scan: no copies of either text.
    const std::string_view h(hay, size_t(sqlite3_value_bytes(argv[0])));
    std::string_view rest(needles, size_t(sqlite3_value_bytes(argv[1])));
    while (!rest.empty()) {
        const size_t blank = rest.find(' ');
        const std::string_view n = rest.substr(0, blank);
        if (!n.empty() && h.find(n) == std::string_view::npos) {
            sqlite3_result_int(ctx, 0);
            return;
        }
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    sqlite3_result_int(ctx, 1);
}

// The pieces of the shared queries as SQLite spells them.
QByteArray sqlitePiece(QByteArrayView name, QByteArrayView argument)
{
    if (name == "round2")
        return "ROUND(" + argument.toByteArray() + ", 2)";
    if (name == "greatest")
        return "MAX(" + argument.toByteArray() + ")";
    if (name == "flag")
        return "(" + argument.toByteArray() + ")";
    if (name == "leadingInt")
        return "CAST(" + argument.toByteArray() + " AS INTEGER)";
    if (name == "idOrNext")
        return "?";  // a null rowid is the next one
    if (name == "forUpdate")
        return "";  // the transaction holds the write lock from its start
    return QByteArray();
}

QByteArray sqliteText(const char *sql)
{
    return SqlStorage::fillPieces(sql, sqlitePiece);
}

// The answer rows of these stock ids, in this order, through one statement: json_each
// yields the ids in array order and CROSS JOIN keeps it as the outer loop. The rows go after
// those `out` holds, which is loading the stock fields; `total` is the whole load's size.
void appendStockRows(SqliteDatabase &d, const qint64 *ids, size_t count, Dataset &out,
                     size_t total)
{
    QByteArray idList;
    idList.reserve(qsizetype(count) * 8 + 2);
    idList.append('[');
    for (size_t i = 0; i < count; ++i) {
        if (i)
            idList.append(',');
        idList.append(QByteArray::number(ids[i]));
    }
    idList.append(']');
    d.prepare("SELECT " STOCK_COLUMNS "FROM json_each(?1) j CROSS JOIN stock s ON s.id = j.value",
              sqliteText)
        .bindUtf8(1, idList)
        .appendRows(out, AnswerFields::stockFields(), int(total));
}

}  // namespace

SqliteStorage::SqliteStorage(const QString &path)
    : m_path(path)
{
    SqliteSchema::migrate(db());
}

SqliteStorage::~SqliteStorage() = default;

std::unique_ptr<SqliteDatabase> SqliteStorage::open() const
{
    auto connection = std::make_unique<SqliteDatabase>(m_path);
    sqlite3_create_function(connection->handle(), "contains_all", 2,
                            SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, containsAll, nullptr,
                            nullptr);
    return connection;
}

SqliteDatabase &SqliteStorage::db()
{
    const auto self = std::this_thread::get_id();
    QMutexLocker lock(&m_mutex);
    auto &slot = m_connections[self];
    if (!slot)
        slot = open();
    return *slot;
}

void SqliteStorage::transaction(const std::function<void()> &work)
{
    SqliteDatabase &d = db();
    if (d.inTransaction()) {
        work();
        return;
    }
    SqliteTransaction tx(d);
    work();
    tx.commit();
}

namespace {

// A row of the statement it reads.
class SqliteRow final : public SqlRow
{
public:
    explicit SqliteRow(const SqliteStatement &q) : m_q(q) {}
    bool isNull(int c) const override { return m_q.isNull(c); }
    qint64 integer(int c) const override { return m_q.intValue(c); }
    double number(int c) const override { return m_q.doubleValue(c); }
    QString text(int c) const override { return m_q.textValue(c); }
    QByteArray bytes(int c) const override { return m_q.blobValue(c); }

private:
    const SqliteStatement &m_q;
};

// Resets a statement however its reading ends, so it holds no read lock.
struct ResetOnExit
{
    SqliteStatement &q;
    ~ResetOnExit() { q.reset(); }
};

}  // namespace

SqliteStatement &SqliteStorage::statement(SqliteDatabase &d, const char *sql,
                                          const Params &params)
{
    SqliteStatement &q = d.prepare(sql, sqliteText);
    for (int i = 0; i < params.size(); ++i)
        q.bind(i + 1, params[i]);
    return q;
}

void SqliteStorage::select(const char *sql, const Params &params,
                           const std::function<void(const Row &)> &row)
{
    SqliteStatement &q = statement(db(), sql, params);
    const ResetOnExit reset{q};
    const SqliteRow r(q);
    while (q.step())
        row(r);
}

void SqliteStorage::readInto(const char *sql, const Params &params, Dataset &out,
                             const QVector<FieldDef> &defs)
{
    statement(db(), sql, params).readInto(out, defs);
}

qint64 SqliteStorage::exec(const char *sql, const Params &params)
{
    SqliteDatabase &d = db();
    statement(d, sql, params).exec();
    return d.changes();
}

void SqliteStorage::execEach(const char *sql, size_t count,
                             const std::function<Params(size_t)> &row)
{
    SqliteDatabase &d = db();
    for (size_t i = 0; i < count; ++i)
        statement(d, sql, row(i)).exec();
}

const char *SqliteStorage::ordersTakenQuery()
{
    static const QByteArray text = sqliteText(kOrdersTaken);
    return text.constData();
}

const char *SqliteStorage::stocksSoldQuery()
{
    static const QByteArray text = sqliteText(kStocksSold);
    return text.constData();
}

// --- customers and stock -----------------------------------------------------------------

DatasetPtr SqliteStorage::customerList(int repId, const QStringList &words, int status)
{
    // The accounts are chosen first; balance and counts are then looked up for those rows
    // only, through the account indexes, so a narrow search stays cheap on a large book.
    return dataset("SELECT " CUSTOMER_COLUMNS
                   "FROM (SELECT x.*, (SELECT ROUND(SUM(e.debit - e.credit), 2) "
                   "                   FROM statement_entry e WHERE e.account_id = x.id) AS bal "
                   "      FROM account x "
                   "      WHERE (?1 = 0 OR x.rep_id = ?1) AND contains_all(x.search_keys, ?2) "
                   "      AND (?3 = 0 "
                   "        OR (?3 = 1 AND EXISTS (SELECT 1 FROM basket_line l "
                   "                               WHERE l.account_id = x.id)) "
                   "        OR (?3 > 1 AND EXISTS (SELECT 1 FROM sales_order o "
                   "                               WHERE o.account_id = x.id AND o.status = ?3))) "
                   "      LIMIT -1) a "  // LIMIT keeps the balance computed once per row
                   "LEFT JOIN sales_rep r ON r.id = a.rep_id "
                   "ORDER BY a.name",
                   {repId, words.join(QLatin1Char(' ')), status}, AnswerFields::customerFields());
}

std::shared_ptr<const StockOrder> SqliteStorage::stockOrder(SqliteDatabase &d)
{
    const qint64 revision = StockOrder::currentRevision(d);
    QMutexLocker lock(&m_orderMutex);
    if (!m_stockOrder || m_stockOrder->revision() != revision)
        m_stockOrder = StockOrder::read(d, revision);
    return m_stockOrder;
}

DatasetPtr SqliteStorage::searchStock(const QStringList &words, int limit)
{
    auto out = std::make_shared<Dataset>();
    if (words.isEmpty() || limit <= 0) {
        out->BeginLoad(AnswerFields::stockFields());
        out->EndLoad();
        return out;
    }
    // Words of three characters or more go through the trigram index; shorter ones can
    // only filter what the index found, or the whole table when no word is long enough.
    QStringList indexed, filtered;
    for (const QString &w : words)
        (w.size() >= 3 ? indexed : filtered).append(w);
    QStringList terms;
    for (const QString &w : indexed)
        terms.append(QLatin1Char('"') + QString(w).replace(QLatin1Char('"'), QLatin1String("\"\""))
                     + QLatin1Char('"'));

    SqliteDatabase &d = db();
    // Inside a caller's transaction another connection would not see its changes.
    const bool mayShare = !d.inTransaction();
    SqliteReadSnapshot snapshot(d);
    // First the matching ids in code order, cut at the cap; only those rows are read.
    std::vector<qint64> ids;
    bool cut = false;  // more items matched than the answer carries
    auto collect = [&ids](SqliteStatement &q) {
        while (q.step())
            ids.push_back(q.intValue(0));
        q.reset();
    };
    if (indexed.isEmpty()) {
        // One row past the cap tells whether the answer is cut.
        collect(d.prepare("SELECT s.id FROM stock s WHERE contains_all(s.search_keys, ?1) "
                          "ORDER BY s.code, s.id LIMIT ?2")
                    .bind(1, filtered.join(QLatin1Char(' ')))
                    .bind(2, qint64(limit) + 1));
        cut = ids.size() > size_t(limit);
        if (cut)
            ids.resize(size_t(limit));
    } else {
        if (filtered.isEmpty()) {
            collect(d.prepare("SELECT rowid FROM stock_fts WHERE stock_fts MATCH ?1")
                        .bind(1, terms.join(QLatin1String(" AND "))));
        } else {
            collect(d.prepare("SELECT s.id FROM stock s WHERE s.id IN "
                              "(SELECT rowid FROM stock_fts WHERE stock_fts MATCH ?1) "
                              "AND contains_all(s.search_keys, ?2)")
                        .bind(1, terms.join(QLatin1String(" AND ")))
                        .bind(2, filtered.join(QLatin1Char(' '))));
        }
        cut = ids.size() > size_t(limit);
        stockOrder(d)->sortAndTruncate(ids, size_t(limit));
    }

    // A large answer is read by two threads while the spare one is idle: row reads wait on
    // memory, and a second core halves that wait. The ids are cut into chunks; this thread
    // takes them from the front and the spare thread from the back until they meet, so a
    // spare thread slow to wake simply gets fewer. It reads on its own connection, so its
    // rows may be a moment newer; every row is whole either way.
    static constexpr size_t kSplitRows = 2000, kChunk = 512;
    const QVector<FieldDef> &fields = AnswerFields::stockFields();
    const size_t chunks = (ids.size() + kChunk - 1) / kChunk;
    const auto chunkSize = [&ids](size_t c) { return std::min(kChunk, ids.size() - c * kChunk); };
    std::mutex claim;
    size_t front = 0, back = chunks;  // chunks not yet taken: [front, back)
    // The next chunk from one end, or false once the two ends have met.
    const auto take = [&](bool fromFront, size_t &c) {
        std::lock_guard<std::mutex> lock(claim);
        if (front >= back)
            return false;
        c = fromFront ? front++ : --back;
        return true;
    };
    std::unique_ptr<Dataset[]> fromBack(new Dataset[chunks]);
    out->BeginLoad(fields, int(ids.size()));
    const bool split = ids.size() >= kSplitRows && mayShare
        && m_spare.tryStart([&, this] {
               SqliteDatabase &own = db();
               SqliteReadSnapshot view(own);
               size_t c = 0;
               while (take(false, c)) {
                   fromBack[c].BeginLoad(fields, int(chunkSize(c)));
                   appendStockRows(own, ids.data() + c * kChunk, chunkSize(c), fromBack[c],
                                   chunkSize(c));
                   fromBack[c].EndLoad();
               }
           });
    if (!split) {
        appendStockRows(d, ids.data(), ids.size(), *out, ids.size());
        out->EndLoad();
        out->setTruncated(cut);
        return out;
    }
    try {
        size_t c = 0;
        while (take(true, c))
            appendStockRows(d, ids.data() + c * kChunk, chunkSize(c), *out, ids.size());
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(claim);
            back = front;  // nothing more for the spare thread
        }
        try {
            m_spare.wait();  // it uses this frame; this thread's error is the one to report
        } catch (...) {
        }
        throw;
    }
    m_spare.wait();
    out->EndLoad();
    for (size_t c = front; c < chunks; ++c)
        out->AppendLoaded(fromBack[c]);
    out->setTruncated(cut);
    return out;
}

DatasetPtr SqliteStorage::scanStock(const QString &word, int limit)
{
    auto out = std::make_shared<Dataset>();
    db().prepare("SELECT " STOCK_COLUMNS "FROM stock s WHERE s.search_keys LIKE ?1 "
                 "ORDER BY s.code, s.id LIMIT ?2",
                 sqliteText)
        .bind(1, QLatin1Char('%') + word + QLatin1Char('%'))
        .bind(2, limit)
        .readInto(*out, AnswerFields::stockFields());
    return out;
}
