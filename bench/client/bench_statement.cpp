// "Cari Ekstre" of an account with 20,000 movements against the embedded server: the tab
// shown up to the balance computed and the grid re-attached and painted, with the longest
// block of the UI thread; the balance pass alone over 1,000,000 rows; and a card receipt
// from the click on "PDF Al" to the file on disk.
#include "application.h"
#include "ayrinti_tahsilatu.h"
#include "clientheap.h"
#include "datagrid.h"
#include "demogenerator.h"
#include "dialogs.h"
#include "embeddedserver.h"
#include "girisformu.h"
#include "receiptfile.h"
#include "sqlitestorage.h"
#include "statementtab.h"
#include "tabcontrol.h"
#include "uiprobe.h"
#include "unit1.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The same stock count goes both to the generator that fills demo.db and to server.start, so the
// seeded data and the started server get one figure.
constexpr int kStockItems = 2000;
constexpr int kMovements = 20000;
constexpr int kBalanceRows = 1000000;

// Fills demo.db in the given folder before the embedded server is started on that folder. The
// generator writes its demo data first, then 20,000 statement entries go to the account of the
// user named DEMO, all in one storage transaction.
void seedStatement(const QString &folder)
{
    SqliteStorage storage(folder + QStringLiteral("/demo.db"));
    DemoGenerator::Options options;
    options.stockItems = kStockItems;
    DemoGenerator(storage, options).run();
    const auto dealer = storage.userByName(QStringLiteral("DEMO"));
    storage.transaction([&] {
        for (int i = 0; i < kMovements; ++i) {
            StatementEntryRecord e;
            // Twenty movements share each date value: i from 0 to 19 gives 44000, and i = 19999
            // gives 44999, so the entries span 1,000 dates.
            e.date = 44000 + i / 20;
            // Two movements in three are debits; i = 0, 3, 6 and so on are collections on the
            // credit side.
            const bool debit = i % 3 != 0;
            e.kind = debit ? QStringLiteral("Satış Faturası") : QStringLiteral("Tahsilat");
            // The document number is zero-padded to seven digits, so i = 42 gives EVR0000042. The
            // amount, on the debit or credit side, is 100 + (i*37)%5000 + 0.25*(i%4); i = 5 is a
            // debit of 100 + 185 + 0.25 = 285.25.
            e.document = QStringLiteral("EVR%1").arg(i, 7, 10, QLatin1Char('0'));
            (debit ? e.debit : e.credit) = 100 + (i * 37) % 5000 + 0.25 * (i % 4);
            e.note = QStringLiteral("Hareket %1 açıklaması").arg(i);
            storage.insertStatementEntry(dealer->accountId, e);
        }
    });
}

// Timings in milliseconds, one per round, plus the longest UI-thread block seen. best and worst
// dereference the min or max element, so ms must not be empty when they are called; the receipt
// line is printed only after checking that.
struct Figures
{
    std::vector<double> ms;
    double worstBlock = 0;
    double best() const { return *std::min_element(ms.begin(), ms.end()); }
    double worst() const { return *std::max_element(ms.begin(), ms.end()); }
};

// Times ComputeStatementBalance on its own over a million-row dataset, apart from the UI and the
// server, in three rounds, keeping the fastest.
void balancePass()
{
    Dataset s;
    s.SetFields({{QStringLiteral("BORC"), FieldType::Float, 0},
                 {QStringLiteral("ALACAK"), FieldType::Float, 0},
                 {QStringLiteral("BAKIYE"), FieldType::Float, 0},
                 {QStringLiteral("D"), FieldType::String, 1}});
    s.BeginLoad(s.FieldDefs(), kBalanceRows);
    for (int r = 0; r < kBalanceRows; ++r) {
        // Where r%3 is non-zero, BORC is 100 + r%977 and ALACAK is 0; every third row is the other
        // way round. For example, r = 3 gives ALACAK 153 and r = 4 gives BORC 104. BAKIYE starts
        // at 0 on every row.
        s.Fields(0).appendFloat(r % 3 ? 100 + r % 977 : 0);
        s.Fields(1).appendFloat(r % 3 ? 0 : 150 + r % 499);
        s.Fields(2).appendFloat(0);
        s.Fields(3).appendString(u" ");
    }
    s.EndLoad();
    // Starting at 1e9 ms means the first round always replaces it.
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        StatementTab::ComputeStatementBalance(s);
        best = std::min(best, t.nsecsElapsed() / 1e6);
    }
    // rows / ms / 1000 is millions of rows per second: 1,000,000 rows in 50 ms gives 20.
    std::printf("balance pass over %d rows: best %.0f ms of 3, %.2f million rows/s\n",
                kBalanceRows, best, kBalanceRows / best / 1000.0);
}

}  // namespace

