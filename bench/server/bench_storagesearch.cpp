// Stock search on the two storages over the same generated catalogue: SQLite's trigram FTS
// index against PostgreSQL's pg_trgm GIN index, median and p99 over the same search texts.
// Usage: bench_storagesearch [items]   (starts a PostgreSQL cluster of its own)
#include "demogenerator.h"
#include "pgcluster.h"
#include "pgstorage.h"
#include "searchtexts.h"
#include "sqlitestorage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Figures
{
    double median = 0, p99 = 0;
    long rows = 0;
};

Figures measure(Storage &storage, const QStringList &terms)
{
    std::vector<double> ms;
    long rows = 0;
    for (int round = 0; round < 3; ++round)
        for (const QString &t : terms) {
            QElapsedTimer timer;
            timer.start();
            rows += storage.searchStock(SearchText::words(t), 10000)->RecordCount();
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))],
            rows / long(ms.size())};
}

void seed(Storage &storage, int items, const char *name)
{
    QElapsedTimer timer;
    timer.start();
    DemoGenerator::Options options;
    options.small = true;
    options.stockItems = items;
    DemoGenerator(storage, options).run();
    std::printf("%s: seeded %d items in %.1f s\n", name, items, timer.elapsed() / 1000.0);
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int items = argc > 1 ? atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    SqliteStorage sqlite(dir.filePath(QStringLiteral("bench.db")));
    seed(sqlite, items, "SQLite");
    PgCluster cluster;
    if (!cluster.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(cluster.error()));
        return 1;
    }
    PgStorage pg(cluster.createDatabase(QStringLiteral("bench")));
    seed(pg, items, "PostgreSQL");

    // Search texts of 3, 5 and 8 characters cut from real names and codes, as typed.
    for (int length : {3, 5, 8}) {
        const QStringList terms = SearchTexts::cut(sqlite, length);
        const Figures a = measure(sqlite, terms);
        const Figures b = measure(pg, terms);
        std::printf("%d chars (%ld rows per answer): SQLite median %.2f ms p99 %.2f ms | "
                    "PostgreSQL median %.2f ms p99 %.2f ms\n",
                    length, a.rows, a.median, a.p99, b.median, b.p99);
    }
    return 0;
}
