/*
 * Drives the main window's previous-orders tab end to end against a started server: each test logs
 * in with a fresh fixture, shows the tab and checks the listed dataset and grid against what was
 * sent. Orders reach the server either through the basket tab's buttons or through Phone, a small
 * HTTP client that signs in to the web shop, fills the basket and posts the order with the page's
 * token. The fixture's onDialog hook intercepts every dialog; detailRecorder copies the detail's
 * dataset, footer labels and totals into a DetailSeen and rejects it. Message boxes collect in the
 * fixture's hooks, which tests clear before the step they check.
 */
#include "ayrinti_siparisu.h"
#include "baskettab.h"
#include "busyindicator.h"
#include "datagrid.h"
#include "excelsaver.h"
#include "gridexportcheck.h"
#include "mainwindowfixture.h"
#include "numberformat.h"
#include "onaysipu.h"
#include "openwithretry.h"
#include "previousorderstab.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "utils.h"
#include "warnings.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QtTest>

namespace {

const QString kNoConnection = QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!");
const QString kNote = QStringLiteral("Öğleden önce teslim & hızlı lütfen");

// What the order detail showed when it was opened.
struct DetailSeen
{
    // Counts only detail dialogs; any other dialog reaching the recorder is rejected without being
    // counted.
    int opened = 0;
    QStringList barcodes;
    QStringList footer;  // _sipdurun, _teslimcinsi, _kargocinsi, _kargo, _veren, _sizin
    QString tax, total;
    // A set, so its size is the number of distinct rates; an order counts as mixed when it holds
    // more than one.
    QSet<double> rates;  // KDV of the lines
    QStringList exportDifferences;  // of the workbook "Excel Kaydet" wrote
};

// The dealer's phone: the server's web shop through plain HTTP with cookies, redirects not
// followed. Answers the status and the body (or the redirect's target).
class Phone
{
public:
    explicit Phone(QString base) : m_base(std::move(base)) {}

    // Blocks up to 30 seconds for the reply. A 303 answer returns its Location header instead of
    // the body, so sign-in and posting can be compared against the redirect target; a timed-out
    // reply has no status attribute, which reads as 0.
    std::pair<int, QString> request(const QString &path, const QUrlQuery *form = nullptr)
    {
        QNetworkRequest r(QUrl(m_base + path));
        // Manual redirects keep the 303 and its target visible; following them would return the
        // next page instead.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *reply = nullptr;
        if (form) {
            r.setHeader(QNetworkRequest::ContentTypeHeader,
                        QStringLiteral("application/x-www-form-urlencoded"));
            // Fully encoded so non-ASCII letters in values, such as the Turkish note, travel
            // percent-encoded.
            reply = m_net.post(r, form->toString(QUrl::FullyEncoded).toUtf8());
        } else {
            reply = m_net.get(r);
        }
        // The spy exists before isFinished is checked, so a finish cannot slip between them; an
        // already finished reply skips the wait.
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(30000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString body = status == 303
            ? QString::fromUtf8(reply->rawHeader("Location"))
            : QString::fromUtf8(reply->readAll());
        // Freed on a later event loop pass, after its status, header and body have been read.
        reply->deleteLater();
        return {status, body};
    }

    // The form's token on a page, as the page's forms carry it.
    QString csrf(const QString &path)
    {
        static const QRegularExpression token(QStringLiteral("name=\"csrf\" value=\"([^\"]+)\""));
        // Empty when the page carries no token or the request failed, since a failed match
        // captures nothing.
        return token.match(request(path).second).captured(1);
    }

    QUrlQuery form(std::initializer_list<std::pair<QString, QString>> fields, const QString &csrf)
    {
        QUrlQuery q;
        // The token goes first, then the fields in the order given.
        q.addQueryItem(QStringLiteral("csrf"), csrf);
        for (const auto &f : fields)
            q.addQueryItem(f.first, f.second);
        return q;
    }

private:
    QString m_base;
    QNetworkAccessManager m_net;
};

}  // namespace

// "Önceki Siparişler" and the order detail against the distributor's server.
class TestPreviousOrders : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f;
    TForm1 *w = nullptr;
    QTemporaryDir m_dir;

