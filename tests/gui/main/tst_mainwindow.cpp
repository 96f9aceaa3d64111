/*
 * Tests program start against the test server. Each test gets a fresh fixture and a started
 * server, logs in through the fixture and checks the result. The cases cover the dealer's header
 * and tabs, a wrong password, an unregistered machine's request page over HTTP and HTTPS, closing,
 * the width-dependent stock grid, an update before the password check, an inactive user,
 * unremembered fields, role layouts and a representative's account choice. Extra users and
 * machines are added with server.command before the login. Dialogs after the login dialog are
 * answered by onDialog lambdas that store what they saw in the test's locals.
 */
#include "datagrid.h"
#include "formistekyeniu.h"
#include "dosyaindiru.h"
#include "girisformu.h"
#include "mainwindowfixture.h"
#include "proxim.h"
#include "seccariu.h"
#include "tabbar.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "warnings.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QWebEngineView>
#include <QtTest>

// Program start against the distributor's server: login, role layout, header, closing.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f;

private slots:
    void init()
    {
        failOnUnexpectedWarnings();
        // The fixture is created per test, so hooks, the settings file and the server state never
        // carry over; a failed start prints the server's own error.
        f = std::make_unique<MainWindowFixture>();
        QVERIFY2(f->startServer(), qPrintable(f->server.error()));
    }
    // Destroying the fixture also closes the window and stops the server.
    void cleanup() { f.reset(); }

    void dealerLogsInAndSeesTheHeader()
    {
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(f->hooks->exits.isEmpty());
        QCOMPARE(w->windowTitle(), QString("Telvin Otomotiv B2B Programı"));
        QCOMPARE(w->sbilgi.ADI(), QString("DEMO"));
        QCOMPARE(w->sbilgi.BILGISAYARID(), QString("DEMO-BAYI-PC"));
        // The server runs on this machine, so the recorded address is the loopback one.
        QCOMPARE(w->sbilgi.Disip(), QString("127.0.0.1"));
        // The connections sign in with the password; the record the calls carry has none.
        QVERIFY(w->sbilgi.SIFRE().isEmpty());
        // QTRY polls, because the labels may be filled after login() has returned.
        QTRY_COMPARE(w->findChild<QLabel *>("kullanicilbl")->text(), QString("DEMO"));
        QVERIFY(!w->findChild<QLabel *>("cariadilbl")->text().isEmpty());
        QVERIFY(w->findChild<QLabel *>("saticilbl")->text().contains(" Telefonu: "));
        QVERIFY(w->findChild<QLabel *>("saticilbl")->text().contains(" email: "));

        // An ordinary customer: no representative controls, all eight tabs but the hidden one.
        QVERIFY(w->musteritus->isHidden());
        QVERIFY(!w->R1->isVisible());
        const TabControl *tabs = w->sPageControl1;
        // Nine tabs exist: index 8 is hidden and index 5, the campaign tab, is shown.
        QCOMPARE(tabs->count(), 9);
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->badgeBar()->displayTitle(i);
        // The start-up counts renamed the campaign tab to its short title.
        QCOMPARE(titles, QStringList({"Stok Listesi", "Sepet", "Önceki Siparişler", "Cari Ekstre",
                                      "Yeni Stoklar", "Kampanyalı", "Duyurular",
                                      "Bakiyeler", "Sanal Pos"}));
        QVERIFY(!tabs->isTabVisible(8));
        QVERIFY(tabs->isTabVisible(5));
        QCOMPARE(tabs->currentWidget(), w->sstoklistesi);
        // The menu shows the server's web address followed by a slash.
        QCOMPARE(w->WebSiteMenuItem->text(), f->server.webAddress() + "/");

        // The remembered name and password went into ayar.ini.
        QFile ini(Tgirisform::settingsPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        QVERIFY(text.contains("[kullanici]"));
        QVERIFY(text.contains("isim=DEMO"));
        QVERIFY(text.contains("sifre=1234"));
        QVERIFY(text.contains("hatırla=1"));
        // It holds a password: the owner alone may read it.
        QCOMPARE(ini.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void wrongPasswordWarnsAndTheClosedLoginEnds()
    {
        // With a refused password the driver waits until the button is enabled again, then returns
        // Rejected, and the program records exit 0.
        f->login("DEMO-BAYI-PC", "DEMO", "9999");
        QVERIFY(f->hooks->texts().contains(
            "Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !"));
        // The driver gave up on the dialog: the program ends without the main window.
        QCOMPARE(f->hooks->exits, QList<int>{0});
        // A refused password writes no settings file.
        QVERIFY(!QFile::exists(Tgirisform::settingsPath()));
    }

    // In clear, and over HTTPS with the certificate of the CA the client trusts, which the
    // browser's own store does not know.
    void unregisteredMachineOpensTheRequestPage_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("http") << false;
        QTest::newRow("https") << true;
    }
    void unregisteredMachineOpensTheRequestPage()
    {
        QFETCH(bool, tls);
        // The server is restarted only when its TLS mode differs from the row's, and the check
        // confirms the switch.
        if (tls != f->server.tls()) {
            f->server.stop();
            f->server.setTls(tls);
            QVERIFY2(f->startServer(), qPrintable(f->server.error()));
            QCOMPARE(f->server.tls(), tls);
        }
        QString address, title, pageTitle;
        bool loaded = false;
        // The handler records the request form's address, load result and titles, then rejects the
        // form.
        f->onDialog = [&](QDialog *d) -> int {
            auto *form = qobject_cast<Tformistekyeni *>(d);
            if (!form)
                return QDialog::Rejected;
            address = form->address();
            // The spy exists before show(), so a load that finishes during show is still counted.
            QSignalSpy done(form->browser(), &QWebEngineView::loadFinished);
            form->show();
            if (done.wait(60000))
                loaded = done.first().first().toBool();
            title = form->windowTitle();
            pageTitle = form->browser()->title();
            return QDialog::Rejected;
        };
        f->login("YABANCI-PC", "DEMO", "1234");
        // The address is built from the web address, carino=0, a single space as kullanici, and
        // the machine as id.
        QCOMPARE(address, f->server.webAddress()
                              + "/formmailgonder.aspx?carino=0&kullanici= &id=YABANCI-PC");
        QVERIFY(loaded);
        QCOMPARE(title, QString("Telvin Otomotiv B2B İstek Formu"));
        QCOMPARE(pageTitle, QString("İstek Formu"));  // the distributor's request page
        QCOMPARE(f->hooks->exits.first(), 0);
    }

    void closingAsksFirst()
    {
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        // Older hooks are cleared, and the first question is answered with No.
        f->hooks->clear();
        f->hooks->queueAnswers({mrNo});
        w->G1Click();
        QCOMPARE(f->hooks->texts(), QStringList{"Programdan Çıkmak İstiyor musunuz ?"});
        QCOMPARE(f->hooks->messages().first().defaultButton, MsgDlgBtn::Yes);
        QVERIFY(f->hooks->exits.isEmpty());
        QVERIFY(w->isVisible());
        f->hooks->queueAnswers({mrYes});
        // close() asks the same question; the queued Yes ends the program with code 0.
        w->close();
        QCOMPARE(f->hooks->exits, QList<int>{0});
    }

    void stockGridFollowsTheWindowWidth()
    {
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        DataGrid *grid = w->cxGrid1;
        // Width 1152 is the boundary: there the combined price column shows at width 150 with rows
        // 100 high. At 1153 the separate price columns show instead, with rows 60 high.
        w->resize(1152, 800);
        w->LayoutStockGrid();
        QVERIFY(grid->column("FIYATBILGISI")->isVisible());
        QVERIFY(!grid->column("NETFIYAT")->isVisible());
        QCOMPARE(grid->rowHeight(), 100);
        QCOMPARE(grid->column("FIYATBILGISI")->width(), 150);
        w->resize(1153, 800);
        w->LayoutStockGrid();
        QVERIFY(!grid->column("FIYATBILGISI")->isVisible());
        for (const char *c : {"LISTEFIYAT1", "KAMPFIYAT", "NETFIYAT", "KDVDAHIL"})
            QVERIFY2(grid->column(c)->isVisible(), c);
        QCOMPARE(grid->rowHeight(), 60);
    }

    void anotherVersionUpdatesBeforeThePasswordIsChecked()
    {
        // The operator publishes version 2 of the client, signed with a key update-key made;
        // this client (version 1) trusts that key.
        const QByteArray package = TestServer::samplePackage(512 * 1024);
        QVERIFY2(f->server.publishUpdate(package, 2), qPrintable(f->server.error()));
        // configureClient runs again after publishing, so the client is set up for the update.
        f->server.configureClient();
        QString label;
        f->onDialog = [&](QDialog *d) -> int {
            auto *update = qobject_cast<Tdosyaindir *>(d);
            if (!update)
                return QDialog::Rejected;
            label = update->findChild<QLabel *>("sLabel1")->text();
            // FormActivate runs the download; the handler rejects the dialog afterwards either
            // way.
            update->FormActivate();
            return QDialog::Rejected;
        };
        f->login("DEMO-BAYI-PC", "DEMO", "YANLIS");
        QVERIFY(label.endsWith("Version: 2-1"));
        // The hooks record one install of the local package path, and that file holds exactly the
        // published bytes.
        QCOMPARE(f->hooks->installedPackages, QStringList{Tdosyaindir::localPackagePath()});
        QFile installed(Tdosyaindir::localPackagePath());
        QVERIFY(installed.open(QIODevice::ReadOnly));
        QCOMPARE(installed.readAll(), package);
        // The program is restarted once with no arguments, and the first exit code is 0.
        QCOMPARE(f->hooks->startedPrograms,
                 (QList<QPair<QString, QStringList>>{{"telvin-b2b", {}}}));
        QCOMPARE(f->hooks->exits.first(), 0);
        // Only a test gets past the update; the password check comes after it.
        QVERIFY(f->hooks->texts().contains(
            "Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !"));
    }

    void inactiveUserIsRefusedAfterTheSettingsAreWritten()
    {
        // An inactive user on account 1 with a registered machine gets through to the password
        // check.
        QVERIFY(f->server.command({"add-user", "PASIF", "1234", "--inactive", "--account", "1"}));
        QVERIFY(f->server.command({"register-machine", "PASIF-PC", "PASIF"}));
        f->login("PASIF-PC", "PASIF", "1234");
        QVERIFY(f->hooks->texts().contains(
            "Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !"));
        QCOMPARE(f->hooks->exits, QList<int>{0});
        QFile ini(Tgirisform::settingsPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // Unlike a wrong password, this refusal comes after ayar.ini is written, so the name is in
        // the file.
        QVERIFY(QString::fromUtf8(ini.readAll()).contains("isim=PASIF"));
    }

    void notRememberedFieldsStayEmptyNextTime()
    {
        // With remember off, the next dialog opens with empty fields and an unchecked box.
        f->remember = false;
        f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(f->hooks->exits.isEmpty());
        Tgirisform next;
        QVERIFY(next.findChild<QLineEdit *>("adi")->text().isEmpty());
        QVERIFY(next.findChild<QLineEdit *>("sifre")->text().isEmpty());
        QVERIFY(!next.findChild<QCheckBox *>("benihatirla")->isChecked());
    }

    void customerTypeLayouts()
    {
        QVERIFY(f->server.command({"add-user", "TIP3", "1234", "--role", "3", "--account", "2"}));
        QVERIFY(f->server.command({"register-machine", "TIP3-PC", "TIP3"}));
        QVERIFY(f->server.command({"add-user", "TIP4", "1234", "--role", "4", "--account", "3"}));
        QVERIFY(f->server.command({"register-machine", "TIP4-PC", "TIP4"}));

        // Role 3: the DURUM column is hidden and not customizable, and the campaign tab is
        // visible.
        TForm1 *w = f->login("TIP3-PC", "TIP3", "1234");
        QVERIFY(!w->cxGrid2->column("DURUM")->isVisible());
        QVERIFY(!w->cxGrid2->column("DURUM")->isCustomizable());
        QVERIFY(w->sPageControl1->isTabVisible(w->sPageControl1->indexOf(w->skampanyali)));

        // The second login replaces the window. Role 4 hides the campaign tab and the KAMPFIYAT
        // and K columns, and shows DURUM.
        w = f->login("TIP4-PC", "TIP4", "1234");
        QVERIFY(!w->sPageControl1->isTabVisible(w->sPageControl1->indexOf(w->skampanyali)));
        for (const char *c : {"KAMPFIYAT", "K"}) {
            QVERIFY2(!w->cxGrid1->column(c)->isVisible(), c);
            QVERIFY2(!w->cxGrid1->column(c)->isCustomizable(), c);
        }
        QVERIFY(w->cxGrid2->column("DURUM")->isVisible());
        QVERIFY(f->hooks->exits.isEmpty());
    }

    void representativeLogsInPicksAndSwitches()
    {
        // Captured by reference: the handler picks row 0 at login and row 1 once the test changes
        // it.
        int row = 0;
        QString chosen;
        f->onDialog = [&](QDialog *d) -> int {
            auto *s = qobject_cast<Tseccari *>(d);
            if (!s)
                return 0;
            // sBitBtn2 is clicked first; then the same row is focused in the grid and set as the
            // record number before its CARIADI is read.
            s->sBitBtn2Click();
            s->cxGrid1->setFocusedRecord(row);
            s->CARILER.SetRecNo(row);
            chosen = s->CARILER.FieldByName("CARIADI").AsString();
            s->Button1Click();
            return s->result();
        };
        TForm1 *w = f->login("DEMO-TEMSILCI1-PC", "SATICI1", "1234");
        QVERIFY(f->hooks->exits.isEmpty());
        QVERIFY(!chosen.isEmpty());
        QCOMPARE(w->sbilgi.ADI(), QString("SATICI1"));
        QCOMPARE(w->sbilgi.CariAdi(), chosen);
        QTRY_COMPARE(w->cariadilbl->text(), chosen);
        QVERIFY(!w->musteritus->isHidden());
        const int first = w->sbilgi.CARINO();
        QVERIFY(first > 0);

        // QTRY, because the window's counts are refreshed after the account is chosen.
        QTRY_COMPARE(countCaptions(*w), serverCountCaptions(*w));
        const QStringList firstCounts = countCaptions(*w);

        // "Başka Cari Seç": the header, the basket, the stock list and the counts on the tabs
        // follow the new account.
        row = 1;
        // Another tab is made current first, so the switch back to the stock list is visible after
        // the change.
        w->sPageControl1->setCurrentWidget(w->sonceki);
        // The click reopens Tseccari, and the handler now picks row 1.
        w->musteritus->click();
        QVERIFY(w->sbilgi.CARINO() != first);
        QCOMPARE(w->sbilgi.ADI(), QString("SATICI1"));
        QCOMPARE(w->cariadilbl->text(), chosen);
        QCOMPARE(w->kullanicilbl->text(), QString("SATICI1"));
        QCOMPARE(w->sPageControl1->currentWidget(), w->sstoklistesi);
        // After the switch the stock list is either inactive or empty.
        QVERIFY(!w->stok.Active() || w->stok.RecordCount() == 0);
        Dataset basket;
        // The basket is read over the window's own connection, which is opened for the call and
        // closed after the proxy is gone.
        w->bagc.Open();
        {
            TServerMethods1Client proxy(w->bagc.DBXConnection());
            proxy.SepetVer2(w->sbilgi.CARINO()).AssignTo(basket);
        }
        w->bagc.Close();
        QCOMPARE(w->sepet.RecordCount(), basket.RecordCount());
        const QStringList secondCounts = serverCountCaptions(*w);
        // The second account's counts differ from the first's, so the window's captions must
        // really have changed.
        QVERIFY(secondCounts != firstCounts);
        QTRY_COMPARE(countCaptions(*w), secondCounts);
        QVERIFY(f->hooks->messages().isEmpty());
        QVERIFY(f->hooks->exits.isEmpty());
    }

    void representativeWithoutAChoiceEnds_data()
    {
        // The representative either presses Vazgeç or just closes, and both handlers return
        // Rejected.
        QTest::addColumn<bool>("vazgec");
        QTest::newRow("Vazgeç") << true;
        QTest::newRow("closed") << false;
    }
    void representativeWithoutAChoiceEnds()
    {
        QFETCH(bool, vazgec);
        f->onDialog = [&](QDialog *d) -> int {
            auto *s = qobject_cast<Tseccari *>(d);
            if (!s)
                return 0;
            if (vazgec)
                s->Button2->click();
            return QDialog::Rejected;
        };
        f->login("DEMO-TEMSILCI1-PC", "SATICI1", "1234");
        QVERIFY(!f->hooks->exits.isEmpty());
        // Every recorded exit code is 0: the number of zeros equals the number of exits.
        QCOMPARE(f->hooks->exits.count(0), f->hooks->exits.size());
    }
};

int main(int argc, char **argv)
{
    // Qt WebEngine requires OpenGL context sharing before QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The embedded browser is prepared once, before any test opens the request form.
    PrepareEmbeddedBrowser();
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mainwindow.moc"
