/*
 * Drives the customer selection window Tseccari against a TestServer started once per run, whose
 * database initTestCase seeds with account 1234 and one statement entry for the report checks.
 * Each test gets a session record from session(), which opens m_bagc, asks the server's BuyukGetir
 * for the machine's record and closes again, then builds a shown window with window() bound to
 * that record and the shared connection. Every dialog the window opens goes through DialogDriver
 * to m_onDialog, which a test sets to answer Tarih Seç or inspect Tbakiyesiparisler. HookRecorder,
 * recreated per test, captures messages, exits and opened URLs. The Port parameter set in
 * initTestCase is shared by all tests, so a test that changes it restores it at once.
 */
#include "bakiyesiparisleru.h"
#include "baglantiu.h"
#include "datagrid.h"
#include "dialogs.h"
#include "hookrecorder.h"
#include "programrun.h"
#include "proxim.h"
#include "wireerror.h"
#include "seccariu.h"
#include "datepicker.h"
#include "serverconnection.h"
#include "sqlitestorage.h"
#include "tarihsecu.h"
#include "testserver.h"
#include "warnings.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

const QString kRep1 = QStringLiteral("DEMO-TEMSILCI1-PC");  // SATICI1
const QString kRep2 = QStringLiteral("DEMO-TEMSILCI2-PC");  // SATICI2
const int kReportAccount = 1234;                              // one of SATICI1's
// Carries Turkish letters so that the pdftotext checks in accountReportsAreSavedAndOpened test
// non-ASCII output.
const QString kReportAccountName = QStringLiteral("Çağlayan Oto Şişli Ltd. Şti.");

// What "Tarih Seç" was asked for and the answer the test gave.
struct DatesAsked
{
    // Set once the dialog passes the Ttarihsec cast in dates(); it stays false when the window
    // never opens Tarih Seç, which the last check of reportsThatDoNotRunLeaveNoFile relies on
    // after resetting it.
    bool shown = false;
    // True when DateTimePicker2 was visible, that is when the report asks for a range rather than
    // a single day.
    bool secondPicker = false;
};

}  // namespace

// The customer selection against the distributor's server: lists by text and by order
// state, the focused account's panel, the selection into the session record, "Vazgeç",
// the back orders of the focused account and what each representative may see.
class TestSeccari : public QObject
{
    Q_OBJECT

    TestServer m_server;
    // One connection used by the helpers below and by every window; each helper opens it and
    // closes it again around its own server call.
    ServerConnection m_bagc;
    // Recreated in init and dropped in cleanup, so counts such as messages().size() and
    // openedUrls.size() start from zero in each test.
    std::unique_ptr<HookRecorder> m_hooks;
    // Called by the DialogDriver lambda installed in initTestCase; while it is null every dialog
    // gets the result 0.
    std::function<int(QDialog *)> m_onDialog;

    std::unique_ptr<TSonucBilgisi> session(const QString &machine)
    {
        // The connection signs in as the machine's user, as the login leaves it.
        m_server.connect(m_bagc, machine);
        // The record comes from a live call, so it holds whatever the server keeps for that
        // machine, including its CARINO and Sirano.
        m_bagc.Open();
        TServerMethods1Client proxy(m_bagc.DBXConnection());
        auto record = std::make_unique<TSonucBilgisi>();
        // The BuyukGetir result is passed to Kopyala on a record owned by the returned unique_ptr,
        // and m_bagc is closed before any window uses it.
        record->Kopyala(*proxy.BuyukGetir(machine));
        m_bagc.Close();
        return record;
    }

    // The window keeps raw pointers to m_bagc and bilgi. The tests declare bilgi before w, so w is
    // destroyed first and never points at a freed record.
    std::unique_ptr<Tseccari> window(TSonucBilgisi *bilgi)
    {
        auto w = std::make_unique<Tseccari>();
        w->bag = &m_bagc;
        w->bilgim = bilgi;
        // Run before show; statusFilters reads the button captions straight after this helper
        // returns, with no further call.
        w->SepetSayisiYaz();
        w->TusSonuclari();
        w->resize(1300, 700);
        w->show();
        return w;
    }

