/*
 * Drives the reports window against a local test server. window() signs a connection in as a given
 * machine, keeps the session the server returns, and hands the window a cloned connection and that
 * session. show() picks a tab, sets both date pickers and clicks the button that loads that tab.
 * The tests compare the loaded datasets with the grids' groups, footers and header filters, with
 * the charts' points and bars, and with files written through ExcelSaver, whose chooser each test
 * replaces and cleanup() clears. A fresh HookRecorder per test collects the message requests the
 * window makes, so an empty list means no message box was asked for.
 */
#include "baglantiu.h"
#include "datagrid.h"
#include "datepicker.h"
#include "excelsaver.h"
#include "gridexportcheck.h"
#include "gridproxymodel.h"
#include "hookrecorder.h"
#include "numberformat.h"
#include "openwithretry.h"
#include "proxim.h"
#include "raporformu.h"
#include "reportcharts.h"
#include "serverconnection.h"
#include "tabcontrol.h"
#include "testserver.h"
#include "warnings.h"
#include "xlsxreadback.h"

#include <QBarSet>
#include <QImage>
#include <QLineSeries>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Machine names passed to window(); each signs in as a different representative, so the orders
// report holds only that one's rows.
const QString kRep1 = QStringLiteral("DEMO-TEMSILCI1-PC");  // SATICI1
const QString kRep2 = QStringLiteral("DEMO-TEMSILCI2-PC");  // SATICI2

// Adds the field over every record in dataset order; an empty dataset gives 0, which the
// empty-report footers are checked against through amount(0).
double sumOf(const Dataset &data, const char *field)
{
    double sum = 0;
    for (int r = 0; r < data.RecordCount(); ++r)
        sum += data.FieldByName(QLatin1String(field)).floatAt(r);
    return sum;
}

// Formats with kAmountFormat so footer text can be compared as strings with a total computed here,
// rather than parsing the footer back into a number.
QString amount(double v)
{
    return FormatFloat(kAmountFormat, v);
}

// Sums only the y values; the x positions play no part, so this checks the chart's total, not
// which day an amount falls on.
double seriesSum(const QLineSeries &series)
{
    double sum = 0;
    for (const QPointF &p : series.points())
        sum += p.y();
    return sum;
}

}  // namespace

// "Raporlar" against the distributor's server: both reports over a range, their groups and
// footers, empty and reversed ranges, the charts beside the grids and their pictures.
class TestRaporform : public QObject
{
    Q_OBJECT

    TestServer m_server;
    // Template connection: window() opens it once to fetch the session, closes it and gives the
    // window a clone, so changing the clone's port in unreachableServerKeepsTheReport leaves this
    // one pointing at the test server.
    ServerConnection m_bagc;
    // Recreated in init() and dropped in cleanup(), so messages() holds only what the current test
    // row produced.
    std::unique_ptr<HookRecorder> m_hooks;
    // Kept here because the window gets only a raw pointer in sbilgi; it must outlive the window
    // and is replaced on each window() call.
    std::unique_ptr<TSonucBilgisi> m_session;
    // Target folder for workbooks and pictures; tests remove what they write, so
    // chartSavedAsPicture can expect the folder empty when nothing was saved.
    QTemporaryDir m_dir;

    std::unique_ptr<Traporform> window(const QString &machine)
    {
        // Signed in as the machine's user, as the login leaves the connection.
        m_server.connect(m_bagc, machine);
        m_bagc.Open();
        TServerMethods1Client proxy(m_bagc.DBXConnection());
        m_session = std::make_unique<TSonucBilgisi>();
        // The window's session is what BuyukGetir returns for this machine, held in m_session.
        m_session->Kopyala(*proxy.BuyukGetir(machine));
        // Closed before cloning; the window works only through the clone in bag.
        m_bagc.Close();
        auto w = std::make_unique<Traporform>();
        w->bag = m_bagc.CloneConnection();
        w->sbilgi = m_session.get();
        w->show();
        // QVERIFY returns from the enclosing function on failure, and window() must return a
        // value, so it sits in a void lambda: a failure is recorded and only the lambda returns.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(w.get())); }();
        return w;
    }

