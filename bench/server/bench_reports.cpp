// The sales reports on a distributor's volume: 1,000,000 order lines over three years, 20
// representatives with 50 accounts each. Measures one representative's month of orders taken
// and of stocks sold: the server's method (query and answer table) and the query alone with
// its index against the same query with the orders table read without any index, in one
// run; then the reports window from "Göster" to grid and chart drawn.
// Usage: bench_reports [database]   (default: bench-reports.db beside the program, reused)
#include "baglantiu.h"
#include "datagrid.h"
#include "datepicker.h"
#include "distributormethods.h"
#include "distributorservice.h"
#include "methodregistry.h"
#include "raporformu.h"
#include "rpcserver.h"
#include "serverconnection.h"
#include "sqlitestorage.h"
#include "tabcontrol.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kReps = 20;
constexpr int kAccounts = 1000;
constexpr int kStocks = 20000;
constexpr int kLines = 1000000;
// A dealer's order holds a few lines (the demo's hold one to five).
constexpr int kLinesPerOrder = 4;
constexpr int kDays = 3 * 365;
constexpr int kRuns = 15;

const QString kUser = QStringLiteral("TEMSILCI");
const QString kPassword = QStringLiteral("1234");

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *s = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &s, nullptr), db, sql);
    return s;
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

// The schema through the server's own storage, the rows in one transaction with prepared
// statements. Order totals are the sums of their lines, as the server keeps them.
void generate(const QString &path, SqliteStorage &storage)
{
    for (int r = 1; r <= kReps; ++r)
        storage.insertSalesRep({0, QStringLiteral("Temsilci %1").arg(r, 2, 10, QLatin1Char('0')),
                                QString(), QString()});
    UserRecord rep;
    rep.name = kUser;
    rep.password = kPassword;
    rep.role = 1;
    rep.repId = 1;
    storage.insertUser(rep);

    sqlite3 *db = nullptr;
    check(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    exec(db, "PRAGMA synchronous=OFF; BEGIN");
    sqlite3_stmt *account = prepare(db, "INSERT INTO account(id, code, name, rep_id) "
                                        "VALUES (?,?,?,?)");
    for (int a = 1; a <= kAccounts; ++a) {
        const QByteArray code = QStringLiteral("120.%1").arg(a, 5, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("Bayi %1 Otomotiv").arg(a).toUtf8();
        sqlite3_bind_int(account, 1, a);
        sqlite3_bind_text(account, 2, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(account, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(account, 4, (a - 1) % kReps + 1);
        check(sqlite3_step(account), db, "account");
        sqlite3_reset(account);
    }
    sqlite3_stmt *stock = prepare(db, "INSERT INTO stock(id, code, name, finish_code, "
                                      "main_group, price) VALUES (?,?,?,?,?,?)");
    std::vector<double> prices(kStocks + 1);
    QRandomGenerator random(20260101);
    for (int s = 1; s <= kStocks; ++s) {
        prices[size_t(s)] = 5 + random.bounded(200000) / 100.0;
        const QByteArray code = QStringLiteral("PRC-%1").arg(s, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("Parça %1 Fren Balatası").arg(s).toUtf8();
        sqlite3_bind_int(stock, 1, s);
        sqlite3_bind_text(stock, 2, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stock, 3, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stock, 4, code.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stock, 5, s % 2 ? "FREN" : "MOTOR", -1, SQLITE_STATIC);
        sqlite3_bind_double(stock, 6, prices[size_t(s)]);
        check(sqlite3_step(stock), db, "stock");
        sqlite3_reset(stock);
    }
    sqlite3_stmt *order = prepare(db, "INSERT INTO sales_order(id, account_id, date, status, "
                                      "gross, discount, net, tax) VALUES (?,?,?,?,?,?,?,?)");
    sqlite3_stmt *line = prepare(
        db, "INSERT INTO order_line(order_id, basket_line_id, stock_id, quantity, unit_price, "
            "first_price, vat, disc1, disc2, disc3, disc4, gross, discount, net_unit, net, tax) "
            "VALUES (?,?,?,?,?,?,20,10,0,0,0,?,?,?,?,?)");
    const double firstDay = dateToDayNumber(QDate::currentDate()) - kDays + 1;
    for (int o = 1; o <= kLines / kLinesPerOrder; ++o) {
        double gross = 0, net = 0, tax = 0;
        for (int l = 0; l < kLinesPerOrder; ++l) {
            const int s = 1 + int(random.bounded(kStocks));
            const double quantity = 1 + random.bounded(10);
            const double g = std::round(quantity * prices[size_t(s)] * 100) / 100;
            const double n = std::round(g * 90) / 100;
            const double t = std::round(n * 20) / 100;
            sqlite3_bind_int(line, 1, o);
            sqlite3_bind_int(line, 2, (o - 1) * kLinesPerOrder + l + 1);
            sqlite3_bind_int(line, 3, s);
            sqlite3_bind_double(line, 4, quantity);
            sqlite3_bind_double(line, 5, prices[size_t(s)]);
            sqlite3_bind_double(line, 6, prices[size_t(s)]);
            sqlite3_bind_double(line, 7, g);
            sqlite3_bind_double(line, 8, g - n);
            sqlite3_bind_double(line, 9, n / quantity);
            sqlite3_bind_double(line, 10, n);
            sqlite3_bind_double(line, 11, t);
            check(sqlite3_step(line), db, "line");
            sqlite3_reset(line);
            gross += g;
            net += n;
            tax += t;
        }
        sqlite3_bind_int(order, 1, o);
        sqlite3_bind_int(order, 2, 1 + int(random.bounded(kAccounts)));
        sqlite3_bind_double(order, 3, firstDay + random.bounded(kDays));
        sqlite3_bind_int(order, 4, 2 + int(random.bounded(6)));
        sqlite3_bind_double(order, 5, std::round(gross * 100) / 100);
        sqlite3_bind_double(order, 6, std::round((gross - net) * 100) / 100);
        sqlite3_bind_double(order, 7, std::round(net * 100) / 100);
        sqlite3_bind_double(order, 8, std::round(tax * 100) / 100);
        check(sqlite3_step(order), db, "order");
        sqlite3_reset(order);
    }
    for (sqlite3_stmt *s : {account, stock, order, line})
        sqlite3_finalize(s);
    exec(db, "COMMIT");
    sqlite3_close(db);
}

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Runs each of `runs` once to warm up, then kRuns times in a row; returns each one's median
// in milliseconds. In a row, so a full scan between two runs of the indexed query does not
// leave it the cold caches that repeated use of a report would not see.
std::vector<double> measure(const std::vector<std::function<void()>> &runs)
{
    std::vector<double> out;
    for (const auto &run : runs) {
        run();
        std::vector<double> ms;
        for (int round = 0; round < kRuns; ++round) {
            QElapsedTimer timer;
            timer.start();
            run();
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        out.push_back(median(ms));
    }
    return out;
}

double g_sink = 0;  // what the reads add up to, so they are not optimised away

// Steps through every row of a prepared query and reads each column. The statement is kept
// and reset, as the server keeps its statements.
int runQuery(sqlite3_stmt *s, double from, double to)
{
    sqlite3_reset(s);
    sqlite3_bind_int(s, 1, 1);
    sqlite3_bind_double(s, 2, from);
    sqlite3_bind_double(s, 3, to);
    int rows = 0;
    double sink = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Each value in its own type, as the server reads an answer.
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
            switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: sink += double(sqlite3_column_int64(s, c)); break;
            case SQLITE_FLOAT: sink += sqlite3_column_double(s, c); break;
            case SQLITE_TEXT: sink += sqlite3_column_bytes(s, c); break;
            default: break;
            }
        }
        ++rows;
    }
    g_sink += sink;
    return rows;
}

QStringList queryPlan(sqlite3 *db, const QByteArray &sql)
{
    sqlite3_stmt *s = prepare(db, ("EXPLAIN QUERY PLAN " + sql).constData());
    QStringList steps;
    while (sqlite3_step(s) == SQLITE_ROW)
        steps << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 3)));
    sqlite3_finalize(s);
    return steps;
}

