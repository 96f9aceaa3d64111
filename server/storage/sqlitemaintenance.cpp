/*
 * Carries out the operator's file-level tasks on fresh connections, apart from any connection the
 * server holds. Each public function opens its own handle through openFile or openExisting, and
 * that handle is closed on every exit, including a throw. backup and restore both move pages with
 * SQLite's online backup API in copyAll. Before copying, restore runs problemsOf and checks the
 * copy's user_version and tables. status reads its counts through the same text-returning helpers.
 */
#include "sqlitemaintenance.h"

#include "sqliteschema.h"
#include "storageerror.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

namespace {

struct Closer
{
    void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection openFile(const QString &path, int flags)
{
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, flags, nullptr);
    // The handle is wrapped before the check because SQLite can hand back a handle even when
    // opening fails. The throw below then closes it as the stack unwinds.
    Connection db(raw);
    if (rc != SQLITE_OK)
        throw StorageError(QStringLiteral("Veritabanı açılamadı: %1 (%2)")
                               .arg(path, QString::fromUtf8(raw ? sqlite3_errmsg(raw)
                                                                : sqlite3_errstr(rc))));
    // Waits up to ten seconds while another connection holds a lock on the file.
    sqlite3_busy_timeout(db.get(), 10000);
    return db;
}

Connection openExisting(const QString &path)
{
    // A missing path or a directory gets its own message. Read-only opening never creates or
    // changes the file.
    if (!QFileInfo(path).isFile())
        throw StorageError(QStringLiteral("Dosya bulunamadı: %1").arg(path));
    return openFile(path, SQLITE_OPEN_READONLY);
}

// Runs a query and hands each row's first column as text.
QStringList column(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw StorageError(QString::fromUtf8(sqlite3_errmsg(db)));
    QStringList out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        QStringList cells;
        // Every column of a row is joined with single spaces, so a foreign_key_check row reads as
        // one line. A NULL cell gives an empty piece.
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            cells << QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
        out << cells.join(QLatin1Char(' '));
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw StorageError(QString::fromUtf8(sqlite3_errmsg(db)));
    return out;
}

qint64 number(sqlite3 *db, const char *sql)
{
    const QStringList rows = column(db, sql);
    // Reads the first row's text. No rows, or text that is not a whole number, gives 0; a count
    // row of "42" gives 42.
    return rows.isEmpty() ? 0 : rows.first().toLongLong();
}

void copyAll(sqlite3 *from, sqlite3 *to, const QString &what)
{
    sqlite3_backup *copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy)
        throw StorageError(
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(to))));
    // One step holds one read transaction on the source for the whole copy: a snapshot,
    // while writers go on in the write-ahead log.
    const int rc = sqlite3_backup_step(copy, -1);
    // Finish runs whether or not the step succeeded and so ends the source's read transaction. The
    // step's code is judged afterwards.
    sqlite3_backup_finish(copy);
    if (rc != SQLITE_DONE)
        throw StorageError(
            QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errstr(rc))));
}

QStringList problemsOf(sqlite3 *db)
{
    QStringList out;
    // A sound file yields a single row "ok", which is skipped, so only real findings remain.
    for (const QString &row : column(db, "PRAGMA integrity_check"))
        if (row != QLatin1String("ok"))
            out << row;
    for (const QString &row : column(db, "PRAGMA foreign_key_check"))
        out << QStringLiteral("yabancı anahtar: %1").arg(row);
    return out;
}

}  // namespace

namespace SqliteMaintenance {

void backup(const QString &database, const QString &file)
{
    Connection source = openExisting(database);
    // The copy is built beside the target, for example "daily.db.part". Any leftover from an
    // earlier failed run is removed first, so every run starts from an empty file.
    const QString part = file + QStringLiteral(".part");
    QFile::remove(part);
    {
        Connection target = openFile(part, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        copyAll(source.get(), target.get(), QStringLiteral("Yedek alınamadı"));
        // The copy is a plain file of its own, not a write-ahead log beside it.
        column(target.get(), "PRAGMA journal_mode=DELETE");
    }
    // rename() replaces an earlier backup of that name in one step.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(file).constData())
        != 0) {
        // When the rename fails, the partial copy is removed and any earlier backup under that
        // name stays as it was.
        QFile::remove(part);
        throw StorageError(QStringLiteral("Yedek dosyası yazılamadı: %1").arg(file));
    }
}

void restore(const QString &file, const QString &database)
{
    Connection source = openExisting(file);
    const QStringList found = problemsOf(source.get());
    if (!found.isEmpty())
        throw StorageError(QStringLiteral("Yedek bozuk, geri yüklenmedi: %1").arg(found.first()));
    const qint64 version = number(source.get(), "PRAGMA user_version");
    // A copy passes only with a user_version of at least 1 and a table named sales_order. An empty
    // or unrelated SQLite file at version 0 is refused.
    if (version < 1 || number(source.get(), "SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                            "'sales_order'") != 1)
        throw StorageError(QStringLiteral("Bu dosya bir Telvin veritabanı yedeği değil: %1")
                               .arg(file));
    // Older versions are accepted as they are. A copy at version 6 is refused while
    // latestVersion() is 5.
    if (version > SqliteSchema::latestVersion())
        throw StorageError(QStringLiteral("Yedek bu sunucudan yeni (sürüm %1)").arg(version));
    // CREATE lets the restore make the database file when none exists. copyAll replaces whatever
    // content the file had.
    Connection target = openFile(database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    copyAll(source.get(), target.get(), QStringLiteral("Geri yüklenemedi"));
}

QStringList problems(const QString &database)
{
    Connection db = openExisting(database);
    return problemsOf(db.get());
}

Status status(const QString &database, int lastOrders)
{
    Connection db = openExisting(database);
    Status s;
    s.schemaVersion = int(number(db.get(), "PRAGMA user_version"));
    // A missing -wal file adds 0, because QFileInfo reports size 0 for a path that does not exist.
    s.bytes = QFileInfo(database).size() + QFileInfo(database + QStringLiteral("-wal")).size();
    s.users = number(db.get(), "SELECT COUNT(*) FROM app_user");
    s.accounts = number(db.get(), "SELECT COUNT(*) FROM account");
    s.stockItems = number(db.get(), "SELECT COUNT(*) FROM stock");
    s.orders = number(db.get(), "SELECT COUNT(*) FROM sales_order");
    s.orderLines = number(db.get(), "SELECT COUNT(*) FROM order_line");
    s.basketLines = number(db.get(), "SELECT COUNT(*) FROM basket_line");
    s.mailsWaiting = number(db.get(), "SELECT COUNT(*) FROM outbox WHERE delivered = 0");
    sqlite3_stmt *stmt = nullptr;
    const char *sql = "SELECT o.id, o.date, o.time, a.code, a.name, o.net FROM sales_order o "
                      "JOIN account a ON a.id = o.account_id ORDER BY o.id DESC LIMIT ?";
    if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw StorageError(QString::fromUtf8(sqlite3_errmsg(db.get())));
    sqlite3_bind_int(stmt, 1, lastOrders);
    const auto text = [&](int c) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c)));
    };
    while (sqlite3_step(stmt) == SQLITE_ROW)
        s.lastOrders.push_back({sqlite3_column_int64(stmt, 0), sqlite3_column_double(stmt, 1),
                                text(2), text(3), text(4), sqlite3_column_double(stmt, 5)});
    sqlite3_finalize(stmt);
    return s;
}

}  // namespace SqliteMaintenance