    // Order matters: the tab is chosen first because Button1 loads only the current tab's report,
    // and the dates must be set before the click that reads them.
    static void show(Traporform &w, QWidget *tab, const QDate &from, const QDate &to)
    {
        w.PageControl1->setCurrentWidget(tab);
        w.tarih1->setDate(from);
        w.tarih2->setDate(to);
        QTest::mouseClick(w.Button1, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // Turkish default locale, so the separators in formatted footers and in amount() agree.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        // Shortens OpenRetry's wait between attempts so the unreachable-server test does not sit
        // through the real delays.
        OpenRetry::setDelayForTesting(1);
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        // Points the template connection at the test server's RPC port; clones made in window()
        // inherit it.
        m_bagc.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        m_bagc.Params().SetValue(QStringLiteral("Port"), QString::number(m_server.rpcPort()));
    }
    void init()
    {
        failOnUnexpectedWarnings();
        m_hooks = std::make_unique<HookRecorder>();
    }
    void cleanup()
    {
        // Clears the chooser so a lambda capturing a finished test's locals is never called again.
        ExcelSaver::setChooser({});
        m_hooks.reset();
    }

    void ordersTakenPerRepresentative_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::newRow("first representative") << kRep1;
        QTest::newRow("second representative") << kRep2;
    }
    void ordersTakenPerRepresentative()
    {
        QFETCH(QString, machine);
        auto w = window(machine);
        QCOMPARE(w->windowTitle(), QString("Raporlar"));
        QVERIFY(w->isMaximized());
        QCOMPARE(w->tarih1->date(), QDate::currentDate());
        QCOMPARE(w->tarih2->date(), QDate::currentDate());
        QCOMPARE(w->PageControl1->currentWidget(), w->tabsiparis);

        // The range spans 121 days, today included; the server's data must hold orders in it for
        // the next checks.
        const QDate from = QDate::currentDate().addDays(-120);
        show(*w, w->tabsiparis, from, QDate::currentDate());
        QVERIFY(m_hooks->messages().isEmpty());
        const Dataset &rows = w->siparis;
        QVERIFY(rows.RecordCount() > 0);
        // Only the caller's own orders: one group, his, collapsed over its footer.
        for (int r = 0; r < rows.RecordCount(); ++r)
            QCOMPARE(rows.FieldByName("SATICIADI").stringAt(r), m_session->SaticiAdi());
        DataGrid &g = *w->cxGrid1;
        GridProxyModel &shown = *g.proxyModel();
        // Collapsed, the grid shows exactly the group's header and footer, hence two rows.
        QCOMPARE(g.groupCount(), 1);
        QVERIFY(shown.groupText(0).contains(m_session->SaticiAdi()));
        QVERIFY(!shown.isGroupExpanded(0));
        QCOMPARE(g.rowCount(), 2);
        QCOMPARE(shown.kindAt(0), GridProxyModel::RowKind::GroupHeader);
        QCOMPARE(shown.kindAt(1), GridProxyModel::RowKind::GroupFooter);
        const double total = sumOf(rows, "TUTAR");
        // The footer row holds the sum in the TUTAR column and the record count in the TARIH
        // column; the grid footers repeat both.
        QCOMPARE(shown.index(1, g.columnIndex("TUTAR")).data().toString(), amount(total));
        QCOMPARE(shown.index(1, g.columnIndex("TARIH")).data().toString(),
                 QString::number(rows.RecordCount()));
        QCOMPARE(g.footerText("TUTAR"), amount(total));
        QCOMPARE(g.footerText("TARIH"), QString::number(rows.RecordCount()));
        g.expandAll();
        // Expanded, every record shows between the header and the footer, so two more rows than
        // records.
        QCOMPARE(g.rowCount(), rows.RecordCount() + 2);

        // The chart: every day of the range, summing to the grid's total.
        const QLineSeries &series = *w->siparisgrafik->series();
        // One point per day, empty days included: daysTo gives 120 for this range, plus today
        // makes 121 points.
        QCOMPARE(series.count(), int(from.daysTo(QDate::currentDate())) + 1);
        // Compared within 0.005 because float sums taken in a different order can differ in the
        // last digits.
        QVERIFY(qAbs(seriesSum(series) - total) < 0.005);

        // A header filter narrows the chart with the grid.
        const QString account = rows.FieldByName("CARIADI").stringAt(0);
        // Filtering on the first record's account keeps at least that record, so recordCount must
        // stay above zero while the chart follows summary 0.
        g.setColumnFilter("CARIADI", {account});
        QVERIFY(g.recordCount() > 0);
        QVERIFY(qAbs(seriesSum(series) - g.summaryValue(0)) < 0.005);
        double filtered = 0;
        for (int r = 0; r < rows.RecordCount(); ++r)
            if (rows.FieldByName("CARIADI").stringAt(r) == account)
                filtered += rows.FieldByName("TUTAR").floatAt(r);
        // The filtered total recomputed by hand from the dataset.
        QVERIFY(qAbs(g.summaryValue(0) - filtered) < 0.005);

        // "Göster" on the orders tab leaves the stocks tab as it was.
        QCOMPARE(w->stok.RecordCount(), 0);
    }

