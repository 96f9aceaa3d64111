// Stock search over a generated catalogue: the trigram index against a LIKE '%...%' scan
// of the same data, in the same run.
// Usage: bench_stocksearch [items] [database] [index]   ("index" skips the slow scan)
#include "baglantiu.h"
#include "demogenerator.h"
#include "distributormethods.h"
#include "distributorservice.h"
#include "methodregistry.h"
#include "processmemory.h"
#include "proxim.h"
#include "rpcserver.h"
#include "searchtext.h"
#include "searchtexts.h"
#include "serverconnection.h"
#include "sqlitestorage.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int items = argc > 1 ? atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : dir.filePath(QStringLiteral("bench.db"));
    KeepFreedMemoryForAnswers();  // as the serving process does
    const bool indexOnly = argc > 3 && QByteArray(argv[3]) == "index";
    const bool fresh = !QFile::exists(path);
    SqliteStorage storage(path);
    if (fresh)
        SearchTexts::seedCatalogue(storage, items);
    // Search texts of 3, 5 and 8 characters cut from real names and codes.
    for (int length : {3, 5, 8}) {
        const QStringList terms = SearchTexts::cut(storage, length);
        long rows = 0;
        std::vector<std::function<void(const QString &)>> runs{[&](const QString &t) {
            rows += storage.searchStock({t}, 10000)->RecordCount();
        }};
        if (!indexOnly)
            runs.push_back([&](const QString &t) { storage.scanStock(t, 10000); });
        const std::vector<SearchTexts::Figures> figures = SearchTexts::measure(terms, runs);
        const SearchTexts::Figures fts = figures[0];
        const SearchTexts::Figures scan = indexOnly ? SearchTexts::Figures{1, 1} : figures[1];
        std::printf("%d chars: %ld rows per search on average\n", length,
                    rows / std::max<long>(1, 3 * terms.size()));
        std::printf("%d chars: index median %.2f ms p99 %.2f ms | LIKE scan median %.2f ms "
                    "p99 %.2f ms | %.1fx faster (median)\n",
                    length, fts.median, fts.p99, scan.median, scan.p99,
                    scan.median / fts.median);
    }
    QElapsedTimer timer;
    timer.start();
    const int rows = storage.searchStock({QStringLiteral("A")}, 10000)->RecordCount();
    std::printf("10000-row answer (%d rows) built in %lld ms\n", rows,
                static_cast<long long>(timer.elapsed()));

    // The same search as a dealer's client makes it: StokAraGetir through the wire, with a
    // text that fills the whole 10,000-row answer.
    QStringList names;
    for (int id = 1; id <= 400; id += 7)
        if (const auto s = storage.stock(id))
            names << SearchText::compact(s->name);
    QString full;
    for (const QString &name : names)
        for (int at = 0; full.isEmpty() && at + 3 <= name.size(); ++at)
            if (storage.searchStock({name.mid(at, 3)}, 10000)->RecordCount() == 10000)
                full = name.mid(at, 3);
    DistributorService service(storage, {dir.filePath(QStringLiteral("outbox")), 1});
    MethodRegistry registry;
    DistributorMethods::registerAll(registry, service);
    RpcServer rpc(registry);
    if (full.isEmpty() || !rpc.listen(QHostAddress::LocalHost, 0)) {
        std::printf("no round trip measured\n");
        return 1;
    }
    ServerConnection c;
    c.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    c.Params().SetValue(QStringLiteral("Port"), QString::number(rpc.serverPort()));
    c.SetCredentials(DemoGenerator::dealerMachine(), QStringLiteral("DEMO"),
                     QStringLiteral("1234"));
    c.Open();
    TServerMethods1Client proxy(c.DBXConnection());
    TSonucBilgisi session;
    session.Kopyala(*proxy.BuyukGetir(DemoGenerator::dealerMachine()));
    session.SetSIFRE(QStringLiteral("1234"));
    const auto trip = SearchTexts::measure({full, full, full}, {[&](const QString &t) {
        auto *record = new TSonucBilgisi;
        record->Kopyala(session);
        Dataset stok;
        proxy.StokAraGetir(t, record).AssignTo(stok);
    }})[0];
    std::printf("StokAraGetir round trip '%s' (10000 rows): median %.2f ms, p99 %.2f ms\n",
                qPrintable(full), trip.median, trip.p99);
    return 0;
}
