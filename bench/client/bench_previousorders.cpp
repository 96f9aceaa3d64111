// "Önceki Siparişler" of an account with 5,000 orders, one of them of 1,000 lines, against
// the embedded server: the tab shown up to the grid re-attached and painted, and the order
// detail of the large order opened up to the window painted. A probe timer on the UI thread
// reports the longest time the thread was blocked meanwhile.
#include "application.h"
#include "ayrinti_siparisu.h"
#include "clientheap.h"
#include "datagrid.h"
#include "demogenerator.h"
#include "dialogs.h"
#include "embeddedserver.h"
#include "girisformu.h"
#include "previousorderstab.h"
#include "pricing.h"
#include "sqlitestorage.h"
#include "tabcontrol.h"
#include "uiprobe.h"
#include "unit1.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The catalogue size is used both for DemoGenerator and for server.start. Order lines pick items
// by index modulo this value.
constexpr int kStockItems = 3000;
// All orders belong to the DEMO dealer; only the last one has kLargeOrderLines lines.
constexpr int kOrders = 5000;
constexpr int kLargeOrderLines = 1000;

// Adds orders to the demo dealer's account; returns the id of the large one.
int seedOrders(const QString &folder)
{
    // The seed writes demo.db in the folder the server is later started on, so it must run before
    // server.start.
    SqliteStorage storage(folder + QStringLiteral("/demo.db"));
    DemoGenerator::Options options;
    options.stockItems = kStockItems;
    DemoGenerator(storage, options).run();
    const auto dealer = storage.userByName(QStringLiteral("DEMO"));
    std::vector<StockRecord> stock;
    // Copies stock records 1 to kStockItems, which requires the generator to have produced
    // consecutive ids starting at 1.
    for (int id = 1; id <= kStockItems; ++id)
        stock.push_back(*storage.stock(id));
    int largeOrder = 0;
    // The counter is incremented before each use, so the first line gets 800000001 and every line
    // gets a distinct basketLineId.
    int lineNumber = 800000000;
    // All 5,000 orders and their lines are written inside a single transaction.
    storage.transaction([&] {
        for (int o = 0; o < kOrders; ++o) {
            OrderRecord order;
            order.accountId = dealer->accountId;
            order.userId = dealer->id;
            // Five orders share each date, and the minute cycles through 0 to 59. For example,
            // order 12 gets date 45002 and time "10:12".
            order.date = 45000 + o / 5;
            order.time = QStringLiteral("10:%1").arg(o % 60, 2, 10, QLatin1Char('0'));
            order.deliveryId = 2;
            order.cargoTypeId = 1;
            order.cargoCompanyId = 1;
            order.customerNote = QStringLiteral("Sipariş %1: acil gönderim rica ederiz, "
                                                "eksikler sonra tamamlanabilir.").arg(o);
            order.distributorNote = o % 3 ? QStringLiteral("Eksikler tamamlanınca gönderilecek.")
                                          : QString();
            // The status cycles through 2 to 7, giving six states.
            order.status = 2 + o % 6;
            const bool large = o == kOrders - 1;  // the newest: first in the list
            // Orders other than the last have 1 to 5 lines, following o % 5.
            const int lines = large ? kLargeOrderLines : 1 + o % 5;
            std::vector<OrderLineRecord> rows;
            for (int l = 0; l < lines; ++l) {
                const StockRecord &s = stock[size_t((o * 7 + l) % kStockItems)];
                OrderLineRecord line;
                line.basketLineId = ++lineNumber;
                line.stockId = s.id;
                line.code = s.code;
                line.name = s.name;
                // The quantity cycles from 1 to 9 and the delivered amount from 0 to 2, so open is
                // always quantity minus delivered and never goes below zero.
                line.amounts = Pricing::line(1 + l % 9, s.price, s.vat, s.discounts);
                line.firstPrice = s.price;
                line.delivered = l % 3;
                line.open = line.amounts.quantity - line.delivered;
                rows.push_back(line);
            }
            const int id = storage.insertOrder(order, rows);
            if (large)
                largeOrder = id;
        }
    });
    return largeOrder;
}

// Holds the samples of one measurement plus its worst UI block. best() and worst() require at
// least one sample.
struct Figures
{
    std::vector<double> ms;
    double worstBlock = 0;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double worst() const { return *std::max_element(ms.begin(), ms.end()); }
};

}  // namespace

