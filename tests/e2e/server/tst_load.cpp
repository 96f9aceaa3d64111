#include "dealerload.h"
#include "httpget.h"
#include "sqlitestorage.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// One server on the default storage under a hundred busy dealers (searches with answers of
// thousands of rows, basket lines, orders; a connection per call): every call is answered.
// The server's log goes into a pipe of one page that is nearly full from the start and that
// nobody reads, as a journal that falls behind would leave it: serving must not wait for it.
class TestLoad : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_server;
    int m_log[2] = {-1, -1};
    quint16 m_rpc = 0, m_http = 0;

    QByteArray metrics()
    {
        return httpGet(QNetworkRequest(
                           QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(m_http))))
            .body;
    }

private slots:
    void initTestCase()
    {
        const QString db = m_dir.filePath(QStringLiteral("load.db"));
        QProcess seed;
        seed.start(QStringLiteral(TELVIN_SERVER_PATH),
                   {QStringLiteral("--db"), db, QStringLiteral("seed"), QStringLiteral("--stock"),
                    QStringLiteral("20000")});
        QVERIFY(seed.waitForFinished(120000) && seed.exitCode() == 0);
        {
            SqliteStorage storage(db);
            DealerLoad::addDealers(storage);
        }
        QCOMPARE(::pipe2(m_log, O_CLOEXEC), 0);
        QVERIFY(::fcntl(m_log[1], F_SETPIPE_SZ, 4096) > 0);
        // Nearly full before the server starts: its start-up lines fit, and a dozen orders'
        // lines fill the rest.
        const QByteArray filler(512, 'x');
        for (int i = 0; i < 7; ++i)
            QCOMPARE(::write(m_log[1], filler.constData(), size_t(filler.size())),
                     ssize_t(filler.size()));
        const int logEnd = m_log[1];
        m_server.setChildProcessModifier([logEnd] { ::dup2(logEnd, STDERR_FILENO); });
        m_server.start(QStringLiteral(TELVIN_SERVER_PATH),
                       {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0"),
                        QStringLiteral("--http-port"), QStringLiteral("0"),
                        QStringLiteral("--outbox"), m_dir.filePath(QStringLiteral("outbox")),
                        QStringLiteral("--max-per-address"), QStringLiteral("10000"),
                        QStringLiteral("serve")});
        static const QRegularExpression ready(QStringLiteral("listening rpc=(\\d+) http=(\\d+)"));
        QString seen;
        while (!ready.match(seen).hasMatch() && m_server.waitForReadyRead(30000))
            seen += QString::fromUtf8(m_server.readAllStandardOutput());
        const QRegularExpressionMatch m = ready.match(seen);
        QVERIFY2(m.hasMatch(), qPrintable(seen));
        m_rpc = quint16(m.captured(1).toUInt());
        m_http = quint16(m.captured(2).toUInt());
    }

    void cleanupTestCase()
    {
        m_server.terminate();
        m_server.waitForFinished(10000);
        for (int fd : m_log)
            if (fd >= 0)
                ::close(fd);
    }

    void everyCallIsAnsweredWhileTheLogStalls()
    {
        // A call that waits 10 s is a failure here: the client's own limit is 60 s.
        const DealerLoad::Result r = DealerLoad::drive(m_rpc, 100, 10, 10000);
        qInfo("100 dealers, 10 s: %ld calls, %.0f calls/s, p99 %.0f ms, slowest %.0f ms, "
              "%ld orders, %ld failed",
              r.calls, r.callsPerSecond, r.p99, r.slowest, r.orders, r.failed);
        QCOMPARE(r.failed, 0L);
        QVERIFY(r.orders >= 20);
        QVERIFY(metrics().contains("telvin_log_lines_dropped"));
    }
};

QTEST_GUILESS_MAIN(TestLoad)
#include "tst_load.moc"
