#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

// The rows a statement answered; empty for one that answers none.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(pg_result *result);
    ~PgResult();
    PgResult(PgResult &&other) noexcept;
    PgResult &operator=(PgResult &&other) noexcept;
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    int rows() const;
    int columns() const;
    QString columnName(int column) const;
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    qint64 integer(int row, int column) const;
    double number(int row, int column) const;
    QByteArray bytes(int row, int column) const;  // bytea
    qint64 affected() const;                      // rows an INSERT/UPDATE/DELETE touched

private:
    pg_result *m_result = nullptr;
};

// One connection to PostgreSQL, for one thread at a time: statements are prepared once by
// their text and run with typed parameters (text, integer, double, bytea, null). Errors
// throw StorageError with the server's message; SQLSTATE is kept for retry decisions.
class PgDatabase
{
public:
    explicit PgDatabase(const QString &uri);
    ~PgDatabase();
    PgDatabase(const PgDatabase &) = delete;
    PgDatabase &operator=(const PgDatabase &) = delete;

    // Fixed SQL without parameters (schema, session settings). Never pass text built from
    // input.
    void execScript(const char *sql);
    // A statement prepared on first use and cached by its text, which must be a literal.
    PgResult exec(const char *sql, const QVector<QVariant> &params = {});
    // The same statement once per row, sent without waiting for each answer (libpq's
    // pipeline mode): a bulk load costs one round trip, not one per row. Throws at the
    // first row that fails; run it inside a transaction to keep none of them then.
    void execBatch(const char *sql, const std::vector<QVector<QVariant>> &rows);

    bool inTransaction() const;
    // The SQLSTATE of the last error ("40001": serialization failure, "40P01": deadlock).
    QByteArray lastState() const { return m_lastState; }

private:
    PgResult check(pg_result *result, const char *sql);
    const QByteArray &prepared(const char *sql);

    pg_conn *m_conn = nullptr;
    std::unordered_map<const char *, QByteArray> m_prepared;  // text -> statement name
    QByteArray m_lastState;
};
