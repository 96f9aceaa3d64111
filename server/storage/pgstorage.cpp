/*
 * Implements PgStorage on PostgreSQL through PgDatabase. Shared query texts are rewritten for
 * PostgreSQL once per distinct text pointer: SqlStorage::fillPieces fills dialect pieces through
 * pgPiece, then numbered() turns ? placeholders into $N. Each thread gets its own Connection,
 * created on first use under m_mutex, holding a PgDatabase and the rewritten texts, whose fixed
 * addresses let PgDatabase's pointer-keyed prepare cache find them again. transaction() wraps work
 * in BEGIN and COMMIT and retries serialization failures and deadlocks; results are read row by
 * row through PgRow or straight into a Dataset through pgReadInto.
 */
#include "pgstorage.h"

#include "answerfields.h"
#include "pgdatabase.h"
#include "pgrows.h"
#include "pgschema.h"
#include "storageerror.h"

#include <algorithm>
#include <unordered_map>

// LIKE patterns of the words ('%word%', the pattern characters escaped) as an array
// literal, and the longest one alone: that one can use the trigram index.
PgWordPatterns PgWordPatterns::of(const QStringList &words)
{
    PgWordPatterns out;
    QStringList quoted;
    for (const QString &w : words) {
        if (w.isEmpty())
            continue;
        // Example: ab_c becomes %ab\_c%, backslash being LIKE's default escape; empty words were
        // skipped above.
        QString p = w;
        p.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        p = QLatin1Char('%') + p + QLatin1Char('%');
        if (p.size() > out.longest.size())
            out.longest = p;
        // The array literal needs its own escaping on top: %ab\_c% is written "%ab\\_c%", which
        // the server reads back as %ab\_c%.
        QString element = p;
        element.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + element + QLatin1Char('"');
    }
    out.all = QLatin1Char('{') + quoted.join(QLatin1Char(',')) + QLatin1Char('}');
    // With no non-empty words `all` is {} and `longest` is %, so LIKE ALL over the empty array
    // holds and neither filter drops a row with non-null keys.
    if (out.longest.isEmpty())
        out.longest = QStringLiteral("%");
    return out;
}

void pgReadInto(const PgResult &r, Dataset &out, const QVector<FieldDef> &defs, int maxRows)
{
    enum class Kind { Int, Float, Bytes, Text };
    std::vector<int> source(size_t(defs.size()), -1);
    // Columns are matched to fields once, before the rows; when two columns share a name ignoring
    // case, the later one wins.
    for (int c = 0; c < r.columns(); ++c) {
        const QString name = r.columnName(c);
        for (int f = 0; f < defs.size(); ++f)
            if (defs[f].name.compare(name, Qt::CaseInsensitive) == 0)
                source[size_t(f)] = c;
    }
    std::vector<Kind> kinds;
    // Booleans take the integer path and dates the float path, so those fields are stored as
    // numbers.
    for (const FieldDef &d : defs) {
        switch (d.type) {
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Boolean: kinds.push_back(Kind::Int); break;
        case FieldType::Float:
        case FieldType::Currency:
        case FieldType::Date:
        case FieldType::DateTime: kinds.push_back(Kind::Float); break;
        case FieldType::Blob: kinds.push_back(Kind::Bytes); break;
        default: kinds.push_back(Kind::Text); break;
        }
    }
    // Example: 21 rows with maxRows 20 load 20; a negative maxRows loads all 21.
    const int rows = maxRows < 0 ? r.rows() : std::min(r.rows(), maxRows);
    out.BeginLoad(defs, rows);
    for (int row = 0; row < rows; ++row) {
        for (int f = 0; f < defs.size(); ++f) {
            Field &field = out.Fields(f);
            const int c = source[size_t(f)];
            switch (kinds[size_t(f)]) {
            // c < 0 marks a field with no matching column, which gets 0 or empty in every row.
            case Kind::Int: field.appendInt(c < 0 ? 0 : r.integer(row, c)); break;
            case Kind::Float: field.appendFloat(c < 0 ? 0.0 : r.number(row, c)); break;
            case Kind::Bytes: field.appendBytes(c < 0 ? QByteArray() : r.bytes(row, c)); break;
            case Kind::Text: {
                const QString text = c < 0 ? QString() : r.text(row, c);
                field.appendString(QStringView(text));
                break;
            }
            }
        }
    }
    out.EndLoad();
}