    // Moves the CARILER cursor to row before reading, so the current record changes as a side
    // effect of every read.
    static QString at(Tseccari &w, const char *field, int row)
    {
        w.CARILER.SetRecNo(row);
        return w.CARILER.FieldByName(QLatin1String(field)).AsString();
    }

    // Builds a fresh session and window for the machine, lists all its accounts and collects each
    // CARINO; the window and record are destroyed on return.
    QSet<int> accountsOf(const QString &machine)
    {
        auto bilgi = session(machine);
        auto w = window(bilgi.get());
        w->sBitBtn2Click();
        QSet<int> out;
        for (int r = 0; r < w->CARILER.RecordCount(); ++r)
            out << at(*w, "CARINO", r).toInt();
        return out;
    }

private slots:
    void initTestCase()
    {
        // Started first to create the database, then stopped so the storage file can be written
        // while no server holds it.
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        // Account 1234 of SATICI1 with a statement, so the report files have their names
        // and Turkish letters to show.
        m_server.stop();
        {
            // The storage lives only inside this block, so it is closed before the server starts
            // again.
            SqliteStorage db(m_server.databasePath());
            AccountRecord a;
            a.id = kReportAccount;
            a.code = QStringLiteral("120.99.1234");
            a.name = kReportAccountName;
            // repId 1 ties the account to the representative whose accounts the tests list with
            // kRep1.
            a.repId = 1;
            a.city = QStringLiteral("İSTANBUL");
            a.district = QStringLiteral("ŞİŞLİ");
            db.insertAccount(a);
            StatementEntryRecord e;
            // Twenty days back falls inside the 30-day range later asked for report 7.
            e.date = dateToDayNumber(QDate::currentDate().addDays(-20));
            e.kind = QStringLiteral("Satış Faturası");
            e.document = QStringLiteral("TLV991234");
            e.debit = 1500.5;
            db.insertStatementEntry(kReportAccount, e);
        }
        QVERIFY2(m_server.start(), qPrintable(m_server.error()));
        m_bagc.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        // The port is read after the restart, since start() may bind a new one.
        m_bagc.Params().SetValue(QStringLiteral("Port"), QString::number(m_server.rpcPort()));
        // Returns 0 as the dialog result when no handler is set, so unhandled dialogs close
        // without a choice.
        DialogDriver() = [this](QDialog *d) { return m_onDialog ? m_onDialog(d) : 0; };
    }
    // Cleared so that no lambda capturing this test object outlives it.
    void cleanupTestCase() { DialogDriver() = nullptr; }
    void init()
    {
        failOnUnexpectedWarnings();
        m_hooks = std::make_unique<HookRecorder>();
        // Reset so that a handler from an earlier test, which may capture that test's locals by
        // reference, is never called.
        m_onDialog = nullptr;
    }
    void cleanup() { m_hooks.reset(); }

