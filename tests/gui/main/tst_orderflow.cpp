/*
 * Takes a dealer from a search to a sent order against the test server. init logs in as the demo
 * dealer with the Turkish locale as default, so amounts read like "1.250,50"; cleanup restores the
 * C locale. The tests cover search rules, price lines, basket totals, adding, changing, selecting,
 * sending and deleting lines, the Excel export, the back-order tab and counts, and what happens
 * when the server stops mid-flow. stockDialogAnswering builds onDialog handlers that give the
 * stock dialog a quantity and confirm orders with a fixed note. previousOrders and
 * serverCountCaptions read the server directly, so the window can be compared against it.
 */
#include "baskettab.h"
#include "busyindicator.h"
#include "datagrid.h"
#include "excelsaver.h"
#include "gridexportcheck.h"
#include "mainwindowfixture.h"
#include "numberformat.h"
#include "basketlineeditor.h"
#include "bakiyesiparisleru.h"
#include "onaysipu.h"
#include "openwithretry.h"
#include "proxim.h"
#include "spinedit.h"
#include "stocktab.h"
#include "stokayarintiu.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "utils.h"
#include "warnings.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

// A dealer's way from a search to a sent order, against the distributor's server.
class TestOrderFlow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f;
    // Set in init; the window itself is owned by the fixture.
    TForm1 *w = nullptr;
    // Cleared in init, so each test sees only its own openings.
    QList<int> m_shownQuantities;  // what the stock dialog showed, one entry per opening

    QString caption(QWidget *page) const
    {
        return w->sPageControl1->tabText(w->sPageControl1->indexOf(page));
    }

    void search(const QString &typed)
    {
        // keyClicks appends, so the field is cleared first. The wait ends when the field is
        // enabled again and the busy animation is hidden, or after 30 seconds.
        w->araedit->clear();
        QTest::keyClicks(w->araedit, typed);
        QTest::keyClick(w->araedit, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w->araedit->isEnabled() && w->gifstokara->isHidden(), 30000);
    }

    // The stock dialog: takes the given quantity and confirms.
    std::function<int(QDialog *)> stockDialogAnswering(int quantity)
    {
        // The stock dialog records the quantity it opened with, takes the given one and confirms;
        // order confirmations get the fixed note; anything else is rejected.
        return [this, quantity](QDialog *d) -> int {
            if (auto *detail = qobject_cast<Tstokayarinti *>(d)) {
                detail->FormShow();
                m_shownQuantities << detail->adet->value();
                detail->adet->setValue(quantity);
                detail->ParcaliTus1Click();
                return detail->result();
            }
            if (auto *onay = qobject_cast<TONAYSIP *>(d))
                return confirmOrder(onay);
            return QDialog::Rejected;
        };
    }

    static int confirmOrder(TONAYSIP *onay)
    {
        // addChangeSelectAndSend later looks up the sent order by this same note.
        return ::confirmOrder(onay, "Öğleden önce teslim lütfen");
    }

    // The account's orders as the server lists them.
    std::unique_ptr<Dataset> previousOrders()
    {
        // The dataset stays empty when the cloned connection cannot be opened.
        auto orders = std::make_unique<Dataset>();
        std::unique_ptr<ServerConnection> clone = w->bagc.CloneConnection();
        if (OpenWithRetry(*clone, 0)) {
            TServerMethods1Client proxy(clone->DBXConnection());
            proxy.OncekiSiparisler(w->sbilgi.CARINO())->CopyTo(*orders);
        }
        return orders;
    }

    void showBasket()
    {
        // Making the tab current starts the load, so the spy must exist first; no loadFinished
        // within 30 seconds fails the test.
        QSignalSpy loaded(&w->basketTab(), &BasketTab::loadFinished);
        w->sPageControl1->setCurrentWidget(w->ssepet);
        QVERIFY(loaded.wait(30000));
    }

