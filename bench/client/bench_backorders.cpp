// A focus change in the back-order grid until the footer of the newly focused line is
// filled (one open of the shared connection, one SiparisAytintisiDip, one close), against
// the server in this process over loopback. The reference is the same open/call/close
// with KayanYaziGetir (one setting read), measured in the same run.
#include "application.h"
#include "bakiyesiparisleru.h"
#include "clientheap.h"
#include "datagrid.h"
#include "embeddedserver.h"
#include "proxim.h"
#include "serverconnection.h"
#include "utils.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Percentile summary of one series of timings, all in milliseconds.
struct Figures
{
    double p50, p99, max;
};

// Sorts its own copy of the samples, since the vector is taken by value, and reads each quantile
// at index q times the count, capped at the last element. With 2000 samples, p50 is sorted element
// 1000 and p99 is element 1980. The series must hold at least one sample.
Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * ms.size()))]; };
    return {at(0.50), at(0.99), ms.back()};
}

}  // namespace

int main(int argc, char **argv)
{
    ConfigureClientHeap();
    TelvinApplication app(argc, argv);
    // The round count comes from the first argument and is 2000 when none is given.
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;

    QTemporaryDir folder;
    EmbeddedServer server;
    // The server runs inside this process over the temporary folder; on failure its error text
    // goes to stderr and the bench exits with 1.
    if (!server.start(folder.path(), 20000)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    ServerConnection bagc;
    bagc.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    bagc.Params().SetValue(QStringLiteral("Port"), QString::number(server.rpcPort()));
    bagc.SetCredentials(GetComputerId(), QStringLiteral("DEMO"), QStringLiteral("1234"));
    TSonucBilgisi bilgi;
    // One open fetches this computer's user record with BuyukGetir into bilgi and sets the
    // password on it. The connection is closed again, so every later call below opens it itself.
    bagc.Open();
    {
        TServerMethods1Client proxy(bagc.DBXConnection());
        bilgi.Kopyala(*proxy.BuyukGetir(GetComputerId()));
        bilgi.SetSIFRE(QStringLiteral("1234"));
    }
    bagc.Close();

    // The window keeps raw pointers to the connection and the user record, so bagc and bilgi must
    // outlive it.
    Tbakiyesiparisler window;
    window.bagim = &bagc;
    window.bilgi = &bilgi;
    window.ApplyUserType(bilgi.MusteriTipi(), Tbakiyesiparisler::Placement::Tab);
    // The back-order lines are loaded before the window is shown; rows is read from bakiyesepet
    // after that.
    window.BakiyeAlalim();
    window.resize(1284, 636);
    window.show();
    QCoreApplication::processEvents();
    const int rows = window.bakiyesepet.RecordCount();
    // Each round focuses record (i + 1) % rows, so the focus moves only if there are at least two
    // lines. With 3 lines the records go 1, 2, 0, 1, and so on; with 1 line it would always be
    // record 0.
    if (rows < 2) {
        std::fprintf(stderr, "the demo dealer has %d back-order lines\n", rows);
        return 1;
    }

    std::vector<double> focus, echo;
    focus.reserve(size_t(rounds));
    echo.reserve(size_t(rounds));
    for (int i = 0; i < rounds; ++i) {
        // Clearing the footer first lets the empty-text check below prove that this focus change
        // filled it. The check runs right after setFocusedRecord returns, with no event processing
        // in between.
        window._sipdurun->clear();
        QElapsedTimer t;
        t.start();
        window.cxGrid2->setFocusedRecord((i + 1) % rows);
        focus.push_back(t.nsecsElapsed() / 1e6);
        if (window._sipdurun->text().isEmpty()) {
            std::fprintf(stderr, "the footer was not filled\n");
            return 1;
        }
        QCoreApplication::processEvents();  // the repaint, outside the measured span

        // Reference span: the same open, call and close as the footer path, but around a single
        // setting read.
        t.restart();
        bagc.Open();
        {
            TServerMethods1Client proxy(bagc.DBXConnection());
            proxy.KayanYaziGetir();
        }
        bagc.Close();
        echo.push_back(t.nsecsElapsed() / 1e6);
    }
    const Figures f = figures(focus);
    const Figures e = figures(echo);
    // The ratio compares the two p99 values from the same run. footerLoads() is reported next to
    // the number of focus changes.
    std::printf("back-order focus change to footer filled (%d lines, %d changes): p50 %.2f ms, "
                "p99 %.2f ms (target < 30 ms), max %.2f ms; %d footer calls\n",
                rows, rounds, f.p50, f.p99, f.max, window.footerLoads());
    std::printf("reference open + KayanYaziGetir + close: p50 %.2f ms, p99 %.2f ms; "
                "ratio p99 %.2f\n",
                e.p50, e.p99, f.p99 / e.p99);
    std::fflush(stdout);
    // _Exit skips destructors and does not flush stdio buffers, so the explicit fflush above it is
    // needed for the output to appear.
    std::_Exit(0);
}
