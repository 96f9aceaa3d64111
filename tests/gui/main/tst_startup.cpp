/*
 * Tests what the main window does after login against a real server: the scrolling text, the
 * banners, the counts in the tab captions and the opening-screen dialog. Every test builds a fresh
 * fixture and server. Some first change the server's data, either directly in its SQLite database
 * or through server.command with files written into the server folder, and then log in and inspect
 * the window. The failure tests use the fixture's afterLogin hook to stop the server or change the
 * account, and a hooks responder that answers the messages shown. The opening-screen tests do all
 * their interaction inside the onDialog callback while the dialog is open, and check the outcome
 * after login returns.
 */
#include "acilisreklamu.h"
#include "zoompicture.h"
#include "animatedpicture.h"
#include "mainwindowfixture.h"
#include "hostilepictures.h"
#include "marquee.h"
#include "openwithretry.h"
#include "sqlitedatabase.h"
#include "sqlitestatement.h"
#include "tabbar.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "warnings.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

namespace {

// The text the no-connection message must match exactly for the responder to count it.
const QString kNoConnection = QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!");

// A 606 x 480 JPEG of one colour, so that each opening screen gets its own picture.
QByteArray jpeg(const QColor &color)
{
    QImage image(606, 480, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

}  // namespace

// The start-up sequence after the login against the real server: scrolling text, banners,
// the counts on the tabs and the opening screens.
class TestStartup : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f;

    QString caption(QWidget *page) const
    {
        return f->form->sPageControl1->tabText(f->form->sPageControl1->indexOf(page));
    }
    // Writes the bytes into the server's folder, so a server command can refer to the file by
    // path. It returns an empty string if the file cannot be opened or is not written in full.
    QString fileWith(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(f->server.folder()).filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        return path;
    }
    // Writes the screen's picture as ekran<sira>.jpg and registers it with add-screen under
    // "acilis" at position sira. Returns whether the command succeeded.
    bool addScreen(int sira, const QString &baslik, const QString &arama, const QColor &color)
    {
        const QString path = fileWith(QStringLiteral("ekran%1.jpg").arg(sira), jpeg(color));
        return f->server.command(
            {"add-screen", "acilis", QString::number(sira), baslik, arama, path});
    }

private slots:
    void initTestCase() { OpenRetry::setDelayForTesting(1); }
    void init()
    {
        failOnUnexpectedWarnings();
        f = std::make_unique<MainWindowFixture>();
        QVERIFY2(f->startServer(), qPrintable(f->server.error()));
    }
    void cleanup() { f.reset(); }

    void theDemoShowsTextBannersCountsAndScreens()
    {
        // Half a piece more on one open back order: the balance is no whole number.
        double balance = 0;
        {
            SqliteDatabase db(f->server.databasePath());
            // Raises the open quantity of one back-order line of account 1 by 0.5, so the balance
            // is no longer a whole number. changes() == 1 confirms that exactly one line matched.
            db.execScript("UPDATE order_line SET open = open + 0.5 WHERE id = (SELECT l.id "
                          "FROM order_line l JOIN sales_order o ON o.id = l.order_id "
                          "WHERE o.account_id = 1 AND l.open > 0 LIMIT 1)");
            QCOMPARE(db.changes(), 1);
            // The expected balance is summed with the same filter the update used. The block
            // closes the database before login.
            balance = db.prepare("SELECT SUM(l.open) FROM order_line l JOIN sales_order o "
                                 "ON o.id = l.order_id WHERE o.account_id = 1 AND l.open > 0")
                          .scalarDouble();
        }
        // Counts opening-screen dialogs and rejects each one, so login can carry on.
        int screens = 0;
        f->onDialog = [&](QDialog *d) -> int {
            if (qobject_cast<Tacilisreklam *>(d))
                ++screens;
            return QDialog::Rejected;
        };
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        // The start-up sequence must already be finished by the time login returns.
        QVERIFY(!w->startupRunning());
        QCOMPARE(w->kayanyazi->itemCount(), 1);
        QVERIFY(w->kayanyazi->isActive());
        QVERIFY(!w->RxGIFAnimator1->isEmpty());
        QCOMPARE(w->RxGIFAnimator1->frameCount(), 4);  // animated
        // The top-right banner fills its 409 x 100 box.
        QCOMPARE(w->RxGIFAnimator1->size(), QSize(409, 100));
        QCOMPARE(w->RxGIFAnimator1->pictureRect(), w->RxGIFAnimator1->rect());
        QCOMPARE(w->RxGIFAnimator2->height(), 60);
        QVERIFY(w->RealTimeMarquee1->isVisible());
        QCOMPARE(w->RealTimeMarquee1->height(), 48);
        // The bottom strip is the marquee's 48 plus 40. In bannersFollowTheirRules the marquee is
        // expected to be visible only when the strip is taller than 40.
        QCOMPARE(w->Panel5->height(), 48 + 40);
        // Three opening screens, yet only one dialog: the screens are paged inside that single
        // dialog.
        QCOMPARE(w->_acilisadet, 3);
        QCOMPARE(screens, 1);

        // The counts from BalonGetir, the announcements' one replacing the screens' count.
        QVERIFY(QRegularExpression("^\\d+=Sepet$").match(caption(w->ssepet)).hasMatch());
        QVERIFY(QRegularExpression("^[1-9]\\d*=Yeni Stoklar$").match(caption(w->syeniler))
                    .hasMatch());
        QVERIFY(QRegularExpression("^[1-9]\\d*=Kampanyalı$").match(caption(w->skampanyali))
                    .hasMatch());
        // The demo has four announcements, and their count replaces the screens' count of 3 in
        // this caption.
        QCOMPARE(caption(w->sTabSheetduyuru), QString("4=Duyurular"));
        const QString bakiye = caption(w->sTabbakiyeler);
        QVERIFY2(bakiye.endsWith("=Bakiyeler"), qPrintable(bakiye));
        bool ok = false;
        // The amount before '=' is parsed in the current locale and must equal the database sum
        // exactly.
        QCOMPARE(QLocale().toDouble(bakiye.section(u'=', 0, 0), &ok), balance);
        QVERIFY(ok);
        // An amount that is no whole number shows no badge.
        TabBar *bar = w->sPageControl1->badgeBar();
        // With a fractional balance, the Bakiyeler tab has no badge and shows its plain title,
        // while the announcements tab shows "(4)".
        QCOMPARE(bar->badgeText(w->sPageControl1->indexOf(w->sTabbakiyeler)), QString());
        QCOMPARE(bar->displayTitle(w->sPageControl1->indexOf(w->sTabbakiyeler)),
                 QString("Bakiyeler"));
        QCOMPARE(bar->badgeText(w->sPageControl1->indexOf(w->sTabSheetduyuru)), QString("(4)"));
    }

    void bannersFollowTheirRules_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("bottomStrip");
        QTest::addColumn<int>("topStrip");
        QTest::addColumn<bool>("topRight");
        QTest::addColumn<bool>("overLimit");
        // Columns: the banner slot given to set-banner, the file's bytes, the expected Panel5
        // height, the expected top strip height, whether the top-right banner holds a picture, and
        // whether an allocation-limit warning is expected. Rows that do not touch a strip expect
        // its defaults of 88 and 60.
        QTest::newRow("bottom banner of 10 bytes")
            << 3 << announcedPng(10, 10).left(10) << 40 << 60 << true << false;
        QTest::newRow("bottom banner of size 0") << 3 << QByteArray() << 40 << 60 << true << false;
        QTest::newRow("top strip of size 0") << 2 << QByteArray() << 88 << 0 << true << false;
        QTest::newRow("top right no picture")
            << 1 << QByteArray(300, 'x') << 88 << 60 << false << false;
        // Refused on their headers, before anything is allocated: the strips stay as they were.
        QTest::newRow("bottom picture of 20000 x 20000")
            << 3 << announcedPng(20000, 20000) << 40 << 60 << true << true;
        QTest::newRow("top strip of 6000 x 6000")
            << 2 << announcedPng(6000, 6000) << 88 << 0 << true << true;
    }
    void bannersFollowTheirRules()
    {
        QFETCH(int, slot);
        QFETCH(QByteArray, bytes);
        QFETCH(int, bottomStrip);
        QFETCH(int, topStrip);
        QFETCH(bool, topRight);
        QFETCH(bool, overLimit);
        if (overLimit)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("allocation limit"));
        // The file is written even when bytes is empty, so a size-0 banner is a real empty file.
        const QString path = fileWith("banner.bin", bytes);
        QVERIFY(!path.isEmpty());
        QVERIFY(f->server.command({"set-banner", QString::number(slot), path}));
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(!w->startupRunning());
        QCOMPARE(w->Panel5->height(), bottomStrip);
        QCOMPARE(w->RealTimeMarquee1->isVisible(), bottomStrip > 40);
        QCOMPARE(w->RxGIFAnimator2->height(), topStrip);
        QCOMPARE(w->RxGIFAnimator1->isEmpty(), !topRight);
        // Nothing of it is the dealer's concern: no message, and the counts follow.
        QVERIFY(f->hooks->texts().isEmpty());
        QCOMPARE(caption(w->sTabSheetduyuru), QString("4=Duyurular"));
    }

    void aStepThatCannotConnectIsSkippedAndTheRestRun()
    {
        OpenRetry::setDelayForTesting(1);
        // The server goes away right after the login; the first step that needs it (the
        // scrolling text) gives up, and the server is back for the steps after it.
        f->afterLogin = [this] { f->server.stop(); };
        int failures = 0;
        f->hooks->setResponder([&](const MessageRequest &r) {
            // Only on the first no-connection message is the server restarted. Its RPC port is
            // then written into the connection parameters, because the restarted server's port is
            // read again rather than assumed. Answering mrOk closes each message.
            if (r.text == kNoConnection && ++failures == 1) {
                if (f->server.start())
                    f->form->bagc.Params().SetValue("Port", QString::number(f->server.rpcPort()));
            }
            return int(mrOk);
        });
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(!w->startupRunning());
        // Exactly one failure shows that only the scrolling-text step lost the connection.
        QCOMPARE(failures, 1);
        QCOMPARE(w->kayanyazi->itemCount(), 0);       // skipped
        QVERIFY(!w->RxGIFAnimator1->isEmpty());        // the rest ran
        QCOMPARE(w->Panel5->height(), 88);
        QCOMPARE(caption(w->sTabSheetduyuru), QString("4=Duyurular"));
        QCOMPARE(w->kullanicilbl->text(), QString("DEMO"));
        QVERIFY(w->isEnabled());
    }

    void aStepThatFailsIsReportedOnceAndTheRestRun()
    {
        // An account the server does not know: the counts are refused with an error.
        f->afterLogin = [this] { f->form->sbilgi.SetCARINO(987654); };
        int screens = 0;
        f->onDialog = [&](QDialog *d) -> int {
            screens += qobject_cast<Tacilisreklam *>(d) != nullptr;
            return QDialog::Rejected;
        };
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        QVERIFY(!w->startupRunning());
        // Polled, because the report may arrive after login returns.
        QTRY_COMPARE(f->hooks->messages().size(), 1);
        const MessageRequest report = f->hooks->messages().first();
        QCOMPARE(report.kind, MessageRequest::Kind::ErrorReport);
        QVERIFY2(report.text.contains("987654"), qPrintable(report.text));
        // The steps around it ran, and the opening screens followed.
        QCOMPARE(w->kayanyazi->itemCount(), 1);
        QCOMPARE(w->Panel5->height(), 88);
        // With the counts refused, this caption keeps the screens' count of 3 instead of the
        // announcements' 4.
        QCOMPARE(caption(w->sTabSheetduyuru), QString("3=Duyurular"));
        QCOMPARE(screens, 1);
    }

    void openingScreensPageWithTheArrowKeysAndFollowASearch()
    {
        // Replaces the demo screens with three: the first has no link, the second has "#YENİ#" and
        // the third has a search text.
        QVERIFY(f->server.command({"clear-screens", "acilis"}));
        QVERIFY(addScreen(1, "Bir", "", Qt::red));
        QVERIFY(addScreen(2, "İki", "#YENİ#", Qt::green));
        QVERIFY(addScreen(3, "Üç", "FREN DISKI", Qt::blue));
        QStringList seen;
        QList<bool> zoomSeen;
        int result = -1;
        f->onDialog = [&](QDialog *d) -> int {
            auto *a = qobject_cast<Tacilisreklam *>(d);
            if (!a)
                return QDialog::Rejected;
            a->show();
            const auto settled = [a] { return !a->isLoading(); };
            // The title and the position, for example "Bir 1 / 3" for the first screen.
            const auto state = [a] { return a->Label1->text() + u' ' + a->Label2->text(); };
            if (!QTest::qWaitFor(settled, 30000))
                return QDialog::Rejected;
            seen << state();
            // Two presses while the second screen loads: the third is the one shown.
            QTest::keyClick(a, Qt::Key_Right);
            QTest::keyClick(a, Qt::Key_Right);
            (void)QTest::qWaitFor(settled, 30000);
            seen << state();
            // The third screen is the last one, so this press leaves the state the same and starts
            // no load. Any load would add " yükleniyor" to the entry.
            QTest::keyClick(a, Qt::Key_Right);  // past the last: nothing
            seen << state() + (a->isLoading() ? " yükleniyor" : "");
            QTest::keyClick(a, Qt::Key_Left);
            (void)QTest::qWaitFor(settled, 30000);
            seen << state();
            QTest::keyClick(a, Qt::Key_Right);
            (void)QTest::qWaitFor(settled, 30000);
            seen << state();
            // The zoom slider under the picture: 100 % fits the area, more scrolls.
            ZoomPicture *zoom = a->cxImage1;
            QScrollArea *area = zoom->scrollArea();
            // The slider must sit below the scroll area, and at 100 % the picture must match the
            // viewport.
            zoomSeen << (zoom->zoomSlider()->geometry().top() >= area->geometry().bottom())
                     << (zoom->picture()->size() == area->viewport()->size());
            // At 200 % the picture is twice the largest viewport and must scroll horizontally.
            zoom->zoomSlider()->setValue(200);
            zoomSeen << (zoom->picture()->size() == area->maximumViewportSize() * 2)
                     << (area->horizontalScrollBar()->maximum() > 0);
            // A click on the picture follows its link.
            result = finishOf(a, [zoom] {
                QTest::mouseClick(zoom->picture(), Qt::LeftButton, {}, QPoint(5, 5));
            });
            return result;
        };
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        // The expected path: the first screen, a double press landing on the third, no move past
        // the last, back to the second, and forward to the third again.
        QCOMPARE(seen, QStringList({"Bir 1 / 3", "Üç 3 / 3", "Üç 3 / 3", "İki 2 / 3",
                                    "Üç 3 / 3"}));
        QCOMPARE(zoomSeen, QList<bool>({true, true, true, true}));
        QCOMPARE(result, int(QDialog::Accepted));
        // The click on the third screen accepted the dialog, put its search text in the edit and
        // switched to the stock list.
        QCOMPARE(w->araedit->text(), QString("FREN DISKI"));
        QCOMPARE(w->sPageControl1->currentWidget(), w->sstoklistesi);
        QTRY_VERIFY_WITH_TIMEOUT(w->araedit->isEnabled(), 30000);
        QVERIFY(w->stok.RecordCount() > 0);
    }

    void anyOtherKeyClosesWithoutFollowing_data()
    {
        QTest::addColumn<int>("key");
        // Every key here except the arrows must close the dialog without following the link.
        QTest::newRow("escape") << int(Qt::Key_Escape);
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("letter") << int(Qt::Key_A);
    }
    void anyOtherKeyClosesWithoutFollowing()
    {
        QFETCH(int, key);
        int result = -1;
        f->onDialog = [&](QDialog *d) -> int {
            auto *a = qobject_cast<Tacilisreklam *>(d);
            if (!a)
                return QDialog::Rejected;
            a->show();
            (void)QTest::qWaitFor([a] { return !a->isLoading(); }, 30000);
            result = finishOf(a, [a, key] { QTest::keyClick(a, Qt::Key(key)); });
            return result;
        };
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        // Rejected, with no page switch and no search text.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(w->sPageControl1->currentWidget(), w->sstoklistesi);
        QCOMPARE(w->araedit->text(), QString());
    }

    void noScreensNoWindow()
    {
        QVERIFY(f->server.command({"clear-screens", "acilis"}));
        int shown = 0;
        f->onDialog = [&](QDialog *) {
            ++shown;
            return int(QDialog::Rejected);
        };
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        // With no screens the count is 0 and no dialog of any kind is opened.
        QCOMPARE(w->_acilisadet, 0);
        QCOMPARE(shown, 0);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
