#pragma once

#include "sparethread.h"
#include "sqlstorage.h"

#include <QMutex>
#include <QString>

#include <map>
#include <memory>
#include <thread>

class SqliteDatabase;
class SqliteStatement;
class StockOrder;

// Storage in one SQLite file. Each calling thread gets its own connection, opened on first
// use and closed with the storage; the schema is migrated when the storage is created.
class SqliteStorage final : public SqlStorage
{
public:
    explicit SqliteStorage(const QString &path);
    ~SqliteStorage() override;

    const QString &path() const { return m_path; }

    void transaction(const std::function<void()> &work) override;
    DatasetPtr customerList(int repId, const QStringList &words, int status) override;
    DatasetPtr searchStock(const QStringList &words, int limit) override;

    // The SQL of the two reports (parameters: representative, first day, last day), for
    // checking their query plans.
    static const char *ordersTakenQuery();
    static const char *stocksSoldQuery();

    // The LIKE '%word%' scan the index replaces; kept as the benchmark's reference.
    DatasetPtr scanStock(const QString &word, int limit);

protected:
    void select(const char *sql, const Params &params,
                const std::function<void(const Row &)> &row) override;
    void readInto(const char *sql, const Params &params, Dataset &out,
                  const QVector<FieldDef> &defs) override;
    qint64 exec(const char *sql, const Params &params) override;
    void execEach(const char *sql, size_t count,
                  const std::function<Params(size_t)> &row) override;
    void idsTaken(const char *) override {}  // rowids follow the largest one by themselves
    QVariant optionalBytes(const QByteArray &bytes) const override { return bytes; }
    bool locksRows() const override { return false; }  // BEGIN IMMEDIATE takes the file

private:
    SqliteDatabase &db();
    std::unique_ptr<SqliteDatabase> open() const;
    std::shared_ptr<const StockOrder> stockOrder(SqliteDatabase &d);
    // The cached statement of this text on the calling thread's connection, bound.
    SqliteStatement &statement(SqliteDatabase &d, const char *sql, const Params &params);

    QString m_path;
    QMutex m_mutex;
    std::map<std::thread::id, std::unique_ptr<SqliteDatabase>> m_connections;
    QMutex m_orderMutex;
    std::shared_ptr<const StockOrder> m_stockOrder;
    SpareThread m_spare;  // stopped before the connections close
};