int main(int argc, char **argv)
{
    ConfigureClientHeap();
    TelvinApplication app(argc, argv);
    QTemporaryDir folder;
    QElapsedTimer seedTimer;
    seedTimer.start();
    const int largeOrder = seedOrders(folder.path());
    EmbeddedServer server;
    if (!server.start(folder.path(), kStockItems)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("seeded %d orders (one of %d lines) in %.1f s\n", kOrders, kLargeOrderLines,
                seedTimer.elapsed() / 1000.0);

    LatencyProbe probe;
    QElapsedTimer sinceOpen;
    Figures detail;
    int detailLines = 0;
    // The login is filled in and submitted. The order detail window is shown and painted, timed
    // from sinceOpen, and its line count is read; it is then hidden and rejected so that S1Click
    // returns.
    DialogDriver() = [&](QDialog *dialog) -> int {
        if (auto *login = qobject_cast<Tgirisform *>(dialog)) {
            login->findChild<QLineEdit *>(QStringLiteral("adi"))->setText(QStringLiteral("DEMO"));
            login->findChild<QLineEdit *>(QStringLiteral("sifre"))
                ->setText(QStringLiteral("1234"));
            bool finished = false;
            QObject::connect(login, &QDialog::finished, [&] { finished = true; });
            login->Button1Click();
            waitFor([&finished] { return finished; }, 60000);
            return login->result();
        }
        if (auto *window = qobject_cast<Tayrinti_siparis *>(dialog)) {
            window->show();
            // Processing events here lets the detail window lay out and paint before the time is
            // read.
            QCoreApplication::processEvents();  // laid out and painted: idle
            detail.ms.push_back(sinceOpen.nsecsElapsed() / 1e6);
            detailLines = window->sepet.RecordCount();
            window->hide();
            return QDialog::Rejected;
        }
        return QDialog::Rejected;
    };

    TForm1 form;
    form.FormCreate();
    form.resize(1400, 900);
    form.show();
    // Lets the start-up sequence finish before any timing starts.
    settle(1500);  // the start-up sequence
    PreviousOrdersTab &tab = form.previousOrdersTab();

    Figures shown;
    // Each round first switches to the stock list, so that switching back to sonceki loads the tab
    // again instead of finding it already shown.
    for (int round = 0; round < 5; ++round) {
        form.sPageControl1->setCurrentWidget(form.sstoklistesi);
        settle(200);
        probe.start();
        QElapsedTimer t;
        t.start();
        form.sPageControl1->setCurrentWidget(form.sonceki);
        waitFor([&] { return !tab.isLoading(); }, 60000);
        QCoreApplication::processEvents();  // the re-attached grid painted
        shown.ms.push_back(t.nsecsElapsed() / 1e6);
        shown.worstBlock = std::max(shown.worstBlock, probe.stopMs());
    }
    std::printf("tab shown to grid idle, %d orders: best %.1f ms, worst %.1f ms of 5 (target "
                "< 200 ms); UI thread blocked at most %.1f ms (target <= 50 ms)\n",
                form.ONCEKILER.RecordCount(), shown.best(), shown.worst(), shown.worstBlock);

    // Finds the grid row of the large order by its IDNO. If the order is absent, row ends up equal
    // to RecordCount.
    const Field &idno = form.ONCEKILER.FieldByName(QStringLiteral("IDNO"));
    int row = 0;
    while (row < form.ONCEKILER.RecordCount() && idno.intAt(row) != largeOrder)
        ++row;
    // Five openings of the large order. Their times are pushed by the dialog driver, while this
    // loop only records the worst block.
    for (int round = 0; round < 5; ++round) {
        tab.cxGrid3->setFocusedRecord(row);
        settle(200);
        probe.start();
        sinceOpen.start();
        tab.S1Click();
        // A short settle after S1Click lets the detail dialog run before the probe is read.
        settle(20);
        detail.worstBlock = std::max(detail.worstBlock, probe.stopMs());
    }
    std::printf("order detail opened to idle, %d lines: best %.1f ms, worst %.1f ms of 5 "
                "(target < 200 ms); UI thread blocked at most %.1f ms (target <= 50 ms)\n",
                detailLines, detail.best(), detail.worst(), detail.worstBlock);
    std::fflush(stdout);
    std::_Exit(0);  // the window and server need no orderly end here
}
