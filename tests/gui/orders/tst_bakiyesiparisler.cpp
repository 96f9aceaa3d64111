/*
 * Drives the back-order window Tbakiyesiparisler and its two change dialogs against a TestServer
 * that is started once for all tests. Each server test signs in as a demo machine with session()
 * and builds a loaded, shown window with window(). It then checks the window's dataset
 * bakiyesepet, and also what the server itself now returns through stored(). Any dialog the window
 * runs goes through DialogDriver to the current test's m_onDialog, which fills and submits it.
 * Message boxes are caught by a HookRecorder that is made fresh for each test and can also queue
 * answers.
 */
#include "amountedit.h"
#include "bakiyedegistiru.h"
#include "bakiyesiparisleru.h"
#include "baglantiu.h"
#include "datagrid.h"
#include "dialogs.h"
#include "excelsaver.h"
#include "fiyatdegistiru.h"
#include "gridexportcheck.h"
#include "hookrecorder.h"
#include "numberformat.h"
#include "proxim.h"
#include "serverconnection.h"
#include "spinedit.h"
#include "testserver.h"
#include "utils.h"
#include "warnings.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Machine name for the dealer sign-in. The tests that change its lines read them back from the
// server under carino 1.
const QString kDealer = QStringLiteral("DEMO-BAYI-PC");
const QString kRep = QStringLiteral("DEMO-TEMSILCI1-PC");   // user type 1
const QString kRep2 = QStringLiteral("DEMO-TEMSILCI2-PC");  // user type 2, may reprice

}  // namespace

// The back-order window against the distributor's server: the list, the footer of the
// focused line, deleting and changing balances and prices, and the two change dialogs.
class TestBakiyeSiparisler : public QObject
{
    Q_OBJECT

    TestServer m_server;
    // One connection shared by the helpers and every window. It is opened and closed around each
    // server call, so between calls it is not connected; serverDownAtEachLoad checks that a
    // failure leaves it that way too.
    ServerConnection m_bagc;
    // Rebuilt in init and dropped in cleanup, so messages() and texts() hold only what the current
    // test showed.
    std::unique_ptr<HookRecorder> m_hooks;
    // Per-test dialog handler. init clears it, and the driver then answers any dialog with 0.
    std::function<int(QDialog *)> m_onDialog;

    // Opens the connection as `machine`, fetches its record with BuyukGetir and copies it into an
    // object the test owns before closing again. A carino of 0 or more replaces the record's
    // CARINO, so repriceByRole can point a representative at a chosen account; -1 keeps the
    // record's own.
    std::unique_ptr<TSonucBilgisi> session(const QString &machine, int carino = -1)
    {
        // The connection signs in as the machine's user, as the login leaves it.
        m_server.connect(m_bagc, machine);
        m_bagc.Open();
        TServerMethods1Client proxy(m_bagc.DBXConnection());
        auto record = std::make_unique<TSonucBilgisi>();
        record->Kopyala(*proxy.BuyukGetir(machine));
        m_bagc.Close();
        if (carino >= 0)
            record->SetCARINO(carino);
        return record;
    }

    // The window keeps the raw bilgi pointer, so the record must outlive the window. The user type
    // is applied in Menu placement before BakiyeAlalim loads the list, and the window is shown
    // only after that.
    std::unique_ptr<Tbakiyesiparisler> window(TSonucBilgisi *bilgi)
    {
        auto w = std::make_unique<Tbakiyesiparisler>();
        w->bagim = &m_bagc;
        w->bilgi = bilgi;
        w->ApplyUserType(bilgi->MusteriTipi(), Tbakiyesiparisler::Placement::Menu);
        w->BakiyeAlalim();
        w->resize(1284, 636);
        w->show();
        return w;
    }