private slots:
    void init()
    {
        failOnUnexpectedWarnings();
        m_shownQuantities.clear();
        OpenRetry::setDelayForTesting(1);
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        f = std::make_unique<MainWindowFixture>();
        QVERIFY2(f->startServer(), qPrintable(f->server.error()));
        w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(w);
        QVERIFY(f->hooks->exits.isEmpty());
        // The login's messages are cleared, so each test checks only its own.
        f->hooks->clear();
    }
    void cleanup()
    {
        f.reset();
        QLocale::setDefault(QLocale::c());
    }

    void searchRules()
    {
        // Turkish letters are typed as their plain forms.
        for (QChar c : QString("şöğüçı")) {
            // The events carry only text, with no key code; the field turns "şöğüçı" into
            // "SOGUCI".
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(w->araedit, &press);
        }
        QCOMPARE(w->araedit->text(), QString("SOGUCI"));

        // "  ab " is two letters after trimming, so a warning comes instead of a search.
        search("  ab ");
        QCOMPARE(f->hooks->texts(), QStringList{"Lütfen en az 3 harf giriniz !"});
        QCOMPARE(f->hooks->messages().first().type, MsgDlgType::Warning);

        // Three letters count after trimming; the text goes to the server as typed.
        f->hooks->clear();
        // Three letters after trimming are enough; the field keeps the spaces, upper-cased.
        search("  fre  ");
        QVERIFY(f->hooks->messages().isEmpty());
        QVERIFY(w->stok.RecordCount() > 0);
        QCOMPARE(w->araedit->text(), QString("  FRE  "));

        search("fren");
        QVERIFY(f->hooks->messages().isEmpty());
        const int rows = w->stok.RecordCount();
        QVERIFY(rows > 0);
        // The caption becomes "count=Stok Listesi".
        QCOMPARE(caption(w->sstoklistesi), QString::number(rows) + "=Stok Listesi");
        QVERIFY(w->cxGrid1->recordCount() == rows);
        QCOMPARE(w->stok.FieldByName("NETFIYAT").DisplayFormat(), QString("#,###,##0.00"));
        QVERIFY(w->stockTab().kesiklbl->isHidden());

        // An answer cut at the server's cap is shown with a notice under the list.
        QVERIFY(f->server.command({"set", "search_limit", "5"}));
        search("fren");
        QCOMPARE(w->stok.RecordCount(), 5);
        QCOMPARE(caption(w->sstoklistesi), QString("5=Stok Listesi"));
        QVERIFY(w->stockTab().kesiklbl->isVisible());
        QCOMPARE(w->stockTab().kesiklbl->text(),
                 QString("İlk 5 kayıt gösteriliyor, aramanızı daraltın."));
        QCOMPARE(StockTab::truncationNotice(10000),
                 QString("İlk 10.000 kayıt gösteriliyor, aramanızı daraltın."));

        // SpeedButton1Click clears the list, the notice, the caption count and the search field.
        w->stockTab().SpeedButton1Click();
        QVERIFY(w->stockTab().kesiklbl->isHidden());
        QCOMPARE(caption(w->sstoklistesi), QString("Stok Listesi"));
        QVERIFY(w->stok.IsEmpty());
        QVERIFY(w->araedit->text().isEmpty());
    }

    void priceInformationLines()
    {
        // With 0 as the second value the text has three CRLF-ended lines; the next call, with 85
        // there, has four.
        QCOMPARE(StockTab::priceInformation(1250.5, 0, 1000, 1200),
                 QString("Liste Fiyatı: 1.250,50\r\nNetFiyat: 1.000,00\r\nKDV li Fiyat: "
                         "1.200,00\r\n"));
        QCOMPARE(StockTab::priceInformation(100, 85, 80, 96).count("\r\n"), 4);
    }

    void basketTotals_data()
    {
        QTest::addColumn<QList<QVariantList>>("lines");  // SEC, TUTAR, INDIRIMTUTAR, VERGITUTARI
        QTest::addColumn<QStringList>("labels");         // T, I, N, V, G
        // Each addition is rounded: 10.004 gives 10.00, then 10.00 + 20.004 gives 30.00. Summing
        // first would give 30.008, which rounds to 30.01.
        QTest::newRow("running sums are rounded after every addition")
            << QList<QVariantList>{{1, 10.004, 0.0, 0.0}, {1, 20.004, 0.0, 0.0}}
            << QStringList{"30,00", "0,00", "30,00", "0,00", "30,00"};
        // Net is 100 - 10 = 90, and the grand total is 90 + 18 = 108.
        QTest::newRow("net and grand total")
            << QList<QVariantList>{{1, 100.0, 10.0, 18.0}}
            << QStringList{"100,00", "10,00", "90,00", "18,00", "108,00"};
        // A SEC of 0 and a null SEC both keep a line out of every total.
        QTest::newRow("unselected and empty marks are left out")
            << QList<QVariantList>{{0, 100.0, 10.0, 18.0}, {QVariant(), 5.0, 0.0, 1.0}}
            << QStringList{"0,00", "0,00", "0,00", "0,00", "0,00"};
    }

    void basketTotals()
    {
        QFETCH(QList<QVariantList>, lines);
        QFETCH(QStringList, labels);
        // The basket is given just these four fields before the rows are appended.
        w->sepet.SetFields({{"SEC", FieldType::Integer}, {"TUTAR", FieldType::Float},
                            {"INDIRIMTUTAR", FieldType::Float},
                            {"VERGITUTARI", FieldType::Float}});
        for (const QVariantList &l : lines)
            w->sepet.AppendRecord(QVector<QVariant>(l.begin(), l.end()));
        BasketTab &b = w->basketTab();
        b.ComputeBasketTotals();
        QCOMPARE(QStringList({b.aratoplaml->text(), b.indiriml->text(), b.nettutarl->text(),
                              b.vergil->text(), b.geneltoplaml->text()}),
                 labels);
        // After the totals, the basket cursor is at its end, or the basket is empty.
        QVERIFY(w->sepet.Eof() || w->sepet.IsEmpty());
    }

    void serverDownDuringChangesLosesNothing()
    {
        search("fren");
        w->LoadBasket();
        const int lines = w->sepet.RecordCount();
        w->cxGrid1->setFocusedRecord(0);
        // The server stops after the basket is loaded and the first stock row is focused.
        f->server.stop();
        f->hooks->clear();
        f->onDialog = stockDialogAnswering(1);
        // The stock is not in the basket: the add flow opens the dialog, then cannot send.
        w->lineEditor().AddFromStockList(w->stok.FieldByName("STOK_STOKNO").AsInteger());
        QCOMPARE(f->hooks->texts().last(),
                 QString("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
        QCOMPARE(w->sepet.RecordCount(), lines);

        // The order: the confirmation loads its lists, then the server goes away.
        const auto restart = [this] {
            QVERIFY(f->server.start());
            f->server.configureClient();
            w->bagc.Params().SetValue("Port", QString::number(f->server.rpcPort()));
        };
        restart();
        w->LoadBasket();
        f->hooks->clear();
        // The handler confirms and only then stops the server, so the send that follows the
        // confirmation fails.
        f->onDialog = [this](QDialog *d) -> int {
            auto *onay = qobject_cast<TONAYSIP *>(d);
            const int result = onay ? confirmOrder(onay) : int(QDialog::Rejected);
            f->server.stop();
            return result;
        };
        w->basketTab().Button1Click();
        QVERIFY(f->hooks->texts().contains("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
        QCOMPARE(f->hooks->texts().last(), QString("Sipariş Göndermede Hata"));

        // Back up: nothing was added or sent meanwhile.
        restart();
        w->LoadBasket();
        // After the restart the server's basket has the same number of lines as before the
        // failures.
        QCOMPARE(w->sepet.RecordCount(), lines);
    }

    void failedSearchEmptiesTheList()
    {
        search("fren");
        QVERIFY(!w->stok.IsEmpty());
        f->server.stop();
        f->hooks->clear();
        // A failed search also empties the previous results and drops the count from the caption.
        search("balata");
        QVERIFY(w->stok.IsEmpty());
        QCOMPARE(f->hooks->texts().last(),
                 QString("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
        QCOMPARE(caption(w->sstoklistesi), QString("Stok Listesi"));
    }

    void addChangeSelectAndSend()
    {
        search("fren");
        w->cxGrid1->setFocusedRecord(0);
        const int stokno = w->stok.FieldByName("STOK_STOKNO").intAt(0);

        // A new item is added with the dialog's quantity (the demo basket holds some lines).
        w->LoadBasket();
        const int lines = w->sepet.RecordCount();
        // The chosen stock must not be in the basket yet, so the first opening adds a line.
        QVERIFY(!w->sepet.Locate("STOKNO", stokno));
        f->onDialog = stockDialogAnswering(2);
        w->lineEditor().OpenFromGrid(*w->cxGrid1, w->stok, BasketLineEditor::Source::StockList);
        QCOMPARE(w->sepet.RecordCount(), lines + 1);
        QVERIFY(w->sepet.Locate("STOKNO", stokno));
        QCOMPARE(w->sepet.FieldByName("MIKTAR").AsFloat(), 2.0);

        // The same stock again changes its line instead of adding one.
        f->onDialog = stockDialogAnswering(3);
        w->lineEditor().OpenFromGrid(*w->cxGrid1, w->stok, BasketLineEditor::Source::StockList);
        // The dialog opened with 1 for the new item, then with the line's current 2 for the second
        // opening.
        QCOMPARE(m_shownQuantities, QList<int>({1, 2}));
        QCOMPARE(w->sepet.RecordCount(), lines + 1);
        QVERIFY(w->sepet.Locate("STOKNO", stokno));
        QCOMPARE(w->sepet.FieldByName("MIKTAR").AsFloat(), 3.0);

        showBasket();
        QCOMPARE(caption(w->ssepet), QString::number(lines + 1) + "=Sepet");
        BasketTab &basket = w->basketTab();

        // Toggling on the "Seç" column flips the mark here and on the server.
        w->cxGrid2->setFocusedRecord(0);
        // With the SEC field focused, Deitir1Click flips the mark; the reload shows the server
        // kept it.
        w->cxGrid2->setFocusedField("SEC");
        const int before = int(w->sepet.FieldByName("SEC").intAt(0));
        basket.Deitir1Click();
        QCOMPARE(w->sepet.FieldByName("SEC").intAt(0), before == 0 ? 1 : 0);
        w->LoadBasket();
        QCOMPARE(w->sepet.FieldByName("SEC").intAt(0), before == 0 ? 1 : 0);

        // Button4Click marks every line. The sums below are rounded after each addition, and the
        // grand total is v + Round2(t - i).
        basket.Button4Click();
        double t = 0, i = 0, v = 0;
        for (int r = 0; r < w->sepet.RecordCount(); ++r) {
            QCOMPARE(w->sepet.FieldByName("SEC").intAt(r), 1);
            t = Round2(t + w->sepet.FieldByName("TUTAR").floatAt(r));
            i = Round2(i + w->sepet.FieldByName("INDIRIMTUTAR").floatAt(r));
            v = Round2(v + w->sepet.FieldByName("VERGITUTARI").floatAt(r));
        }
        QCOMPARE(basket.geneltoplaml->text(), FormatFloat(kAmountFormat, Round2(v + Round2(t - i))));

        // The order count is read before sending; one more order, carrying the note, is expected
        // afterwards.
        const int ordersBefore = previousOrders()->RecordCount();
        basket.Button1Click();
        QCOMPARE(f->hooks->texts().last(), QString("Siparişiniz Gönderildi !"));
        QCOMPARE(w->sepet.RecordCount(), 0);
        // The order is among the account's previous orders, with the note typed.
        const std::unique_ptr<Dataset> orders = previousOrders();
        QCOMPARE(orders->RecordCount(), ordersBefore + 1);
        QVERIFY(orders->Locate("VERENINNOTU", "Öğleden önce teslim lütfen"));
        // The counts on the tabs follow: an empty basket, the order's lines among the back
        // orders.
        QTRY_COMPARE(caption(w->ssepet), QString("0=Sepet"));
        QTRY_COMPARE(countCaptions(*w), serverCountCaptions(*w));

        f->hooks->clear();
        // A second send with an empty basket only shows a notice, and HepsiniSil1Click asks
        // nothing, so one message remains.
        basket.Button1Click();
        QCOMPARE(f->hooks->texts(), QStringList{"Gönderilecek Parça Yok "});
        basket.HepsiniSil1Click();  // nothing to delete: nothing is asked
        QCOMPARE(f->hooks->messages().size(), 1);
    }

    void doubleClickDuringTheBasketLoadWaitsForIt()
    {
        search("fren");
        w->cxGrid1->setFocusedRecord(1);
        const int stokno = int(w->stok.FieldByName("STOK_STOKNO").intAt(1));
        // The tab's load starts here, and Button1 stays disabled while it runs.
        w->sPageControl1->setCurrentWidget(w->ssepet);  // the tab's load starts
        QVERIFY(w->basketTab().isLoading());
        QVERIFY(!w->basketTab().Button1->isEnabled());
        f->onDialog = stockDialogAnswering(1);
        // OpenFromGrid waits for the running load, so afterwards loading has ended, the button is
        // enabled and the line is in the basket.
        w->lineEditor().OpenFromGrid(*w->cxGrid1, w->stok, BasketLineEditor::Source::StockList);
        QVERIFY(!w->basketTab().isLoading());
        QVERIFY(w->basketTab().Button1->isEnabled());
        QVERIFY(w->sepet.Locate("STOKNO", stokno));
    }

    void deleteOneLine()
    {
        search("fren");
        w->cxGrid1->setFocusedRecord(0);
        f->onDialog = stockDialogAnswering(1);
        w->lineEditor().OpenFromGrid(*w->cxGrid1, w->stok, BasketLineEditor::Source::StockList);
        showBasket();
        const int lines = w->sepet.RecordCount();
        w->cxGrid2->setFocusedRecord(0);
        w->cxGrid2->setFocusedField("STOKADI");

        // No keeps the line, and No is the default button.
        f->hooks->queueAnswers({mrNo});
        w->basketTab().SatrSil1Click();
        QCOMPARE(w->sepet.RecordCount(), lines);
        QCOMPARE(f->hooks->messages().last().defaultButton, MsgDlgBtn::No);

        f->hooks->queueAnswers({mrYes});
        w->basketTab().SatrSil1Click();
        QCOMPARE(f->hooks->texts().last(), QString("Satır silindi !"));
        QCOMPARE(w->sepet.RecordCount(), lines - 1);
        QTRY_COMPARE(caption(w->ssepet), QString::number(lines - 1) + "=Sepet");

        // "Excel Kaydet" writes the basket grid to the chosen workbook.
        QTemporaryDir dir;
        // The chooser answers only a filter that mentions xls; the export is then checked at
        // sepet.xlsx.
        ExcelSaver::setChooser([&dir](QWidget *, const QString &filter) {
            return filter.contains("xls") ? dir.filePath("sepet.xls") : QString();
        });
        w->basketTab().Button2Click();
        // The chooser is reset, so no later code uses this test's directory.
        ExcelSaver::setChooser({});
        // Compares the grid with the workbook for each heading and field pair; an empty list means
        // every value matched.
        const QStringList exported = exportDiffers(
            *w->cxGrid2, dir.filePath("sepet.xlsx"),
            {{"Barkod", "BARKOD"}, {"Miktar", "MIKTAR"}, {"Birim Fiyat", "BIRIMFIYAT"},
             {"Tutar", "TUTAR"}, {"Vergi Tutarı", "VERGITUTARI"}, {"Net Tutar", "NETTUTAR"}});
        QVERIFY2(exported.isEmpty(), qPrintable(exported.join(u'\n')));

        // The whole basket: "Hayır" keeps it, "Evet" empties it on the server.
        f->hooks->queueAnswers({mrNo});
        w->basketTab().HepsiniSil1Click();
        QCOMPARE(f->hooks->texts().last(), QString("Tüm Sepeti Silmek İstiyor musunuz "));
        QCOMPARE(w->sepet.RecordCount(), lines - 1);
        f->hooks->queueAnswers({mrYes});
        w->basketTab().HepsiniSil1Click();
        QCOMPARE(f->hooks->texts().last(), QString("Sepet Silindi !"));
        QCOMPARE(w->sepet.RecordCount(), 0);
        // The reload confirms the basket is empty on the server too.
        w->LoadBasket();
        QCOMPARE(w->sepet.RecordCount(), 0);
    }

    void backOrderDeletedInItsTabCountsFollow()
    {
        w->sPageControl1->setCurrentWidget(w->sTabbakiyeler);
        // The back-order form is created when its tab opens, so the pointer is polled until it
        // exists and is visible.
        QTRY_VERIFY(w->benimbakiyesiparisler && w->benimbakiyesiparisler->isVisible());
        Tbakiyesiparisler &balances = *w->benimbakiyesiparisler;
        QVERIFY(balances.bakiyesepet.RecordCount() > 0);
        QCOMPARE(countCaptions(*w), serverCountCaptions(*w));
        const QString before = caption(w->sTabbakiyeler);
        balances.cxGrid2->setFocusedRecord(0);
        f->hooks->queueAnswers({mrYes});
        // After Yes the server's back-order count changes, the window's captions catch up, and no
        // message besides the question is shown.
        balances.B1Click();
        const QStringList after = serverCountCaptions(*w);
        QVERIFY(after.last() != before);
        QTRY_COMPARE(countCaptions(*w), after);
        QCOMPARE(f->hooks->messages().size(), 1);  // the question alone
    }

    // The server gone: the refresh keeps the counts and says nothing.
    void failedCountRefreshIsSilent()
    {
        const QStringList before = countCaptions(*w);
        f->server.stop();
        // The spy exists before RefreshCounts, because the refresh ends asynchronously with
        // countsRefreshed.
        QSignalSpy refreshed(w, &TForm1::countsRefreshed);
        w->RefreshCounts();
        QVERIFY(refreshed.wait(30000));
        QCOMPARE(countCaptions(*w), before);
        QVERIFY(f->hooks->messages().isEmpty());
    }
};

QTEST_MAIN(TestOrderFlow)
#include "tst_orderflow.moc"
