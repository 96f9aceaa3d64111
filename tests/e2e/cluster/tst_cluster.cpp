#include "baglantiu.h"
#include "dataset.h"
#include "dealerload.h"
#include "httpget.h"
#include "loopback.h"
#include "pgcluster.h"
#include "pgstorage.h"
#include "proxim.h"
#include "serverconnection.h"
#include "tcprelay.h"
#include "testcerts.h"
#include "wireerror.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTest>
#include <QtConcurrent>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace {

constexpr int kServers = 3;
constexpr int kDealers = 100;

// What one dealer saw of each order it sent, by the order's note.
struct Seen
{
    std::mutex mutex;
    std::map<QString, bool> orders;  // note -> answer came back (true) or was lost (false)
};

}  // namespace

// Three servers on one PostgreSQL database behind HAProxy, a hundred dealers sending orders
// through the balancer, one server killed with SIGKILL in the middle and started again.
// With TELVIN_TEST_TLS=1 the servers speak TLS, which HAProxy passes through (its health
// check speaks TLS too) and each dealer's client checks.
class TestCluster : public QObject
{
    Q_OBJECT

    PgCluster m_db;
    QString m_uri;
    QTemporaryDir m_dir;
    QProcess m_servers[kServers];
    quint16 m_ports[kServers] = {};
    QProcess m_haproxy;
    quint16 m_front = 0, m_stats = 0;
    TestCerts m_certs;

