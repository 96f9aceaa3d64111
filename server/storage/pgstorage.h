#pragma once

#include "sqlstorage.h"

#include <QMutex>
#include <QString>

#include <map>
#include <memory>
#include <thread>

class PgDatabase;
class PgResult;

// Storage in a PostgreSQL database, shared by every server process that names it. Each
// calling thread gets its own connection, opened on first use; the schema is migrated when
// the storage is created. Multi-row changes run in transactions that are retried when the
// database reports a conflict with another server's transaction.
class PgStorage final : public SqlStorage
{
public:
    explicit PgStorage(const QString &uri);
    ~PgStorage() override;

    const QString &uri() const { return m_uri; }

    void transaction(const std::function<void()> &work) override;
    DatasetPtr customerList(int repId, const QStringList &words, int status) override;
    DatasetPtr searchStock(const QStringList &words, int limit) override;

    // The SQL of the two reports (parameters: representative, first day, last day), for
    // checking their query plans.
    static const char *ordersTakenQuery();
    static const char *stocksSoldQuery();

protected:
    void select(const char *sql, const Params &params,
                const std::function<void(const Row &)> &row) override;
    void readInto(const char *sql, const Params &params, Dataset &out,
                  const QVector<FieldDef> &defs) override;
    qint64 exec(const char *sql, const Params &params) override;
    void execEach(const char *sql, size_t count,
                  const std::function<Params(size_t)> &row) override;
    void idsTaken(const char *table) override;
    QVariant optionalBytes(const QByteArray &bytes) const override;
    bool locksRows() const override { return true; }

private:
    struct Connection;
    Connection &connection();
    PgResult run(const char *sql, const Params &params);

    QString m_uri;
    QMutex m_mutex;
    std::map<std::thread::id, std::unique_ptr<Connection>> m_connections;
};
