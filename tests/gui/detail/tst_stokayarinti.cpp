/*
 * Tests the dialog Tstokayarinti on its own. open() builds and shows one the way an opener does,
 * with a price, up to four discount rates and a VAT rate. Each test then types into its edits or
 * presses keys and reads the computed amounts, visibility, focus or finished signal. The locale is
 * Turkish for the whole case, so amount texts use dot grouping and comma decimals. The shared
 * config's web address points at a canned server that answers every picture request with 404, so
 * the dialog's picture load always completes without a picture.
 */
#include "amountedit.h"
#include "asyncresimu.h"
#include "cannedhttpserver.h"
#include "config.h"
#include "spinedit.h"
#include "stokayarintiu.h"
#include "warnings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Rates = QList<double>;

// The dialog's own behaviour: layout, arithmetic, keys and the web picture it asks for.
// Filling it from the lists and sending the line are the openers' and tested with them.
class TestStokAyrinti : public QObject
{
    Q_OBJECT

    CannedHttpServer m_web;

    // Finds a control by object name. A missing control aborts the whole run with its name, rather
    // than returning a null pointer to the caller.
    template <typename T> static T *child(QWidget &w, const char *name)
    {
        T *c = w.findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("missing control %s", name);
        return c;
    }

    // A shown dialog with the opener's values, as the stock list fills it.
    static std::unique_ptr<Tstokayarinti> open(double price, const Rates &rates, double vat)
    {
        // Stock number 42 is the id the picture request must carry. At most four rates are
        // accepted; they fill the discount edits in order, and later edits keep their design
        // value. qFatal is used because QVERIFY can only return from a void function.
        auto dlg = std::make_unique<Tstokayarinti>(nullptr, 42);
        dlg->kdvoran = vat;
        dlg->birimfiyat->setValue(price);
        const QList<AmountEdit *> edits = {dlg->edindirim1, dlg->edindirim2, dlg->edindirim3,
                                           dlg->edindirim4};
        for (int i = 0; i < rates.size(); ++i)
            edits[i]->setValue(rates[i]);
        dlg->show();
        if (!QTest::qWaitForWindowExposed(dlg.get()))
            qFatal("dialog not exposed");
        return dlg;
    }

    // The current text is selected first, so typed keys replace it. An empty text is sent as
    // Delete on that selection, which leaves the edit blank.
    static void typeInto(QWidget *edit, const QString &text)
    {
        if (auto *line = qobject_cast<QLineEdit *>(edit))
            line->selectAll();
        else if (auto *spin = qobject_cast<QAbstractSpinBox *>(edit))
            spin->selectAll();
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Delete);
        else
            QTest::keyClicks(edit, text);
    }