    // What the server holds for one line: its open balance and unit price, or -1 when it is
    // no longer listed.
    QPair<double, double> stored(int carino, int stokhar)
    {
        // Reads the balances straight from the server through BakiyelerVer2, bypassing any window.
        // This lets a test tell what was stored from what a window still shows.
        Dataset rows;
        m_bagc.Open();
        {
            // The proxy sits in its own scope so it is gone before the connection closes.
            TServerMethods1Client proxy(m_bagc.DBXConnection());
            proxy.BakiyelerVer2(carino)->CopyTo(rows);
        }
        m_bagc.Close();
        // A line the server no longer lists gives {-1, -1}, which deleteBalanceTwice uses to see a
        // deletion.
        if (!rows.Locate(QStringLiteral("STOKHAR_NO"), stokhar))
            return {-1, -1};
        return {rows.FieldByName(QStringLiteral("KALAN")).AsFloat(),
                rows.FieldByName(QStringLiteral("BIRIMFIYAT")).AsFloat()};
    }

    static double cell(Tbakiyesiparisler &w, const char *field)
    {
        // Indexes the dataset by the grid's focused record number, so it relies on grid records
        // and dataset rows being in the same order.
        return w.bakiyesepet.FieldByName(QLatin1String(field)).floatAt(w.cxGrid2->focusedRecord());
    }

    // Focuses the first line whose open balance is at least `atLeast`.
    static int focusLine(Tbakiyesiparisler &w, double atLeast)
    {
        // Returns the line's STOKHAR_NO, or -1 when no line has that much open. Callers check for
        // a positive number.
        const Field &kalan = w.bakiyesepet.FieldByName(QStringLiteral("KALAN"));
        for (int r = 0; r < w.bakiyesepet.RecordCount(); ++r) {
            if (kalan.floatAt(r) >= atLeast) {
                w.cxGrid2->setFocusedRecord(r);
                return int(w.bakiyesepet.FieldByName(QStringLiteral("STOKHAR_NO")).intAt(r));
            }
        }
        return -1;
    }

private slots:
    void initTestCase()
    {
        // The server runs for the whole test case; HostName and Port point the shared connection
        // at its RPC port.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_bagc.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        m_bagc.Params().SetValue(QStringLiteral("Port"), QString::number(m_server.rpcPort()));
        // Every dialog the code under test runs is handed here. With no handler set it gets 0.
        DialogDriver() = [this](QDialog *d) { return m_onDialog ? m_onDialog(d) : 0; };
    }
    // Cleared so the driver does not keep a lambda that captures this test object after the tests
    // end.
    void cleanupTestCase() { DialogDriver() = nullptr; }
    void init()
    {
        failOnUnexpectedWarnings();
        m_hooks = std::make_unique<HookRecorder>();
        m_onDialog = nullptr;
    }
    void cleanup() { m_hooks.reset(); }

    // tip is the user type, inTab picks the placement, and shown lists which of the five
    // type-dependent columns must be visible. For example, type 1 shows the two order columns only
    // in a tab; type 3 shows none, not even DURUM. Only type 2 shows the F1 price item.
    void columnsByUserType_data()
    {
        QTest::addColumn<int>("tip");
        QTest::addColumn<bool>("inTab");
        QTest::addColumn<QStringList>("shown");   // of the columns that depend on the type
        QTest::addColumn<bool>("priceItem");
        const QStringList plain{"DURUM"};
        QTest::newRow("customer, tab") << 0 << true << plain << false;
        QTest::newRow("customer, menu") << 0 << false << plain << false;
        QTest::newRow("representative, tab")
            << 1 << true << QStringList{"ELDEKI", "DURUM", "ALINANSIPARIS", "VERILENSIPARIS"}
            << false;
        QTest::newRow("representative, menu") << 1 << false << QStringList{"ELDEKI", "DURUM"}
                                              << false;
        QTest::newRow("pricing representative, tab")
            << 2 << true
            << QStringList{"ILKFIYAT", "ELDEKI", "DURUM", "ALINANSIPARIS", "VERILENSIPARIS"}
            << true;
        QTest::newRow("pricing representative, menu")
            << 2 << false << QStringList{"ILKFIYAT", "ELDEKI", "DURUM"} << true;
        QTest::newRow("customer without state, tab") << 3 << true << QStringList{} << false;
        QTest::newRow("customer without state, menu") << 3 << false << QStringList{} << false;
    }
    void columnsByUserType()
    {
        QFETCH(int, tip);
        QFETCH(bool, inTab);
        QFETCH(QStringList, shown);
        QFETCH(bool, priceItem);
        // No connection is needed: ApplyUserType alone decides the columns.
        Tbakiyesiparisler w;
        w.ApplyUserType(tip, inTab ? Tbakiyesiparisler::Placement::Tab
                                   : Tbakiyesiparisler::Placement::Menu);
        for (const char *field :
             {"ILKFIYAT", "ELDEKI", "DURUM", "ALINANSIPARIS", "VERILENSIPARIS"}) {
            const GridColumn *c = w.cxGrid2->column(QLatin1String(field));
            const bool expected = shown.contains(QLatin1String(field));
            QVERIFY2(c->isVisible() == expected, field);
            // A hidden column must also be left out of customizing, so both flags have to match
            // the expected set.
            QVERIFY2(c->isCustomizable() == expected, field);
        }
        QCOMPARE(w.F1->isVisible(), priceItem);
    }

