/*
 * Tests the Bakiyeler tab and the history windows opened from the stock list's popup and the
 * previous-orders popup, against the server. init logs in and installs watchDialogs, which records
 * in m_seen what each modal dialog showed and then rejects it. The tests trigger a QAction or open
 * a window and compare m_seen. partlyDeliveredStock asks the server, over its own cloned
 * connection, for a stock with a delivered quantity, and focusStock searches for that stock and
 * focuses its row so the stock items have a target. cleanup puts back the OpenRetry delay that
 * serverDownAtEachLoad shortens.
 */
#include "bakiyesiparisleru.h"
#include "datagrid.h"
#include "excelsaver.h"
#include "gridexportcheck.h"
#include "hareket_stoku.h"
#include "mainwindowfixture.h"
#include "openwithretry.h"
#include "proxim.h"
#include "stocktab.h"
#include "tabcontrol.h"
#include "tumsiparislerU.h"
#include "previousorderstab.h"
#include "unit1.h"
#include "warnings.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// The "Bakiyeler" tab and the stock list's history items against the distributor's server.
class TestStockHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f;
    TForm1 *w = nullptr;

    struct Seen
    {
        QString window;  // class of the modal window opened, empty for none
        // -1 means no dialog set the field.
        int rows = -1;
        int stokno = -1;
        bool eldeki = false;  // whether the "Eldeki" column was shown
        int indicatorWidth = -1;  // of the row indicator, shown or not
        QStringList exportDifferences;  // of "Excel Kaydet" in "Sipariş Hareketleri"
    };
    Seen m_seen;

    void watchDialogs()
    {
        f->onDialog = [this](QDialog *d) {
            // The class name is recorded for every dialog, including ones handled by none of the
            // branches below.
            m_seen.window = QString::fromLatin1(d->metaObject()->className());
            if (auto *b = qobject_cast<Tbakiyesiparisler *>(d)) {
                m_seen.rows = b->bakiyesepet.RecordCount();
                m_seen.eldeki = b->cxGrid2->column("ELDEKI")->isVisible();
            } else if (auto *t = qobject_cast<Ttumsiparisler *>(d)) {
                m_seen.rows = t->bakiyesepet.RecordCount();
                m_seen.stokno = t->stokno;
                // The chooser hands the save a path inside a temporary directory, and it is reset
                // afterwards so later saves use the normal chooser. The directory lasts until this
                // branch ends, after the export has been compared.
                QTemporaryDir dir;
                ExcelSaver::setChooser(
                    [&dir](QWidget *, const QString &) { return dir.filePath("hareketler"); });
                t->Button2Click();
                ExcelSaver::setChooser({});
                // Compares the saved workbook with the grid column by column, pairing each sheet
                // caption with its field name. Any differences are kept for
                // allOrdersListEveryStock to report.
                m_seen.exportDifferences = exportDiffers(
                    *t->cxGrid1, dir.filePath("hareketler.xlsx"),
                    {{"Sipariş Tarihi", "VERILISTARIHI"}, {"Barkod", "BARKOD"},
                     {"Miktar", "MIKTAR"}, {"Tutar", "TUTAR"}, {"Kalan Bakiye", "KALAN"}});
            } else if (auto *h = qobject_cast<Thareket_stok *>(d)) {
                m_seen.rows = h->har.RecordCount();
                // Shown first so the header's visibility and width are the real ones. A hidden
                // indicator is recorded as width 0.
                h->show();
                const QHeaderView *indicator = h->cxGrid1->view()->verticalHeader();
                m_seen.indicatorWidth = indicator->isVisible() ? indicator->width() : 0;
            }
            return int(QDialog::Rejected);
        };
    }

    // A stock the dealer ordered and got in part: it has order lines and movements.
    QPair<int, QString> partlyDeliveredStock()
    {
        Dataset rows;
        // A cloned connection, so the lookup does not go through the main window's connection.
        auto clone = w->bagc.CloneConnection();
        clone->Open();
        TServerMethods1Client proxy(clone->DBXConnection());
        proxy.BakiyelerVer2(w->sbilgi.CARINO())->CopyTo(rows);
        // Takes the first row with a delivered quantity above zero. {0, empty} means there is
        // none, which the callers catch by checking stokno > 0.
        for (int r = 0; r < rows.RecordCount(); ++r)
            if (rows.FieldByName("TESLIMEDILEN").floatAt(r) > 0)
                return {int(rows.FieldByName("STOK_STOKNO").intAt(r)),
                        rows.FieldByName("BARKOD").stringAt(r)};
        return {0, QString()};
    }

    void focusStock(int stokno, const QString &code)
    {
        // The search disables the edit until it finishes. The row is then located by stock number
        // and the grid is focused on it.
        w->araedit->setText(code);
        w->stockTab().araeditReturn();
        QTRY_VERIFY_WITH_TIMEOUT(w->araedit->isEnabled(), 30000);
        QVERIFY(w->stok.Locate("STOK_STOKNO", stokno));
        w->cxGrid1->setFocusedRecord(w->stok.RecNo());
    }

    // Looks the action up by object name in the stock popup; the result is null if no action has
    // that name.
    QAction *item(const char *name) { return w->stockTab().popstok->findChild<QAction *>(name); }

