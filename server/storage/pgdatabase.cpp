/*
 * Wraps a libpq connection and its results. PgResult owns one pg_result, frees it with PQclear and
 * hands it on when moved; its getters convert text-format values and give 0 or empty for NULL.
 * PgDatabase connects in its constructor, prepares each statement text once under a generated
 * name, and passes every result through check(), which either returns it or records the SQLSTATE
 * and throws StorageError. execBatch sends one prepared statement per row in pipeline mode and
 * drains all results up to the sync before leaving it.
 */
#include "pgdatabase.h"

#include "storageerror.h"

#include <libpq-fe.h>

#include <utility>

PgResult::PgResult(pg_result *result) : m_result(result) {}

PgResult::~PgResult()
{
    if (m_result)
        PQclear(m_result);
}

// The moved-from object holds null, so its destructor frees nothing and it answers 0 rows and
// columns.
PgResult::PgResult(PgResult &&other) noexcept : m_result(std::exchange(other.m_result, nullptr))
{
}

PgResult &PgResult::operator=(PgResult &&other) noexcept
{
    if (this != &other) {
        // Frees the current result before taking the other's; the self check keeps a self-move
        // from freeing the result it would keep.
        if (m_result)
            PQclear(m_result);
        m_result = std::exchange(other.m_result, nullptr);
    }
    return *this;
}

int PgResult::rows() const
{
    return m_result ? PQntuples(m_result) : 0;
}

int PgResult::columns() const
{
    return m_result ? PQnfields(m_result) : 0;
}

QString PgResult::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result, column));
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

QString PgResult::text(int row, int column) const
{
    // Reads by PQgetlength rather than up to a terminator; libpq gives NULL as an empty value, so
    // it reads as an empty string.
    return QString::fromUtf8(PQgetvalue(m_result, row, column),
                             PQgetlength(m_result, row, column));
}

qint64 PgResult::integer(int row, int column) const
{
    // Values arrive as text and are parsed; NULL, or text that does not parse as an integer, gives
    // 0.
    return isNull(row, column) ? 0 : QByteArray(PQgetvalue(m_result, row, column)).toLongLong();
}

double PgResult::number(int row, int column) const
{
    return isNull(row, column) ? 0.0 : QByteArray(PQgetvalue(m_result, row, column)).toDouble();
}

QByteArray PgResult::bytes(int row, int column) const
{
    // NULL gives a null QByteArray, which callers can tell from an empty one; otherwise bytea's
    // text form is decoded with PQunescapeBytea and the libpq buffer is freed after copying.
    if (isNull(row, column))
        return QByteArray();
    size_t length = 0;
    unsigned char *raw = PQunescapeBytea(
        reinterpret_cast<const unsigned char *>(PQgetvalue(m_result, row, column)), &length);
    QByteArray out(reinterpret_cast<const char *>(raw), qsizetype(length));
    PQfreemem(raw);
    return out;
}

qint64 PgResult::affected() const
{
    // PQcmdTuples gives the count as text, empty for commands that report none, which parses to 0.
    return m_result ? QByteArray(PQcmdTuples(m_result)).toLongLong() : 0;
}

PgDatabase::PgDatabase(const QString &uri)
{
    m_conn = PQconnectdb(uri.toUtf8().constData());
    // On failure the connection is finished here, since a throwing constructor never runs the
    // destructor.
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString why = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw StorageError(QStringLiteral("PostgreSQL'e bağlanılamadı: %1").arg(why));
    }
    // All text is converted with fromUtf8 and toUtf8, so the session encoding is fixed to UTF8;
    // notices below warning are dropped.
    execScript("SET client_encoding = 'UTF8'; SET client_min_messages = warning;");
}

PgDatabase::~PgDatabase()
{
    if (m_conn)
        PQfinish(m_conn);
}

PgResult PgDatabase::check(pg_result *result, const char *sql)
{
    // Ownership is taken first so the result is freed on the throwing path too; a null result
    // counts as a fatal error, and its message then comes from the connection.
    PgResult owned(result);
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
        // Success clears the SQLSTATE, so lastState() describes only the latest failure.
        m_lastState.clear();
        return owned;
    }
    m_lastState = result ? QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QByteArray();
    const QString why = QString::fromUtf8(result ? PQresultErrorMessage(result)
                                                 : PQerrorMessage(m_conn))
                            .trimmed();
    // The first 80 characters of the statement are appended to tell which one failed.
    throw StorageError(QStringLiteral("%1 (%2)").arg(why, QString::fromUtf8(sql).left(80)));
}