    bool startServer(int n)
    {
        QProcess &p = m_servers[n];
        p.start(QStringLiteral(TELVIN_SERVER_PATH),
                QStringList{QStringLiteral("--db"), m_uri, QStringLiteral("--port"),
                 QString::number(m_ports[n]), QStringLiteral("--http-port"), QStringLiteral("0"),
                 QStringLiteral("--outbox"), m_dir.filePath(QStringLiteral("outbox%1").arg(n)),
                 // The balancer names each dealer's own address.
                 QStringLiteral("--proxy-protocol"), QStringLiteral("--trusted-proxy"),
                 QStringLiteral("127.0.0.1"), QStringLiteral("serve")}
                    + (m_certs.valid()
                           ? m_certs.serveArguments()
                                 + QStringList{QStringLiteral("--tls-handshake-rate"),
                                               QStringLiteral("0")}
                           : QStringList{}));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("listening") && t.elapsed() < 30000) {
            p.waitForReadyRead(500);
            out += p.readAllStandardOutput();
        }
        return out.contains("listening");
    }

    // HAProxy's view of a server: "UP", "DOWN", ...
    QString status(int n)
    {
        const QString csv = QString::fromUtf8(
            httpGet(QNetworkRequest(
                        QUrl(QStringLiteral("http://127.0.0.1:%1/stats;csv").arg(m_stats))))
                .body);
        for (const QString &line : csv.split(u'\n'))
            if (line.startsWith(QStringLiteral("rpc,s%1,").arg(n)))
                return line.section(u',', 17, 17);
        return QString();
    }

    // A connection through the balancer, from the loopback address the relay speaks from.
    std::unique_ptr<ServerConnection> through(const TcpRelay &relay, const QString &machine)
    {
        auto c = std::make_unique<ServerConnection>();
        c->Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        c->Params().SetValue(QStringLiteral("Port"), QString::number(relay.port()));
        c->Params().SetValue(QStringLiteral("TlsCa"), QString::fromUtf8(m_certs.caPem));
        c->SetCredentials(machine, {}, {});
        return c;
    }
    // Whether the server answered an unknown machine's first call; false when refused.
    bool unknownMachineAnswered(const TcpRelay &relay, const QString &machine)
    {
        auto c = through(relay, machine);
        c->SetCredentials({}, {}, {});  // anonymous: the login's first call
        try {
            c->Open();
            TServerMethods1Client proxy(c->DBXConnection());
            return !proxy.BuyukGetir(machine)->Varmi();
        } catch (const RemoteError &) {
            return false;  // shut out
        }
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("haproxy")).isEmpty()
            && !QFile::exists(QStringLiteral("/usr/sbin/haproxy")))
            QFAIL("haproxy is not installed (scripts/setup installs it)");
        QVERIFY2(m_db.start(), qPrintable(m_db.error()));
        m_uri = m_db.createDatabase(QStringLiteral("cluster"));
        {
            QProcess seed;
            seed.start(QStringLiteral(TELVIN_SERVER_PATH),
                       {QStringLiteral("--db"), m_uri, QStringLiteral("seed"),
                        QStringLiteral("--small")});
            QVERIFY(seed.waitForFinished(120000) && seed.exitCode() == 0);
        }
        // A dealer per account: users DEALER1.. on machines BAYI-1.., accounts 1001...
        {
            PgStorage storage(m_uri);
            DealerLoad::addDealers(storage);
        }
        if (TestCerts::wanted()) {
            QString error;
            m_certs = TestCerts::make(m_dir.filePath(QStringLiteral("tls")),
                                      {QStringLiteral("127.0.0.1")}, &error);
            QVERIFY2(m_certs.valid(), qPrintable(error));
        }
        for (int n = 0; n < kServers; ++n) {
            m_ports[n] = Loopback::freePort();
            QVERIFY2(startServer(n), "a server did not start");
        }
        m_front = Loopback::freePort();
        m_stats = Loopback::freePort();
        QFile cfg(m_dir.filePath(QStringLiteral("haproxy.cfg")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        QByteArray text =
            "global\n  maxconn 2000\n"
            "defaults\n  mode tcp\n  timeout connect 2s\n  timeout client 60s\n"
            "  timeout server 60s\n"
            "listen stats\n  mode http\n  bind 127.0.0.1:" + QByteArray::number(m_stats)
            + "\n  stats enable\n  stats uri /stats\n"
            "frontend rpc_front\n  bind 127.0.0.1:" + QByteArray::number(m_front)
            + "\n  default_backend rpc\n"
            "backend rpc\n  balance leastconn\n  retries 3\n  option redispatch\n"
            // "default": the check speaks as the server line does, PROXY header included.
            "  option tcp-check\n  tcp-check connect default"
            + QByteArray(m_certs.valid() ? " ssl" : "") + "\n"
            "  tcp-check send-binary 0000003ba4626f70646f70656e67636f6e746578746964617461736e"
            "61702f65636c6173736f545365727665724d6574686f6473316870726f746f636f6c01\n"
            "  tcp-check expect binary 666f70656e6564\n"
            "  default-server inter 300ms fall 2 rise 2\n";
        for (int n = 0; n < kServers; ++n)
            text += "  server s" + QByteArray::number(n) + " 127.0.0.1:"
                    + QByteArray::number(m_ports[n]) + " check send-proxy-v2"
                    + (m_certs.valid() ? " check-ssl verify required ca-file "
                                             + QFile::encodeName(m_certs.caFile)
                                       : QByteArray())
                    + "\n";
        cfg.write(text);
        cfg.close();
        m_haproxy.start(QStringLiteral("haproxy"),
                        {QStringLiteral("-f"), cfg.fileName(), QStringLiteral("-db")});
        QVERIFY(m_haproxy.waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(status(0), QStringLiteral("UP"), 10000);
    }

    void cleanupTestCase()
    {
        m_haproxy.terminate();
        m_haproxy.waitForFinished(10000);
        for (QProcess &p : m_servers) {
            p.terminate();
            p.waitForFinished(10000);
        }
        m_db.stop();
    }

    void ordersSurviveAServerKilledMidway()
    {
        Seen seen[kDealers];
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0}, lost{0};
        // Each dealer: put an item in the basket, send the order with a note of its own.
        const auto dealer = [&](int d) {
            TSonucBilgisi record;
            for (int n = 0; !stop; ++n) {
                const QString note = QStringLiteral("d%1-%2").arg(d).arg(n);
                try {
                    ServerConnection c;
                    c.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
                    c.Params().SetValue(QStringLiteral("Port"), QString::number(m_front));
                    c.Params().SetValue(QStringLiteral("TlsCa"),
                                        QString::fromUtf8(m_certs.caPem));
                    c.SetCredentials(QStringLiteral("BAYI-%1").arg(d),
                                     QStringLiteral("DEALER%1").arg(d), QStringLiteral("1234"));
                    c.Open();
                    TServerMethods1Client proxy(c.DBXConnection());
                    if (record.Sirano() == 0) {
                        record.Kopyala(*proxy.BuyukGetir(QStringLiteral("BAYI-%1").arg(d)));
                    }
                    const auto copy = [&] {
                        auto *r = new TSonucBilgisi;
                        r->Kopyala(record);
                        return r;
                    };
                    proxy.SepetEkle2(copy(), record.CARINO(), 1 + n % 50, {}, {}, 1, 20, 10, 0,
                                     record.Sirano(), 0, 0, 0, 0);
                    {
                        std::lock_guard<std::mutex> lock(seen[d - 1].mutex);
                        seen[d - 1].orders[note] = false;  // sent; answer not yet back
                    }
                    const bool ok = proxy.SiparisKaydet(copy(), record.CARINO(), 2, 1, note,
                                                        record.Sirano(), 1);
                    std::lock_guard<std::mutex> lock(seen[d - 1].mutex);
                    if (ok) {
                        seen[d - 1].orders[note] = true;
                        ++answered;
                    } else {
                        seen[d - 1].orders.erase(note);  // nothing was selected
                    }
                } catch (const std::exception &e) {
                    if (++lost <= 3)
                        qInfo("lost: %s", e.what());
                    QThread::msleep(20);  // as a dealer would wait before trying again
                }
            }
        };
        QList<QFuture<void>> dealers;
        QThreadPool pool;
        pool.setMaxThreadCount(kDealers);
        for (int d = 1; d <= kDealers; ++d)
            dealers << QtConcurrent::run(&pool, dealer, d);
        QTRY_VERIFY_WITH_TIMEOUT(answered >= 300, 60000);
        qInfo("before the kill: %d answered, %d lost", answered.load(), lost.load());
        // One server dies in the middle of the submissions; the balancer takes it out.
        m_servers[1].kill();
        m_servers[1].waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(status(1), QStringLiteral("DOWN"), 10000);
        const int atKill = answered;
        QTRY_VERIFY_WITH_TIMEOUT(answered >= atKill + 300, 60000);
        qInfo("after the kill: %d answered, %d lost", answered.load(), lost.load());
        // Started again, it takes traffic again.
        QVERIFY(startServer(1));
        QTRY_COMPARE_WITH_TIMEOUT(status(1), QStringLiteral("UP"), 10000);
        const int atRestart = answered;
        QTRY_VERIFY_WITH_TIMEOUT(answered >= atRestart + 300, 60000);
        stop = true;
        for (auto &f : dealers)
            f.waitForFinished();

        // Every order a dealer saw succeed exists exactly once; one whose answer was lost
        // exists at most once; no basket line is both ordered and still in a basket.
        PgStorage storage(m_uri);
        int confirmed = 0;
        for (int d = 1; d <= kDealers; ++d) {
            std::map<QString, int> stored;
            const auto orders = storage.orders(1000 + d);
            for (int r = 0; r < orders->RecordCount(); ++r)
                ++stored[orders->FieldByName(QStringLiteral("VERENINNOTU")).stringAt(r)];
            for (const auto &[note, ok] : seen[d - 1].orders) {
                const int copies = stored.count(note) ? stored[note] : 0;
                if (ok) {
                    QVERIFY2(copies == 1, qPrintable(note));
                    ++confirmed;
                } else {
                    QVERIFY2(copies <= 1, qPrintable(note));
                }
            }
            const auto basket = storage.basket(1000 + d);
            for (int r = 0; r < basket->RecordCount(); ++r) {
                const int line = int(basket->FieldByName(QStringLiteral("SIRANO")).intAt(r));
                QCOMPARE(storage.ownerAccount(Storage::Owned::BasketLine, line), 1000 + d);
            }
        }
        QCOMPARE(confirmed, answered.load());
        qInfo("%d orders confirmed, %d calls lost with the killed server", confirmed,
              lost.load());
    }

    // Every server sees each dealer's own address through the balancer: one address
    // guessing machine identities is shut out on every server, while a dealer from
    // another address still signs in and calls.
    void guessingShutsOutOneAddressOnly()
    {
        TcpRelay guesser(m_front, {}, "127.0.0.5");
        TcpRelay neighbour(m_front, {}, "127.0.0.6");
        // Each server counts on its own: the guesser is refused once every server it
        // reaches has counted its free failures.
        int refusedInARow = 0;
        for (int i = 0; i < 60 && refusedInARow < 2 * kServers; ++i)
            refusedInARow = unknownMachineAnswered(guesser, QStringLiteral("TAHMIN-%1").arg(i))
                                ? 0
                                : refusedInARow + 1;
        QCOMPARE(refusedInARow, 2 * kServers);
        for (int i = 0; i < 2 * kServers; ++i)
            QVERIFY(unknownMachineAnswered(neighbour, QStringLiteral("KOMSU-%1").arg(i)));
        auto c = through(neighbour, QStringLiteral("BAYI-7"));
        c->SetCredentials(QStringLiteral("BAYI-7"), QStringLiteral("DEALER7"),
                          QStringLiteral("1234"));
        c->Open();
        QCOMPARE(c->SignInOutcome(), 1);
        TServerMethods1Client proxy(c->DBXConnection());
        QVERIFY(!proxy.CariDurumVer(1007).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCluster)
#include "tst_cluster.moc"