    PreviousOrdersTab &tab() { return w->previousOrdersTab(); }

    // Shows the tab (from another one, so it is a fresh show) and waits for its load.
    void showTab()
    {
        // Switching away first makes the switch to sonceki a real change of page, so the load
        // under test starts anew.
        w->sPageControl1->setCurrentWidget(w->sstoklistesi);
        // The spy is made before the switch because the load starts inside it.
        QSignalSpy loaded(&tab(), &PreviousOrdersTab::loadFinished);
        w->sPageControl1->setCurrentWidget(w->sonceki);
        QVERIFY(tab().isLoading());
        // While loading, the grid is disabled; it must be enabled again and the busy image hidden
        // once loadFinished comes.
        QVERIFY(!tab().cxGrid3->isEnabled());
        QVERIFY(loaded.wait(60000));
        QVERIFY(tab().cxGrid3->isEnabled());
        QVERIFY(w->gifoncekiler->isHidden());
    }

    // Records what the detail window shows; exports it when `exportTo` is given.
    std::function<int(QDialog *)> detailRecorder(DetailSeen &seen, const QString &exportTo = {})
    {
        // seen is captured by reference, so it must outlive every dialog the hook handles;
        // exportTo is copied. The dialog is always rejected after recording.
        return [&seen, exportTo](QDialog *d) -> int {
            auto *detail = qobject_cast<Tayrinti_siparis *>(d);
            if (!detail)
                return QDialog::Rejected;
            ++seen.opened;
            const Field *barkod = detail->sepet.FindField("BARKOD");
            // Checking barkod in the loop condition makes a detail without that field give no
            // barcodes rather than dereference null.
            for (int r = 0; barkod && r < detail->sepet.RecordCount(); ++r)
                seen.barcodes << barkod->stringAt(r);
            seen.footer = QStringList{detail->_sipdurun->text(), detail->_teslimcinsi->text(),
                                      detail->_kargocinsi->text(), detail->_kargo->text(),
                                      detail->_veren->text(), detail->_sizin->toPlainText()};
            seen.tax = detail->vergil->text();
            seen.total = detail->geneltoplaml->text();
            const Field *kdv = detail->sepet.FindField("KDV");
            for (int r = 0; kdv && r < detail->sepet.RecordCount(); ++r)
                seen.rates.insert(kdv->floatAt(r));
            if (!exportTo.isEmpty()) {
                // The chooser answers the save prompt with exportTo only around Button2Click, then
                // is reset so later saves are not redirected.
                ExcelSaver::setChooser(
                    [exportTo](QWidget *, const QString &) { return exportTo; });
                detail->Button2Click();
                ExcelSaver::setChooser({});
                // Pairs are a workbook header and the grid field it must match; an empty result
                // means every row agrees.
                seen.exportDifferences = exportDiffers(
                    *detail->cxGrid2, ExcelSaver::workbookPath(exportTo),
                    {{"Sipariş Tarihi", "VERILISTARIHI"}, {"Barkod", "BARKOD"},
                     {"Stok Açıklama", "STOKADI"}, {"Miktar", "MIKTAR"}, {"Tutar", "TUTAR"},
                     {"Vergi Tutarı", "VERGITUTARI"}, {"Net Tutar", "NETTUTAR"},
                     {"Kalan Bakiye", "KALAN"}});
            }
            return QDialog::Rejected;
        };
    }

