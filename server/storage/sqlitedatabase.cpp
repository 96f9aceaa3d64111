#include "sqlitedatabase.h"

#include "storageerror.h"

#include <sqlite3.h>

SqliteDatabase::SqliteDatabase(const QString &path, int busyTimeoutMs)
{
    // NOMUTEX turns off SQLite's per-connection locking, so one connection must never be used by
    // two threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StorageError(QStringLiteral("Veritabanı açılamadı: %1 (%2)").arg(path, message));
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    // With extended codes on, a busy failure can arrive as a variant such as 517, which execScript
    // masks back to 5 (SQLITE_BUSY).
    sqlite3_extended_result_codes(m_db, 1);
    execScript("PRAGMA journal_mode=WAL;"
               "PRAGMA synchronous=FULL;"
               "PRAGMA foreign_keys=ON;"
               "PRAGMA temp_store=MEMORY;"
               // Searches touch much of the stock table; reading it through a mapping
               // saves a system call and a copy per page.
               "PRAGMA mmap_size=1073741824;");
}

SqliteDatabase::~SqliteDatabase()
{
    // The statements are destroyed while the connection is still open, because sqlite3_close
    // refuses a connection that still has unfinalized statements.
    m_statements.clear();
    sqlite3_close(m_db);
}

void SqliteDatabase::execScript(const char *sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : sqlite3_errstr(rc));
        sqlite3_free(error);
        throw StorageError(QStringLiteral("Veritabanı hatası: %1").arg(message),
                           (rc & 0xff) == SQLITE_BUSY);
    }
}

SqliteStatement &SqliteDatabase::prepare(const char *sql)
{
    return prepare(sql, [](const char *text) { return QByteArray(text); });
}

SqliteStatement &SqliteDatabase::prepare(const char *sql, QByteArray (*textOf)(const char *))
{
    // The key is the pointer, not the text. The same literal finds its entry, while equal text at
    // another address gets a second statement. textOf runs only when the entry is created.
    auto it = m_statements.find(sql);
    if (it == m_statements.end())
        it = m_statements
                 .emplace(sql, std::make_unique<SqliteStatement>(m_db, textOf(sql).constData()))
                 .first;
    it->second->reset();
    return *it->second;
}

qint64 SqliteDatabase::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(m_db);
}

bool SqliteDatabase::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}
