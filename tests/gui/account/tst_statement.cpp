/*
 * Drives the logged-in main window against a local server started by MainWindowFixture. It covers
 * the statement tab's load, its running-balance and document-kind helpers, the invoice and
 * collection windows its rows open, card receipt saving, and the virtual POS tab. init starts a
 * fresh server and login for every test function, and cleanup destroys the fixture. f->hooks
 * records message boxes, opened URLs and started programs. f->onDialog is handed each detail
 * window the tab opens; the recorder below snapshots it into DetailSeen.
 */
#include "ayrinti_faturau.h"
#include "ayrinti_tahsilatu.h"
#include "busyindicator.h"
#include "datagrid.h"
#include "excelsaver.h"
#include "formistekyeniu.h"
#include "gridexportcheck.h"
#include "mainwindowfixture.h"
#include "openwithretry.h"
#include "programrun.h"
#include "receiptfile.h"
#include "statementtab.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "utils.h"
#include "virtualpostab.h"
#include "warnings.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <QtTest>

namespace {

// The connection-failure text. Tests count how often it appears among the recorded messages, to
// check that each failed load reports exactly once.
const QString kNoConnection = QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!");

// What a detail window showed when it was opened.
struct DetailSeen
{
    QString kind;  // "fatura" or "tahsilat"
    // Record count of the window's main dataset (fatura or TAH) when it opened.
    int rows = 0;
    // For a collection, this holds instead the grid's visible field names joined by commas, then
    // the displayed caption of the "Türü" column.
    QStringList labels;  // invoice: _evrakno, _evrakcinsi, geneltoplaml
    // Whether "PDF Al" was not hidden (collections only).
    bool pdfButton = false;
    // Set only when the recorder pressed "PDF Al": whether the file at pathFor(sirano) existed
    // afterwards.
    bool receiptSaved = false;
    QStringList exportDifferences;  // of the workbook its "Excel Kaydet" wrote
};

// Presses "Excel Kaydet" of a detail window and reads the workbook back.
template <typename Window>
QStringList exportOf(Window *window, const QList<ExportedColumn> &columns)
{
    // The directory lives only for this call. The chooser answers "belge" without an extension,
    // and the workbook is read back from belge.xlsx.
    QTemporaryDir dir;
    ExcelSaver::setChooser([&dir](QWidget *, const QString &) { return dir.filePath("belge"); });
    window->Button2Click();
    // Clears the chooser so no later save is steered into this directory, which is deleted on
    // return.
    ExcelSaver::setChooser({});
    // An empty list from exportDiffers means the workbook matched the grid for each caption and
    // field pair.
    return exportDiffers(*window->cxGrid2, dir.filePath("belge.xlsx"), columns);
}

}  // namespace