    // Sends the whole demo basket as an order; returns its lines' barcodes and totals.
    void sendBasket(QStringList &barcodes, double &net)
    {
        QSignalSpy loaded(&w->basketTab(), &BasketTab::loadFinished);
        w->sPageControl1->setCurrentWidget(w->ssepet);
        QVERIFY(loaded.wait(30000));
        QVERIFY(w->sepet.RecordCount() > 0);
        w->basketTab().Button4Click();
        double t = 0, i = 0;
        // Both sums are rounded at each step, as amounts are kept. Example: lines with TUTAR 10.00
        // and 5.50 and INDIRIMTUTAR 1.25 and 0 give t 15.50, i 1.25 and net 14.25.
        for (int r = 0; r < w->sepet.RecordCount(); ++r) {
            barcodes << w->sepet.FieldByName("BARKOD").stringAt(r);
            t = Round2(t + w->sepet.FieldByName("TUTAR").floatAt(r));
            i = Round2(i + w->sepet.FieldByName("INDIRIMTUTAR").floatAt(r));
        }
        net = Round2(t - i);
        // Approves the order confirmation with kNote as the note; any other dialog is rejected.
        f->onDialog = [](QDialog *d) {
            auto *onay = qobject_cast<TONAYSIP *>(d);
            return onay ? confirmOrder(onay, kNote) : int(QDialog::Rejected);
        };
        w->basketTab().Button1Click();
        QCOMPARE(f->hooks->texts().last(), QString("Siparişiniz Gönderildi !"));
    }

private slots:
    void init()
    {
        failOnUnexpectedWarnings();
        // A one-unit retry delay keeps the failure tests from waiting on retries.
        OpenRetry::setDelayForTesting(1);
        // Turkish locale, so amounts show a comma decimal separator, as the "00,00" expected in
        // detailFailures.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        f = std::make_unique<MainWindowFixture>();
        QVERIFY2(f->startServer(), qPrintable(f->server.error()));
        w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(w);
        // The login must not have ended the application.
        QVERIFY(f->hooks->exits.isEmpty());
        // Cleared so each test sees only the messages of its own steps.
        f->hooks->clear();
    }
    void cleanup()
    {
        // The fixture goes first, while the Turkish locale still holds, then the default is
        // restored.
        f.reset();
        QLocale::setDefault(QLocale::c());
    }

    void sentOrderAppearsWithLinesAndFooter()
    {
        QStringList barcodes;
        double net = 0;
        sendBasket(barcodes, net);
        // Drops the send confirmation so the emptiness checks below cover only the tab.
        f->hooks->clear();

        showTab();
        QVERIFY(f->hooks->messages().isEmpty());
        const Dataset &list = w->ONCEKILER;
        // Newest first: the order just sent, with the note typed.
        QCOMPARE(list.FieldByName("VERENINNOTU").stringAt(0), kNote);
        QCOMPARE(list.FieldByName("DURUM").stringAt(0), QString("Alındı"));
        QCOMPARE(list.FieldByName("TUTAR").DisplayFormat(), QString("#,###,##0.00"));
        QCOMPARE(tab().cxGrid3->recordCount(), list.RecordCount());
        for (const char *note : {"VERENINNOTU", "ALANNOTU"})
            QCOMPARE(tab().cxGrid3->column(note)->width(), 200);
        QVERIFY(tab().S1->isEnabled());

        // The menu and a double click open the same order.
        tab().cxGrid3->setFocusedRecord(0);
        DetailSeen byMenu, byDoubleClick;
        const QString path = m_dir.filePath("siparis.xls");
        // Only the menu's opening exports; the double click only records.
        f->onDialog = detailRecorder(byMenu, path);
        tab().S1->trigger();
        f->onDialog = detailRecorder(byDoubleClick);
        emit tab().cxGrid3->recordDoubleClicked(0);
        QCOMPARE(byMenu.opened, 1);
        QCOMPARE(byDoubleClick.opened, 1);
        QCOMPARE(byMenu.barcodes, barcodes);
        QCOMPARE(byDoubleClick.barcodes, barcodes);
        QCOMPARE(byMenu.footer.first(), QString("Alındı"));
        // Index 4 is _veren, which must be the name logged in with.
        QCOMPARE(byMenu.footer.at(4), QString("DEMO"));
        QCOMPARE(byMenu.footer.last(), kNote);
        for (const QString &value : byMenu.footer)
            QVERIFY2(!value.isEmpty(), qPrintable(byMenu.footer.join('|')));
        // The detail's totals are the list's: its tax and net amount.
        QCOMPARE(byMenu.tax, list.FieldByName("VERGI").displayTextAt(0));
        // The total is tax plus net rounded to cents, e.g. VERGI 2.25 and net 14.25 give 16.50.
        QCOMPARE(byMenu.total, FormatFloat("#,###,##00.00",
                                           Round2(list.FieldByName("VERGI").floatAt(0) + net)));
        QCOMPARE(list.FieldByName("NETTUTAR").floatAt(0), net);
        QVERIFY(f->hooks->messages().isEmpty());

        // The export: one row per line, with the line's values.
        QVERIFY2(byMenu.exportDifferences.isEmpty(),
                 qPrintable(byMenu.exportDifferences.join(u'\n')));
    }

