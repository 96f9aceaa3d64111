// telvin-screenshot FILE.png: logs the demo dealer in against the embedded server, runs one
// stock search and saves a picture of the main window.
// telvin-screenshot --gallery FOLDER: one picture per window and state (login, stock lists,
// stock dialog, basket, send dialog, every tab, the order history's windows, the statement's
// documents, the date selection, the payment page, the opening screens, the reports,
// messages, Qt's save dialog) at 1366x768 and 1920x1080, for a person to review the look in
// one glance. For checking under Xvfb.
#include "acilisreklamu.h"
#include "amountedit.h"
#include "application.h"
#include "ayrinti_faturau.h"
#include "ayrinti_tahsilatu.h"
#include "bakiyesiparisleru.h"
#include "basketlineeditor.h"
#include "baskettab.h"
#include "busyindicator.h"
#include "clientheap.h"
#include "clientstartup.h"
#include "datagrid.h"
#include "datepicker.h"
#include "dialogs.h"
#include "embeddedserver.h"
#include "excelsaver.h"
#include "fiyatdegistiru.h"
#include "girisformu.h"
#include "mailformu.h"
#include "onaysipu.h"
#include "previousorderstab.h"
#include "proxim.h"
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
#include "utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <cstdio>

namespace {

// Waits on the event loop until `done` holds or the time is up.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

class Gallery
{
public:
    explicit Gallery(const QString &folder) : m_folder(folder) { QDir().mkpath(folder); }