    void normalizeSearchText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Each dotless ı becomes i while the rest is kept: "ıSPARTA ıı" is sent as "iSPARTA ii".
        QTest::newRow("dotless i") << QStringLiteral("ıSPARTA ıı") << QStringLiteral("iSPARTA ii");
        QTest::newRow("blanks at both ends") << QStringLiteral("  OTO  PARÇA ")
                                             << QStringLiteral("OTO  PARÇA");
        QTest::newRow("dotted capital kept") << QStringLiteral("İZMİR") << QStringLiteral("İZMİR");
        // Text of blanks only trims to nothing, so the sent value is empty.
        QTest::newRow("blank only") << QStringLiteral("   ") << QString();
    }
    void normalizeSearchText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(Tseccari::NormalizeSearchText(typed), sent);
    }

    void listsAndSearchesWithThePanel()
    {
        auto bilgi = session(kRep1);
        auto w = window(bilgi.get());
        QCOMPARE(w->windowTitle(), QStringLiteral("Cari Seçimi"));
        // The list stays empty until a load button is pressed.
        QCOMPARE(w->CARILER.RecordCount(), 0);  // nothing is loaded on show
        QVERIFY(w->GroupBox1->isHidden());

        w->sBitBtn2Click();
        const int all = w->CARILER.RecordCount();
        QVERIFY(all > 1);
        // After a load the first row gets the focus and the GroupBox1 panel shows its fields.
        QCOMPARE(w->cxGrid1->focusedRecord(), 0);
        QVERIFY(!w->GroupBox1->isHidden());
        QCOMPARE(w->carikod->text(), at(*w, "CARIKOD", 0));
        // The panel shows district and city joined by a slash, in that order.
        QCOMPARE(w->ilce->text(), at(*w, "ILCE", 0) + "/" + at(*w, "IL", 0));
        QVERIFY(w->bakiye->text().endsWith(" " + at(*w, "DURUM", 0)));
        const QString rep = at(*w, "SATICISI", 0);
        QVERIFY(!rep.isEmpty());
        // Every listed row has the same SATICISI as row 0: the list is one representative's.
        for (int r = 1; r < all; ++r)
            QCOMPARE(at(*w, "SATICISI", r), rep);
        // CARINO is hidden from the user but still offered in the column customization.
        QVERIFY(!w->cxGrid1->column("CARINO")->isVisible());
        QVERIFY(w->cxGrid1->column("CARINO")->isCustomizable());

        // By text, with blanks around it and the Enter key.
        const QString code = at(*w, "CARIKOD", all - 1);
        // The blanks around the code must be trimmed for the search to find exactly one row.
        w->NEdit1->setText("  " + code + " ");
        QTest::keyClick(w->NEdit1, Qt::Key_Return);
        QCOMPARE(w->CARILER.RecordCount(), 1);
        QCOMPARE(w->carikod->text(), code);
        // After a search the whole text is selected, so typing replaces it.
        QCOMPARE(w->NEdit1->selectedText(), w->NEdit1->text());
        QVERIFY(w->result() == 0);  // Enter searches; it does not select

        // A search that matches nothing empties the list and hides the panel.
        w->NEdit1->setText("QQQQXYZ");
        QTest::keyClick(w->NEdit1, Qt::Key_Return);
        QCOMPARE(w->CARILER.RecordCount(), 0);
        QVERIFY(w->GroupBox1->isHidden());

        // The full reload clears NEdit1 and lists the same number of rows as the first load.
        w->sBitBtn2Click();
        QVERIFY(w->NEdit1->text().isEmpty());
        QCOMPARE(w->CARILER.RecordCount(), all);
        QVERIFY(m_hooks->texts().isEmpty());
    }

    void statusFilters_data()
    {
        QTest::addColumn<QString>("button");
        // Named for each button below; empty means no per-row count is checked.
        QTest::addColumn<QString>("countField");  // the listed accounts' count in that state
        QTest::newRow("1 basket") << "sepettus" << "SEPET";
        QTest::newRow("2 received") << "alinditus" << "ALINDI";
        QTest::newRow("3 approved") << "onaylanditus" << "ONAYLANDI";
        QTest::newRow("4 seen") << "goruldutus" << "GORULDU";
        QTest::newRow("5 partly prepared") << "parcalihazirlandi" << "PARCALIHAZIRLANDI";
        QTest::newRow("6 prepared") << "hazirlanditus" << "HAZIRLANDI";
        // For shipped orders only the caption is checked, since countField is empty.
        QTest::newRow("7 shipped") << "sevktus" << "";
    }
    void statusFilters()
    {
        QFETCH(QString, button);
        QFETCH(QString, countField);
        auto bilgi = session(kRep1);
        auto w = window(bilgi.get());
        auto *b = w->findChild<QPushButton *>(button);
        QVERIFY(b);
        // The caption is read before the click, so it is the count shown before this load.
        const QString caption = b->text();
        b->click();
        const int rows = w->CARILER.RecordCount();
        // The count on the button is the number of accounts the button lists; a basket
        // count of 0 shows no caption.
        if (button == QLatin1String("sepettus") && rows == 0)
            QCOMPARE(caption, QString());
        else
            QCOMPARE(caption, QString::number(rows));
        // Each listed row must have a positive count in the field of the chosen state; the account
        // code names a failing row.
        for (int r = 0; r < rows && !countField.isEmpty(); ++r)
            QVERIFY2(at(*w, qPrintable(countField), r).toInt() > 0, qPrintable(at(*w, "CARIKOD", r)));
        QVERIFY(m_hooks->texts().isEmpty());
    }

    void selectionWritesTheSessionRecord()
    {
        auto bilgi = session(kRep1);
        const QString name = bilgi->ADI();
        const int sirano = bilgi->Sirano();
        auto w = window(bilgi.get());
        w->sBitBtn2Click();
        const int row = w->CARILER.RecordCount() - 1;
        // The last row, not the default first one, so that the record shows the focused row was
        // used.
        w->cxGrid1->setFocusedRecord(row);
        const int carino = at(*w, "CARINO", row).toInt();
        w->Button1->click();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(bilgi->CARINO(), carino);
        QCOMPARE(bilgi->carikod(), at(*w, "CARIKOD", row));
        QCOMPARE(bilgi->CariAdi(), at(*w, "CARIADI", row));
        // Only the account fields change; the user name and Sirano stay as the login left them.
        QCOMPARE(bilgi->ADI(), name);
        QCOMPARE(bilgi->Sirano(), sirano);
    }

    void rowWithoutPositiveCarinoDoesNothing_data()
    {
        QTest::addColumn<int>("carino");
        QTest::newRow("zero") << 0;
        QTest::newRow("negative") << -5;
    }
    void rowWithoutPositiveCarinoDoesNothing()
    {
        QFETCH(int, carino);
        auto bilgi = session(kRep1);
        const int before = bilgi->CARINO();
        auto w = window(bilgi.get());
        w->sBitBtn2Click();
        w->CARILER.SetRecNo(0);
        // The change lives in the local dataset only; the server's record is untouched.
        w->CARILER.Edit();
        w->CARILER.FieldByName("CARINO").SetAsInteger(carino);
        w->CARILER.Post();
        w->cxGrid1->setFocusedRecord(0);
        w->Button1Click();
        // result() stays 0 and the window stays open: a CARINO of 0 or less is not selectable.
        QCOMPARE(w->result(), 0);
        QVERIFY(w->isVisible());
        QCOMPARE(bilgi->CARINO(), before);
        // No focused row at all: nothing either.
        w->NEdit1->setText("QQQQXYZ");
        QTest::keyClick(w->NEdit1, Qt::Key_Return);
        w->Button1Click();
        QCOMPARE(w->result(), 0);
        QCOMPARE(bilgi->CARINO(), before);
    }

    void vazgecEndsTheProgram()
    {
        auto bilgi = session(kRep1);
        auto w = window(bilgi.get());
        w->Button2->click();
        // The hook records one exit with code 0.
        QCOMPARE(m_hooks->exits, QList<int>{0});
    }

    void failedLoadKeepsTheListAndSaysSo()
    {
        auto bilgi = session(kRep1);
        auto w = window(bilgi.get());
        w->sBitBtn2Click();
        const int rows = w->CARILER.RecordCount();
        QVERIFY(w->durum->isHidden());
        // Port 1 makes the next load fail to connect; the real port is restored right after,
        // before any other call.
        m_bagc.Params().SetValue(QStringLiteral("Port"), QStringLiteral("1"));
        w->alinditus->click();
        m_bagc.Params().SetValue(QStringLiteral("Port"), QString::number(m_server.rpcPort()));
        // Exactly one message, the general error report, and no second one for the same failure.
        QCOMPARE(m_hooks->messages().size(), 1);  // the general error report
        QCOMPARE(w->CARILER.RecordCount(), rows);
        // durum shows that the last load failed while the old rows stay listed.
        QVERIFY(!w->durum->isHidden());
        // A load that succeeds hides durum again.
        w->sBitBtn2Click();
        QVERIFY(w->durum->isHidden());
    }

    void backOrdersOfTheFocusedAccount()
    {
        auto bilgi = session(kRep2);
        auto w = window(bilgi.get());
        w->sBitBtn2Click();
        // The second row has the focus, so shownFor tells the focused row apart from the account
        // bilgi acts for.
        w->cxGrid1->setFocusedRecord(1);
        const int carino = at(*w, "CARINO", 1).toInt();
        const int own = bilgi->CARINO();
        int shownFor = -1;
        QStringList columns;
        bool priceItem = false;
        // Captures this test's locals by reference; init clears m_onDialog before the next test
        // can call it.
        m_onDialog = [&](QDialog *d) {
            auto *b = qobject_cast<Tbakiyesiparisler *>(d);
            // Any other dialog is left with the result 0.
            if (!b)
                return 0;
            shownFor = b->bilgi->CARINO();
            for (const char *c : {"ILKFIYAT", "ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS"})
                if (b->cxGrid2->column(c)->isVisible())
                    columns << c;
            priceItem = b->F1->isVisible();
            return 0;
        };
        // The dialog runs inside trigger(), so the captured values are set once trigger() returns.
        w->B1->trigger();
        QCOMPARE(shownFor, carino);
        QCOMPARE(columns,
                 (QStringList{"ILKFIYAT", "ELDEKI", "ALINANSIPARIS", "VERILENSIPARIS"}));
        QVERIFY(priceItem);  // user type 2 may change prices
        // Opening the back orders of a row does not change the account the session acts for.
        QCOMPARE(bilgi->CARINO(), own);
        QVERIFY(m_hooks->texts().isEmpty());
    }

    // Answers "Tarih Seç" with the given days, or leaves it without "Seç".
    std::function<int(QDialog *)> dates(DatesAsked &asked, QDate first, QDate second,
                                        bool confirm = true)
    {
        // asked is held by reference, so the DatesAsked passed in must outlive every dialog the
        // handler answers; the dates are copied.
        return [&asked, first, second, confirm](QDialog *d) {
            auto *t = qobject_cast<Ttarihsec *>(d);
            if (!t)
                return 0;
            asked.shown = true;
            // Taken before the dates are set, from what the window showed.
            asked.secondPicker = !t->DateTimePicker2->isHidden();
            t->DateTimePicker1->setDate(first);
            t->DateTimePicker2->setDate(second);
            // Rejected stands for closing the dialog without Seç.
            return confirm ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
    }

    // Returns -1 when no row has the CARINO; like at(), it moves the CARILER cursor.
    int rowOf(Tseccari &w, int carino)
    {
        for (int r = 0; r < w.CARILER.RecordCount(); ++r)
            if (at(w, "CARINO", r).toInt() == carino)
                return r;
        return -1;
    }

    // The size on disk is the size the server announces for the same report.
    qint64 announcedSize(int raporno, int carino, int idno, const QString &satici,
                         double day1, double day2)
    {
        // raporno is passed for both report arguments and size is filled in by the call; it stays
        // 0 if the call leaves it unchanged.
        m_bagc.Open();
        TServerMethods1Client proxy(m_bagc.DBXConnection());
        qint64 size = 0;
        proxy.RaporGetir(raporno, raporno, idno, carino, satici, day1, day2, size);
        m_bagc.Close();
        return size;
    }

    static QString pdfText(const QString &path)
    {
        // pdfinfo fails on a file that is not a readable PDF; the marker text then makes the
        // content checks fail with a clear message.
        if (runProgram(QStringLiteral("pdfinfo"), {path}).code != 0)
            return QStringLiteral("<pdfinfo failed>");
        // The "-" target makes pdftotext write the text to standard output.
        return runProgram(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).out;
    }

    void accountReportsAreSavedAndOpened()
    {
        auto bilgi = session(kRep1);
        // Acting for 1234, so reports of the account acted for are allowed for it.
        bilgi->SetCARINO(kReportAccount);  // acting for 1234, as after a selection
        auto w = window(bilgi.get());
        w->sBitBtn2Click();
        const int row = rowOf(*w, kReportAccount);
        QVERIFY(row >= 0);
        w->cxGrid1->setFocusedRecord(row);
        const QDate day = QDate::currentDate();

        // "Cari Özeti Göster": one date, report 6 of the focused account.
        const QString summary = Tseccari::ReportPath(6, kReportAccount);
        // Both names in this test equal carino plus the report number: 1234 + 6 = 1240 here, 1234
        // + 7 = 1241 below.
        QCOMPARE(QFileInfo(summary).fileName(), QStringLiteral("rapor1240.pdf"));
        QDir().mkpath(QFileInfo(summary).absolutePath());
        // An earlier file of the same name, so the size check proves the report replaced it.
        QFile old(summary);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an earlier report");
        old.close();
        DatesAsked asked;
        // The second date is day + 5, but the range picker is hidden and announcedSize below uses
        // today for both ends, so that date must be ignored.
        m_onDialog = dates(asked, day, day.addDays(5));
        w->C1->trigger();
        QVERIFY(asked.shown);
        QVERIFY(!asked.secondPicker);
        QCOMPARE(m_hooks->openedUrls, QList<QUrl>{QUrl::fromLocalFile(summary)});
        const double today = dateToDayNumber(day);
        // The file on disk has exactly the size the server announces for the same arguments.
        QCOMPARE(QFileInfo(summary).size(),
                 announcedSize(6, kReportAccount, bilgi->Sirano(), at(*w, "SATICISI", row),
                               today, today));
        QString text = pdfText(summary);
        QVERIFY2(text.contains(QStringLiteral("Cari Özeti")) && text.contains(kReportAccountName)
                     && text.contains(QStringLiteral("TLV991234")),
                 qPrintable(text));

        // "Cari Alış Satış Tablosu (Satıcılı)": a range, report 7 of the account acted for
        // even when another row has the focus.
        w->cxGrid1->setFocusedRecord(row == 0 ? 1 : 0);
        asked = {};
        m_onDialog = dates(asked, day.addDays(-30), day);
        w->CariAlSatTablosuSatcl1->trigger();
        QVERIFY(asked.secondPicker);
        const QString table = Tseccari::ReportPath(7, kReportAccount);
        QCOMPARE(QFileInfo(table).fileName(), QStringLiteral("rapor1241.pdf"));
        // The summary and this table make two opened files so far.
        QCOMPARE(m_hooks->openedUrls.size(), 2);
        QCOMPARE(m_hooks->openedUrls.last(), QUrl::fromLocalFile(table));
        text = pdfText(table);
        QVERIFY2(text.contains(QStringLiteral("Cari Alış Satış Tablosu"))
                     && text.contains(kReportAccountName),
                 qPrintable(text));

        // "Cari Toplu Alacak Vadeleri": every account of the representative, customer 0.
        asked = {};
        m_onDialog = dates(asked, day, day);
        w->CariTopluAlacakVadeleri1->trigger();
        QVERIFY(!asked.secondPicker);
        // Customer 0 stands for all accounts of the representative.
        const QString receivables = Tseccari::ReportPath(6, 0);
        QCOMPARE(m_hooks->openedUrls.last(), QUrl::fromLocalFile(receivables));
        text = pdfText(receivables);
        QVERIFY2(text.contains(QStringLiteral("Cari Toplu Alacak Vadeleri"))
                     && text.contains(kReportAccountName),
                 qPrintable(text));
        QVERIFY(m_hooks->texts().isEmpty());

        // A machine with no PDF viewer: the report is saved and the user told where it is.
        m_hooks->desktopOpens = false;
        w->cxGrid1->setFocusedRecord(row);
        asked = {};
        m_onDialog = dates(asked, day, day);
        w->C1->trigger();
        // The open is still tried and recorded even though it fails.
        QCOMPARE(m_hooks->openedUrls.last(), QUrl::fromLocalFile(summary));
        QVERIFY(QFileInfo(summary).size() > 0);
        QCOMPARE(m_hooks->messages().size(), 1);
        // The user gets a plain box naming the saved file with native separators.
        QCOMPARE(m_hooks->messages().first().kind, MessageRequest::Kind::PlainBox);
        QVERIFY2(m_hooks->texts().first().contains(QDir::toNativeSeparators(summary)),
                 qPrintable(m_hooks->texts().first()));
    }

    void reportsThatDoNotRunLeaveNoFile()
    {
        // Taken first, since accountsOf builds and destroys its own session and window.
        const QSet<int> others = accountsOf(kRep2);
        auto bilgi = session(kRep1);
        auto w = window(bilgi.get());
        w->sBitBtn2Click();
        w->cxGrid1->setFocusedRecord(0);
        const int carino = at(*w, "CARINO", 0).toInt();
        const QDate day = QDate::currentDate();

        // "Tarih Seç" closed without "Seç": nothing is asked of the server.
        DatesAsked asked;
        // confirm false closes Tarih Seç without Seç, so no report is asked for.
        m_onDialog = dates(asked, day, day, false);
        w->C1->trigger();
        QVERIFY(asked.shown);
        // No file is created for the focused row's account when the dates are not chosen.
        QVERIFY(!QFileInfo::exists(Tseccari::ReportPath(6, carino)));

        // A report the server refuses: right after the login (no account acted for yet) and
        // for another representative's account. The earlier file of that name is gone,
        // nothing is opened, and the server's reason is shown as a warning.
        for (const int acting : {0, *others.begin()}) {
            // Cleared on each pass so the checks below count only this pass's messages and opens.
            m_hooks->clear();
            bilgi->SetCARINO(acting);
            const QString path = Tseccari::ReportPath(7, acting);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an earlier report");
            old.close();
            // asked is reused from above; confirm defaults to true, so these dates are chosen.
            m_onDialog = dates(asked, day.addDays(-7), day);
            w->CariAlSatTablosuSatcl1->trigger();
            // The earlier file of that name is removed even though no new report is written.
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(m_hooks->openedUrls.isEmpty());
            QCOMPARE(m_hooks->messages().size(), 1);
            QCOMPARE(m_hooks->messages().first().type, MsgDlgType::Warning);
            // The warning text names the account acted for, 0 on the first pass.
            QCOMPARE(m_hooks->texts().first(),
                     QString("Bu cari adına işlem yetkiniz yok (cari %1).").arg(acting));
        }

        // A row without a positive CARINO runs neither account report.
        w->CARILER.SetRecNo(0);
        w->CARILER.Edit();
        // CARINO 0 on the focused row blocks both account reports before any date dialog.
        w->CARILER.FieldByName("CARINO").SetAsInteger(0);
        w->CARILER.Post();
        asked = {};
        w->C1->trigger();
        w->CariAlSatTablosuSatcl1->trigger();
        // asked was reset just above, so false here means Tarih Seç never opened.
        QVERIFY(!asked.shown);
    }

    void representativesSeeOnlyTheirAccounts()
    {
        const QSet<int> first = accountsOf(kRep1);
        const QSet<int> second = accountsOf(kRep2);
        QVERIFY(!first.isEmpty());
        QVERIFY(!second.isEmpty());
        // No account is listed for both representatives.
        QVERIFY(!first.intersects(second));

        // Acting for another representative's account is refused by the server.
        auto bilgi = session(kRep1);
        // Sets the account acted for on bilgi, then sends a copy of the record to BalonGetir; true
        // means the server accepted it.
        const auto badges = [&](int carino) {
            bilgi->SetCARINO(carino);
            m_bagc.Open();
            TServerMethods1Client proxy(m_bagc.DBXConnection());
            auto copy = std::make_unique<TSonucBilgisi>();
            copy->Kopyala(*bilgi);
            try {
                // release() gives up the unique_ptr's ownership, so this function no longer
                // deletes the copy handed to the call.
                proxy.BalonGetir(copy.release());
            } catch (const RemoteError &) {
                // The connection is closed on both paths, so m_bagc is closed for the next call.
                m_bagc.Close();
                return false;
            }
            m_bagc.Close();
            return true;
        };
        // An account of the same representative is accepted; one of the other representative is
        // refused.
        QVERIFY(badges(*first.begin()));
        QVERIFY(!badges(*second.begin()));
    }
};

QTEST_MAIN(TestSeccari)
#include "tst_seccari.moc"