    void listTotalsAndFooterWalk()
    {
        auto bilgi = session(kDealer);
        auto w = window(bilgi.get());
        const int rows = w->bakiyesepet.RecordCount();
        QVERIFY(rows >= 5);
        // Totals as the window computes them, from the lines it shows.
        // The demo dealer's back orders hold lines at 10 % and at 20 %: the tax is the
        // lines' own.
        double t = 0, i = 0, v = 0;
        // Requiring more than one KDV rate ensures the tax total is checked against the per-line
        // VERGITUTARI sums, which one rate applied to the subtotal could not match.
        QSet<double> rates;
        for (int r = 0; r < rows; ++r) {
            // Round2 after each addition keeps the running sums at two decimals step by step, as
            // the window does.
            t = Round2(t + w->bakiyesepet.FieldByName("TUTAR").floatAt(r));
            i = Round2(i + w->bakiyesepet.FieldByName("INDIRIMTUTAR").floatAt(r));
            v = Round2(v + w->bakiyesepet.FieldByName("VERGITUTARI").floatAt(r));
            rates.insert(w->bakiyesepet.FieldByName("KDV").floatAt(r));
        }
        QVERIFY(rates.size() > 1);
        QCOMPARE(w->aratoplaml->text(), FormatFloat(kAmountFormat, t));
        QCOMPARE(w->vergil->text(), FormatFloat(kAmountFormat, v));
        // Grand total = tax + (subtotal − discount), each part rounded. For example, t 100.00, i
        // 10.00 and v 18.00 give 108.00. This uses its own format string rather than
        // kAmountFormat.
        QCOMPARE(w->geneltoplaml->text(), FormatFloat("#,###,##00.00", Round2(v + Round2(t - i))));
        QCOMPARE(w->cxGrid2->footerText("KALAN").isEmpty(), false);

        // Five moves of the focus: five footer calls, whatever is painted meanwhile.
        const int before = w->footerLoads();
        // Focus goes to rows 1, 2, 3, 4 and then 5 % rows (0 when there are exactly five rows), so
        // each step is a real change. The repaints and event processing in between must add no
        // footer loads, so the count stays exactly 5.
        for (int r = 1; r <= 5; ++r) {
            w->cxGrid2->setFocusedRecord(r % rows);
            w->repaint();
            QCoreApplication::processEvents();
        }
        QCOMPARE(w->footerLoads() - before, 5);
        QVERIFY(!w->_sipdurun->text().isEmpty());
        QVERIFY(!w->_sizin->toPlainText().isEmpty());

        // "Excel Kaydet": every line with its values.
        QTemporaryDir dir;
        // The chooser returns a path in the temporary directory, so Button2Click writes without a
        // file dialog. The saver adds the .xlsx suffix that the check then reads. Passing {}
        // afterwards restores the default chooser.
        ExcelSaver::setChooser([&dir](QWidget *, const QString &) {
            return dir.filePath("bakiyeler");
        });
        w->Button2Click();
        ExcelSaver::setChooser({});
        // Each pair maps a sheet header to a grid field. An empty result means every exported row
        // matched the grid.
        const QStringList exported = exportDiffers(
            *w->cxGrid2, dir.filePath("bakiyeler.xlsx"),
            {{"Sipariş Tarihi", "VERILISTARIHI"}, {"Barkod", "BARKOD"}, {"Miktar", "MIKTAR"},
             {"Birim Fiyat", "BIRIMFIYAT"}, {"Tutar", "TUTAR"}, {"Net Tutar", "NETTUTAR"}});
        QVERIFY2(exported.isEmpty(), qPrintable(exported.join(u'\n')));
        QVERIFY(m_hooks->messages().isEmpty());
    }

