#include "pgcluster.h"
#include "pgdatabase.h"
#include "storageerror.h"

#include <QTest>

#include <memory>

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
        QVERIFY2(m_cluster.start(), qPrintable(m_cluster.error()));
        m_db = std::make_unique<PgDatabase>(m_cluster.createDatabase(QStringLiteral("t")));
        m_db->execScript("CREATE TABLE t(id bigint PRIMARY KEY, name text, amount double "
                         "precision, data bytea)");
    }
    void cleanupTestCase()
    {
        m_db.reset();
        m_cluster.stop();
    }

    void valuesComeBackAsTheyWent()
    {
        const QByteArray bytes("\x00\x01\xff%PDF", 7);
        m_db->exec("INSERT INTO t VALUES ($1, $2, $3, $4)",
                   {qint64(1), QStringLiteral("Şişli Çağlayan İĞÜÖ"), 1234.56, bytes});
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
        QCOMPARE(m_db->exec("UPDATE t SET amount = amount + 1").affected(), 2);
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
        QCOMPARE(m_db->lastState(), QByteArray("23505"));
        QVERIFY(!m_db->inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestPgDatabase)
#include "tst_pgdatabase.moc"
