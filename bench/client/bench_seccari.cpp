// The customer selection over a distributor with many accounts: CariAra on the server (in
// this process, no wire) for typical texts, and the window as a representative's login
// opens it (basket count and state counts over loopback, then shown), with the UI thread's
// longest block.
// Usage: bench_seccari [accounts] [database]   (an existing database is reused)
#include "application.h"
#include "baglantiu.h"
#include "clientheap.h"
#include "datagrid.h"
#include "demogenerator.h"
#include "distributormethods.h"
#include "distributorservice.h"
#include "methodregistry.h"
#include "pricing.h"
#include "proxim.h"
#include "rpcserver.h"
#include "seccariu.h"
#include "serverconnection.h"
#include "sqlitestorage.h"
#include "uiprobe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Account names cycle through these firms by i % 12. They include Turkish letters, so the search
// normalization has something to work on.
const char *const kFirms[] = {"AKIN OTO", "BAŞAK SERVİS", "DENİZ OTOMOTİV", "EGE YEDEK PARÇA",
                              "GÜNEY OTO", "IŞIK MOTOR", "KARDEŞLER OTO", "ÖZGÜR FREN",
                              "ŞAHİN DİNAMO", "YILDIZ RULMAN", "ÇINAR DİŞLİ", "TUNA AKÜ"};
const char *const kCities[] = {"İSTANBUL", "ANKARA", "İZMİR", "BURSA", "ADANA", "KONYA",
                               "ISPARTA", "ŞANLIURFA"};

struct Figures
{
    double median = 0, p99 = 0, max = 0;
};

// Same quantile rule as the other benches. With fewer than 100 samples, size_t(0.99 * n) is n - 1,
// so for example 20 samples give a p99 equal to the max. The series must not be empty.
Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * ms.size()))]; };
    return {at(0.5), at(0.99), ms.back()};
}

// Calls work the given number of times and times each call separately.
Figures timeRuns(int runs, const std::function<void()> &work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return figures(ms);
}

// Accounts split between the two demo representatives, each with a statement, an order in
// one of the six states and, for one in five, a basket line.
void seed(SqliteStorage &storage, int accounts)
{
    // Small demo data with 500 items. Stock record 1 is then used for every seeded order line and
    // basket line.
    DemoGenerator::Options options;
    options.small = true;
    options.stockItems = 500;
    DemoGenerator(storage, options).run();
    const auto stock = storage.stock(1);
    storage.transaction([&] {
        for (int i = 1; i <= accounts; ++i) {
            AccountRecord a;
            // Ids start at 1001. The code is built from (i % 90 + 10) and i padded to six digits,
            // so i = 12346 gives "120.26.012346", which is one of the search texts below.
            a.id = 1000 + i;
            a.code = QStringLiteral("120.%1.%2").arg(i % 90 + 10).arg(i, 6, 10, QLatin1Char('0'));
            a.name = QString::fromUtf8(kFirms[i % 12]) + QStringLiteral(" %1").arg(i);
            // Even i goes to representative 1 and odd i to representative 2.
            a.repId = 1 + i % 2;
            a.city = QString::fromUtf8(kCities[i % 8]);
            a.district = QStringLiteral("MERKEZ");
            a.contact = QStringLiteral("YETKİLİ %1").arg(i);
            a.tel1 = QStringLiteral("0212 %1").arg(1000000 + i);
            storage.insertAccount(a);
            // Four statement entries per account. Even e is a debit invoice and odd e a credit
            // collection, each for 100 plus (i * 37 + e * 11) % 5000.
            for (int e = 0; e < 4; ++e) {
                StatementEntryRecord entry;
                entry.date = 45000 + e * 30 + i % 30;
                entry.kind = e % 2 ? QStringLiteral("Tahsilat") : QStringLiteral("Satış Faturası");
                entry.document = QStringLiteral("B%1").arg(i * 4 + e);
                (e % 2 ? entry.credit : entry.debit) = 100 + (i * 37 + e * 11) % 5000;
                storage.insertStatementEntry(a.id, entry);
            }
            OrderRecord order;
            order.accountId = a.id;
            order.date = 45100 + i % 60;
            // The status runs from 2 to 7, so every six consecutive accounts cover all six states.
            order.status = 2 + i % 6;
            OrderLineRecord line;
            line.basketLineId = 800000000 + i;
            line.stockId = stock->id;
            line.code = stock->code;
            line.name = stock->name;
            line.amounts = Pricing::line(2, stock->price, stock->vat, stock->discounts);
            line.open = 2;
            storage.insertOrder(order, {line});
            // Every fifth account also gets a basket line with the same amounts as its order line.
            if (i % 5 == 0) {
                BasketLineRecord b;
                b.accountId = a.id;
                b.stockId = stock->id;
                b.code = stock->code;
                b.name = stock->name;
                b.amounts = line.amounts;
                b.date = 45200;
                storage.insertBasketLine(b);
            }
        }
    });
}

}  // namespace