    void stocksSoldFootersAndTopTen()
    {
        auto w = window(kRep1);
        show(*w, w->tabstok, QDate::currentDate().addDays(-120), QDate::currentDate());
        const Dataset &rows = w->stok;
        QVERIFY(rows.RecordCount() > 0);
        QCOMPARE(w->siparis.RecordCount(), 0);  // the orders tab was not loaded
        DataGrid &g = *w->cxGrid2;
        // Each of the four amount columns sums to its footer.
        for (const char *f : {"MIKTAR", "NETTUTAR", "TLVERGI", "TUTAR"})
            QCOMPARE(g.footerText(f), amount(sumOf(rows, f)));

        // "Excel Kaydet" of the stocks: every row with its values.
        ExcelSaver::setChooser([&](QWidget *, const QString &) {
            // The name is given without suffix; the saver adds ".xlsx", which is the file checked
            // next.
            return m_dir.filePath("stoklar");
        });
        QTest::mouseClick(w->stokexcel, Qt::LeftButton);
        // The list holds each difference between the grid and the workbook, pairing sheet headings
        // with grid fields; empty means they match.
        const QStringList exported = exportDiffers(
            g, m_dir.filePath("stoklar.xlsx"),
            {{"Barkod", "BARKOD"}, {"Adı", "ADI"}, {"Miktar", "MIKTAR"},
             {"Net Tutar", "NETTUTAR"}, {"Vergi", "TLVERGI"}, {"Tutar", "TUTAR"}});
        QVERIFY2(exported.isEmpty(), qPrintable(exported.join(u'\n')));
        // Removed so later tests find the folder empty.
        QFile::remove(m_dir.filePath("stoklar.xlsx"));

        // The chart: the ten largest amounts, the largest on top (appended last).
        std::vector<double> amounts;
        for (int r = 0; r < rows.RecordCount(); ++r)
            amounts.push_back(rows.FieldByName("TUTAR").floatAt(r));
        // Sorted largest first and cut to at most kStocks; with fewer stocks, all stay.
        std::sort(amounts.begin(), amounts.end(), std::greater<double>());
        amounts.resize(std::min<size_t>(amounts.size(), TopStocksChart::kStocks));
        const QBarSet &bars = *w->stokgrafik->amounts();
        QCOMPARE(bars.count(), int(amounts.size()));
        QCOMPARE(w->stokgrafik->categories().size(), bars.count());
        // Bars are appended smallest first, so the i-th largest sits at count-1-i: with three
        // bars, index 2 holds the largest.
        for (int i = 0; i < bars.count(); ++i)
            QCOMPARE(bars.at(bars.count() - 1 - i), amounts[size_t(i)]);
        // Two stocks never read the same: each label starts with the stock's code.
        const QStringList labels = w->stokgrafik->categories();
        // A set as large as the list means no label repeats.
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        QSet<QString> codes;
        for (int r = 0; r < rows.RecordCount(); ++r)
            codes.insert(rows.FieldByName("BARKOD").stringAt(r));
        for (const QString &label : labels)
            QVERIFY2(codes.contains(label.section(u' ', 0, 0)), qPrintable(label));

        // Filtered to one stock, the chart holds that stock alone.
        const QString name = rows.FieldByName("ADI").stringAt(rows.RecordCount() - 1);
        g.setColumnFilter("ADI", {name});
        QCOMPARE(bars.count(), g.recordCount());
        double sum = 0;
        for (int i = 0; i < bars.count(); ++i)
            sum += bars.at(i);
        QVERIFY(qAbs(sum - g.summaryValue(3)) < 0.005);
    }