namespace {

// The pieces of the shared queries as PostgreSQL spells them.
QByteArray pgPiece(QByteArrayView name, QByteArrayView argument)
{
    const QByteArray arg = argument.toByteArray();
    if (name == "round2")
        return "round2(" + arg + ")";
    if (name == "greatest")
        return "GREATEST(" + arg + ")";
    if (name == "flag")
        return "(" + arg + ")::int";
    if (name == "leadingInt")
        return "COALESCE(NULLIF(substring(" + arg + " from '^[0-9]{1,18}'), '')::bigint, 0)";
    // Its ? is numbered later by numbered(), after the pieces are filled, so it becomes the
    // parameter after the largest one before it.
    if (name == "idOrNext")
        return "COALESCE(?, nextval(pg_get_serial_sequence('" + arg + "', 'id')))";
    if (name == "forUpdate")
        return arg.isEmpty() ? QByteArray(" FOR UPDATE") : " FOR UPDATE OF " + arg;
    // Names it does not know give an empty text.
    return QByteArray();
}

// `?` and `?N` as $N: a bare `?` takes the number after the largest one so far. Quoted
// text and names are left as they are.
QByteArray numbered(const QByteArray &sql)
{
    QByteArray out;
    out.reserve(sql.size() + 16);
    int largest = 0;
    char quote = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            // A quote ends at its own character; a doubled quote inside text closes and reopens,
            // which leaves the state right.
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '?') {
            qsizetype end = i + 1;
            while (end < sql.size() && sql[end] >= '0' && sql[end] <= '9')
                ++end;
            // Example: a = ?2 AND b = ? AND c = ? gives $2, $3 and $4, since a bare ? takes one
            // past the largest number seen so far.
            const int n = end > i + 1 ? sql.mid(i + 1, end - i - 1).toInt() : largest + 1;
            largest = std::max(largest, n);
            out.append('$').append(QByteArray::number(n));
            // i lands on the last digit so the loop's ++i steps past it; the ? itself is not
            // copied.
            i = end - 1;
            continue;
        }
        out.append(c);
    }
    return out;
}

QByteArray pgText(const char *sql)
{
    return numbered(SqlStorage::fillPieces(sql, pgPiece));
}

class PgRow final : public SqlRow
{
public:
    // Borrows the result by reference; select() hands each row only to its callback while the
    // result is alive.
    PgRow(const PgResult &r, int row) : m_r(r), m_row(row) {}
    bool isNull(int c) const override { return m_r.isNull(m_row, c); }
    qint64 integer(int c) const override { return m_r.integer(m_row, c); }
    double number(int c) const override { return m_r.number(m_row, c); }
    QString text(int c) const override { return m_r.text(m_row, c); }
    QByteArray bytes(int c) const override { return m_r.bytes(m_row, c); }

private:
    const PgResult &m_r;
    int m_row;
};

}  // namespace

// One thread's connection and the texts it runs: statements are prepared by their text,
// so each shared text is made once and kept at one address.
struct PgStorage::Connection
{
    explicit Connection(const QString &uri) : db(uri) {}

    const char *text(const char *sql)
    {
        // Rewrites a text once per connection, keyed by its pointer; the stored array keeps the
        // rewritten text at one address, which PgDatabase::prepared then uses as its key.
        auto found = texts.find(sql);
        if (found == texts.end())
            found = texts.emplace(sql, pgText(sql)).first;
        return found->second.constData();
    }

    PgDatabase db;
    std::unordered_map<const char *, QByteArray> texts;
    // The setval text of each table, kept so its address stays fixed for the prepare cache.
    std::unordered_map<const char *, QByteArray> idFollowers;  // by table
};

PgStorage::PgStorage(const QString &uri)
    : m_uri(uri)
{
    // Migration runs on the constructing thread's connection, which that thread keeps for later
    // calls.
    PgSchema::migrate(connection().db);
}

PgStorage::~PgStorage() = default;

PgStorage::Connection &PgStorage::connection()
{
    // Connections are keyed by thread id and never removed; the mutex guards only the map, and
    // each Connection is used by its own thread.
    const auto self = std::this_thread::get_id();
    QMutexLocker lock(&m_mutex);
    auto &slot = m_connections[self];
    if (!slot)
        slot = std::make_unique<Connection>(m_uri);
    return *slot;
}

PgResult PgStorage::run(const char *sql, const Params &params)
{
    Connection &c = connection();
    return c.db.exec(c.text(sql), params);
}

void PgStorage::select(const char *sql, const Params &params,
                       const std::function<void(const Row &)> &row)
{
    const PgResult r = run(sql, params);
    for (int i = 0; i < r.rows(); ++i)
        row(PgRow(r, i));
}

void PgStorage::readInto(const char *sql, const Params &params, Dataset &out,
                         const QVector<FieldDef> &defs)
{
    pgReadInto(run(sql, params), out, defs);
}

qint64 PgStorage::exec(const char *sql, const Params &params)
{
    // The rows the statement touched, 0 for one that reports no count.
    return run(sql, params).affected();
}

void PgStorage::execEach(const char *sql, size_t count, const std::function<Params(size_t)> &row)
{
    // Every parameter row is built before anything is sent; a count of 0 sends nothing, as
    // execBatch returns early.
    std::vector<Params> rows;
    rows.reserve(count);
    for (size_t i = 0; i < count; ++i)
        rows.push_back(row(i));
    // One round trip for the whole batch, not one per row.
    Connection &c = connection();
    c.db.execBatch(c.text(sql), rows);
}

