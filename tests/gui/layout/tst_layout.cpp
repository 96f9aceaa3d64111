#include "acilisreklamu.h"
#include "amountedit.h"
#include "ayrinti_faturau.h"
#include "announcementstab.h"
#include "application.h"
#include "bakiyesiparisleru.h"
#include "basketlineeditor.h"
#include "baskettab.h"
#include "busyindicator.h"
#include "campaigntab.h"
#include "datagrid.h"
#include "datepicker.h"
#include "designfonts.h"
#include "dialogs.h"
#include "dosyaindiru.h"
#include "excelsaver.h"
#include "fiyatdegistiru.h"
#include "girisformu.h"
#include "hareket_stoku.h"
#include "layoutaudit.h"
#include "mainwindowfixture.h"
#include "newitemstab.h"
#include "onaysipu.h"
#include "openwithretry.h"
#include "previousorderstab.h"
#include "raporformu.h"
#include "savefiledialog.h"
#include "seccariu.h"
#include "spinedit.h"
#include "statementtab.h"
#include "stocktab.h"
#include "stokayarintiu.h"
#include "tabbar.h"
#include "tabcontrol.h"
#include "tarihsecu.h"
#include "unit1.h"
#include "warnings.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QtTest>

// Every window of the program, filled from the real server's demo data, at the two screen
// sizes dealers use: nothing a user reads may be cut, wrapped inside a number or covered.
// A window added to the program is added here.
class TestLayout : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f;
    TForm1 *w = nullptr;
    QStringList m_problems;

    void audit(QWidget *window, const QString &state)
    {
        if (QLayout *layout = window->layout())
            layout->activate();
        for (const QString &p : LayoutAudit::problems(window))
            m_problems << state + QStringLiteral(": ") + p;
    }

    // Lists every problem found on its own line (a failure message is cut short).
    bool noProblems() const
    {
        for (const QString &p : m_problems)
            qInfo().noquote() << "layout:" << p;
        return m_problems.isEmpty();
    }

    void search(const QString &typed)
    {
        w->araedit->setText(typed);
        QTest::keyClick(w->araedit, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(w->araedit->isEnabled() && w->gifstokara->isHidden(), 30000);
        QVERIFY(w->stok.RecordCount() > 0);
    }

    void showPage(QWidget *page)
    {
        w->sPageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // As the program's application object does: measured with the design's fonts.
        QVERIFY(InstallQtTranslations());
        QVERIFY(InstallDesignFonts());
        OpenRetry::setDelayForTesting(1);
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    }
    void init()
    {
        failOnUnexpectedWarnings();
        m_problems.clear();
    }
    void cleanup()
    {
        f.reset();
        w = nullptr;
    }

    void loginAndUpdateWindows()
    {
        Tgirisform login;
        login.findChild<QLineEdit *>("adi")->setText("DEMO");
        login.show();
        QVERIFY(QTest::qWaitForWindowExposed(&login));
        audit(&login, "Giriş");

        // Checked as it opens, before its download starts.
        Tdosyaindir update(nullptr, 2);
        update.show();
        audit(&update, "Dosya İndir");
        update.hide();
        QVERIFY(noProblems());
    }

    // Every role sees its own columns: dealers of types 0, 3 and 4, representatives of types
    // 1 and 2 (acting for a customer they choose at the login).
    void mainWindowAndItsDialogs_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("user");
        QTest::addColumn<int>("role");
        QTest::newRow("bayi tip 0") << "DEMO-BAYI-PC" << "DEMO" << 0;
        QTest::newRow("bayi tip 3") << "DEMO-BAYI3-PC" << "BAYI3" << 3;
        QTest::newRow("bayi tip 4") << "DEMO-BAYI4-PC" << "BAYI4" << 4;
        QTest::newRow("temsilci tip 1") << "DEMO-TEMSILCI1-PC" << "SATICI1" << 1;
        QTest::newRow("temsilci tip 2") << "DEMO-TEMSILCI2-PC" << "SATICI2" << 2;
    }

    // On the screen the test runs with (see CMakeLists.txt), as a maximised window.
    void mainWindowAndItsDialogs()
    {
        QFETCH(QString, machine);
        QFETCH(QString, user);
        QFETCH(int, role);
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        f = std::make_unique<MainWindowFixture>();
        QVERIFY2(f->startServer(), qPrintable(f->server.error()));
        if (role == 3 || role == 4) {
            // The demo's own account, for a dealer of this type.
            QVERIFY(f->server.command({"add-user", user, "1234", "--role", QString::number(role),
                                       "--account", "1"}));
            QVERIFY(f->server.command({"register-machine", machine, user}));
        }
        const bool representative = role == 1 || role == 2;
        // A representative's customer selection at the login, with every list and the panel;
        // the first customer of the whole list is chosen.
        f->onDialog = [this](QDialog *d) -> int {
            auto *s = qobject_cast<Tseccari *>(d);
            if (!s)
                return 0;
            s->show();
            (void)QTest::qWaitForWindowExposed(s);
            s->sBitBtn2Click();
            audit(s, QStringLiteral("Cari Seçimi tüm cariler"));
            for (QPushButton *b : {s->sepettus, s->alinditus, s->hazirlanditus}) {
                b->click();
                audit(s, QStringLiteral("Cari Seçimi ") + b->objectName());
            }
            s->sBitBtn2Click();
            s->Button1Click();
            return s->result();
        };
        w = f->login(machine, user, "1234");
        QVERIFY(w && f->hooks->exits.isEmpty());
        QCOMPARE(w->sbilgi.MusteriTipi(), role);
        w->showMaximized();  // as the program opens it
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QString size = QStringLiteral("%1 %2x%3@%4")
                                 .arg(QString::fromLatin1(QTest::currentDataTag()))
                                 .arg(screen.width())
                                 .arg(screen.height())
                                 .arg(w->devicePixelRatioF());

        // The stock list over the demo's long names and large amounts.
        for (const QString &term :
             {QStringLiteral("FREN"), QStringLiteral("DISK"), QStringLiteral("ARKA")}) {
            search(term);
            audit(w, QStringLiteral("%1 Stok Listesi %2").arg(size, term));
        }

        // Three lines of large amounts into the basket, through the stock dialog, which is
        // checked as shown.
        f->onDialog = [this](QDialog *d) -> int {
            if (auto *detail = qobject_cast<Tstokayarinti *>(d)) {
                detail->show();
                detail->FormShow();
                audit(detail, QStringLiteral("Stok"));
                detail->adet->setValue(250);
                detail->ParcaliTus1Click();
                return detail->result();
            }
            return QDialog::Rejected;
        };
        // The dearest items of the list.
        QList<int> dearest;
        for (int r = 0; r < w->stok.RecordCount(); ++r)
            dearest << r;
        std::sort(dearest.begin(), dearest.end(), [this](int a, int b) {
            const Field &price = w->stok.FieldByName("KDVDAHIL");
            return price.floatAt(a) > price.floatAt(b);
        });
        for (int row : dearest.mid(0, 3)) {
            w->cxGrid1->setFocusedRecord(row);
            w->lineEditor().OpenFromGrid(*w->cxGrid1, w->stok,
                                         BasketLineEditor::Source::StockList);
        }
        QSignalSpy loaded(&w->basketTab(), &BasketTab::loadFinished);
        showPage(w->ssepet);
        QVERIFY(!loaded.isEmpty() || loaded.wait(30000));  // it may be done within showPage
        w->basketTab().Button4Click();
        QVERIFY(w->sepet.RecordCount() >= 3);
        audit(w, size + QStringLiteral(" Sepet"));

        // The send dialog with the server's delivery modes and cargo types.
        f->onDialog = [this](QDialog *d) -> int {
            if (auto *onay = qobject_cast<TONAYSIP *>(d)) {
                onay->show();
                if (!QTest::qWaitForWindowExposed(onay))
                    QTest::qFail("the send dialog was not shown", __FILE__, __LINE__);
                const QList<QRadioButton *> types = onay->boxkargo->findChildren<QRadioButton *>();
                if (!types.isEmpty())
                    types.first()->click();
                audit(onay, QStringLiteral("Sipariş Onay"));
            }
            return QDialog::Rejected;
        };
        w->basketTab().Button1Click();

        // The order history: a previous order's detail, the back orders with their change
        // dialog, all order lines, a stock's movements.
        f->onDialog = [this](QDialog *d) -> int {
            d->show();
            if (!QTest::qWaitForWindowExposed(d))
                QTest::qFail("a dialog was not shown", __FILE__, __LINE__);
            audit(d, d->windowTitle());
            if (auto *b = qobject_cast<Tbakiyesiparisler *>(d)) {
                if (b->bakiyesepet.RecordCount() > 0) {
                    b->cxGrid2->setFocusedRecord(0);
                    b->B2Click();  // the quantity dialog, answered "Vazgeç"
                }
            }
            return QDialog::Rejected;
        };
        QSignalSpy orders(&w->previousOrdersTab(), &PreviousOrdersTab::loadFinished);
        showPage(w->sonceki);
        QTRY_VERIFY_WITH_TIMEOUT(!orders.isEmpty(), 30000);
        QVERIFY(w->ONCEKILER.RecordCount() > 0);
        audit(w, size + QStringLiteral(" Önceki Siparişler"));
        w->previousOrdersTab().cxGrid3->setFocusedRecord(0);
        w->previousOrdersTab().S1Click();
        w->ShowBackOrders();
        w->ShowOrderMovements(0);
        // The requests of the menu: the password change filled from the dealer's record,
        // the mail window empty.
        w->N4->trigger();
        w->M1->trigger();
        Tfiyatdegistir price;
        price._fiyat->setValue(1234567.89);
        price._iskonto->setValue(12.5);
        price.show();
        QVERIFY(QTest::qWaitForWindowExposed(&price));
        price.ShowNetPrice();
        audit(&price, price.windowTitle());

        // The other tabs as they stand.
        for (int i = 0; i < w->sPageControl1->count(); ++i) {
            if (!w->sPageControl1->isTabVisible(i))
                continue;
            showPage(w->sPageControl1->widget(i));
            // The lists that load on show are audited filled.
            QTRY_VERIFY_WITH_TIMEOUT(!w->newItemsTab().isLoading()
                                         && !w->campaignTab().isLoading()
                                         && !w->announcementsTab().isLoading(),
                                     30000);
            audit(w, size + u' ' + w->sPageControl1->badgeBar()->displayTitle(i));
        }

        // The statement loaded, and the documents behind its rows as they open.
        showPage(w->sstoklistesi);
        showPage(w->sccariekstre);
        QTRY_VERIFY_WITH_TIMEOUT(!w->statementTab().isLoading(), 30000);
        QVERIFY(w->EKSTRE.RecordCount() > 0);
        QCoreApplication::processEvents();
        audit(w, size + QStringLiteral(" Cari Ekstre yüklü"));
        QString invoiced;  // a stock of an invoice: it has movements
        f->onDialog = [this, &invoiced](QDialog *d) -> int {
            d->show();
            (void)QTest::qWaitForWindowExposed(d);
            audit(d, d->windowTitle());
            auto *invoice = qobject_cast<Tayrinti_fatura *>(d);
            if (invoice && invoiced.isEmpty() && invoice->fatura.RecordCount() > 0)
                invoiced = invoice->fatura.FieldByName("BARKOD").stringAt(0);
            return QDialog::Rejected;
        };
        const Dataset &e = w->EKSTRE;
        QStringList opened;
        for (int r = 0; r < e.RecordCount(); ++r) {
            const QString kind = e.FieldByName("TURADI").stringAt(r);
            if (StatementTab::DocumentKindOf(kind) == 0 || opened.contains(kind))
                continue;
            opened << kind;
            w->statementTab().cxGrid5->setFocusedRecord(r);
            w->statementTab().H1Click();
        }
        QVERIFY(opened.size() >= (representative ? 1 : 3));
        // That stock's movements ("Stok Hareketleri"), filled.
        QVERIFY(!invoiced.isEmpty());
        showPage(w->sstoklistesi);
        search(invoiced);
        QVERIFY(w->stok.Locate("BARKOD", invoiced));
        int moves = 0;
        f->onDialog = [this, &moves](QDialog *d) -> int {
            if (auto *h = qobject_cast<Thareket_stok *>(d))
                moves = h->har.RecordCount();
            d->show();
            (void)QTest::qWaitForWindowExposed(d);
            audit(d, d->windowTitle());
            return QDialog::Rejected;
        };
        w->stockTab().ShowStockMovements(int(w->stok.FieldByName("STOK_STOKNO").AsFloat()));
        QVERIFY(moves > 0);
        Ttarihsec dates(w);
        dates.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dates));
        audit(&dates, QStringLiteral("Tarih Seç"));

        // The opening screens, on their first screen.
        Tacilisreklam ads(w);
        ads.Ac(w, w->bagc, w->sbilgi);
        ads.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ads));
        QTRY_VERIFY_WITH_TIMEOUT(!ads.isLoading(), 30000);
        QVERIFY(!ads.Label1->text().isEmpty());
        audit(&ads, QStringLiteral("Açılış Reklamı"));

        // The representative's reports, both tabs filled, from the main window's menu.
        if (representative) {
            bool reportsShown = false;
            f->onDialog = [&](QDialog *d) -> int {
                auto *r = qobject_cast<Traporform *>(d);
                if (!r)
                    return 0;
                reportsShown = true;
                r->show();
                (void)QTest::qWaitForWindowExposed(r);
                r->tarih1->setDate(QDate::currentDate().addDays(-120));
                for (QWidget *tab : {r->tabsiparis, r->tabstok}) {
                    r->PageControl1->setCurrentWidget(tab);
                    r->Button1->click();
                    audit(r, size + QStringLiteral(" Raporlar ") + tab->objectName());
                }
                r->cxGrid1->expandAll();
                r->PageControl1->setCurrentWidget(r->tabsiparis);
                audit(r, size + QStringLiteral(" Raporlar açık gruplar"));
                return 0;
            };
            QVERIFY(w->R1->isVisible() && w->R1->isEnabled());
            w->R1->trigger();
            QVERIFY(reportsShown);
        }
        QVERIFY(noProblems());
    }

    void messagesAndQtsOwnWindowsSpeakTurkish()
    {
        // The close question and a failed connection attempt, as the presenter shows them.
        MessageRequest question;
        question.type = MsgDlgType::Confirmation;
        question.caption = captionOfDialogType(question.type);
        question.text = QStringLiteral("Programdan Çıkmak İstiyor musunuz ?");
        question.buttons = {MsgDlgBtn::Yes, MsgDlgBtn::No};
        MessageRequest refused;
        refused.kind = MessageRequest::Kind::PlainBox;
        refused.caption = QStringLiteral("Telvin Otomotiv B2B Programı");
        refused.text = QStringLiteral("Sunucuya bağlanılamadı (127.0.0.1:9090): bağlantı reddedildi");
        MessageRequest untrusted = refused; // the longest of the TLS refusals
        untrusted.text = QStringLiteral("Sunucunun sertifikası doğrulanamadı "
                                        "(b2b.telvinotomotiv.com.tr): güvenilen bir sertifika "
                                        "makamınca imzalanmamış");
        for (const MessageRequest &r : {question, refused, untrusted}) {
            const std::unique_ptr<QMessageBox> box = CreateMessageBox(r, nullptr);
            box->show();
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
            audit(box.get(), r.caption);
        }

        // The save dialog of "Excel Kaydet" and the edits' menus in Qt's Turkish.
        SaveFileDialog save(nullptr, ExcelSaver::dialogFilter());
        save.show();
        QVERIFY(QTest::qWaitForWindowExposed(&save));
        audit(&save, QStringLiteral("Excel Kaydet"));
        QStringList buttons;
        for (const QPushButton *b : save.findChildren<QPushButton *>())
            buttons << b->text();
        QVERIFY2(buttons.contains("&Kaydet") || buttons.contains("Kaydet"),
                 qPrintable(buttons.join(u',')));
        QVERIFY2(buttons.contains("İptal"), qPrintable(buttons.join(u',')));
        QVERIFY(!buttons.contains("Cancel"));
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList items;
        for (const QAction *a : menu->actions())
            items << a->text();
        QVERIFY2(!items.join(u',').contains("Copy"), qPrintable(items.join(u',')));
        QVERIFY(noProblems());
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