    void save(QWidget *window, const QString &name)
    {
        settle(300);
        const QString path = QDir(m_folder).filePath(
            QStringLiteral("%1-%2.png").arg(++m_count, 2, 10, QLatin1Char('0')).arg(name));
        const bool ok = window->grab().save(path);
        std::fprintf(stderr, "%s %s\n", ok ? "Kaydedildi:" : "Kaydedilemedi:", qPrintable(path));
        m_ok = m_ok && ok;
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    int m_count = 0;
    bool m_ok = true;
};

void search(TForm1 &form, const QString &text)
{
    form.araedit->setText(text);
    form.SpeedButton2->click();
    waitFor([&form] { return form.araedit->isEnabled() && form.gifstokara->isHidden(); }, 30000);
}

QString sizeName(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Shows a message as the desktop presenter would, saves it and answers with the default.
int pictureOfMessage(Gallery &gallery, const MessageRequest &request, const QString &name)
{
    const std::unique_ptr<QMessageBox> box = CreateMessageBox(request, nullptr);
    box->show();
    gallery.save(box.get(), name);
    return modalResultOf(request.defaultButton == MsgDlgBtn::Yes ? MsgDlgBtn::No
                                                                 : request.defaultButton);
}

// A kind of user: the windows and columns differ by user type.
struct Role
{
    QString folder;   // the role's pictures go into a folder of their own
    QString machine;  // empty: this machine, registered for DEMO
    QString user;
    int type;
};

// Logs `role` in and saves a picture of each window and state at both screen sizes; a
// representative first chooses a customer, and the reports are pictured too. The main
// window is left open for the caller.
std::unique_ptr<TForm1> pictureRole(Gallery &gallery, const Role &role)
{
    if (role.machine.isEmpty())
        resetMachineSources();
    else
        machineSources().diskSerial = [machine = role.machine] { return machine; };
    QString stage = QStringLiteral("mesaj");
    bool cardCollectionShown = false;
    QString invoiced;  // a stock of the first invoice opened: it has movements
    int messages = 0;
    Platform::observers().message = [&](const MessageRequest &r) {
        return pictureOfMessage(gallery, r, QStringLiteral("%1-mesaj-%2").arg(stage).arg(++messages));
    };
    DialogDriver() = [&](QDialog *dialog) -> int {
        if (auto *login = qobject_cast<Tgirisform *>(dialog)) {
            login->show();
            login->findChild<QLineEdit *>(QStringLiteral("adi"))->setText(role.user);
            login->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(QStringLiteral("1234"));
            gallery.save(login, QStringLiteral("giris"));
            login->Button1Click();
            waitFor([login] { return login->isHidden(); }, 30000);
            return login->result();
        }
        if (auto *choose = qobject_cast<Tseccari *>(dialog)) {
            // The customer selection as the representative's login opens it; the first
            // customer of the whole list is chosen.
            choose->show();
            choose->sBitBtn2Click();
            gallery.save(choose, QStringLiteral("cari-secimi"));
            choose->hazirlanditus->click();
            gallery.save(choose, QStringLiteral("cari-secimi-hazirlanan"));
            choose->sBitBtn2Click();
            choose->Button1Click();
            return choose->result();
        }
        if (auto *reports = qobject_cast<Traporform *>(dialog)) {
            // The representative's reports over the last four months.
            reports->show();
            reports->tarih1->setDate(QDate::currentDate().addDays(-120));
            for (QWidget *tab : {reports->tabsiparis, reports->tabstok}) {
                reports->PageControl1->setCurrentWidget(tab);
                RunReportingErrors([&] { reports->Button1Click(); });
                gallery.save(reports, stage + QStringLiteral("-raporlar-") + tab->objectName());
            }
            reports->PageControl1->setCurrentWidget(reports->tabsiparis);
            reports->cxGrid1->expandAll();
            gallery.save(reports, stage + QStringLiteral("-raporlar-acik-gruplar"));
            return QDialog::Rejected;
        }
        if (auto *detail = qobject_cast<Tstokayarinti *>(dialog)) {
            detail->show();
            detail->FormShow();
            gallery.save(detail, stage + QStringLiteral("-stok-penceresi"));
            detail->adet->setValue(250);
            detail->ParcaliTus1Click();
            return detail->result();
        }
        if (auto *onay = qobject_cast<TONAYSIP *>(dialog)) {
            onay->show();
            const QList<QRadioButton *> types = onay->boxkargo->findChildren<QRadioButton *>();
            if (!types.isEmpty())
                types.first()->click();
            gallery.save(onay, stage + QStringLiteral("-siparis-onay"));
            return QDialog::Rejected;
        }
        if (auto *mail = qobject_cast<Tmailform *>(dialog)) {
            mail->baslik->setText(QStringLiteral("Sipariş 12 hakkında"));
            mail->konu->setPlainText(
                QStringLiteral("Merhaba,\nSipariş 12 ile gelen fren balatalarından iki "
                               "adet eksik çıktı.\nKontrol edebilir misiniz?\n\nAyşe Yılmaz"));
        }
        if (auto *collection = qobject_cast<Tayrinti_tahsilat *>(dialog)) {
            if (collection->sirano <= 0)
                return QDialog::Rejected;  // the picture shows one with its receipt button
            cardCollectionShown = true;
        }
        if (auto *invoice = qobject_cast<Tayrinti_fatura *>(dialog)) {
            if (invoiced.isEmpty() && invoice->fatura.RecordCount() > 0)
                invoiced = invoice->fatura.FieldByName(QStringLiteral("BARKOD")).stringAt(0);
        }
        if (auto *ads = qobject_cast<Tacilisreklam *>(dialog)) {
            ads->show();
            for (int screen = 1; screen <= 2; ++screen) {
                if (screen > 1)
                    ads->Button2Click();
                waitFor([ads] { return !ads->isLoading(); }, 30000);
                gallery.save(ads, QStringLiteral("acilis-reklami-%1").arg(screen));
            }
            return QDialog::Rejected;
        }
        dialog->show();
        gallery.save(dialog, stage + u'-' + dialog->objectName());
        if (auto *balances = qobject_cast<Tbakiyesiparisler *>(dialog)) {
            if (balances->bakiyesepet.RecordCount() > 0) {
                balances->cxGrid2->setFocusedRecord(0);
                balances->B2Click();  // the quantity dialog
            }
        }
        return QDialog::Rejected;
    };

    auto owned = std::make_unique<TForm1>();
    TForm1 &form = *owned;
    form.FormCreate();
    form.show();
    for (const QSize &size : {QSize(1366, 768), QSize(1920, 1080)}) {
        stage = sizeName(size);
        form.resize(size);
        settle(1500);  // the start-up sequence and the grids settle
        for (const QString &term : {QStringLiteral("FREN"), QStringLiteral("DISK"),
                                    QStringLiteral("ARKA")}) {
            search(form, term);
            gallery.save(&form, stage + QStringLiteral("-stok-") + term);
        }
        if (size == QSize(1366, 768)) {
            // "Excel Kaydet" over the list: its progress dialog, pictured as the export starts.
            QTemporaryDir out;
            ExcelSaver::setChooser([&out](QWidget *, const QString &) {
                return out.filePath(QStringLiteral("stok.xlsx"));
            });
            ExcelSaver::setProgressWatcher([&](QProgressDialog &dialog) {
                if (dialog.wasCanceled())
                    return;
                dialog.show();
                gallery.save(&dialog, stage + QStringLiteral("-excel-yaziliyor"));
                dialog.cancel();
            });
            ExcelSaver::save(*form.cxGrid1, &form);
            ExcelSaver::setProgressWatcher({});
            ExcelSaver::setChooser({});
        }
        // Once: three of the dearest items in large quantities, the widest amounts of the demo.
        search(form, QStringLiteral("FREN"));
        if (size == QSize(1366, 768)) {
            QList<int> rows;
            for (int r = 0; r < form.stok.RecordCount(); ++r)
                rows << r;
            std::sort(rows.begin(), rows.end(), [&form](int a, int b) {
                const Field &price = form.stok.FieldByName(QStringLiteral("KDVDAHIL"));
                return price.floatAt(a) > price.floatAt(b);
            });
            for (int r : rows.mid(0, 3)) {
                form.cxGrid1->setFocusedRecord(r);
                form.lineEditor().OpenFromGrid(*form.cxGrid1, form.stok,
                                               BasketLineEditor::Source::StockList);
            }
        }
        TabControl *tabs = form.sPageControl1;
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i) || tabs->widget(i) == form.sstoklistesi)
                continue;
            tabs->setCurrentIndex(i);
            settle(1500);
            if (tabs->widget(i) == form.ssepet)
                form.basketTab().Button4Click();
            gallery.save(&form, QStringLiteral("%1-sekme-%2").arg(stage, tabs->widget(i)->objectName()));
            if (tabs->widget(i) == form.ssepet)
                form.basketTab().Button1Click();  // the send dialog
        }
        if (size == QSize(1366, 768)) {
            // The order history's windows over the demo dealer's orders.
            tabs->setCurrentWidget(form.sonceki);
            waitFor([&form] { return !form.previousOrdersTab().isLoading(); }, 30000);
            form.previousOrdersTab().cxGrid3->setFocusedRecord(0);
            form.previousOrdersTab().S1Click();
            form.ShowBackOrders();
            form.ShowOrderMovements(0);
            form.N4->trigger();  // the password-change request
            form.M1->trigger();  // the mail window, with a subject and text typed
            tabs->setCurrentWidget(form.sstoklistesi);
            search(form, QStringLiteral("FREN"));
            Tfiyatdegistir price;
            price._fiyat->setValue(4891.28);
            price._iskonto->setValue(12.5);
            price.show();
            price.ShowNetPrice();
            gallery.save(&price, stage + QStringLiteral("-fiyat-degistir"));
        }