    // A change dialog answered with `quantity`; the questions are answered "Evet". More than
    // is open orders more of the line; less gives part of it up.
    void changeBalance_data()
    {
        // row is the minimum open balance focusLine looks for. change is added to that balance;
        // when it is 0, quantity is used as given. For example, "raised" finds a line with at
        // least 4 open; if it holds 6, the new balance is 9.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("change");    // added to what is open; 0: set to `quantity`
        QTest::addColumn<int>("quantity");
        QTest::newRow("lowered") << 5 << -1 << 0;
        QTest::newRow("raised") << 4 << 3 << 0;
        QTest::newRow("1") << 3 << 0 << 1;
        QTest::newRow("1000") << 2 << 0 << 1000;
    }
    void changeBalance()
    {
        QFETCH(int, row);
        QFETCH(int, change);
        QFETCH(int, quantity);
        auto bilgi = session(kDealer);
        auto w = window(bilgi.get());
        // Demanding at least `row` open keeps "lowered" at a new balance of 1 or more.
        const int line = focusLine(*w, row);
        QVERIFY(line > 0);
        const double miktar = cell(*w, "MIKTAR");
        const double kalan = cell(*w, "KALAN");
        // int() truncates a fractional balance before the change is added.
        if (change != 0)
            quantity = int(kalan) + change;
        QVERIFY(quantity >= 1);

        QStringList shown;
        // Records what the balance dialog showed before anything is edited, then sets adet and
        // submits with Button1Click. Any other dialog is answered 0. The capture is by reference,
        // which is fine because init resets the handler before these locals can go out of scope.
        m_onDialog = [&](QDialog *d) {
            auto *dialog = qobject_cast<Tbakiyedegistir *>(d);
            if (!dialog)
                return 0;
            shown = {dialog->alinansiparis->text(), dialog->teslimedilen->text(),
                     dialog->eskibakiye->text(), QString::number(dialog->adet->value()),
                     dialog->elimizde->isHidden() ? "hidden" : "shown"};
            dialog->adet->setValue(quantity);
            dialog->Button1Click();
            return dialog->result();
        };
        w->B2Click();
        // The dialog showed the line as it was, the new balance starting at 1.
        QCOMPARE(shown.at(0), QLocale().toString(miktar, 'f', 0));
        QCOMPARE(shown.at(2), QLocale().toString(kalan, 'f', 0));
        QCOMPARE(shown.at(3), QStringLiteral("1"));
        // The dealer is an ordinary customer, so the dialog hides the elimizde field for it.
        QCOMPARE(shown.at(4), QStringLiteral("hidden"));  // not for an ordinary customer
        QCOMPARE(m_hooks->texts(), QStringList({"Sipariş Bakiyesini Değiştirmek İstiyor musunuz ?",
                                                "Bakiye Değiştirildi !"}));
        // The server now holds the chosen quantity as the open balance.
        QCOMPARE(stored(1, line).first, double(quantity));
        // The window reloaded: the line as the server now holds it.
        QVERIFY(w->bakiyesepet.Locate("STOKHAR_NO", line));
        QCOMPARE(w->bakiyesepet.FieldByName("KALAN").AsFloat(), double(quantity));
        // MIKTAR grows only by what the new balance exceeds the old one. For example, MIKTAR 10,
        // KALAN 4, new 1000 gives 1006; a lowered balance leaves MIKTAR as it was.
        QCOMPARE(w->bakiyesepet.FieldByName("MIKTAR").AsFloat(),
                 miktar + std::max(0.0, quantity - kalan));
    }