    // An order the dealer sends from the phone's web shop is in the desktop's list, as any.
    void orderSentFromThePhoneAppears()
    {
        // The web shop refuses the dealer unless web access is switched on for it on the server.
        QVERIFY(f->server.command({QStringLiteral("web-access"), QStringLiteral("DEMO"),
                                   QStringLiteral("on")}));
        const QString note = QStringLiteral("Telefondan gönderildi, öğleden önce");
        Phone phone(f->server.webAddress());
        QUrlQuery signIn = phone.form({{"adi", "DEMO"}, {"sifre", "1234"}},
                                      phone.csrf(QStringLiteral("/m/giris")));
        // A good sign-in answers 303 to the search page.
        QCOMPARE(phone.request(QStringLiteral("/m/giris"), &signIn),
                 std::make_pair(303, QStringLiteral("/m/ara")));
        // The token from the search page serves both the add and the send forms.
        const QString csrf = phone.csrf(QStringLiteral("/m/ara"));
        QVERIFY(!csrf.isEmpty());
        QUrlQuery add = phone.form({{"stokno", "5"}, {"miktar", "3"}}, csrf);
        QCOMPARE(phone.request(QStringLiteral("/m/sepet/ekle"), &add).first, 303);
        // Takes the first cargo option, whose value is two numbers joined by a colon.
        static const QRegularExpression cargo(QStringLiteral("<option value=\"(\\d+:\\d+)\">"));
        const QString kargo =
            cargo.match(phone.request(QStringLiteral("/m/sepet")).second).captured(1);
        QVERIFY(!kargo.isEmpty());
        QUrlQuery send = phone.form({{"teslim", "2"}, {"kargo", kargo}, {"aciklama", note}}, csrf);
        // A sent order redirects to the order list with the sent notice.
        QCOMPARE(phone.request(QStringLiteral("/m/sepet/gonder"), &send),
                 std::make_pair(303, QStringLiteral("/m/siparisler?ileti=gonderildi")));

        showTab();
        QVERIFY(f->hooks->messages().isEmpty());
        const Dataset &list = w->ONCEKILER;
        QCOMPARE(list.FieldByName("VERENINNOTU").stringAt(0), note);
        QCOMPARE(list.FieldByName("DURUM").stringAt(0), QString("Alındı"));
        QCOMPARE(tab().cxGrid3->recordCount(), list.RecordCount());
    }

    // Orders with lines at several tax rates: the detail gives the list's tax and total.
    void detailTotalsAgreeWithTheListAtSeveralRates()
    {
        showTab();
        const Dataset &list = w->ONCEKILER;
        int mixed = 0;
        // Stops after two mixed orders or at the list's end; the check after the loop then needs
        // at least two.
        for (int r = 0; r < list.RecordCount() && mixed < 2; ++r) {
            DetailSeen seen;
            f->onDialog = detailRecorder(seen);
            tab().cxGrid3->setFocusedRecord(r);
            tab().S1Click();
            QCOMPARE(seen.opened, 1);
            const double tax = list.FieldByName("VERGI").floatAt(r);
            const double net = list.FieldByName("NETTUTAR").floatAt(r);
            const QString order = list.FieldByName("IDNO").displayTextAt(r);
            // The order's IDNO is the failure text, so a mismatch names the order.
            QVERIFY2(seen.tax == FormatFloat(kAmountFormat, tax), qPrintable(order));
            QVERIFY2(seen.total == FormatFloat("#,###,##00.00", Round2(tax + net)),
                     qPrintable(order));
            mixed += seen.rates.size() > 1;
        }
        QCOMPARE(mixed, 2);
        QVERIFY(f->hooks->messages().isEmpty());
    }

