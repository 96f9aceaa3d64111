/*
 * Starts a private PostgreSQL cluster once for the suite, opens a connection to a database named t
 * on it and creates table t, which the slots then share in the order they are declared.
 * errorsCarryTheServersWords relies on the row with id 1 that valuesComeBackAsTheyWent inserted
 * earlier to provoke its duplicate key, so that order matters. The migration test makes a database
 * of its own and runs four connections on four threads against it.
 */
#include "pgcluster.h"
#include "pgdatabase.h"
#include "pgschema.h"
#include "storageerror.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The PostgreSQL connection against a cluster of the test's own: typed parameters in and
// out, Turkish text and bytes intact, errors with the server's words and state.
class TestPgDatabase : public QObject
{
    Q_OBJECT

    PgCluster m_cluster;
    std::unique_ptr<PgDatabase> m_db;

private slots:
    void initTestCase()
    {
        // A failure here stops the whole suite, with the cluster's own error as the message.
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        m_db = std::make_unique<PgDatabase>(m_cluster.createDatabase(QStringLiteral("t")));
        m_db->execScript("CREATE TABLE t(id bigint PRIMARY KEY, name text, amount double "
                         "precision, data bytea)");
    }
    void cleanupTestCase()
    {
        // The connection is closed before its server is stopped, so the last open connection is
        // not left pointing at a cluster that has already gone.
        m_db.reset();
        m_cluster.stop();
    }

    void valuesComeBackAsTheyWent()
    {
        // The explicit length keeps the embedded zero byte, where the plain char-pointer
        // constructor would stop at it.
        const QByteArray bytes("\x00\x01\xff%PDF", 7);
        m_db->exec("INSERT INTO t VALUES ($1, $2, $3, $4)",
                   {qint64(1), QStringLiteral("Şişli Çağlayan İĞÜÖ"), 1234.56, bytes});
        // Null QVariants for the text and bytea columns must arrive as SQL NULL; the checks below
        // read them back as null and as empty bytes.
        m_db->exec("INSERT INTO t VALUES ($1, $2, $3, $4)", {qint64(2), QVariant(), 0.1, QVariant()});
        const PgResult r = m_db->exec("SELECT id, name, amount, data FROM t ORDER BY id");
        QCOMPARE(r.rows(), 2);
        QCOMPARE(r.integer(0, 0), 1);
        QCOMPARE(r.text(0, 1), QStringLiteral("Şişli Çağlayan İĞÜÖ"));
        QCOMPARE(r.number(0, 2), 1234.56);
        QCOMPARE(r.bytes(0, 3), bytes);
        QVERIFY(r.isNull(1, 1));
        QCOMPARE(r.number(1, 2), 0.1);
        QVERIFY(r.bytes(1, 3).isEmpty());
        // Both rows inserted above match the unconditional UPDATE, so the count is 2.
        QCOMPARE(m_db->exec("UPDATE t SET amount = amount + 1").affected(), 2);
    }

    void schemaMigratesOnceWhateverTheNumberOfServers()
    {
        const QString uri = m_cluster.createDatabase(QStringLiteral("schema"));
        // Several servers starting at once: one migrates, the others wait and find it done.
        std::vector<std::thread> servers;
        std::atomic<int> failures{0};
        for (int i = 0; i < 4; ++i)
            servers.emplace_back([&] {
                try {
                    // Each thread opens its own connection instead of sharing m_db.
                    PgDatabase db(uri);
                    PgSchema::migrate(db);
                } catch (const std::exception &) {
                    // Any exception from a thread is counted here, because it cannot fail the test
                    // from that thread itself.
                    ++failures;
                }
            });
        for (auto &t : servers)
            t.join();
        QCOMPARE(failures.load(), 0);
        PgDatabase db(uri);
        QCOMPARE(db.exec("SELECT n FROM schema_version").integer(0, 0),
                 qint64(PgSchema::latestVersion()));
        QCOMPARE(db.exec("SELECT COUNT(*) FROM order_status").integer(0, 0), 6);
        // The code-order counter moves with every change of the stock's codes.
        db.execScript("INSERT INTO stock(id, code, name) VALUES (1, 'A', 'x'), (2, 'B', 'y')");
        db.execScript("UPDATE stock SET name = 'z'");
        db.execScript("UPDATE stock SET code = 'C' WHERE id = 1");
        // The name-only UPDATE must leave the counter untouched; 2 covers the insert and the
        // change of code.
        QCOMPARE(db.exec("SELECT n FROM stock_revision").integer(0, 0), 2);
    }

    void errorsCarryTheServersWords()
    {
        try {
            m_db->exec("INSERT INTO t VALUES ($1, $2, $3, $4)", {qint64(1), {}, 0.0, {}});
            QFAIL("a duplicate key was taken");
        } catch (const StorageError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("duplicate")),
                     e.what());
        }
        // 23505 is the SQLSTATE PostgreSQL reports for a unique violation.
        QCOMPARE(m_db->lastState(), QByteArray("23505"));
        // A failed exec must not leave a transaction open on the shared connection that later
        // calls use.
        QVERIFY(!m_db->inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestPgDatabase)
#include "tst_pgdatabase.moc"
