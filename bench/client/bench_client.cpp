// The client's own timings against the embedded server over a 100,000-item catalogue:
// login to an idle main window, stock searches of about 10,000 and 100,000 rows from Enter
// to the grid re-attached, and adding a basket line up to the reloaded basket. A probe
// timer on the UI thread reports the longest time the thread was blocked meanwhile. The
// server runs as bench_client_server, a process of its own, as a dealer's server does.
#include "application.h"
#include "basketlineeditor.h"
#include "clientheap.h"
#include "datagrid.h"
#include "dialogs.h"
#include "embeddedserver.h"
#include "formistekyeniu.h"
#include "girisformu.h"
#include "spinedit.h"
#include "stokayarintiu.h"
#include "uiprobe.h"
#include "unit1.h"

#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

int main(int argc, char **argv)
{
    ConfigureClientHeap();
    // Qt requires this attribute to be set before the application object is constructed, which is
    // why it comes first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TelvinApplication app(argc, argv);
    PrepareEmbeddedBrowser();
    // The item count is passed on to the server process and defaults to 100,000.
    const int items = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;

    QTemporaryDir folder;
    QElapsedTimer seedTimer;
    seedTimer.start();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server binary is expected next to this one. It gets the temporary folder and the item
    // count, and its stderr is forwarded to ours.
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_client_server"),
                 {folder.path(), QString::number(items)});
    // The loop waits until the server prints its port line or exits. Each wait is capped at one
    // second and then repeats, so a long seed has no overall time limit.
    while (server.state() != QProcess::NotRunning && !server.canReadLine())
        server.waitForReadyRead(1000);
    // A good line reads "rpc-port http-port". If the process exited without printing, the empty
    // line splits into one part, and the bench stops.
    const QList<QByteArray> ports = server.readLine().trimmed().split(' ');
    if (ports.size() != 2) {
        std::fprintf(stderr, "bench_client_server did not start\n");
        return 1;
    }
    EmbeddedServer::pointClientAt(quint16(ports[0].toUInt()), quint16(ports[1].toUInt()));
    // The timer started before the process was launched, so this figure covers the process start
    // as well as the seeding.
    std::printf("catalogue: %d items, seeded in %.1f s\n", items, seedTimer.elapsed() / 1000.0);

    LatencyProbe probe;
    QElapsedTimer sinceLogin;
    // Answers modal dialogs in place of a user. The login is filled in and submitted, the stock
    // detail is accepted with quantity 2, and every other dialog is rejected.
    DialogDriver() = [&](QDialog *dialog) -> int {
        if (auto *login = qobject_cast<Tgirisform *>(dialog)) {
            login->findChild<QLineEdit *>(QStringLiteral("adi"))->setText(QStringLiteral("DEMO"));
            login->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(QStringLiteral("1234"));
            bool finished = false;
            // Both the login-to-window timer and the block probe start only when the login dialog
            // finishes, so the login's own round trip is not counted.
            QObject::connect(login, &QDialog::finished, [&] {
                finished = true;
                sinceLogin.start();
                probe.start();
            });
            login->Button1Click();
            waitFor([&finished] { return finished; }, 60000);
            return login->result();
        }
        if (auto *detail = qobject_cast<Tstokayarinti *>(dialog)) {
            detail->FormShow();
            detail->adet->setValue(2);
            detail->ParcaliTus1Click();
            return detail->result();
        }
        return QDialog::Rejected;
    };

    TForm1 form;
    form.FormCreate();
    form.resize(1400, 900);
    form.show();
    QCoreApplication::processEvents();
    // This spans from the login dialog finishing to the first processed events after show. The
    // probe keeps running through the settle below so that it covers the start-up sequence too.
    const double toShown = sinceLogin.nsecsElapsed() / 1e6;
    settle(1500);  // the start-up sequence runs meanwhile
    const double loginBlock = probe.stopMs();
    std::printf("login to main window shown: %.1f ms (target < 300 ms); UI thread blocked at "
                "most %.1f ms during start-up (target <= 50 ms)\n",
                toShown, loginBlock);

    struct Search
    {
        const char *text;
        double targetMs;
        double blockTargetMs;
    };
    // Two search texts, each with its own time target and UI-block target in milliseconds. Per the
    // file comment, they give about 10,000 and 100,000 rows.
    for (const Search &s : {Search{"FK10", 300, 50}, Search{"FK1", 500, 30}}) {
        double best = 1e9, worstBlock = 0;
        int rows = 0;
        // Each text runs three times. The best time and the worst block are kept, and rows comes
        // from the last round.
        for (int round = 0; round < 3; ++round) {
            form.araedit->setText(QString::fromLatin1(s.text));
            probe.start();
            QElapsedTimer t;
            t.start();
            form.SpeedButton2->click();
            // The search box is disabled while a search runs and enabled again once the grid is
            // re-attached, so its enabled state marks the end of the measured span.
            waitFor([&] { return form.araedit->isEnabled(); }, 120000);
            const double ms = t.nsecsElapsed() / 1e6;
            worstBlock = std::max(worstBlock, probe.stopMs());
            best = std::min(best, ms);
            rows = form.stok.RecordCount();
            settle(100);
        }
        std::printf("search '%s': %d rows, Enter to grid re-attached %.0f ms (best of 3, %s %.0f "
                    "ms); UI thread blocked at most %.1f ms (%s %.0f ms)\n",
                    s.text, rows, best, best <= s.targetMs ? "under" : "OVER", s.targetMs,
                    worstBlock, worstBlock <= s.blockTargetMs ? "under" : "OVER",
                    s.blockTargetMs);
    }

    // This search first fills the grid, so the first five records exist to be opened.
    form.araedit->setText(QStringLiteral("FK10"));
    form.SpeedButton2->click();
    waitFor([&] { return form.araedit->isEnabled(); }, 60000);
    double addBest = 1e9;
    for (int i = 0; i < 5; ++i) {
        form.cxGrid1->setFocusedRecord(i);
        QElapsedTimer t;
        t.start();
        // OpenFromGrid raises the stock detail dialog, which the driver above answers at once with
        // quantity 2. The span therefore runs up to the basket being reloaded.
        form.lineEditor().OpenFromGrid(*form.cxGrid1, form.stok,
                                       BasketLineEditor::Source::StockList);
        addBest = std::min(addBest, t.nsecsElapsed() / 1e6);
    }
    std::printf("adding a line, double click to basket reloaded (dialog answered at once): "
                "%.1f ms (best of 5), basket %d lines\n",
                addBest, form.sepet.RecordCount());
    std::fflush(stdout);
    // Closing the server's standard input makes its read return zero, and it quits;
    // waitForFinished then lets it exit before this process ends.
    server.closeWriteChannel();
    server.waitForFinished();
    std::_Exit(0);  // the window needs no orderly end here
}