int main(int argc, char **argv)
{
    // The heap is configured before the application object exists, so every allocation of the run
    // uses the client's settings.
    ConfigureClientHeap();
    TelvinApplication app(argc, argv);
    // Test-mode standard paths, with HOME inside the temporary folder, keep the run's settings and
    // files out of the real home directory.
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir folder;
    qputenv("HOME", folder.filePath(QStringLiteral("home")).toUtf8());
    QElapsedTimer seedTimer;
    seedTimer.start();
    seedStatement(folder.path());
    EmbeddedServer server;
    if (!server.start(folder.path(), kStockItems)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    // The seeding time also includes starting the server.
    std::printf("seeded %d movements in %.1f s\n", kMovements, seedTimer.elapsed() / 1000.0);

    Figures receipt;
    qint64 receiptBytes = 0;
    // Dialogs are answered by this lambda instead of a user, and its return value becomes the
    // dialog's result. It is installed before the form is created, so a login dialog the form
    // opens is already covered. Each click on belgeyaz is timed around the call alone, which makes
    // the figure cover only the work done before click() returns.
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
        if (auto *window = qobject_cast<Tayrinti_tahsilat *>(dialog)) {
            // A window without a positive sirano is rejected unmeasured. receipt.ms then stays
            // empty, and the search at the end moves on to the next row.
            if (window->sirano <= 0)
                return QDialog::Rejected;
            const QString path = ReceiptFile::pathFor(window->sirano);
            for (int round = 0; round < 5; ++round) {
                QElapsedTimer t;
                t.start();
                window->belgeyaz->click();
                receipt.ms.push_back(t.nsecsElapsed() / 1e6);
            }
            receiptBytes = QFileInfo(path).size();
            return QDialog::Rejected;
        }
        return QDialog::Rejected;
    };
    Platform::observers().openUrl = [](const QUrl &) { return true; };  // no viewer here

    TForm1 form;
    form.FormCreate();
    form.resize(1400, 900);
    form.show();
    settle(1500);  // the start-up sequence
    StatementTab &tab = form.statementTab();

    LatencyProbe probe;
    Figures shown;
    // Each round first leaves for the stock list and lets 200 ms pass, so every round times a
    // fresh switch back to the statement tab. The probe spans the same interval, and worstBlock
    // keeps the largest gap over all five rounds.
    for (int round = 0; round < 5; ++round) {
        form.sPageControl1->setCurrentWidget(form.sstoklistesi);
        settle(200);
        probe.start();
        QElapsedTimer t;
        t.start();
        form.sPageControl1->setCurrentWidget(form.sccariekstre);
        waitFor([&] { return !tab.isLoading(); }, 60000);
        QCoreApplication::processEvents();  // the re-attached grid painted
        shown.ms.push_back(t.nsecsElapsed() / 1e6);
        shown.worstBlock = std::max(shown.worstBlock, probe.stopMs());
    }
    std::printf("tab shown to balance computed and grid idle, %d lines: best %.1f ms, worst "
                "%.1f ms of 5 (target < 300 ms); UI thread blocked at most %.1f ms (target "
                "<= 50 ms)\n",
                form.EKSTRE.RecordCount(), shown.best(), shown.worst(), shown.worstBlock);

    balancePass();

    const Dataset &e = form.EKSTRE;
    // Takes the first Tahsilat row with a positive IDNO that the dialog driver actually measures.
    // The loop condition stops the search as soon as receipt.ms holds a timing.
    for (int r = 0; r < e.RecordCount() && receipt.ms.empty(); ++r) {
        if (e.FieldByName(QStringLiteral("TURADI")).stringAt(r) == QLatin1String("Tahsilat")
            && e.FieldByName(QStringLiteral("IDNO")).intAt(r) > 0)
            tab.ShowCollectionDetail(int(e.FieldByName(QStringLiteral("IDNO")).intAt(r)));
    }
    if (!receipt.ms.empty())
        std::printf("card receipt, click to file on disk (%lld bytes): best %.1f ms, worst "
                    "%.1f ms of 5\n",
                    receiptBytes, receipt.best(), receipt.worst());
    // stdout is flushed by hand because std::_Exit runs no destructors or exit handlers and is not
    // required to flush open streams.
    std::fflush(stdout);
    std::_Exit(0);  // the window and server need no orderly end here
}