private slots:
    void initTestCase()
    {
        // With the Turkish default locale, amount edits show 307,80 rather than 307.80.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        // Every request gets a 404 with an empty body, so no picture loads but each request still
        // finishes.
        m_web.setResponse(404, QByteArray(), true, "text/html");
        clientConfig().webAddress = QStringLiteral("http://") + m_web.baseAddress();
    }
    void init() { failOnUnexpectedWarnings(); }

    void designState()
    {
        // A default-constructed dialog has stock number 0, and every amount edit stays read-only
        // until unlockEditing is called.
        Tstokayarinti dlg;
        QCOMPARE(dlg.windowTitle(), QString("Sepete Ekle"));
        QCOMPARE(dlg.stokno, 0);
        QCOMPARE(child<QLabel>(dlg, "Label1")->text(), QString("Adet:"));
        QCOMPARE(child<QLabel>(dlg, "indirimoran")->text(), QString("İndirim:"));
        QCOMPARE(child<QLabel>(dlg, "Label3")->text(), QString("KDV Dahil:"));
        QCOMPARE(child<QPushButton>(dlg, "ParcaliTus1")->text(), QString("Sipariş ekle"));
        QCOMPARE(child<QPushButton>(dlg, "ParcaliTus2")->text(), QString("Vazgeç"));
        auto *adet = child<SpinEdit>(dlg, "adet");
        QCOMPARE(adet->minimum(), 1);
        QCOMPARE(adet->maximum(), 10000);
        QCOMPARE(adet->value(), 1);
        // The rates panel starts hidden.
        QVERIFY(child<QWidget>(dlg, "GridPanel2")->isHidden());
        for (const char *name : {"birimfiyat", "indtutar", "kdvdahiltutar", "geneltutar",
                                 "edindirim1", "edindirim4"})
            QVERIFY2(child<AmountEdit>(dlg, name)->isReadOnly(), name);

        dlg.unlockEditing(false);  // as for campaign items: editable, rates panel hidden
        QVERIFY(!dlg.birimfiyat->isReadOnly());
        QVERIFY(!dlg.edindirim4->isReadOnly());
        QVERIFY(dlg.indtutar->isReadOnly() && dlg.geneltutar->isReadOnly());
        QVERIFY(dlg.GridPanel2->isHidden());
        dlg.unlockEditing(true);
        QVERIFY(!dlg.GridPanel2->isHidden());
    }

    void arithmetic_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<double>("price");
        QTest::addColumn<Rates>("rates");
        QTest::addColumn<double>("vat");
        QTest::addColumn<double>("discount");
        QTest::addColumn<double>("vatUnit");
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("totalText");
        // Rates cascade: 100 less 10 % is 90, and less 5 % is 85.5. The discount is 14.5 per unit,
        // times 3 is 43.5. 85.5 plus 20 % VAT is 102.6 per unit, or 307.8 for three.
        QTest::newRow("worked example: 3 x 100.00, 10 % then 5 %, VAT 20")
            << "3" << 100.0 << Rates{10, 5} << 20.0 << 43.5 << 102.6 << 307.8 << "307,80";
        // 100 x 0.9^4 is 65.61, which is 34.39 off. 65.61 x 1.2 = 78.732, which is shown as 78.73.
        QTest::newRow("four rates cascade")
            << "1" << 100.0 << Rates{10, 10, 10, 10} << 20.0 << 34.39 << 78.73 << 78.73
            << "78,73";
        // 1.03 less 10 % is 0.927, rounded to 0.93. Then 0.93 x 1.2 = 1.116 gives 1.12, and 3 x
        // 1.12 = 3.36. Unrounded, 0.927 x 1.2 would give 1.11. The discount of 0.309, which is 3 x
        // 0.103, is not rounded.
        QTest::newRow("net unit rounded before VAT and total")
            << "3" << 1.03 << Rates{10} << 20.0 << 0.309 << 1.12 << 3.36 << "3,36";
        QTest::newRow("negative rate ignored")
            << "1" << 100.0 << Rates{-10} << 20.0 << 0.0 << 120.0 << 120.0 << "120,00";
        QTest::newRow("thousands grouped")
            << "10" << 1234.5 << Rates{} << 20.0 << 0.0 << 1481.4 << 14814.0 << "14.814,00";
        QTest::newRow("no VAT") << "3" << 100.0 << Rates{10, 5} << 0.0 << 43.5 << 85.5 << 256.5
                                << "256,50";
        // A quantity of 0 zeroes every amount, while an empty quantity is computed as 1.
        QTest::newRow("quantity 0 gives zeros")
            << "0" << 100.0 << Rates{10, 5} << 20.0 << 0.0 << 0.0 << 0.0 << "0,00";
        QTest::newRow("empty quantity counts as one")
            << "" << 100.0 << Rates{10, 5} << 20.0 << 14.5 << 102.6 << 102.6 << "102,60";
    }
    void arithmetic()
    {
        QFETCH(QString, quantity);
        QFETCH(double, price);
        QFETCH(Rates, rates);
        QFETCH(double, vat);
        QFETCH(double, discount);
        QFETCH(double, vatUnit);
        QFETCH(double, total);
        QFETCH(QString, totalText);
        auto dlg = open(price, rates, vat);
        typeInto(dlg->adet, quantity);
        // QCOMPARE on doubles allows a small relative error, so a computed 85.5 x 1.2 matches
        // 102.6.
        QCOMPARE(dlg->indtutar->value(), discount);
        QCOMPARE(dlg->kdvdahiltutar->value(), vatUnit);
        QCOMPARE(dlg->geneltutar->value(), total);
        QCOMPARE(dlg->geneltutar->text(), totalText);
    }

    void discountShownAboveOnePercent_data()
    {
        QTest::addColumn<Rates>("rates");
        QTest::addColumn<bool>("shown");
        // The discount shows only when the sum of the rates exceeds 1. The 0.1 + 0.2 + 0.7 row
        // checks that floating-point error in that sum does not count as exceeding it.
        QTest::newRow("no rates") << Rates{} << false;
        QTest::newRow("rates summing to exactly 1") << Rates{0.25, 0.25, 0.25, 0.25} << false;
        QTest::newRow("0.1 + 0.2 + 0.7 is 1, not a hair more") << Rates{0.1, 0.2, 0.7} << false;
        QTest::newRow("rates summing to 1.01") << Rates{0.5, 0.51} << true;
        QTest::newRow("one rate of 5") << Rates{0, 0, 0, 5} << true;
    }
    void discountShownAboveOnePercent()
    {
        QFETCH(Rates, rates);
        QFETCH(bool, shown);
        auto dlg = open(100, rates, 20);
        QCOMPARE(dlg->indirimoran->isVisible(), shown);
        QCOMPARE(dlg->indtutar->isVisible(), shown);
        // Decided when the dialog opens; typing a rate afterwards does not change it.
        dlg->unlockEditing(true);
        // The typed rate would flip the decision if it were evaluated again: 0 where the discount
        // is shown, 20 where it is hidden.
        typeInto(dlg->edindirim2, shown ? "0" : "20");
        QCOMPARE(dlg->indtutar->isVisible(), shown);
    }

    void f4StripsVat_data()
    {
        QTest::addColumn<bool>("priceEditable");
        QTest::addColumn<QByteArray>("edit");
        QTest::addColumn<int>("presses");
        QTest::addColumn<double>("price");
        QTest::addColumn<QString>("priceText");
        QTest::addColumn<double>("total");
        // F4 divides the price by 1 + VAT. 100 / 1.2 = 83.333..., kept unrounded in the value and
        // shown as 83,33, so the total is back to 100. A second press gives 100 / 1.44, shown as
        // 69,44, with a total of 83.33.
        QTest::newRow("price edit once") << true << QByteArray("birimfiyat") << 1 << 100 / 1.2
                                         << "83,33" << 100.0;
        QTest::newRow("price edit twice") << true << QByteArray("birimfiyat") << 2
                                          << 100 / 1.44 << "69,44" << 83.33;
        // F4 in the read-only total edit strips VAT from the price in the same way.
        QTest::newRow("read-only total edit") << true << QByteArray("geneltutar") << 1
                                              << 100 / 1.2 << "83,33" << 100.0;
        // A dealer orders at the distributor's price: the dialog must not promise another.
        QTest::newRow("dealer: price edit keeps the price")
            << false << QByteArray("birimfiyat") << 2 << 100.0 << "100,00" << 120.0;
        QTest::newRow("dealer: total edit keeps the price")
            << false << QByteArray("geneltutar") << 1 << 100.0 << "100,00" << 120.0;
    }
    void f4StripsVat()
    {
        QFETCH(bool, priceEditable);
        QFETCH(QByteArray, edit);
        QFETCH(int, presses);
        QFETCH(double, price);
        QFETCH(QString, priceText);
        QFETCH(double, total);
        // Without unlocking, F4 must leave the price at 100 and the total at 120, however often it
        // is pressed and in whichever edit.
        auto dlg = open(100, {}, 20);
        if (priceEditable)
            dlg->unlockEditing(true);
        auto *target = child<AmountEdit>(*dlg, edit.constData());
        for (int i = 0; i < presses; ++i)
            QTest::keyClick(target, Qt::Key_F4);
        QCOMPARE(dlg->birimfiyat->value(), price);
        QCOMPARE(dlg->birimfiyat->text(), priceText);
        QCOMPARE(dlg->geneltutar->value(), total);
    }

    void enterKeys_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("quantityAfter");
        // Only Enter or keypad Enter in the quantity edit finishes the dialog. In the price or a
        // rate edit it does nothing.
        QTest::newRow("Enter in quantity confirms")
            << QByteArray("adet") << int(Qt::Key_Return) << "3" << true << "3";
        QTest::newRow("keypad Enter in quantity confirms")
            << QByteArray("adet") << int(Qt::Key_Enter) << "12" << true << "12";
        QTest::newRow("Enter in price does nothing")
            << QByteArray("birimfiyat") << int(Qt::Key_Return) << "3" << false << "3";
        QTest::newRow("Enter in a rate does nothing")
            << QByteArray("edindirim1") << int(Qt::Key_Return) << "3" << false << "3";
        // A quantity of 0 or blank is reset to 1 on Enter instead of accepting, and a second Enter
        // then accepts.
        QTest::newRow("quantity 0 is corrected, not confirmed")
            << QByteArray("adet") << int(Qt::Key_Return) << "0" << false << "1";
        QTest::newRow("empty quantity is corrected, not confirmed")
            << QByteArray("adet") << int(Qt::Key_Return) << "" << false << "1";
    }
    void enterKeys()
    {
        QFETCH(QByteArray, control);
        QFETCH(int, key);
        QFETCH(QString, quantity);
        QFETCH(bool, accepted);
        QFETCH(QString, quantityAfter);
        auto dlg = open(100, {10}, 20);
        dlg->unlockEditing(true);
        typeInto(dlg->adet, quantity);
        // The spy is created after the quantity is typed, so only the key under test can produce a
        // finished signal.
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        QTest::keyClick(child<QWidget>(*dlg, control.constData()), Qt::Key(key));
        QCOMPARE(finished.size(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        QCOMPARE(dlg->adet->text(), quantityAfter);
        // With the quantity corrected to 1, 100 less 10 % is 90, and 90 plus 20 % VAT is 108.
        if (!accepted && control == "adet") {
            QCOMPARE(dlg->geneltutar->value(), 108.0);  // amounts follow the correction
            QTest::keyClick(dlg->adet, Qt::Key_Return);
            QCOMPARE(finished.size(), 1);
        }
    }

    void buttonsAndTypedValues()
    {
        auto dlg = open(100, {}, 20);
        dlg->unlockEditing(true);
        // 250 x 1.2 = 300. After 10 % off, 225 x 1.2 = 270.
        typeInto(dlg->birimfiyat, "250");
        QCOMPARE(dlg->geneltutar->value(), 300.0);  // recomputed while typing
        typeInto(dlg->edindirim1, "10");
        QCOMPARE(dlg->geneltutar->value(), 270.0);
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        dlg->ParcaliTus1->click();  // the rate edit still has the typed text
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
        // The values typed before the click stay on the edits after the dialog is accepted.
        QCOMPARE(dlg->birimfiyat->value(), 250.0);
        QCOMPARE(dlg->edindirim1->value(), 10.0);

        // A second dialog, left locked, checks that the other button rejects.
        auto cancelled = open(100, {}, 20);
        QSignalSpy cancelledFinished(cancelled.get(), &QDialog::finished);
        cancelled->ParcaliTus2->click();
        QCOMPARE(cancelledFinished.value(0).value(0).toInt(), int(QDialog::Rejected));
    }

    void openingAsksForThePictureAndSelectsQuantity_data()
    {
        QTest::addColumn<bool>("withStockNumber");
        QTest::addColumn<QByteArray>("request");
        // The trailing space ends the request path, so id=42 cannot match a longer id such as 420.
        QTest::newRow("opened with a stock number")
            << true << QByteArray("GET /resimgoster.ashx?id=42 ");
        QTest::newRow("plain dialog asks for id 0")
            << false << QByteArray("GET /resimgoster.ashx?id=0 ");
    }
    void openingAsksForThePictureAndSelectsQuantity()
    {
        QFETCH(bool, withStockNumber);
        QFETCH(QByteArray, request);
        // A server of its own: earlier dialogs' requests may still arrive at the shared one.
        CannedHttpServer web;
        web.setResponse(404, QByteArray(), true, "text/html");
        const QString sharedWeb = clientConfig().webAddress;
        // The shared address is restored as soon as the dialog is active, yet the single request
        // must still reach this server.
        clientConfig().webAddress = QStringLiteral("http://") + web.baseAddress();
        auto dlg = withStockNumber ? std::make_unique<Tstokayarinti>(nullptr, 42)
                                   : std::make_unique<Tstokayarinti>();
        QSignalSpy finished(dlg->AsyncResim1, &TAsyncResim::loadFinished);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        // Opening focuses the quantity edit and selects its initial 1 in the inner line edit, so
        // the first keys typed replace it.
        QCOMPARE(QApplication::focusWidget(), dlg->adet);
        QCOMPARE(dlg->adet->findChild<QLineEdit *>()->selectedText(), QString("1"));
        clientConfig().webAddress = sharedWeb;
        // Waits for the 404 to finish the load before counting requests.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(web.requests.size(), 1);
        QVERIFY2(web.requests.at(0).startsWith(request), web.requests.at(0).constData());
    }
};

QTEST_MAIN(TestStokAyrinti)
#include "tst_stokayarinti.moc"