        // The documents behind the statement's rows: an invoice and a card payment.
        tabs->setCurrentWidget(form.sccariekstre);
        settle(1500);
        StatementTab &statement = form.statementTab();
        const Dataset &rows = form.EKSTRE;
        bool invoiceShown = false;
        cardCollectionShown = false;
        for (int r = 0; r < rows.RecordCount(); ++r) {
            const int kind = StatementTab::DocumentKindOf(
                rows.FieldByName(QStringLiteral("TURADI")).stringAt(r));
            if ((kind == StatementTab::InvoiceDocument && !invoiceShown)
                || (kind == StatementTab::CollectionDocument && !cardCollectionShown)) {
                invoiceShown |= kind == StatementTab::InvoiceDocument;
                statement.cxGrid5->setFocusedRecord(r);
                statement.H1Click();
            }
        }
        // That stock's movements, once.
        if (size == QSize(1366, 768) && !invoiced.isEmpty()) {
            tabs->setCurrentWidget(form.sstoklistesi);
            search(form, invoiced);
            if (form.stok.Locate(QStringLiteral("BARKOD"), invoiced))
                form.stockTab().ShowStockMovements(
                    int(form.stok.FieldByName(QStringLiteral("STOK_STOKNO")).AsFloat()));
            tabs->setCurrentWidget(form.sccariekstre);
        }
        Ttarihsec dates(&form);
        dates.show();
        gallery.save(&dates, stage + QStringLiteral("-tarih-sec"));
        dates.hide();

        // The payment page's tab, which the program keeps hidden.
        tabs->setTabVisible(tabs->indexOf(form.ss), true);
        tabs->setCurrentWidget(form.ss);
        settle(3000);
        gallery.save(&form, QStringLiteral("%1-sekme-ss").arg(stage));
        tabs->setCurrentWidget(form.sstoklistesi);
        tabs->setTabVisible(tabs->indexOf(form.ss), false);
        if (form.R1->isVisible())
            form.R1->trigger();  // the representative's reports
    }
    // The driver refers to this function's state: windows opened later are answered plainly.
    DialogDriver() = [](QDialog *) { return int(QDialog::Rejected); };
    return owned;
}