void PgDatabase::execScript(const char *sql)
{
    check(PQexec(m_conn, sql), sql);
}

const QByteArray &PgDatabase::prepared(const char *sql)
{
    // Keyed by the pointer, not the text: equal texts at different addresses are prepared twice
    // under different names. Names run s0, s1, s2 in order of first use.
    auto found = m_prepared.find(sql);
    if (found == m_prepared.end()) {
        const QByteArray name = "s" + QByteArray::number(qulonglong(m_prepared.size()));
        check(PQprepare(m_conn, name.constData(), sql, 0, nullptr), sql);
        found = m_prepared.emplace(sql, name).first;
    }
    return found->second;
}

namespace {

// Every value goes as text except bytes, which go binary; the statement's own types
// convert them.
struct Params
{
    explicit Params(const QVector<QVariant> &params);
    QVector<QByteArray> values;
    // Points into `values`, so a Params must outlive the libpq call that reads it.
    QVector<const char *> pointers;
    QVector<int> lengths, formats;
};

Params::Params(const QVector<QVariant> &params)
    : values(params.size()), pointers(params.size()), lengths(params.size()),
      formats(params.size())
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        if (v.isNull()) {
            // A null pointer is how libpq receives SQL NULL; the length and format stay 0 from the
            // vectors' zero start.
            pointers[i] = nullptr;
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            values[i] = v.toByteArray();
            // Format 1 sends the bytes binary, so they need no escaping and their length is given
            // explicitly.
            formats[i] = 1;
            break;
        case QMetaType::Double:
            // 17 significant digits let the server recover the exact double.
            values[i] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::Bool:
            values[i] = v.toBool() ? "1" : "0";
            break;
        default:
            values[i] = v.toString().toUtf8();
            break;
        }
        pointers[i] = values[i].constData();
        lengths[i] = int(values[i].size());
    }
}

}  // namespace

void PgDatabase::execBatch(const char *sql, const std::vector<QVector<QVariant>> &rows)
{
    // Empty input returns before preparing the statement or entering pipeline mode.
    if (rows.empty())
        return;
    const QByteArray &name = prepared(sql);
    if (PQenterPipelineMode(m_conn) != 1)
        throw StorageError(
            QStringLiteral("PostgreSQL: %1").arg(QString::fromUtf8(PQerrorMessage(m_conn))));
    QString failure;
    for (const QVector<QVariant> &row : rows) {
        const Params p(row);
        if (PQsendQueryPrepared(m_conn, name.constData(), int(row.size()), p.pointers.constData(),
                                p.lengths.constData(), p.formats.constData(), 0)
            != 1) {
            failure = QString::fromUtf8(PQerrorMessage(m_conn));
            break;
        }
    }
    PQpipelineSync(m_conn);
    // Every answer is read, up to the sync, before the connection leaves the pipeline.
    for (;;) {
        pg_result *result = PQgetResult(m_conn);
        // In pipeline mode a null separates one statement's results from the next; reading goes on
        // until the sync result.
        if (!result)
            continue;  // the end of one statement's answers
        const ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_SYNC) {
            PQclear(result);
            break;
        }
        // Only the first error is kept; the server skips the rest of the pipeline up to the sync,
        // and those results are just freed.
        if (status == PGRES_FATAL_ERROR && failure.isEmpty()) {
            failure = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
            m_lastState = QByteArray(PQresultErrorField(result, PG_DIAG_SQLSTATE));
        }
        PQclear(result);
    }
    // Left only after the sync result has been read, when no results are pending.
    PQexitPipelineMode(m_conn);
    if (!failure.isEmpty())
        throw StorageError(QStringLiteral("%1 (%2)").arg(failure, QString::fromUtf8(sql).left(80)));
}

PgResult PgDatabase::exec(const char *sql, const QVector<QVariant> &params)
{
    const QByteArray &name = prepared(sql);
    const Params p(params);
    return check(PQexecPrepared(m_conn, name.constData(), int(params.size()),
                                p.pointers.constData(), p.lengths.constData(),
                                p.formats.constData(), 0),
                 sql);
}

bool PgDatabase::inTransaction() const
{
    // Anything but idle counts, including a failed transaction block.
    return PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}
