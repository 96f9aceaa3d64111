// Dealers under load: each dealer signs in, searches the stock three times, adds three
// items to the basket and sends one order, again and again, for a fixed time. Run against
// one server on SQLite and against three servers on one PostgreSQL database behind HAProxy,
// at 50, 200 and 500 dealers; reports calls per second and the p50/p99 of a call.
// Usage: bench_cluster [seconds-per-run] [dealer counts...]
#include "baglantiu.h"
#include "loopback.h"
#include "pgcluster.h"
#include "pgstorage.h"
#include "proxim.h"
#include "serverconnection.h"
#include "sqlitestorage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kMaxDealers = 500;

bool run(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TELVIN_SERVER_PATH), args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// Dealers DEALER1..n on machines BAYI-1..n, each with an account of its own.
void addDealers(Storage &storage)
{
    storage.transaction([&] {
        for (int d = 1; d <= kMaxDealers; ++d) {
            AccountRecord a;
            a.id = 1000 + d;
            a.code = QStringLiteral("120.90.%1").arg(d, 3, 10, QLatin1Char('0'));
            a.name = QStringLiteral("Bayi %1").arg(d);
            storage.insertAccount(a);
            UserRecord u;
            u.name = QStringLiteral("DEALER%1").arg(d);
            u.password = QStringLiteral("1234");
            u.accountId = a.id;
            storage.bindMachine(QStringLiteral("BAYI-%1").arg(d), storage.insertUser(u));
        }
    });
}

QProcess *serve(const QString &db, quint16 port, const QString &outbox)
{
    auto *p = new QProcess;
    p->start(QStringLiteral(TELVIN_SERVER_PATH),
             {QStringLiteral("--db"), db, QStringLiteral("--port"), QString::number(port),
              QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--outbox"),
              outbox, QStringLiteral("--max-per-address"), QStringLiteral("10000"),
              QStringLiteral("serve")});
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("listening") && t.elapsed() < 60000) {
        p->waitForReadyRead(500);
        out += p->readAllStandardOutput();
    }
    return p;
}

struct Result
{
    double callsPerSecond = 0, p50 = 0, p99 = 0;
    long failed = 0;
};