// "Cari Ekstre", the documents behind its rows and the payment page, against the
// distributor's server.
class TestStatement : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f;
    // Set anew by each init's login.
    TForm1 *w = nullptr;

    StatementTab &tab() { return w->statementTab(); }

    // Shows the tab (from another one, so it is a fresh show) and waits for its load.
    void showTab()
    {
        // Switching away first makes the next switch a fresh show that starts a load. The spy is
        // attached before the switch, so the finish signal cannot be missed.
        w->sPageControl1->setCurrentWidget(w->sstoklistesi);
        QSignalSpy loaded(&tab(), &StatementTab::loadFinished);
        w->sPageControl1->setCurrentWidget(w->sccariekstre);
        QVERIFY(tab().isLoading());
        QVERIFY(!tab().cxGrid5->isEnabled());
        QVERIFY(w->gifekstre->isVisible());
        // A second show while the load runs starts no second load.
        tab().sccariekstreShow();
        // Waits up to 60 seconds. A count of one then confirms that the repeated show started no
        // second load.
        QVERIFY(loaded.wait(60000));
        QCOMPARE(loaded.count(), 1);
        QVERIFY(tab().cxGrid5->isEnabled());
        QVERIFY(w->gifekstre->isHidden());
    }

    // Returns the first row whose TURADI equals the text exactly, or -1 if there is none.
    int rowOf(const QString &turadi) const
    {
        const Field &kind = w->EKSTRE.FieldByName("TURADI");
        for (int r = 0; r < w->EKSTRE.RecordCount(); ++r)
            if (kind.stringAt(r) == turadi)
                return r;
        return -1;
    }

    // Records the detail window; presses "PDF Al" when it is there and `pressPdf` is set.
    std::function<int(QDialog *)> recorder(QList<DetailSeen> &seen, bool pressPdf = false)
    {
        // seen is captured by reference, so the list must outlive every dialog the handler
        // receives.
        return [&seen, pressPdf](QDialog *d) -> int {
            DetailSeen s;
            if (auto *inv = qobject_cast<Tayrinti_fatura *>(d)) {
                s.kind = "fatura";
                s.rows = inv->fatura.RecordCount();
                s.labels = QStringList{inv->_evrakno->text(), inv->_evrakcinsi->text(),
                                       inv->geneltoplaml->text()};
                s.exportDifferences = exportOf(
                    inv, {{"Açıklama", "STOKADI"}, {"Miktar", "STOKHAR_MIKTAR"},
                          {"Birim Fiyat", "STOKHAR_TLBIRIMFIYATI"}, {"Tutar", "STOKHAR_TLTUTAR"},
                          {"Net Tutar", "STOKHAR_NETTLTUTAR"}});
            } else if (auto *col = qobject_cast<Tayrinti_tahsilat *>(d)) {
                s.kind = "tahsilat";
                s.rows = col->TAH.RecordCount();
                // isHidden looks only at the button's own flag, so the answer does not depend on
                // whether the dialog itself is on screen.
                s.pdfButton = !col->belgeyaz->isHidden();
                s.labels = QStringList{col->cxGrid2->visibleFields().join(u','),
                                       col->cxGrid2->column("Türü")->displayCaption()};
                s.exportDifferences = exportOf(
                    col, {{"Tarih", "Tarih"}, {"Türü", "Türü"}, {"Tutar", "Tutar"}});
                if (pressPdf && s.pdfButton) {
                    col->belgeyaz->click();
                    s.receiptSaved = QFile::exists(ReceiptFile::pathFor(col->sirano));
                }
            }
            seen << s;
            // Every window is ended as rejected, so no test waits on a user.
            return QDialog::Rejected;
        };
    }

