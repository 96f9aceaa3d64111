/*
 * Tests the new-items, campaign and announcements tabs of the main window against a server that
 * MainWindowFixture starts for each test. init arms the unexpected-warning check, builds a fresh
 * fixture and starts its server, and cleanup destroys the fixture, so every test logs in on its
 * own. The item-list tests show a tab and wait on its loadFinished signal. They read a false first
 * argument as a good load and true as a failed one, then check the grid, the caption and the
 * dialog that the fixture's onDialog hook catches. The picture tests build an announcement answer
 * in memory from hex-encoded images and call AnnouncementsTab::rowsOf, which needs no server.
 */
#include "announcementstab.h"
#include "busyindicator.h"
#include "campaigntab.h"
#include "datagrid.h"
#include "gifwriter.h"
#include "hostilepictures.h"
#include "mainwindowfixture.h"
#include "mobilstokunit.h"
#include "newitemstab.h"
#include "openwithretry.h"
#include "stokayarintiu.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "warnings.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QtTest>

namespace {

// Returns a 40 x 30 picture of one colour, encoded in the given format. announcementPictures
// expects a shown picture to be exactly 40 x 30, so changing the size here means changing that
// check too.
QByteArray encoded(const char *format)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    if (qstrcmp(format, "GIF") == 0)
        return GifWriter::write({image});  // Qt reads GIF but does not write it
    QByteArray bytes;
    // The buffer writes straight into bytes, so the encoded image is what gets returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace

// The new-items, campaign and announcement tabs against the real server.
class TestShopWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> f;

    // Finds the page's index in the page control and returns that tab's text, which the tests
    // expect in the form "count=title".
    QString caption(QWidget *page) const
    {
        return f->form->sPageControl1->tabText(f->form->sPageControl1->indexOf(page));
    }

private slots:
    // Sets OpenRetry's delay to 1 for the whole run, so the retries in the server-down case stay
    // short.
    void initTestCase() { OpenRetry::setDelayForTesting(1); }
    void init()
    {
        // Armed before the fixture is built, so warnings raised while it is set up fail the test
        // as well.
        failOnUnexpectedWarnings();
        f = std::make_unique<MainWindowFixture>();
        QVERIFY2(f->startServer(), qPrintable(f->server.error()));
    }
    void cleanup() { f.reset(); }