Result drive(quint16 port, int dealers, int seconds)
{
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> ms;
    std::atomic<long> failed{0};
    const auto dealer = [&](int d) {
        std::vector<double> mine;
        ServerConnection c;
        c.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        c.Params().SetValue(QStringLiteral("Port"), QString::number(port));
        c.SetCredentials(QStringLiteral("BAYI-%1").arg(d), QStringLiteral("DEALER%1").arg(d),
                         QStringLiteral("1234"));
        TSonucBilgisi record;
        const auto call = [&](const std::function<void(TServerMethods1Client &)> &work) {
            QElapsedTimer t;
            t.start();
            try {
                c.Open();  // as the client does around every call
                TServerMethods1Client proxy(c.DBXConnection());
                work(proxy);
                c.Close();
                mine.push_back(t.nsecsElapsed() / 1e6);
            } catch (const std::exception &e) {
                c.Close();
                if (++failed <= 2)
                    std::fprintf(stderr, "failed call: %s\n", e.what());
                QThread::msleep(20);
            }
        };
        const auto copy = [&] {
            auto *r = new TSonucBilgisi;
            r->Kopyala(record);
            return r;
        };
        call([&](TServerMethods1Client &p) {
            record.Kopyala(*p.BuyukGetir(QStringLiteral("BAYI-%1").arg(d)));
            record.SetSIFRE(QStringLiteral("1234"));
        });
        static const char *const words[] = {"FREN", "FILTRE", "DISK", "AMORTISOR", "BUJI"};
        for (int n = 0; !stop; ++n) {
            for (int s = 0; s < 3 && !stop; ++s)
                call([&](TServerMethods1Client &p) {
                    Dataset rows;
                    p.StokAraGetir(QLatin1String(words[(n + s + d) % 5]), copy()).AssignTo(rows);
                });
            for (int a = 0; a < 3 && !stop; ++a)
                call([&](TServerMethods1Client &p) {
                    p.SepetEkle2(copy(), record.CARINO(), 1 + (n * 3 + a + d) % 300, {}, {}, 1,
                                 20, 10, 0, record.Sirano(), 0, 0, 0, 0);
                });
            call([&](TServerMethods1Client &p) {
                p.SiparisKaydet(copy(), record.CARINO(), 2, 1, QStringLiteral("yük"),
                                record.Sirano(), 1);
            });
        }
        std::lock_guard<std::mutex> lock(mutex);
        ms.insert(ms.end(), mine.begin(), mine.end());
    };
    QThreadPool pool;
    pool.setMaxThreadCount(dealers);
    QList<QFuture<void>> running;
    QElapsedTimer wall;
    wall.start();
    for (int d = 1; d <= dealers; ++d)
        running << QtConcurrent::run(&pool, dealer, d);
    QThread::sleep(unsigned(seconds));
    stop = true;
    for (auto &f : running)
        f.waitForFinished();
    const double elapsed = wall.elapsed() / 1000.0;
    std::sort(ms.begin(), ms.end());
    Result r;
    if (!ms.empty()) {
        r.callsPerSecond = ms.size() / elapsed;
        r.p50 = ms[ms.size() / 2];
        r.p99 = ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))];
    }
    r.failed = failed;
    return r;
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    QList<int> counts;
    for (int i = 2; i < argc; ++i)
        counts << atoi(argv[i]);
    if (counts.isEmpty())
        counts = {50, 200, 500};
    QTemporaryDir dir;

    // One server on SQLite.
    const QString file = dir.filePath(QStringLiteral("one.db"));
    if (!run({QStringLiteral("--db"), file, QStringLiteral("seed")}))
        return 1;
    {
        SqliteStorage storage(file);
        addDealers(storage);
    }
    const quint16 single = Loopback::freePort();
    std::unique_ptr<QProcess> one(serve(file, single, dir.filePath(QStringLiteral("o1"))));

    // Three servers on PostgreSQL behind HAProxy.
    PgCluster cluster;
    if (!cluster.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(cluster.error()));
        return 1;
    }
    const QString uri = cluster.createDatabase(QStringLiteral("bench"));
    if (!run({QStringLiteral("--db"), uri, QStringLiteral("seed")}))
        return 1;
    {
        PgStorage storage(uri);
        addDealers(storage);
    }
    std::vector<std::unique_ptr<QProcess>> three;
    QByteArray servers;
    for (int n = 0; n < 3; ++n) {
        const quint16 port = Loopback::freePort();
        three.emplace_back(serve(uri, port, dir.filePath(QStringLiteral("o%1").arg(n + 2))));
        servers += "  server s" + QByteArray::number(n) + " 127.0.0.1:" +
                   QByteArray::number(port) + " check\n";
    }
    const quint16 front = Loopback::freePort();
    QFile cfg(dir.filePath(QStringLiteral("haproxy.cfg")));
    cfg.open(QIODevice::WriteOnly);
    cfg.write("global\n  maxconn 4000\ndefaults\n  mode tcp\n  timeout connect 5s\n"
              "  timeout client 120s\n  timeout server 120s\n"
              "frontend f\n  bind 127.0.0.1:" + QByteArray::number(front) +
              "\n  default_backend b\nbackend b\n  balance leastconn\n  retries 3\n"
              "  option redispatch\n" + servers);
    cfg.close();
    QProcess haproxy;
    haproxy.start(QStringLiteral("haproxy"),
                  {QStringLiteral("-f"), cfg.fileName(), QStringLiteral("-db")});
    QThread::sleep(1);

    for (int dealers : counts) {
        const Result a = drive(single, dealers, seconds);
        const Result b = drive(front, dealers, seconds);
        std::printf("%d dealers: one server on SQLite %.0f calls/s, p50 %.1f ms, p99 %.1f ms, "
                    "%ld failed | three on PostgreSQL behind HAProxy %.0f calls/s, p50 %.1f ms, "
                    "p99 %.1f ms, %ld failed\n",
                    dealers, a.callsPerSecond, a.p50, a.p99, a.failed, b.callsPerSecond, b.p50,
                    b.p99, b.failed);
        std::fflush(stdout);
    }
    haproxy.terminate();
    haproxy.waitForFinished();
    for (auto &p : three) {
        p->terminate();
        p->waitForFinished();
    }
    one->terminate();
    one->waitForFinished();
    return 0;
}
