/*
 * Seeds dealer accounts and drives a timed load of concurrent client sessions against a local
 * server, timing each call. addDealers must run against the storage the server reads before drive
 * starts, since drive signs in as BAYI-d / DEALERd with password 1234. drive starts one pool task
 * per dealer, and each task repeats a search, basket and order cycle until a shared stop flag is
 * set. Each task keeps its own latency list and merges it into a shared vector under a mutex once
 * it ends. The main thread sleeps for the run, sets stop, waits for every task, then sorts the
 * merged latencies to read the percentiles.
 */
#include "dealerload.h"

#include "baglantiu.h"
#include "dataset.h"
#include "proxim.h"
#include "serverconnection.h"
#include "storage.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

namespace DealerLoad {

void addDealers(Storage &storage)
{
    // One transaction wraps all kMaxDealers inserts. Dealer d gets account id 1000+d and a code
    // padded to three digits: d=7 gives 1007 and 120.90.007.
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
            // The id that insertUser answers is passed straight to bindMachine, so machine BAYI-d
            // is tied to the user just inserted.
            storage.bindMachine(QStringLiteral("BAYI-%1").arg(d), storage.insertUser(u));
        }
    });
}

Result drive(quint16 port, int dealers, int seconds, int timeoutMs)
{
    // Every dealer task reads stop between calls. failed and orders are counted across threads as
    // atomics, while ms is only written under mutex.
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::vector<double> ms;
    std::atomic<long> failed{0}, orders{0};
    // Each dealer task owns its connection, its latency list and its copy of the sign-in record.
    // Nothing else is shared except the atomics and the locked merge at the end.
    const auto dealer = [&](int d) {
        std::vector<double> mine;
        ServerConnection c;
        c.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        c.Params().SetValue(QStringLiteral("Port"), QString::number(port));
        c.Params().SetValue(QStringLiteral("CommunicationTimeout"), QString::number(timeoutMs));
        c.SetCredentials(QStringLiteral("BAYI-%1").arg(d), QStringLiteral("DEALER%1").arg(d),
                         QStringLiteral("1234"));
        TSonucBilgisi record;
        // Times one call including Open and Close. Only calls that return without throwing add a
        // latency, so the percentiles describe successful calls. On an exception the connection is
        // closed, only the first two failures across all dealers are printed, and the task pauses
        // 20 ms before going on.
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
        // Gives each call its own heap copy of the record fetched at sign-in.
        const auto copy = [&] {
            auto *r = new TSonucBilgisi;
            r->Kopyala(record);
            return r;
        };
        // Fetches the dealer's record first, since later calls read CARINO and Sirano from it. If
        // this call throws, record keeps its default state and the cycle still runs.
        call([&](TServerMethods1Client &p) {
            record.Kopyala(*p.BuyukGetir(QStringLiteral("BAYI-%1").arg(d)));
        });
        static const char *const words[] = {"FREN", "FILTRE", "DISK", "AMORTISOR", "BUJI"};
        // A cycle is three searches, three basket adds and one order. stop is checked before each
        // call, so the last cycle can end part way.
        for (int n = 0; !stop; ++n) {
            for (int s = 0; s < 3 && !stop; ++s)
                call([&](TServerMethods1Client &p) {
                    Dataset rows;
                    // The search word rotates with cycle, step and dealer: n=0, s=1, d=3 gives
                    // (0+1+3)%5 = 4, so BUJI.
                    p.StokAraGetir(QLatin1String(words[(n + s + d) % 5]), copy()).AssignTo(rows);
                });
            for (int a = 0; a < 3 && !stop; ++a)
                call([&](TServerMethods1Client &p) {
                    // The third argument runs from 1 to 300: n=2, a=1, d=5 gives 1 + (6+1+5)%300 =
                    // 13.
                    p.SepetEkle2(copy(), record.CARINO(), 1 + (n * 3 + a + d) % 300, {}, {}, 1,
                                 20, 10, 0, record.Sirano(), 0, 0, 0, 0);
                });
            call([&](TServerMethods1Client &p) {
                // orders counts only the calls where SiparisKaydet answered true.
                if (p.SiparisKaydet(copy(), record.CARINO(), 2, 1, QStringLiteral("yük"),
                                    record.Sirano(), 1))
                    ++orders;
            });
        }
        // The merge happens once per dealer, after its loop ends, so the lock is taken once for
        // each dealer.
        std::lock_guard<std::mutex> lock(mutex);
        ms.insert(ms.end(), mine.begin(), mine.end());
    };
    QThreadPool pool;
    // One thread per dealer, so all dealers run at once instead of queueing behind each other.
    pool.setMaxThreadCount(dealers);
    QList<QFuture<void>> running;
    QElapsedTimer wall;
    wall.start();
    for (int d = 1; d <= dealers; ++d)
        running << QtConcurrent::run(&pool, dealer, d);
    // The run is timed by sleeping. wall keeps running through waitForFinished, so elapsed
    // includes finishing the calls in flight, each bounded by timeoutMs.
    QThread::sleep(unsigned(seconds));
    stop = true;
    for (auto &f : running)
        f.waitForFinished();
    const double elapsed = wall.elapsed() / 1000.0;
    std::sort(ms.begin(), ms.end());
    Result r;
    if (!ms.empty()) {
        // Successful calls are divided by that whole elapsed time.
        r.callsPerSecond = ms.size() / elapsed;
        // Percentiles are read from the sorted list by index. With 1000 latencies, p50 is ms[500]
        // and p99 is ms[990]. The min keeps the index inside the list: with 1 latency the index is
        // 0.
        r.p50 = ms[ms.size() / 2];
        r.p99 = ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))];
        r.slowest = ms.back();
    }
    // calls counts only successful calls; failed holds the ones that threw.
    r.calls = long(ms.size());
    r.failed = failed;
    r.orders = orders;
    return r;
}

}  // namespace DealerLoad