    void serverDownWhileTheListLoads()
    {
        showTab();
        const Dataset &list = w->ONCEKILER;
        const int rows = list.RecordCount();
        QVERIFY(rows > 0);
        // Kept to prove the list is not replaced when the reload fails.
        const qint64 firstId = list.FieldByName("IDNO").intAt(0);
        f->server.stop();
        f->hooks->clear();
        // When the error shows, the grid is back with the earlier list.
        bool gridBackAtTheError = false;
        // Checks the grid at the moment the error shows, not after; every message is answered with
        // mrOk.
        f->hooks->setResponder([&](const MessageRequest &r) {
            if (r.text == kNoConnection)
                gridBackAtTheError = tab().cxGrid3->isEnabled()
                    && tab().cxGrid3->recordCount() == rows;
            return int(mrOk);
        });
        // showTab still waits for loadFinished, so a failed load must finish too and re-enable the
        // grid.
        showTab();
        QCOMPARE(f->hooks->texts().count(kNoConnection), 1);
        QCOMPARE(f->hooks->messages().last().text, kNoConnection);
        QCOMPARE(f->hooks->messages().last().type, MsgDlgType::Error);
        QVERIFY(gridBackAtTheError);
        QCOMPARE(list.RecordCount(), rows);
        QCOMPARE(list.FieldByName("IDNO").intAt(0), firstId);
    }

    void detailFailures_data()
    {
        // Whether the server is stopped, how many detail windows open, and how many connection
        // messages and error reports are expected.
        QTest::addColumn<bool>("serverDown");
        QTest::addColumn<int>("windowsOpened");
        QTest::addColumn<int>("connectionErrors");
        QTest::addColumn<int>("errorReports");
        // Both loads report the connection; the window still opens, empty.
        QTest::newRow("server down") << true << 1 << 2 << 0;
        // An order the server does not give out: the opening stops with the error report.
        QTest::newRow("order refused") << false << 0 << 0 << 1;
    }

    void detailFailures()
    {
        QFETCH(bool, serverDown);
        QFETCH(int, windowsOpened);
        QFETCH(int, connectionErrors);
        QFETCH(int, errorReports);
        showTab();
        if (serverDown) {
            f->server.stop();
        } else {
            // Gives the list an IDNO of 999999, one the server has no order for.
            w->ONCEKILER.SetFields({{"IDNO", FieldType::Integer}});
            w->ONCEKILER.AppendRecord(QVector<QVariant>{999999});
        }
        f->hooks->clear();
        DetailSeen seen;
        f->onDialog = detailRecorder(seen);
        tab().cxGrid3->setFocusedRecord(0);
        tab().S1Click();
        QCOMPARE(seen.opened, windowsOpened);
        // When the window opens despite failure, it shows no lines, blank footer labels and a zero
        // total.
        if (seen.opened) {
            QVERIFY(seen.barcodes.isEmpty());
            QCOMPARE(seen.footer.join(QString()), QString());
            QCOMPARE(seen.total, QString("00,00"));
        }
        int reports = 0;
        // Error reports are counted by kind, apart from the connection message texts.
        for (const MessageRequest &m : f->hooks->messages())
            reports += m.kind == MessageRequest::Kind::ErrorReport;
        QCOMPARE(f->hooks->texts().count(kNoConnection), connectionErrors);
        QCOMPARE(reports, errorReports);
    }

    void nothingFocusedOpensNothing()
    {
        // An IDNO column with no records, so no row is focused.
        w->ONCEKILER.SetFields({{"IDNO", FieldType::Integer}});
        DetailSeen seen;
        f->onDialog = detailRecorder(seen);
        // Neither the menu's handler nor a double click at -1 may open a detail or show a message.
        tab().S1Click();
        emit tab().cxGrid3->recordDoubleClicked(-1);
        QCOMPARE(seen.opened, 0);
        QVERIFY(f->hooks->messages().isEmpty());
    }
};

// Runs the slots in order, with init and cleanup around each test function.
QTEST_MAIN(TestPreviousOrders)
#include "tst_previousorders.moc"