    // Tests the dialog alone. An empty edit must be refused with the range warning, and the upper
    // bound 1000 must be accepted through the Return key as well as through the button.
    void changeDialogTakesOneToAThousand()
    {
        Tbakiyedegistir dialog;
        // A cleared edit is refused with the range.
        dialog.adet->findChild<QLineEdit *>()->clear();
        dialog.Button1Click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(m_hooks->texts(),
                 QStringList{"Yeni bakiye 1 ile 1000 arasında bir sayı olmalıdır !"});
        QCOMPARE(dialog.adet->minimum(), 1);
        QCOMPARE(dialog.adet->maximum(), 1000);
        dialog.adet->setValue(1000);
        QTest::keyClick(dialog.adet, Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.adet->value(), 1000);
    }

    void deleteBalanceTwice()
    {
        auto bilgi = session(kDealer);
        auto w = window(bilgi.get());
        // A second window loaded from the same data before the deletion, so it still lists the
        // line that will be gone.
        auto stale = window(bilgi.get());
        const int line = focusLine(*w, 1);
        focusLine(*stale, 1);
        const int rows = w->bakiyesepet.RecordCount();
        // The queued Yes answers the confirmation. Its default button must be No, so that
        // confirming alone does not delete.
        m_hooks->queueAnswers({mrYes});
        w->B1Click();
        QCOMPARE(m_hooks->texts(), QStringList{"Sipariş Bakiyesini Silmek İstiyor musunuz ?"});
        QCOMPARE(m_hooks->messages().first().defaultButton, MsgDlgBtn::No);
        QCOMPARE(stored(1, line).first, -1.0);
        // After deleting, the window reloads and drops the line.
        QCOMPARE(w->bakiyesepet.RecordCount(), rows - 1);

        // From a window that still lists it: refused, said so, and the list follows.
        m_hooks->clear();
        m_hooks->queueAnswers({mrYes});
        stale->B1Click();
        // Two messages: the confirmation, then the refusal. After the refusal the stale window
        // reloads and matches the server.
        QCOMPARE(m_hooks->texts().size(), 2);
        QVERIFY(m_hooks->texts().at(1).startsWith("Sipariş bakiyesi silinemedi !"));
        QCOMPARE(stale->bakiyesepet.RecordCount(), rows - 1);
    }