    void emptyReports_data()
    {
        // Offsets in days from today; chartDays is the number of chart points expected.
        QTest::addColumn<int>("fromDays");
        QTest::addColumn<int>("toDays");
        QTest::addColumn<int>("chartDays");
        // Thirty and thirty-one days ahead: two days with no orders, so two zero points.
        QTest::newRow("range without orders") << 30 << 31 << 2;
        // From today back to 120 days ago, start after end, gives a chart with no points at all.
        QTest::newRow("start after end") << 0 << -120 << 0;
    }
    void emptyReports()
    {
        QFETCH(int, fromDays);
        QFETCH(int, toDays);
        QFETCH(int, chartDays);
        auto w = window(kRep1);
        const QDate today = QDate::currentDate();
        // Both tabs are loaded with the same range before anything is checked.
        for (QWidget *tab : {w->tabsiparis, w->tabstok})
            show(*w, tab, today.addDays(fromDays), today.addDays(toDays));
        QVERIFY(m_hooks->messages().isEmpty());
        QCOMPARE(w->siparis.RecordCount(), 0);
        QCOMPARE(w->stok.RecordCount(), 0);
        QCOMPARE(w->cxGrid1->groupCount(), 0);
        QCOMPARE(w->cxGrid1->footerText("TUTAR"), amount(0));
        // The TARIH footer counts records, so it reads a plain 0.
        QCOMPARE(w->cxGrid1->footerText("TARIH"), QString("0"));
        for (const char *f : {"MIKTAR", "NETTUTAR", "TLVERGI", "TUTAR"})
            QCOMPARE(w->cxGrid2->footerText(f), amount(0));
        QCOMPARE(w->siparisgrafik->series()->count(), chartDays);
        QCOMPARE(seriesSum(*w->siparisgrafik->series()), 0.0);
        QCOMPARE(w->stokgrafik->amounts()->count(), 0);
        // The empty charts' amount axes read 0 and 1, not 0,0,0,1,1,1.
        for (ReportChartView *chart : {static_cast<ReportChartView *>(w->siparisgrafik),
                                       static_cast<ReportChartView *>(w->stokgrafik)}) {
            QList<QAbstractAxis *> axes = chart->chart()->axes();
            int amountAxes = 0;
            for (QAbstractAxis *a : axes) {
                auto *values = qobject_cast<QValueAxis *>(a);
                if (!values)
                    continue;
                ++amountAxes;
                QCOMPARE(values->max(), 1.0);
                QCOMPARE(values->tickCount(), 2);
            }
            QCOMPARE(amountAxes, 1);
        }
    }