void PgStorage::idsTaken(const char *table)
{
    // An explicit id leaves the identity behind; it is moved past the largest id in use.
    Connection &c = connection();
    auto found = c.idFollowers.find(table);
    if (found == c.idFollowers.end()) {
        const QByteArray t(table);
        // GREATEST skips the NULL that MAX gives for an empty table, so setval always receives at
        // least 1.
        found = c.idFollowers
                    .emplace(table, "SELECT setval(pg_get_serial_sequence('" + t + "', 'id'), "
                                    "GREATEST((SELECT MAX(id) FROM " + t + "), 1))")
                    .first;
    }
    c.db.exec(found->second.constData());
}

QVariant PgStorage::optionalBytes(const QByteArray &bytes) const
{
    // A null array becomes a null QVariant, which Params sends as SQL NULL; an empty non-null
    // array is sent as empty bytes.
    return bytes.isNull() ? QVariant() : QVariant(bytes);
}

const char *PgStorage::ordersTakenQuery()
{
    // Rewritten once on first use and kept for the process, so every call returns the same pointer
    // and each connection prepares it once.
    static const QByteArray text = pgText(kOrdersTaken);
    return text.constData();
}

const char *PgStorage::stocksSoldQuery()
{
    static const QByteArray text = pgText(kStocksSold);
    return text.constData();
}

void PgStorage::transaction(const std::function<void()> &work)
{
    PgDatabase &d = connection().db;
    // A nested call joins the open transaction: no BEGIN, and an error goes to the outer call,
    // which decides on a retry.
    if (d.inTransaction()) {
        work();
        return;
    }
    // Read committed with explicit row locks where two servers may meet (the basket lines an
    // order takes, the order line a change touches, stock rows in id order); counters are
    // updated in place. A deadlock or serialization failure runs the work again.
    for (int attempt = 1;; ++attempt) {
        d.execScript("BEGIN");
        try {
            work();
            d.execScript("COMMIT");
            return;
        } catch (const StorageError &) {
            // The SQLSTATE is read before ROLLBACK, since a successful ROLLBACK clears it; a
            // failing ROLLBACK is ignored so the first error is the one thrown.
            const QByteArray state = d.lastState();
            try {
                d.execScript("ROLLBACK");
            } catch (const StorageError &) {
            }
            // At most 10 attempts; the tenth failure is thrown to the caller.
            if ((state == "40001" || state == "40P01") && attempt < 10) {
                ++m_transactionRetries;
                continue;
            }
            throw;
        } catch (...) {
            // Any other exception rolls back and propagates without a retry.
            try {
                d.execScript("ROLLBACK");
            } catch (const StorageError &) {
            }
            throw;
        }
    }
}

// --- customers and stock -----------------------------------------------------------------

DatasetPtr PgStorage::customerList(int repId, const QStringList &words, int status)
{
    const PgWordPatterns patterns = PgWordPatterns::of(words);
    // ?1 to ?4 appear more than once but become $1 to $4, so each value is sent once. Status 0
    // means any customer, 1 those with a basket line, above 1 those with an order in that status.
    return dataset("SELECT " CUSTOMER_COLUMNS
                   "FROM account a LEFT JOIN sales_rep r ON r.id = a.rep_id "
                   "LEFT JOIN LATERAL (SELECT round2(SUM(e.debit - e.credit)) AS bal "
                   "                   FROM statement_entry e WHERE e.account_id = a.id) b ON true "
                   "WHERE (?1 = 0 OR a.rep_id = ?1) AND a.search_keys LIKE ?2 "
                   "AND a.search_keys LIKE ALL (?3::text[]) "
                   "AND (?4 = 0 "
                   "  OR (?4 = 1 AND EXISTS (SELECT 1 FROM basket_line l WHERE l.account_id = a.id)) "
                   "  OR (?4 > 1 AND EXISTS (SELECT 1 FROM sales_order o "
                   "                         WHERE o.account_id = a.id AND o.status = ?4))) "
                   "ORDER BY a.name",
                   {repId, patterns.longest, patterns.all, status}, AnswerFields::customerFields());
}

DatasetPtr PgStorage::searchStock(const QStringList &words, int limit)
{
    auto out = std::make_shared<Dataset>();
    // Empty words or a limit of 0 or less answer an empty dataset with the stock fields, without a
    // query.
    if (words.isEmpty() || limit <= 0) {
        out->BeginLoad(AnswerFields::stockFields());
        out->EndLoad();
        return out;
    }
    // The longest word goes through the trigram index (LIKE); every word must match. The
    // answer is in code order, one row past the cap telling whether it was cut.
    const PgWordPatterns patterns = PgWordPatterns::of(words);
    const PgResult r = run("SELECT " STOCK_COLUMNS "FROM stock s "
                           "WHERE s.search_keys LIKE ? AND s.search_keys LIKE ALL (?::text[]) "
                           "ORDER BY s.code, s.id LIMIT ?",
                           {patterns.longest, patterns.all, qint64(limit) + 1});
    // Example: limit 50 fetches up to 51 rows, loads 50, and marks the answer truncated when a
    // 51st came back.
    pgReadInto(r, *out, AnswerFields::stockFields(), limit);
    out->setTruncated(r.rows() > limit);
    return out;
}