int runGallery(const QString &folder)
{
    QTemporaryDir data;
    EmbeddedServer server;
    // A small cap, so the notice of a cut answer shows on a broad search.
    if (!server.start(data.path(), 2000, 100)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    server.addDealer(QStringLiteral("BAYI3"), QStringLiteral("1234"), 3,
                     QStringLiteral("DEMO-BAYI3-PC"));
    server.addDealer(QStringLiteral("BAYI4"), QStringLiteral("1234"), 4,
                     QStringLiteral("DEMO-BAYI4-PC"));
    Platform::observers().exitProcess = [](int) {};
    const QList<Role> roles = {
        {QStringLiteral("bayi-tip0"), QString(), QStringLiteral("DEMO"), 0},
        {QStringLiteral("bayi-tip3"), QStringLiteral("DEMO-BAYI3-PC"), QStringLiteral("BAYI3"), 3},
        {QStringLiteral("bayi-tip4"), QStringLiteral("DEMO-BAYI4-PC"), QStringLiteral("BAYI4"), 4},
        {QStringLiteral("temsilci-tip1"), QStringLiteral("DEMO-TEMSILCI1-PC"),
         QStringLiteral("SATICI1"), 1},
        {QStringLiteral("temsilci-tip2"), QStringLiteral("DEMO-TEMSILCI2-PC"),
         QStringLiteral("SATICI2"), 2},
    };
    bool ok = true;
    std::unique_ptr<TForm1> last;
    for (const Role &role : roles) {
        Gallery pictures(QDir(folder).filePath(role.folder));
        last = pictureRole(pictures, role);
        ok = ok && pictures.ok();
    }
    resetMachineSources();

    Gallery gallery(folder);
    TForm1 &form = *last;
    QString stage;
    int messages = 0;
    Platform::observers().message = [&](const MessageRequest &r) {
        return pictureOfMessage(gallery, r, QStringLiteral("%1-mesaj-%2").arg(stage).arg(++messages));
    };
    stage = QStringLiteral("kapat");
    form.close();  // the close question, answered "Hayır"

    MessageRequest refused;
    refused.kind = MessageRequest::Kind::PlainBox;
    refused.caption = Platform::applicationTitle();
    refused.text = QStringLiteral("Sunucuya bağlanılamadı (127.0.0.1:9090): bağlantı reddedildi");
    pictureOfMessage(gallery, refused, QStringLiteral("baglanti-hatasi"));
    refused.text = QStringLiteral("Sunucunun sertifikası doğrulanamadı "
                                  "(b2b.telvinotomotiv.com.tr): güvenilen bir sertifika "
                                  "makamınca imzalanmamış");
    pictureOfMessage(gallery, refused, QStringLiteral("sertifika-hatasi"));

    // Over a folder as a dealer's documents look: a folder and an earlier export.
    QTemporaryDir documents;
    QDir(documents.path()).mkdir(QStringLiteral("Siparişler"));
    QFile earlier(documents.filePath(QStringLiteral("sepet.xlsx")));
    if (earlier.open(QIODevice::WriteOnly))
        earlier.write(QByteArray(24 * 1024, ' '));
    earlier.close();
    SaveFileDialog save(nullptr, ExcelSaver::dialogFilter());
    save.setDirectory(documents.path());
    save.setViewMode(QFileDialog::Detail);
    save.resize(800, 500);
    save.show();
    const QTreeView *files = save.detailView();
    waitFor([files] { return files->model()->rowCount(files->rootIndex()) == 2; }, 5000);
    gallery.save(&save, QStringLiteral("excel-kaydet"));
    return ok && gallery.ok() ? 0 : 1;
}

int runOne(const QString &file)
{
    QTemporaryDir folder;
    EmbeddedServer server;
    if (!server.start(folder.path(), 2000)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    DialogDriver() = [](QDialog *dialog) -> int {
        if (auto *login = qobject_cast<Tgirisform *>(dialog)) {
            login->show();
            login->findChild<QLineEdit *>(QStringLiteral("adi"))->setText(QStringLiteral("DEMO"));
            login->findChild<QLineEdit *>(QStringLiteral("sifre"))->setText(QStringLiteral("1234"));
            login->Button1Click();
            waitFor([login] { return login->isHidden(); }, 30000);
            return login->result();
        }
        if (qobject_cast<Tacilisreklam *>(dialog))
            return QDialog::Rejected;  // the picture is of the main window
        return dialog->exec();
    };
    TForm1 form;
    form.FormCreate();
    form.resize(1366, 768);
    form.show();
    search(form, QStringLiteral("FREN"));
    settle(1500);  // let the start-up sequence and the grid settle
    const bool saved = form.grab().save(file);
    std::fprintf(stderr, "%s %s\n", saved ? "Kaydedildi:" : "Kaydedilemedi:", qPrintable(file));
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    const bool gallery = argc >= 3 && qstrcmp(argv[1], "--gallery") == 0;
    if (argc < 2 || (qstrcmp(argv[1], "--gallery") == 0 && !gallery)) {
        std::fprintf(stderr, "Kullanım: telvin-screenshot DOSYA.png | --gallery KLASÖR\n");
        return 2;
    }
    ConfigureClientHeap();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TelvinApplication app(argc, argv);
    PrepareClientApplication();
    return gallery ? runGallery(QString::fromLocal8Bit(argv[2]))
                   : runOne(QString::fromLocal8Bit(argv[1]));
}