    void repriceByRole_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<int>("carino");
        QTest::addColumn<bool>("taken");
        // Only the type 2 representative has its new price stored. For the type 1 representative,
        // F1Click is called directly even though the item is hidden, and the change is refused and
        // reported.
        QTest::newRow("pricing representative") << kRep2 << 3 << true;
        QTest::newRow("plain representative") << kRep << 2 << false;
    }
    void repriceByRole()
    {
        QFETCH(QString, machine);
        QFETCH(int, carino);
        QFETCH(bool, taken);
        auto bilgi = session(machine, carino);
        auto w = window(bilgi.get());
        const int line = focusLine(*w, 1);
        QVERIFY(line > 0);
        const double oldPrice = cell(*w, "BIRIMFIYAT");
        // The price is 200 with 10 % off. What is stored is 200 itself, not the net 180.
        m_onDialog = [](QDialog *d) {
            auto *dialog = qobject_cast<Tfiyatdegistir *>(d);
            if (!dialog)
                return 0;
            dialog->_fiyat->setText("200");
            dialog->_iskonto->setText("10");
            dialog->Button1Click();
            return dialog->result();
        };
        w->F1Click();
        QCOMPARE(stored(carino, line).second, taken ? 200.0 : oldPrice);
        const QList<MessageRequest> shown = m_hooks->messages();
        // A single message, the outcome: no question is asked first.
        QCOMPARE(shown.size(), 1);
        if (taken) {
            QCOMPARE(shown.first().kind, MessageRequest::Kind::PlainBox);
            QCOMPARE(shown.first().caption, QStringLiteral("Bilgi"));
            QCOMPARE(shown.first().text, QStringLiteral("Fiyat Değiştirildi !"));
        } else {
            QVERIFY(shown.first().text.startsWith("Fiyat değiştirilemedi !"));
        }
    }

    void netPrice_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("withVat");
        // Net = price × (1 − rate/100) and includes 20 % VAT in withVat; for example, 200 at 10 %
        // gives 180,00 and 216,00. A negative rate counts as 0, the output is padded to two digits
        // before the comma, and an unreadable price counts as 0.
        QTest::newRow("ten percent") << "200" << "10" << "180,00" << "216,00";
        QTest::newRow("no discount") << "200" << "0" << "200,00" << "240,00";
        QTest::newRow("negative discount") << "200" << "-5" << "200,00" << "240,00";
        QTest::newRow("two digits before the comma") << "7" << "0" << "07,00" << "08,40";
        QTest::newRow("unreadable price counts as 0") << "1,2,3" << "0" << "00,00" << "00,00";
    }
    void netPrice()
    {
        QFETCH(QString, price);
        QFETCH(QString, rate);
        QFETCH(QString, net);
        QFETCH(QString, withVat);
        // Turkish makes the comma the decimal separator for both reading and display. It is set
        // process-wide and stays in effect for the later tests.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        Tfiyatdegistir dialog;
        dialog._fiyat->setText(price);
        dialog._iskonto->setText(rate);
        // A key event in the discount field makes the dialog recompute the labels. Shift is used
        // because it changes no text.
        QTest::keyClick(dialog._iskonto, Qt::Key_Shift);
        QCOMPARE(dialog.LBLNET->text(), net);
        QCOMPARE(dialog.LABELKDV->text(), withVat);
    }

    // A price must parse and be 0 or more; a discount must parse and lie from 0 to 100, both ends
    // allowed. "150,5" parses under the Turkish locale.
    void priceDialogInput_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("unreadable price") << "1,2,3" << "10" << false;
        QTest::newRow("empty price") << "" << "10" << false;
        QTest::newRow("negative price") << "-1" << "0" << false;
        QTest::newRow("unreadable discount") << "200" << "1,,5" << false;
        QTest::newRow("discount above 100") << "200" << "101" << false;
        QTest::newRow("negative discount") << "200" << "-1" << false;
        QTest::newRow("a price of 0") << "0" << "0" << true;
        QTest::newRow("a whole discount") << "150,5" << "100" << true;
    }
    void priceDialogInput()
    {
        QFETCH(QString, price);
        QFETCH(QString, rate);
        QFETCH(bool, accepted);
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        Tfiyatdegistir dialog;
        dialog._fiyat->setText(price);
        dialog._iskonto->setText(rate);
        dialog.Button1Click();
        QCOMPARE(dialog.result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
        // Each refusal shows exactly one warning box; an accepted dialog shows none.
        QCOMPARE(m_hooks->messages().size(), accepted ? 0 : 1);
        if (!accepted)
            QCOMPARE(m_hooks->messages().first().kind, MessageRequest::Kind::WarningBox);
    }

    void serverDownAtEachLoad()
    {
        auto bilgi = session(kDealer);
        auto w = window(bilgi.get());
        const int rows = w->bakiyesepet.RecordCount();
        // The server stops only after the window has loaded, so the window holds rows while every
        // later call fails.
        m_server.stop();
        // The guard restarts the server at scope exit even when a check fails, so later tests
        // still have a server.
        const auto restart = qScopeGuard([this] { QVERIFY(m_server.start()); });
        // A failed reload escapes as an exception instead of being reported in a box.
        QVERIFY_THROWS_EXCEPTION(std::exception, w->BakiyeAlalim());
        // A focus change and a change from the menu: reported, nothing else happens.
        w->cxGrid2->setFocusedRecord(2);
        m_hooks->queueAnswers({mrYes});
        w->B1Click();
        const QList<MessageRequest> shown = m_hooks->messages();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).kind, MessageRequest::Kind::ErrorReport);
        QCOMPARE(shown.at(2).kind, MessageRequest::Kind::ErrorReport);
        QCOMPARE(w->bakiyesepet.RecordCount(), rows);
        QVERIFY(!m_bagc.Connected());
    }
};

QTEST_MAIN(TestBakiyeSiparisler)
#include "tst_bakiyesiparisler.moc"