    void itemListsLoadOnShowAndOpenTheStockDialog_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("title");
        QTest::newRow("new items") << "syeniler" << "Yeni Stoklar";
        QTest::newRow("campaign") << "skampanyali" << "Kampanyalı";
    }
    void itemListsLoadOnShowAndOpenTheStockDialog()
    {
        QFETCH(QString, page);
        QFETCH(QString, title);
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        // Any page other than syeniler is treated as the campaign page, both for the tab and for
        // its dataset.
        QWidget *sheet = w->findChild<QWidget *>(page);
        ItemListTab &tab = sheet == w->syeniler ? static_cast<ItemListTab &>(w->newItemsTab())
                                                : w->campaignTab();
        Dataset &list = sheet == w->syeniler ? w->YENILER : w->kampstok;

        QSignalSpy loaded(&tab, &ItemListTab::loadFinished);
        w->sPageControl1->setCurrentWidget(sheet);
        // Checked before waiting: the grid is disabled as soon as the page is shown, and
        // re-enabled when the load ends.
        QVERIFY(!tab.grid()->isEnabled());  // loading
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(tab.grid()->isEnabled());
        QVERIFY(list.RecordCount() > 0);
        // For example, 12 records on the new-items page give the caption "12=Yeni Stoklar".
        QCOMPARE(caption(sheet), QString::number(list.RecordCount()) + u'=' + title);
        QCOMPARE(tab.grid()->footerText("OEM1"), QString::number(list.RecordCount()));
        QCOMPARE(list.FieldByName("NETFIYAT").DisplayFormat(), QString("#,###,##0.00"));

        // A double click opens the stock dialog on the clicked item.
        int opened = 0;
        // Every modal dialog passes through this hook. Only the stock dialog is counted, and each
        // one is rejected so the test does not block.
        f->onDialog = [&](QDialog *d) -> int {
            if (qobject_cast<Tstokayarinti *>(d))
                ++opened;
            return QDialog::Rejected;
        };
        // The record is focused as well as named in the signal, so the handler finds row 0
        // whichever of the two it reads.
        tab.grid()->setFocusedRecord(0);
        emit tab.grid()->recordDoubleClicked(0);
        QCOMPARE(opened, 1);

        // Shown again, it loads again; when the server is gone the rows stay, the caption
        // keeps its count and the failure is reported once.
        const int rows = list.RecordCount();
        const QString before = caption(sheet);
        // With the server stopped, the hooks are cleared so that only messages from the reload are
        // counted.
        f->server.stop();
        f->hooks->clear();
        loaded.clear();
        // Switching away first is needed: setting the page that is already current would not show
        // it again, and no load would start.
        w->sPageControl1->setCurrentWidget(w->sstoklistesi);
        w->sPageControl1->setCurrentWidget(sheet);
        // The wait is longer than the first one because the retries run before the failure is
        // reported.
        QVERIFY(loaded.wait(60000));
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(list.RecordCount(), rows);
        QCOMPARE(caption(sheet), before);
        QCOMPARE(f->hooks->texts().count("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"), 1);
        QVERIFY(tab.grid()->isEnabled());
        QVERIFY(w->gifyeniler->isHidden() && w->gifkampanyali->isHidden());
    }

    void announcementsShowPicturesAndFollowTheirLinks()
    {
        TForm1 *w = f->login("DEMO-BAYI-PC", "DEMO", "1234");
        AnnouncementsTab &tab = w->announcementsTab();
        QSignalSpy loaded(&tab, &AnnouncementsTab::loadFinished);
        w->sPageControl1->setCurrentWidget(w->sTabSheetduyuru);
        QVERIFY(loaded.wait(30000));
        QCOMPARE(loaded.first().first().toBool(), false);
        // The demo's four: no link, the campaign, the new items, a search with blanks.
        DataGrid *grid = tab.cxGridduyuru;
        QCOMPARE(grid->recordCount(), 4);
        QCOMPARE(grid->rowHeight(), 405);

        // Each follow returns to the announcements page first, because following a link moves to
        // another page. It then calls the double-click handler directly on the focused row.
        const auto follow = [&](int row) {
            w->sPageControl1->setCurrentWidget(w->sTabSheetduyuru);
            grid->setFocusedRecord(row);
            tab.cxGridduyuruBandedDuyuruDblClick();
        };
        follow(0);  // no link: nothing happens
        QCOMPARE(w->sPageControl1->currentWidget(), w->sTabSheetduyuru);
        QCOMPARE(w->araedit->text(), QString());

        // The spy is created before the link is followed, so a load that starts as the page
        // switches is not missed.
        QSignalSpy campaign(&w->campaignTab(), &ItemListTab::loadFinished);
        follow(1);
        QCOMPARE(w->sPageControl1->currentWidget(), w->skampanyali);
        QVERIFY(campaign.wait(30000));

        QSignalSpy newItems(&w->newItemsTab(), &ItemListTab::loadFinished);
        follow(2);
        QCOMPARE(w->sPageControl1->currentWidget(), w->syeniler);
        QVERIFY(newItems.wait(30000));

        follow(3);
        QCOMPARE(w->araedit->text(), QString(" YAG FILTRESI "));  // as stored
        QCOMPARE(w->sPageControl1->currentWidget(), w->sstoklistesi);
        // The search disables the edit while it runs, so the test waits until the edit is enabled
        // again before reading the stock list.
        QTRY_VERIFY_WITH_TIMEOUT(w->araedit->isEnabled(), 30000);
        QVERIFY(w->stok.RecordCount() > 0);
    }

    void announcementPictures_data()
    {
        QTest::addColumn<QString>("resim");
        QTest::addColumn<bool>("shown");
        // The JPEG row uses upper-case hex, so both letter cases are decoded. The last row holds a
        // PNG whose header announces 20000 x 20000.
        QTest::newRow("png") << QString::fromLatin1(encoded("PNG").toHex()) << true;
        QTest::newRow("jpeg") << QString::fromLatin1(encoded("JPEG").toHex().toUpper()) << true;
        QTest::newRow("gif") << QString::fromLatin1(encoded("GIF").toHex()) << true;
        QTest::newRow("bitmap") << QString::fromLatin1(encoded("BMP").toHex()) << true;
        QTest::newRow("no picture") << QString() << false;
        QTest::newRow("bad hexadecimal") << QString("89504E47ZZ") << false;
        QTest::newRow("not a picture") << QString("0102030405") << false;
        QTest::newRow("20000 x 20000 announced")
            << QString::fromLatin1(announcedPng(20000, 20000).toHex()) << false;
    }
    void announcementPictures()
    {
        QFETCH(QString, resim);
        QFETCH(bool, shown);
        // Refused on its header, before anything is allocated.
        if (QByteArray(QTest::currentDataTag()).contains("announced"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("allocation limit"));
        // A single screen carries the picture, a title and a search link, with no server involved.
        TAcilisEkranlariki answer;
        auto ekran = std::make_unique<TAcilisEkran>();
        ekran->SetResim(resim);
        ekran->SetBaslik("Duyuru");
        ekran->SetArama("#YENİ#");
        answer.Ekranlar().push_back(std::move(ekran));
        const auto rows = AnnouncementsTab::rowsOf(answer);
        // The row and its link stay whatever became of the picture.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].arama, QString("#YENİ#"));
        // A picture that is missing, badly encoded or refused leaves a null picture and does not
        // drop the row.
        QCOMPARE(!rows[0].picture.isNull(), shown);
        if (shown)
            QCOMPARE(rows[0].picture.size(), QSize(40, 30));
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class lives in this
// .cpp file.
QTEST_MAIN(TestShopWindow)
#include "tst_shopwindow.moc"