    void unreachableServerKeepsTheReport()
    {
        auto w = window(kRep1);
        show(*w, w->tabsiparis, QDate::currentDate().addDays(-120), QDate::currentDate());
        const int rows = w->siparis.RecordCount();
        const QString total = w->cxGrid1->footerText("TUTAR");
        QVERIFY(rows > 0);
        // Nothing listens on the window's connection any more.
        QTcpServer closed;
        // Listening on port 0 takes a free port; closing it leaves a port nothing listens on, so
        // connections are refused.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        // Only the window's clone moves; m_bagc stays on the test server.
        w->bag->Params().SetValue(QStringLiteral("Port"), QString::number(port));
        show(*w, w->tabsiparis, QDate::currentDate(), QDate::currentDate());
        // Each attempt says why it failed; no closing dialog, and the report stays.
        QCOMPARE(m_hooks->messages().size(), OpenRetry::kAttempts);
        for (const MessageRequest &m : m_hooks->messages())
            QCOMPARE(m.kind, MessageRequest::Kind::PlainBox);
        // The rows and footer from the earlier load stay.
        QCOMPARE(w->siparis.RecordCount(), rows);
        QCOMPARE(w->cxGrid1->footerText("TUTAR"), total);
    }

    void excelHoldsEveryOrderOfCollapsedGroups()
    {
        auto w = window(kRep1);
        show(*w, w->tabsiparis, QDate::currentDate().addDays(-120), QDate::currentDate());
        // The group is collapsed, yet the export must still hold every record.
        QVERIFY(!w->cxGrid1->proxyModel()->isGroupExpanded(0));
        ExcelSaver::setChooser([&](QWidget *, const QString &) {
            return m_dir.filePath("siparisler");
        });
        QTest::mouseClick(w->siparisexcel, Qt::LeftButton);
        const QList<QStringList> sheet = readXlsxBack(m_dir.filePath("siparisler.xlsx"));
        QVERIFY(m_hooks->messages().isEmpty());
        int orders = 0;
        // Counts sheet rows holding the first record's CARIKOD, once per row however many cells
        // match, against the same count over the dataset.
        for (const QStringList &row : sheet)
            orders += row.contains(w->siparis.FieldByName("CARIKOD").stringAt(0)) ? 1 : 0;
        int expected = 0;
        for (int r = 0; r < w->siparis.RecordCount(); ++r)
            expected += w->siparis.FieldByName("CARIKOD").stringAt(r)
                    == w->siparis.FieldByName("CARIKOD").stringAt(0) ? 1 : 0;
        QCOMPARE(orders, expected);
        QFile::remove(m_dir.filePath("siparisler.xlsx"));
    }

    void chartSavedAsPicture_data()
    {
        // chosen is relative to m_dir and empty for a cancelled chooser; written is the file
        // expected, empty when none.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("name without suffix") << "siparisler" << "siparisler.png";
        QTest::newRow("name with suffix") << "grafik.png" << "grafik.png";
        // The folder "yok" does not exist in m_dir, so writing fails.
        QTest::newRow("folder missing") << "yok/grafik.png" << "";
        QTest::newRow("cancelled") << "" << "";
    }
    void chartSavedAsPicture()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        auto w = window(kRep1);
        show(*w, w->tabsiparis, QDate::currentDate().addDays(-120), QDate::currentDate());
        QString filter;
        ExcelSaver::setChooser([&](QWidget *, const QString &f) {
            filter = f;
            // A cancel is a null QString.
            return chosen.isEmpty() ? QString() : m_dir.filePath(chosen);
        });
        QTest::mouseClick(w->siparisgrafikkaydet, Qt::LeftButton);
        QCOMPARE(filter, QString("PNG (*.png)"));
        if (written.isEmpty()) {
            // Nothing is written; a failed write asks for exactly one message, a cancel for none.
            QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList());
            // A file that could not be written is reported; a cancel says nothing.
            QCOMPARE(m_hooks->messages().size(), chosen.isEmpty() ? 0 : 1);
            return;
        }
        QVERIFY(m_hooks->messages().isEmpty());
        QImage picture(m_dir.filePath(written));
        QVERIFY(!picture.isNull());
        // The picture is in device pixels: at ratio 2, an 800 by 600 chart gives 1600 by 1200.
        QCOMPARE(picture.size(),
                 w->siparisgrafik->size() * w->siparisgrafik->devicePixelRatioF());
        QFile::remove(m_dir.filePath(written));
    }
};

QTEST_MAIN(TestRaporform)
#include "tst_raporform.moc"