private slots:
    void init()
    {
        failOnUnexpectedWarnings();
        f = std::make_unique<MainWindowFixture>();
        QVERIFY2(f->startServer(), qPrintable(f->server.error()));
        w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(w);
        m_seen = Seen();
        watchDialogs();
    }
    void cleanup()
    {
        // Restores the normal delay, because serverDownAtEachLoad sets it to 1 and init does not
        // reset it.
        OpenRetry::setDelayForTesting(OpenRetry::kDelayMs);
        f.reset();
    }

    void balancesTabHoldsItsWindowWhileShown()
    {
        w->sPageControl1->setCurrentWidget(w->sTabbakiyeler);
        // A QPointer, so the test can see when the window is deleted after the page is left.
        QPointer<Tbakiyesiparisler> shown = w->benimbakiyesiparisler;
        QVERIFY(shown);
        QCOMPARE(shown->parentWidget(), w->sTabbakiyeler);
        QVERIFY(shown->isVisible());
        QVERIFY(shown->Button1->isHidden());
        QVERIFY(shown->bakiyesepet.RecordCount() >= 5);
        QVERIFY(!shown->cxGrid2->column("ELDEKI")->isVisible());
        QVERIFY(f->hooks->messages().isEmpty());

        w->sPageControl1->setCurrentWidget(w->sstoklistesi);
        QVERIFY(!w->benimbakiyesiparisler);
        // Polled, because the deletion may happen later in the event loop.
        QTRY_VERIFY(!shown);
        // Shown again: a new window with a fresh list.
        w->sPageControl1->setCurrentWidget(w->sTabbakiyeler);
        QVERIFY(w->benimbakiyesiparisler);
    }

    void stockPopupOpensTheHistoryWindows_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("Sipariş Bakiyeleriniz") << "B1" << "Tbakiyesiparisler";
        QTest::newRow("Siparişleri Göster") << "S3" << "Ttumsiparisler";
        QTest::newRow("Stok Hareketleri") << "StokHareketleri1" << "Thareket_stok";
    }
    void stockPopupOpensTheHistoryWindows()
    {
        QFETCH(QString, action);
        QFETCH(QString, window);
        const auto [stokno, code] = partlyDeliveredStock();
        QVERIFY(stokno > 0);
        focusStock(stokno, code);
        QAction *a = item(qPrintable(action));
        QVERIFY(a->isEnabled());
        a->trigger();
        QCOMPARE(m_seen.window, window);
        QVERIFY(m_seen.rows > 0);
        // The all-orders window must be filtered to the focused stock. The movements window must
        // show a narrow row indicator of width 5.
        if (window == QLatin1String("Ttumsiparisler"))
            QCOMPARE(m_seen.stokno, stokno);
        if (window == QLatin1String("Thareket_stok"))
            QCOMPARE(m_seen.indicatorWidth, 5);  // a narrow row indicator
        QVERIFY(f->hooks->messages().isEmpty());
    }

    void historyItemsWithoutAFocusedStockDoNothing()
    {
        // No stock is focused here, so neither item opens a window or shows a message.
        item("S3")->trigger();
        item("StokHareketleri1")->trigger();
        QVERIFY(m_seen.window.isEmpty());
        QVERIFY(f->hooks->messages().isEmpty());
    }

    void previousOrdersPopupOpensBackOrdersAndAllLines_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        QTest::newRow("Sipariş Bakiyeleriniz") << "SipariBakiyeleriniz1" << "Tbakiyesiparisler";
        QTest::newRow("Tüm Siparişler") << "T1" << "Ttumsiparisler";
    }
    void previousOrdersPopupOpensBackOrdersAndAllLines()
    {
        QFETCH(QString, action);
        QFETCH(QString, window);
        auto *a = w->previousOrdersTab().poponceki->findChild<QAction *>(action);
        QVERIFY(a && a->isEnabled());
        a->trigger();
        QCOMPARE(m_seen.window, window);
        QVERIFY(m_seen.rows > 0);
        if (window == QLatin1String("Ttumsiparisler"))
            QCOMPARE(m_seen.stokno, 0);
        QVERIFY(f->hooks->messages().isEmpty());
    }

    void allOrdersListEveryStock()
    {
        // Opened first for all stocks, then for one stock, which must list fewer rows. The Excel
        // export checked in watchDialogs has to match the grid both times.
        QVERIFY(Ttumsiparisler::Open(w, w->bagc, w->sbilgi, 0));
        QCOMPARE(m_seen.stokno, 0);
        const int all = m_seen.rows;
        const auto [stokno, code] = partlyDeliveredStock();
        QVERIFY(Ttumsiparisler::Open(w, w->bagc, w->sbilgi, stokno));
        QVERIFY(all > m_seen.rows);
        QVERIFY2(m_seen.exportDifferences.isEmpty(),
                 qPrintable(m_seen.exportDifferences.join(u'\n')));
    }

    void serverDownAtEachLoad_data()
    {
        QTest::addColumn<QString>("action");  // empty: the "Bakiyeler" tab is shown
        QTest::addColumn<bool>("reported");
        QTest::newRow("Bakiyeler tab") << "" << true;
        QTest::newRow("Sipariş Bakiyeleriniz") << "B1" << true;
        QTest::newRow("Siparişleri Göster") << "S3" << true;
        QTest::newRow("Stok Hareketleri: silent") << "StokHareketleri1" << false;
    }
    void serverDownAtEachLoad()
    {
        QFETCH(QString, action);
        QFETCH(bool, reported);
        const auto [stokno, code] = partlyDeliveredStock();
        focusStock(stokno, code);
        // The server stops only after focusStock, which needs it for the search.
        OpenRetry::setDelayForTesting(1);
        f->server.stop();
        f->hooks->clear();
        if (action.isEmpty()) {
            w->sPageControl1->setCurrentWidget(w->sTabbakiyeler);
            // The tab is shown, but its window stays hidden when its list cannot load.
            QVERIFY(!w->benimbakiyesiparisler->isVisible());
        } else {
            item(qPrintable(action))->trigger();
        }
        QVERIFY(m_seen.window.isEmpty());
        int reports = 0;
        for (const MessageRequest &m : f->hooks->messages())
            reports += m.kind == MessageRequest::Kind::ErrorReport;
        // Each load that fails reports once, except the stock movements, which fail without a
        // report.
        QCOMPARE(reports, reported ? 1 : 0);
    }
};

QTEST_MAIN(TestStockHistory)
#include "tst_stockhistory.moc"