int main(int argc, char **argv)
{
    ConfigureClientHeap();
    TelvinApplication app(argc, argv);
    // Defaults are 50,000 accounts and a file in the temporary folder. When a database path is
    // given and the file already exists, it is not seeded again.
    const int accounts = argc > 1 ? QByteArray(argv[1]).toInt() : 50000;
    QTemporaryDir dir;
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : dir.filePath(QStringLiteral("bench.db"));
    // Whether the database is fresh is checked before SqliteStorage opens the path.
    const bool fresh = !QFile::exists(path);
    SqliteStorage storage(path);
    if (fresh) {
        QElapsedTimer t;
        t.start();
        seed(storage, accounts);
        std::printf("seeded %d accounts in %.1f s\n", accounts, t.elapsed() / 1000.0);
    }
    DistributorService service(storage, {dir.filePath(QStringLiteral("outbox")), 1});
    MethodRegistry registry;
    DistributorMethods::registerAll(registry, service);
    RpcServer rpc(registry);
    // Port 0 lets the system pick a free local port, which is then read back with serverPort().
    if (!rpc.listen(QHostAddress::LocalHost, 0)) {
        std::printf("the server did not start\n");
        return 1;
    }
    ServerConnection bag;
    bag.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    bag.Params().SetValue(QStringLiteral("Port"), QString::number(rpc.serverPort()));
    // Logs in as the demo representative SATICI1 from the representative's machine id.
    bag.SetCredentials(DemoGenerator::repMachine(), QStringLiteral("SATICI1"),
                       QStringLiteral("1234"));
    TSonucBilgisi rep;
    bag.Open();
    {
        TServerMethods1Client proxy(bag.DBXConnection());
        rep.Kopyala(*proxy.BuyukGetir(DemoGenerator::repMachine()));
        rep.SetSIFRE(QStringLiteral("1234"));
    }
    bag.Close();

    // CariAra on the server, as the representative searches: a firm's name, a name and a
    // number, an account code, a city with the dotless i, nothing found.
    const QStringList texts{QStringLiteral("ŞAHİN"), QStringLiteral("AKIN 4"),
                            QStringLiteral("120.26.012346"), QStringLiteral("ISPARTA 77"),
                            QStringLiteral("QQXYZ")};
    // searchMs pools all the samples, byText keeps them per text, and rowsOf holds the row count
    // from the last round.
    std::vector<double> searchMs;
    std::vector<std::vector<double>> byText(texts.size());
    std::vector<int> rowsOf(texts.size());
    long rows = 0;
    for (int round = 0; round < 20; ++round)
        for (int i = 0; i < texts.size(); ++i) {
            QElapsedTimer t;
            t.start();
            // The text goes through Tseccari's normalization before it reaches CariAra.
            rowsOf[i] =
                service.CariAra(&rep, Tseccari::NormalizeSearchText(texts[i]))->RecordCount();
            // Rows are summed over all 100 calls to give the average number of rows per answer.
            rows += rowsOf[i];
            searchMs.push_back(t.nsecsElapsed() / 1e6);
            byText[i].push_back(searchMs.back());
        }
    for (int i = 0; i < texts.size(); ++i)
        std::printf("  CariAra '%s': %d rows, median %.2f ms\n", qPrintable(texts[i]), rowsOf[i],
                    figures(byText[i]).median);
    const Figures search = figures(searchMs);
    // Both counts are cast to long long so that they match %lld.
    std::printf("CariAra on the server over %d accounts (%lld of them this rep's), %lld texts: "
                "median %.2f ms, p99 %.2f ms, max %.2f ms (%.0f rows per answer)\n",
                accounts, static_cast<long long>(storage.accountsOfRep(1).size()),
                static_cast<long long>(searchMs.size()), search.median, search.p99, search.max,
                double(rows) / searchMs.size());
    const Figures all = timeRuns(5, [&] { service.CariAra(&rep, QString()); });
    std::printf("CariAra with no text (every account of the rep): median %.1f ms\n", all.median);
    const Figures counts = timeRuns(20, [&] { service.TusSonuclariVer(&rep); });
    const Figures basket = timeRuns(20, [&] { service.SepetSayisi(&rep); });
    std::printf("TusSonuclariVer median %.2f ms, SepetSayisi median %.2f ms\n", counts.median,
                basket.median);
    const Figures status = timeRuns(5, [&] { service.CariSepetVer(&rep, 7); });
    std::printf("CariSepetVer(7) median %.1f ms\n", status.median);

    // The server in this process has just started: one call first, so its workers have
    // their database connections, as a running server's have.
    bag.Open();
    {
        TServerMethods1Client proxy(bag.DBXConnection());
        auto *copy = new TSonucBilgisi;
        copy->Kopyala(rep);
        proxy.SepetSayisi(copy);
    }
    bag.Close();

    // The window as the login opens it: both counts over loopback, then shown and painted.
    LatencyProbe probe;
    // One shown time and one longest-block value are recorded per round.
    std::vector<double> shownMs, blockMs;
    for (int round = 0; round < 10; ++round) {
        // The probe starts before a short settle, so it is already running when the window is
        // built.
        probe.start();
        settle(20);
        QElapsedTimer t;
        t.start();
        // A new window is built in every round and deleted at the end of it, so every round pays
        // the full cost of building it.
        auto *w = new Tseccari;
        const double built = t.nsecsElapsed() / 1e6;
        w->bag = &bag;
        w->bilgim = &rep;
        // The basket count and the state counts both go over loopback through bag. Their separate
        // costs are printed for the first round only.
        w->SepetSayisiYaz();
        const double basket = t.nsecsElapsed() / 1e6;
        w->TusSonuclari();
        const double counted = t.nsecsElapsed() / 1e6;
        w->show();
        if (round == 0)
            std::printf("  first window: built %.1f ms, basket count %.1f ms, state counts "
                        "%.1f ms\n", built, basket - built, counted - basket);
        // The wait ends once the window is visible and sevktus shows text, which happens after the
        // state counts have been written. The wait is capped at five seconds.
        waitFor([&] { return w->isVisible() && !w->sevktus->text().isEmpty(); }, 5000);
        QCoreApplication::processEvents();
        shownMs.push_back(t.nsecsElapsed() / 1e6);
        settle(20);
        // The probe is read only after a further settle, so the painting after show falls inside
        // it.
        blockMs.push_back(probe.stopMs());
        delete w;
    }
    // Prints each round's shown time and block time as a pair, rounded to whole milliseconds.
    std::printf("  rounds (shown/block ms):");
    for (size_t i = 0; i < shownMs.size(); ++i)
        std::printf(" %.0f/%.0f", shownMs[i], blockMs[i]);
    std::printf("\n");
    const Figures shown = figures(shownMs);
    const Figures block = figures(blockMs);
    std::printf("customer window shown with its counts: median %.1f ms, max %.1f ms; longest "
                "UI-thread block: median %.1f ms, max %.1f ms\n",
                shown.median, shown.max, block.median, block.max);
    return 0;
}