// The same query with the orders table read without any of its indexes.
QByteArray withoutIndex(QByteArray sql)
{
    return sql.replace("FROM sales_order o ", "FROM sales_order o NOT INDEXED ")
        .replace("JOIN sales_order o ON", "JOIN sales_order o NOT INDEXED ON");
}

// Clicks "Göster" and returns the milliseconds until the window has loaded, drawn and has
// nothing left to do.
double showReport(Traporform &w)
{
    QElapsedTimer timer;
    timer.start();
    w.Button1->click();
    bool idle = false;
    QTimer::singleShot(0, [&] { idle = true; });
    w.repaint();
    while (!idle)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const QString path =
        argc > 1 ? QString::fromLocal8Bit(argv[1])
                 : QCoreApplication::applicationDirPath()
                       + QStringLiteral("/bench-reports-%1.db").arg(kLinesPerOrder);
    const bool fresh = !QFile::exists(path);
    SqliteStorage storage(path);
    if (fresh) {
        QElapsedTimer seed;
        seed.start();
        generate(path, storage);
        std::printf("generated %d order lines in %.1f s (kept in %s)\n", kLines,
                    seed.elapsed() / 1000.0, qPrintable(path));
    }
    const auto user = storage.userByName(kUser);
    if (!user) {
        std::fprintf(stderr, "%s holds no bench data\n", qPrintable(path));
        return 1;
    }
    TSonucBilgisi session;
    session.SetSirano(user->id);
    session.SetADI(kUser);
    session.SetSIFRE(kPassword);

    const QDate today = QDate::currentDate();
    const double to = dateToDayNumber(today);
    const double from = dateToDayNumber(today.addMonths(-1).addDays(1));

    QTemporaryDir outbox;
    DistributorService service(storage, {outbox.path(), 1});
    int orders = 0, stocks = 0;
    const std::vector<double> server = measure({
        [&] { orders = service.RaporAlinanSiparisler(&session, from, to)->RecordCount(); },
        [&] { stocks = service.RaporEnCokSatilanStoklar(&session, from, to)->RecordCount(); },
    });
    std::printf("one representative's month: %d orders, %d stocks sold\n", orders, stocks);
    std::printf("server RaporAlinanSiparisler    median %.2f ms\n", server[0]);
    std::printf("server RaporEnCokSatilanStoklar median %.2f ms\n", server[1]);

    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), db,
          "open");
    exec(db, "PRAGMA mmap_size=1073741824");  // as the server reads its database
    bool plansUseIndex = true;
    const QByteArray queries[] = {SqliteStorage::ordersTakenQuery(),
                                  SqliteStorage::stocksSoldQuery()};
    const char *names[] = {"orders taken", "stocks sold"};
    for (int q = 0; q < 2; ++q) {
        const QStringList plan = queryPlan(db, queries[q]);
        std::printf("plan of %s: %s\n", names[q], qPrintable(plan.join(QStringLiteral(" | "))));
        // No step may read the whole orders or lines table.
        for (const QString &step : plan)
            if (step.startsWith(QLatin1String("SCAN o"))
                || step.startsWith(QLatin1String("SCAN l")))
                plansUseIndex = false;
        plansUseIndex = plansUseIndex
            && plan.join(u' ').contains(QLatin1String("sales_order_account_date"));
        sqlite3_stmt *indexed = prepare(db, queries[q].constData());
        sqlite3_stmt *scanned = prepare(db, withoutIndex(queries[q]).constData());
        const std::vector<double> ms = measure({
            [&] { runQuery(indexed, from, to); },
            [&] { runQuery(scanned, from, to); },
        });
        sqlite3_finalize(indexed);
        sqlite3_finalize(scanned);
        std::printf("query %s: with index median %.2f ms | without index median %.2f ms | "
                    "%.1fx faster\n",
                    names[q], ms[0], ms[1], ms[1] / ms[0]);
    }
    sqlite3_close(db);

    // The window over the wire, as a representative uses it.
    MethodRegistry registry;
    DistributorMethods::registerAll(registry, service);
    RpcServer rpc(registry);
    if (!rpc.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "no server for the window\n");
        return 1;
    }
    ServerConnection c;
    c.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    c.Params().SetValue(QStringLiteral("Port"), QString::number(rpc.serverPort()));
    // The window's connection signs in as the representative, from a machine of his.
    const QString machine = QStringLiteral("BENCH-TEMSILCI-PC");
    storage.bindMachine(machine, user->id);
    c.SetCredentials(machine, kUser, kPassword);
    Traporform w;
    w.bag = c.CloneConnection();
    w.sbilgi = &session;
    w.resize(1366, 768);
    w.show();
    w.tarih1->setDate(today.addMonths(-1).addDays(1));
    w.tarih2->setDate(today);
    for (QWidget *tab : {w.tabsiparis, w.tabstok}) {
        w.PageControl1->setCurrentWidget(tab);
        std::vector<double> ms;
        for (int i = 0; i < kRuns; ++i)
            ms.push_back(showReport(w));
        std::printf("window \"Göster\" to grid and chart idle (%s): median %.1f ms, "
                    "worst %.1f ms\n",
                    tab == w.tabsiparis ? "Alınan Siparişler" : "Satılan Stoklar", median(ms),
                    *std::max_element(ms.begin(), ms.end()));
    }
    if (!plansUseIndex) {
        std::printf("a report's plan reads a whole table\n");
        return 1;
    }
    return 0;
}
