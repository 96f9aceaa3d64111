// The main window's shop window against the embedded server: the start-up sequence of the
// shown window from the end of the login to its continuation (header, scrolling text, three banners with the
// animated GIFs, the count of opening screens, the tab counts), and the "Yeni Stoklar" tab
// with 5,000 new items shown up to the grid re-attached and painted. A probe timer on the UI
// thread reports the longest time the thread was blocked meanwhile.
#include "application.h"
#include "clientheap.h"
#include "demogenerator.h"
#include "dialogs.h"
#include "embeddedserver.h"
#include "girisformu.h"
#include "newitemstab.h"
#include "sqlitedatabase.h"
#include "sqlitestorage.h"
#include "tabcontrol.h"
#include "uiprobe.h"
#include "unit1.h"

#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kStockItems = 8000;
constexpr int kNewItems = 5000;
constexpr int kRounds = 5;

void seed(const QString &folder)
{
    const QString path = folder + QStringLiteral("/demo.db");
    {
        SqliteStorage storage(path);
        DemoGenerator::Options options;
        options.stockItems = kStockItems;
        DemoGenerator(storage, options).run();
    }
    SqliteDatabase db(path);
    db.prepare("UPDATE stock SET is_new = CASE WHEN id <= ? THEN 1 ELSE 0 END")
        .bind(1, kNewItems)
        .exec();
}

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
    seed(folder.path());
    EmbeddedServer server;
    if (!server.start(folder.path(), kStockItems)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }

    LatencyProbe probe;
    QElapsedTimer sinceLogin;
    DialogDriver() = [&](QDialog *dialog) -> int {
        if (auto *login = qobject_cast<Tgirisform *>(dialog)) {
            login->findChild<QLineEdit *>(QStringLiteral("adi"))->setText(QStringLiteral("DEMO"));
            login->findChild<QLineEdit *>(QStringLiteral("sifre"))
                ->setText(QStringLiteral("1234"));
            bool finished = false;
            QObject::connect(login, &QDialog::finished, [&] { finished = true; });
            login->Button1Click();
            waitFor([&finished] { return finished; }, 60000);
            // The start-up sequence begins as soon as the login dialog is gone.
            probe.start();
            sinceLogin.start();
            return login->result();
        }
        return QDialog::Rejected;  // the opening screens
    };

    Figures startup;
    std::unique_ptr<TForm1> form;
    for (int round = 0; round < kRounds; ++round) {
        form.reset();
        form = std::make_unique<TForm1>();
        bool done = false;
        QObject::connect(form.get(), &TForm1::startupFinished, [&] { done = true; });
        // Shown and painted first, so the probe sees what the sequence costs the window.
        form->resize(1400, 900);
        form->show();
        settle(100);
        form->FormCreate();
        waitFor([&done] { return done; }, 60000);
        startup.ms.push_back(sinceLogin.nsecsElapsed() / 1e6);
        startup.worstBlock = std::max(startup.worstBlock, probe.stopMs());
        settle(100);
    }
    std::printf("start-up sequence, login closed to done (7 steps, 3 banners): best %.1f ms, "
                "worst %.1f ms of %d (target < 500 ms); UI thread blocked at most %.1f ms "
                "(target <= 50 ms)\n",
                startup.best(), startup.worst(), kRounds, startup.worstBlock);

    NewItemsTab &tab = form->newItemsTab();
    Figures shown;
    for (int round = 0; round < kRounds; ++round) {
        form->sPageControl1->setCurrentWidget(form->sstoklistesi);
        settle(200);
        probe.start();
        QElapsedTimer t;
        t.start();
        form->sPageControl1->setCurrentWidget(form->syeniler);
        waitFor([&] { return !tab.isLoading(); }, 60000);
        QCoreApplication::processEvents();  // the re-attached grid painted
        shown.ms.push_back(t.nsecsElapsed() / 1e6);
        shown.worstBlock = std::max(shown.worstBlock, probe.stopMs());
    }
    std::printf("new-items tab shown to grid idle, %d items: best %.1f ms, worst %.1f ms of %d "
                "(target < 200 ms); UI thread blocked at most %.1f ms (target <= 50 ms)\n",
                form->YENILER.RecordCount(), shown.best(), shown.worst(), kRounds,
                shown.worstBlock);
    std::fflush(stdout);
    std::_Exit(0);  // the window and server need no orderly end here
}