private slots:
    // Sets OpenRetry's delay to 1 for testing and the Turkish locale for the number formats, then
    // starts the server and logs in as the demo dealer.
    void init()
    {
        failOnUnexpectedWarnings();
        OpenRetry::setDelayForTesting(1);
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        f = std::make_unique<MainWindowFixture>();
        QVERIFY2(f->startServer(), qPrintable(f->server.error()));
        w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(w);
        // Cleared so messages from the login do not count toward any test's checks.
        f->hooks->clear();
    }
    void cleanup()
    {
        f.reset();
        QLocale::setDefault(QLocale::c());
    }

    // bakiye holds the expected balance per row, and sides holds the D letters in row order. Trace
    // of the first row: 100 gives B, 100 − 30 = 70 gives B, 70 − 70 = 0 gives a blank, 0 − 1 = −1
    // gives A. In the cents row, 0.1 + 0.2 must compare as 0.3 and then cancel to exactly 0.
    void balanceRunsDownTheRows_data()
    {
        QTest::addColumn<QVariantList>("borc");
        QTest::addColumn<QVariantList>("alacak");
        QTest::addColumn<QList<double>>("bakiye");
        QTest::addColumn<QString>("sides");
        QTest::newRow("paid off, then in credit")
            << QVariantList{100.0, 0.0, 0.0, 0.0} << QVariantList{0.0, 30.0, 70.0, 1.0}
            << QList<double>{100, 70, 0, -1} << "BB A";
        QTest::newRow("first row only a credit")
            << QVariantList{0.0} << QVariantList{45.5} << QList<double>{-45.5} << "A";
        QTest::newRow("empty amounts count as zero")
            << QVariantList{QVariant(), 20.0} << QVariantList{10.0, QVariant()}
            << QList<double>{-10, 10} << "AB";
        QTest::newRow("cents that sum to zero")
            << QVariantList{0.1, 0.2, 0.0} << QVariantList{0.0, 0.0, 0.3}
            << QList<double>{0.1, 0.3, 0} << "BB ";
        QTest::newRow("empty statement")
            << QVariantList{} << QVariantList{} << QList<double>{} << "";
    }
    void balanceRunsDownTheRows()
    {
        QFETCH(QVariantList, borc);
        QFETCH(QVariantList, alacak);
        QFETCH(QList<double>, bakiye);
        QFETCH(QString, sides);
        Dataset s;
        s.SetFields({{"BORC", FieldType::Float, 0}, {"ALACAK", FieldType::Float, 0},
                     {"BAKIYE", FieldType::Float, 0}, {"D", FieldType::String, 1}});
        // BAKIYE starts at 999 and D at "X", so any row the computation skipped would show.
        for (int r = 0; r < borc.size(); ++r)
            s.AppendRecord({borc[r], alacak[r], 999.0, QStringLiteral("X")});
        StatementTab::ComputeStatementBalance(s);
        QString d;
        for (int r = 0; r < s.RecordCount(); ++r) {
            QCOMPARE(s.FieldByName("BAKIYE").floatAt(r), bakiye[r]);
            d += s.FieldByName("D").stringAt(r);
        }
        QCOMPARE(d, sides);
        // After computing, the current record is left on the first row.
        QCOMPARE(s.RecNo(), 0);
    }

    // The rows show the rule. Exactly "Tahsilat" or "Tediye", case-sensitive, gives 1; a trailing
    // blank or extra word gives 0. Names carrying "Fatura" with that capital give 2, and anything
    // else gives 0.
    void documentKindOfTypeName_data()
    {
        QTest::addColumn<QString>("turadi");
        QTest::addColumn<int>("kind");
        QTest::newRow("collection") << "Tahsilat" << 1;
        QTest::newRow("payment") << "Tediye" << 1;
        QTest::newRow("sales invoice") << "Satış Faturası" << 2;
        QTest::newRow("return invoice") << "Satış İade Faturası" << 2;
        QTest::newRow("Fatura alone") << "Fatura" << 2;
        QTest::newRow("collection with more words") << "Tahsilat Makbuzu" << 0;
        QTest::newRow("payment with a blank") << "Tediye " << 0;
        QTest::newRow("lower case fatura") << "satış faturası" << 0;
        QTest::newRow("lower case tahsilat") << "tahsilat" << 0;
        QTest::newRow("opening balance") << "Devir" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void documentKindOfTypeName()
    {
        QFETCH(QString, turadi);
        QFETCH(int, kind);
        QCOMPARE(StatementTab::DocumentKindOf(turadi), kind);
    }

    // Sorting must stay off because each balance depends on the rows above it in delivered order.
    // BORC must carry the #,###,##0.00 display format.
    void statementLoadsAndOpensItsDocuments()
    {
        showTab();
        QVERIFY(f->hooks->messages().isEmpty());
        const Dataset &e = w->EKSTRE;
        QVERIFY(e.RecordCount() > 8);
        QCOMPARE(tab().cxGrid5->recordCount(), e.RecordCount());
        QVERIFY(!tab().cxGrid5->sortingAllowed());
        QCOMPARE(e.FieldByName("BORC").DisplayFormat(), QString("#,###,##0.00"));
        // The running balance, summed down the rows as delivered.
        double b = 0, debit = 0, credit = 0;
        for (int r = 0; r < e.RecordCount(); ++r) {
            debit += e.FieldByName("BORC").floatAt(r);
            credit += e.FieldByName("ALACAK").floatAt(r);
            // Round2 at each step keeps float drift, such as from 0.1 + 0.2, from breaking the
            // exact comparison.
            b = Round2(b + e.FieldByName("BORC").floatAt(r) - e.FieldByName("ALACAK").floatAt(r));
            QCOMPARE(e.FieldByName("BAKIYE").floatAt(r), b);
            QCOMPARE(e.FieldByName("D").stringAt(r), b > 0 ? "B" : b < 0 ? "A" : " ");
        }
        // Summary 0 totals the debits and summary 1 totals the credits.
        QCOMPARE(tab().cxGrid5->summaryValue(0), debit);
        QCOMPARE(tab().cxGrid5->summaryValue(1), credit);
        QCOMPARE(tab().cxGrid5->column("BAKIYE")->caption(), QString("Bakiye"));
        QVERIFY(!tab().cxGrid5->column("IDNO")->isVisible());

        // Every kind of row: the menu item and a double click open the same document.
        QList<DetailSeen> seen;
        f->onDialog = recorder(seen);
        // Each kind is opened twice, once by menu item H1 and once by double click. seen[0] and
        // [1] are the sales invoice, [2] and [3] the return invoice, and [4] and [5] the payment.
        for (const char *kind : {"Satış Faturası", "Satış İade Faturası", "Tediye", "Devir",
                                 "Virman"}) {
            const int row = rowOf(QString::fromUtf8(kind));
            QVERIFY2(row >= 0, kind);
            QVERIFY(tab().cxGrid5->setFocusedRecord(row));
            tab().H1->trigger();
            emit tab().cxGrid5->recordDoubleClicked(row);
        }
        QCOMPARE(seen.size(), 6);  // Devir and Virman open nothing
        QCOMPARE(seen[0].kind, QString("fatura"));
        QVERIFY(seen[0].rows > 0);
        QCOMPARE(seen[0].labels.at(0),
                 e.FieldByName("EVRAK").stringAt(rowOf("Satış Faturası")));
        QCOMPARE(seen[0].labels.at(1), QString("Satış Faturası"));
        QVERIFY(!seen[0].labels.at(2).isEmpty());
        QCOMPARE(seen[1].labels, seen[0].labels);
        QCOMPARE(seen[2].labels.at(1), QString("Satış İade Faturası"));
        QCOMPARE(seen[4].kind, QString("tahsilat"));
        QCOMPARE(seen[4].rows, 1);
        QVERIFY(!seen[4].pdfButton);  // a payment has no card receipt
        // The headers are the field names, Turkish letters and all.
        QCOMPARE(seen[4].labels, QStringList({"Tarih,Türü,Cins,Vade,Tutar,Açıklama", "Türü"}));
        for (const DetailSeen &s : seen)  // "Excel Kaydet" of each, read back
            QVERIFY2(s.exportDifferences.isEmpty(), qPrintable(s.exportDifferences.join(u'\n')));
        QVERIFY(f->hooks->messages().isEmpty());
    }

    // Opens every "Tahsilat" row through H1Click; the recorder presses "PDF Al" where it is shown.
    // A receipt file must exist exactly when the button was shown, and each saved receipt is
    // opened once as a URL. The first one is checked with pdfinfo and pdftotext.
    void cardReceiptIsSavedAndOpened()
    {
        showTab();
        const Dataset &e = w->EKSTRE;
        QList<DetailSeen> seen;
        f->onDialog = recorder(seen, true);
        // The card collections are the ones with a receipt.
        for (int r = 0; r < e.RecordCount(); ++r) {
            if (e.FieldByName("TURADI").stringAt(r) != "Tahsilat")
                continue;
            tab().cxGrid5->setFocusedRecord(r);
            tab().H1Click();
        }
        int withReceipt = 0;
        for (const DetailSeen &s : seen) {
            QCOMPARE(s.kind, QString("tahsilat"));
            withReceipt += s.pdfButton;
            QCOMPARE(s.receiptSaved, s.pdfButton);
        }
        QVERIFY(withReceipt >= 1);
        QVERIFY(withReceipt < seen.size());  // bank transfers have none
        QCOMPARE(f->hooks->openedUrls.size(), withReceipt);
        const QString path = f->hooks->openedUrls.first().toLocalFile();
        QVERIFY(QFileInfo(path).fileName().startsWith("sanalposodeme"));
        const ProgramRun info = runProgram("pdfinfo", {path});
        QCOMPARE(info.code, 0);
        QVERIFY2(info.out.contains("Title:") && info.out.contains("Sanal POS Ödeme Makbuzu"),
                 qPrintable(info.out));
        const QString text = runProgram("pdftotext", {path, "-"}).out;
        QVERIFY2(text.contains("Ödemeniz için teşekkür ederiz."), qPrintable(text));
        QVERIFY(f->hooks->messages().isEmpty());
    }

    // Loads once while the server is up, then stops it, so the later failures happen with old rows
    // already present.
    void serverDownAtEachLoad()
    {
        showTab();
        const int rows = w->EKSTRE.RecordCount();
        const int invoice = rowOf("Satış Faturası"), collection = rowOf("Tahsilat");
        const auto idOf = [this](int row) {
            return int(w->EKSTRE.FieldByName("IDNO").intAt(row));
        };
        f->server.stop();
        f->hooks->clear();

        // The statement: the earlier rows stay, the grid is back when the error shows.
        bool gridBack = false;
        // The responder runs while the error box is up, so it checks the grid's state at that
        // moment. It returns mrOk as the user's answer.
        f->hooks->setResponder([&](const MessageRequest &r) {
            if (r.text == kNoConnection)
                gridBack = tab().cxGrid5->isEnabled() && tab().cxGrid5->recordCount() == rows;
            return int(mrOk);
        });
        showTab();
        QVERIFY(gridBack);
        QCOMPARE(f->hooks->texts().count(kNoConnection), 1);
        QCOMPARE(w->EKSTRE.RecordCount(), rows);
        // The first row's side letter is still B, so the old records were kept intact.
        QCOMPARE(w->EKSTRE.FieldByName("D").stringAt(0), QString("B"));

        // The invoice stays closed; the collection opens empty, without "PDF Al".
        QList<DetailSeen> seen;
        f->onDialog = recorder(seen);
        f->hooks->clear();
        // Both details are asked for by IDNO directly. The invoice fails without opening a window,
        // while the collection still opens with zero rows; each failure adds one message.
        tab().ShowInvoiceDetail(idOf(invoice));
        QVERIFY(seen.isEmpty());
        QCOMPARE(f->hooks->texts().count(kNoConnection), 1);
        tab().ShowCollectionDetail(idOf(collection));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].rows, 0);
        QVERIFY(!seen[0].pdfButton);
        QCOMPARE(f->hooks->texts().count(kNoConnection), 2);
    }

    // With no earlier load, the failed show leaves EKSTRE inactive, and the error is the last
    // message recorded.
    void neverLoadedStatementStaysEmpty()
    {
        f->server.stop();
        showTab();
        QVERIFY(!w->EKSTRE.Active());
        QCOMPARE(tab().cxGrid5->recordCount(), 0);
        QCOMPARE(f->hooks->texts().count(kNoConnection), 1);
        QCOMPARE(f->hooks->messages().last().text, kNoConnection);
    }

    // engine is the embedded browser version the probe reports, and chrome is the external browser
    // path. "/opt/chrome/chrome " keeps a trailing blank that must not reach the started program,
    // while an all-blank path counts as no browser and leads to the warning.
    void virtualPosShowsThePaymentPage_data()
    {
        QTest::addColumn<int>("engine");
        QTest::addColumn<QString>("chrome");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("embedded browser") << 120 << "" << "embedded";
        QTest::newRow("old engine, Chrome present") << 11 << "/opt/chrome/chrome " << "chrome";
        QTest::newRow("old engine, no Chrome") << 11 << "  " << "warning";
    }
    void virtualPosShowsThePaymentPage()
    {
        QFETCH(int, engine);
        QFETCH(QString, chrome);
        QFETCH(QString, outcome);
        VirtualPosTab &pos = w->virtualPosTab();
        pos.probes.embeddedVersion = [engine] { return engine; };
        pos.probes.externalBrowser = [chrome] { return chrome; };
        w->sbilgi.SetCariAdi("ÖZ & OĞUL OTO");
        // The address carries the balance and company name as raw text, "&" and Turkish letters
        // included. Only the copy passed to the external browser goes through UrlEncode.
        const QString balance = pos.GetAccountStatus();
        QVERIFY(!balance.isEmpty());
        const QString address = f->server.webAddress() + "/ordakart.html?carino="
            + QString::number(w->sbilgi.CARINO()) + "&sube=MERKEZ&firmasi=ÖZ & OĞUL OTO&bakiye="
            + balance;
        QCOMPARE(pos.paymentAddress(balance), address);

        // The ss tab is made visible and then selected; the selection is what starts the payment
        // page.
        w->sPageControl1->setTabVisible(w->sPageControl1->indexOf(w->ss), true);
        w->sPageControl1->setCurrentWidget(w->ss);
        QCOMPARE(w->sPageControl1->currentWidget(), w->ss);
        if (outcome == "embedded") {
            QVERIFY(pos.sitem);
            QSignalSpy loaded(pos.sitem, &QWebEngineView::loadFinished);
            QVERIFY(loaded.wait(60000));
            QVERIFY(loaded.first().first().toBool());
            QCOMPARE(pos.sitem->title(), QString("Kredi Kartı ile Ödeme"));
            QVERIFY(f->hooks->startedPrograms.isEmpty());
        } else if (outcome == "chrome") {
            QVERIFY(!pos.sitem);
            QCOMPARE(f->hooks->startedPrograms.size(), 1);
            QCOMPARE(f->hooks->startedPrograms[0].first, QString("/opt/chrome/chrome"));
            QCOMPARE(f->hooks->startedPrograms[0].second, QStringList{UrlEncode(address)});
        } else {
            QVERIFY(f->hooks->startedPrograms.isEmpty());
            QCOMPARE(f->hooks->messages().size(), 1);
            QCOMPARE(f->hooks->messages()[0].type, MsgDlgType::Warning);
            QCOMPARE(f->hooks->texts().first(),
                     QString("Sisteminiz Güvenli Değil\r\nÖdeme Alamıyoruz !\r\n"
                             "Lütfen Windows'u güncelleyiniz"));
        }
        if (outcome != "warning")
            QVERIFY(f->hooks->messages().isEmpty());
    }

    // Without a server, selecting the ss tab shows an error box, switches back to the stock list,
    // and creates no web view.
    void virtualPosWithoutServerGoesBackToTheStockList()
    {
        f->server.stop();
        w->sPageControl1->setTabVisible(w->sPageControl1->indexOf(w->ss), true);
        w->sPageControl1->setCurrentWidget(w->ss);
        QCOMPARE(f->hooks->texts().last(),
                 QString("Bağlantı Hatası \r\nLütfen Sonra Tekrar Deneyiniz !"));
        QCOMPARE(f->hooks->messages().last().type, MsgDlgType::Error);
        QCOMPARE(w->sPageControl1->currentWidget(), w->sstoklistesi);
        QVERIFY(!w->virtualPosTab().sitem);
    }
};

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, as Qt WebEngine requires. This is why main
    // is written out instead of using QTEST_MAIN.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    PrepareEmbeddedBrowser();
    TestStatement test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_statement.moc"
