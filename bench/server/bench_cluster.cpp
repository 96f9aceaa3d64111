// Dealers under load: each dealer signs in, searches the stock three times, adds three
// items to the basket and sends one order, again and again, for a fixed time. Run against
// one server on SQLite and against three servers on one PostgreSQL database behind HAProxy,
// at 50, 200 and 500 dealers; reports calls per second and the p50/p99 of a call.
// Prints the slowest call and the failed calls of each. Each server's log goes to a file.
// Usage: bench_cluster [seconds-per-run] [dealer counts...]
#include "dealerload.h"
#include "httpget.h"
#include "loopback.h"
#include "pgcluster.h"
#include "pgstorage.h"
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
#include <map>
#include <mutex>

namespace {

bool run(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(TELVIN_SERVER_PATH), args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

// The web port a server printed on its "listening" line, for its /metrics.
quint16 g_lastHttpPort = 0;

QProcess *serve(const QString &db, quint16 port, const QString &outbox)
{
    auto *p = new QProcess;
    // The log goes to a file beside the outbox: the bench reads nothing after the start.
    p->setStandardErrorFile(outbox + QStringLiteral(".log"));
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
    const int at = out.indexOf("http=");
    g_lastHttpPort = at < 0 ? 0 : quint16(out.mid(at + 5).split(' ').first().trimmed().toUInt());
    return p;
}

// The server's own time per method from its /metrics: calls and seconds in all.
std::map<QByteArray, std::pair<double, double>> serverTimes(quint16 httpPort)
{
    const QByteArray page =
        httpGet(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/metrics").arg(httpPort))))
            .body;
    std::map<QByteArray, std::pair<double, double>> times;
    for (const QByteArray &line : page.split('\n')) {
        const bool count = line.startsWith("telvin_call_seconds_count{method=\"");
        const bool sum = line.startsWith("telvin_call_seconds_sum{method=\"");
        if (!count && !sum)
            continue;
        const int open = line.indexOf('"') + 1;
        const QByteArray method = line.mid(open, line.indexOf('"', open) - open);
        const double value = line.mid(line.lastIndexOf(' ') + 1).toDouble();
        (count ? times[method].first : times[method].second) = value;
    }
    return times;
}

// What the server itself spent per call of each method between two readings.
void printServerTimes(const std::map<QByteArray, std::pair<double, double>> &before,
                      const std::map<QByteArray, std::pair<double, double>> &after)
{
    std::printf("    server's own time per call:");
    for (const auto &[method, now] : after) {
        const auto then = before.count(method) ? before.at(method) : std::make_pair(0.0, 0.0);
        const double calls = now.first - then.first;
        if (calls > 0)
            std::printf(" %s %.1f ms (%.0f)", method.constData(),
                        1000 * (now.second - then.second) / calls, calls);
    }
    std::printf("\n");
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 20;
    using DealerLoad::addDealers;
    using DealerLoad::drive;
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
    const quint16 singleHttp = g_lastHttpPort;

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
        const auto before = serverTimes(singleHttp);
        const DealerLoad::Result a = drive(single, dealers, seconds);
        const auto after = serverTimes(singleHttp);
        const DealerLoad::Result b = drive(front, dealers, seconds);
        std::printf("%d dealers: one server on SQLite %.0f calls/s, p50 %.1f ms, p99 %.1f ms, "
                    "slowest %.0f ms, %ld failed | three on PostgreSQL behind HAProxy %.0f "
                    "calls/s, p50 %.1f ms, p99 %.1f ms, slowest %.0f ms, %ld failed\n",
                    dealers, a.callsPerSecond, a.p50, a.p99, a.slowest, a.failed,
                    b.callsPerSecond, b.p50, b.p99, b.slowest, b.failed);
        printServerTimes(before, after);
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
