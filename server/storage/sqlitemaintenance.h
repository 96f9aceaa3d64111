#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The operator's care of a database file, on connections of its own: a consistent copy
// while the server writes, putting a copy back, an integrity check and a summary.
namespace SqliteMaintenance {

// Copies the database into `file` as one consistent snapshot (the server may keep
// writing); the copy appears under its name only when complete. Throws StorageError.
void backup(const QString &database, const QString &file);

// Replaces the database's content with the copy in `file`, after checking that the copy
// is sound and is ours. Meant for a stopped server. Throws StorageError.
void restore(const QString &file, const QString &database);

// What SQLite's integrity and foreign-key checks find; empty when the file is sound.
QStringList problems(const QString &database);

struct Status
{
    int schemaVersion = 0;
    qint64 bytes = 0;
    qint64 users = 0, accounts = 0, stockItems = 0, orders = 0, orderLines = 0,
           basketLines = 0, mailsWaiting = 0;
    struct Order
    {
        qint64 id = 0;
        double date = 0;
        QString time, accountCode, accountName;
        double net = 0;
    };
    std::vector<Order> lastOrders;  // newest first
};
Status status(const QString &database, int lastOrders = 5);

}  // namespace SqliteMaintenance
