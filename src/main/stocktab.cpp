/*
 * The stock list tab: it sets up the stock grid's columns, image marks and hand-drawn price cell,
 * filters keys typed into the search box, runs the search on a worker and wires the grid's popup
 * menu. araeditReturn detaches the grid and disables the search box, then LoadStockSearch fills
 * the form's shared stok dataset over a cloned connection. Its completion handler reattaches the
 * grid, re-enables the box, and shows either the truncation notice or the load failure. The tab
 * caption carries the row count after a successful search and goes back to kCaption on failure or
 * when the list is cleared.
 */
#include "stocktab.h"

#include "artwork.h"
#include "basketlineeditor.h"
#include "beklesinu.h"
#include "busyindicator.h"
#include "datagrid.h"
#include "datapacket.h"
#include "dialogs.h"
#include "hareket_stoku.h"
#include "numberformat.h"
#include "openwithretry.h"
#include "proxim.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "uppercase.h"
#include "utils.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace {

// The tab's plain caption; a successful search puts the row count and "=" in front of it.
const QString kCaption = QStringLiteral("Stok Listesi");

}  // namespace

// Pairs each DURUM code from 0 to 5 with its picture and text, in code order.
QVector<GridImageItem> StockTab::statusImages()
{
    QVector<GridImageItem> items;
    const QList<QPair<int, QString>> codes = {
        {0, QStringLiteral("Yok")},         {1, QStringLiteral("Var")},
        {2, QStringLiteral("Telefon Açınız")}, {3, QStringLiteral("Yolda")},
        {4, QStringLiteral("Özel Sipariş")}, {5, QStringLiteral("Tedarik Sürecinde")},
    };
    for (const auto &c : codes)
        items.push_back({c.first, Artwork::statusPicture(c.first), c.second});
    return items;
}

// Parented to the form, so it is destroyed with it.
StockTab::StockTab(TForm1 &form) : QObject(&form), m_form(form)
{
    declareColumns();
    // Under the list: tells the dealer when the server cut the answer at its cap.
    kesiklbl = new QLabel(m_form.sstoklistesi);
    kesiklbl->setObjectName(QStringLiteral("kesiklbl"));
    kesiklbl->setStyleSheet(QStringLiteral("color: #B71C1C; font-weight: bold; padding: 3px;"));
    kesiklbl->hide();
    m_form.sstoklistesi->layout()->addWidget(kesiklbl);
    // eventFilter takes Enter and the Turkish letters typed into the search box before the edit
    // sees them.
    m_form.araedit->installEventFilter(this);
    connect(m_form.SpeedButton2, &QToolButton::clicked, this, &StockTab::SpeedButton2Click);
    connect(m_form.SpeedButton1, &QToolButton::clicked, this, &StockTab::SpeedButton1Click);
    ForceUpperCase(m_form.araedit);

    popstok = new QMenu(m_form.cxGrid1);
    popstok->setObjectName(QStringLiteral("popstok"));
    QAction *s2 = popstok->addAction(QStringLiteral("Sepete Ekle"));
    s2->setObjectName(QStringLiteral("S2"));
    popstok->addSeparator();
    QAction *b1 = popstok->addAction(QStringLiteral("Sipariş Bakiyeleriniz"));
    b1->setObjectName(QStringLiteral("B1"));
    popstok->addSeparator();
    QAction *s3 = popstok->addAction(QStringLiteral("Siparişleri Göster"));
    s3->setObjectName(QStringLiteral("S3"));
    popstok->addSeparator();
    QAction *hareket = popstok->addAction(QStringLiteral("Stok Hareketleri"));
    hareket->setObjectName(QStringLiteral("StokHareketleri1"));
    // B1 goes straight to the form's ShowBackOrders; the other actions go through this tab.
    m_form.cxGrid1->setPopupMenu(popstok);
    connect(b1, &QAction::triggered, &m_form, &TForm1::ShowBackOrders);
    connect(s3, &QAction::triggered, this, &StockTab::S3Click);
    connect(hareket, &QAction::triggered, this, &StockTab::StokHareketleri1Click);
    // "Sepete Ekle" and a double click do the same.
    const auto addFocused = [this] {
        // Opens the basket line editor on the focused row of cxGrid1, reading from the stok
        // dataset.
        m_form.lineEditor().OpenFromGrid(*m_form.cxGrid1, m_form.stok,
                                         BasketLineEditor::Source::StockList);
    };
    connect(s2, &QAction::triggered, this, addFocused);
    connect(m_form.cxGrid1, &DataGrid::recordDoubleClicked, this, addFocused);
}

void StockTab::declareColumns()
{
    DataGrid &g = *m_form.cxGrid1;
    g.setDataset(&m_form.stok);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setHeaderHeight(40);
    g.setRowIndicatorVisible(true);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    g.setFont(f);

    g.addColumns({
        {"DURUM", "Durum", 1, true, true},
        {"OEM1", "Oem1", 2, false, true},
        {"OEM2", "Oem2", 2, false, true},
        {"OEM3", "Oem3", 2, false, true},
        {"BARKOD", "Barkod", 2, true, true},
        {"ADI", "Açıklama", 3, true, true},
        {"OEM4", "Oem4", 2, false, true},
        {"STOK_STOKNO", "", 1, false, false},
        {"FINISHKOD", "Finish Kod", 2, false, true},
        {"URETICIKODU", "Üretici Kod", 2, false, true},
        {"RESIM", "Resim", 1, true, true},
        {"BARKOD_BARKODNO", "", 1, false, false},
        {"DIGERADI", "Diğer Adı", 3, false, true},
        {"DPKOD", "", 2, false, false},
        {"OEMNO", "Oem No", 2, false, true},
        {"BIRIM", "Birim", 1, false, true},
        {"MARKA", "Marka", 2, true, true},
        {"MODEL", "Model", 2, true, true},
        {"ANAGRUP", "Ana Grup", 2, false, true},
        {"OZELKOD", "Özel Kod", 2, true, true},
        {"KALAN", "Kalan", 1, false, false},
        {"PKOD", "", 1, false, false},
        {"KDV", "", 1, false, true},
        {"ALINANSIPARIS", "Alınan Sipariş", 1, false, false},
        {"VERILENSIPARIS", "Verilen Sipariş", 1, false, false},
        {"LISTEFIYAT1", "Liste Fiyatı", 2, true, true},
        {"KAMPFIYAT", "Kampanyalı Fiyat", 2, true, true},
        {"FIYAT", "Liste Fiyatı", 2, false, true},
        {"Y", "Yeni", 1, true, true},
        {"K", "Kampanyalı", 1, true, true},
        {"INDIRIMYAZI", "İndirim Oran", 2, true, true},
        {"NETFIYAT", "Net Fiyatı", 2, true, true},
        {"KDVDAHIL", "KDV Dahil Fiyat", 3, true, true},
        {"FIYATBILGISI", "Fiyat Bilgisi", 2, false, true},
    });
    // focusedStockNumber reads this column, but the user cannot focus it.
    g.column(QStringLiteral("STOK_STOKNO"))->setFocusable(false);
    g.column(QStringLiteral("DURUM"))
        ->setImages(statusImages())
        .setAlignment(Qt::AlignCenter);
    // A record with 1 shows the picture mark; 0 shows an empty cell.
    g.column(QStringLiteral("RESIM"))
        ->setImages({{1, Artwork::picturePicture(), QStringLiteral("Var")},
                     {0, QPixmap(), QString()}})
        .setAlignment(Qt::AlignCenter);
    g.column(QStringLiteral("Y"))
        ->setImages({{0, QPixmap(), QStringLiteral("Hayır")},
                     {1, Artwork::newPicture(), QStringLiteral("Evet")}})
        .setAlignment(Qt::AlignCenter);
    g.column(QStringLiteral("K"))
        ->setImages({{0, QPixmap(), QString()},
                     {1, Artwork::campaignPicture(), QStringLiteral("Evet")}})
        .setAlignment(Qt::AlignCenter);
    g.column(QStringLiteral("INDIRIMYAZI"))->setAlignment(Qt::AlignCenter);
    // This cell ignores its own field. drawPriceInformation paints it from LISTEFIYAT1, KAMPFIYAT,
    // NETFIYAT and KDVDAHIL.
    g.column(QStringLiteral("FIYATBILGISI"))
        ->setKind(ColumnKind::Custom)
        .setCustomDraw([this](const GridCellPaint &cell) { return drawPriceInformation(cell); });
    // The count of records appears under the OEM1 column.
    g.addSummary(SummaryKind::Count, QStringLiteral("OEM1"));
}

// Turkish letters map to their plain Latin base letter and keep their case. The exception is
// dotless 'ı', which maps to capital 'I'. Any other character comes back unchanged.
QChar StockTab::filterKey(QChar typed)
{
    switch (typed.unicode()) {
    case u'ğ': return u'g';
    case u'ü': return u'u';
    case u'ş': return u's';
    case u'ö': return u'o';
    case u'ç': return u'c';
    case u'Ğ': return u'G';
    case u'Ü': return u'U';
    case u'Ş': return u'S';
    case u'İ': return u'I';
    case u'Ö': return u'O';
    case u'Ç': return u'C';
    case u'ı': return u'I';
    default: return typed;
    }
}

// Enter starts a search and is consumed. A single typed character that filterKey changes is
// inserted in upper case instead, so 'ş' enters as 'S' and 'ı' as 'I'. Every other key reaches the
// edit normally.
bool StockTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_form.araedit && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            araeditReturn();
            return true;
        }
        const QString text = key->text();
        if (text.size() == 1 && filterKey(text[0]) != text[0]) {
            m_form.araedit->insert(QString(filterKey(text[0])).toUpper());
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The tab's index is looked up on each call, so the caption follows the tab wherever it sits.
void StockTab::setCaption(const QString &caption)
{
    TabControl *tabs = m_form.sPageControl1;
    tabs->setTabText(tabs->indexOf(m_form.sstoklistesi), caption);
}

// The count uses Turkish digit grouping, so 1500 shows as "1.500".
QString StockTab::truncationNotice(int shownRows)
{
    return QStringLiteral("İlk %1 kayıt gösteriliyor, aramanızı daraltın.")
        .arg(QLocale(QLocale::Turkish, QLocale::Turkey).toString(shownRows));
}

// The text changes only when the notice is shown; hiding it leaves the old text in place.
void StockTab::showTruncation(bool truncated)
{
    if (truncated)
        kesiklbl->setText(truncationNotice(m_form.stok.RecordCount()));
    kesiklbl->setVisible(truncated);
}

// Switching to the tab first makes the warning or the results appear on it. The length check
// counts non-blank text, but the search sends the text untrimmed.
void StockTab::araeditReturn()
{
    m_form.sPageControl1->setCurrentWidget(m_form.sstoklistesi);
    if (m_form.araedit->text().trimmed().size() < 3) {
        ShowMessageDialog(QStringLiteral("Lütfen en az 3 harf giriniz !"), MsgDlgType::Warning,
                          {MsgDlgBtn::OK}, MsgDlgBtn::OK, 0);
        return;
    }
    m_form.araedit->setEnabled(false);
    m_form.gifstokara->show();
    DataGrid &g = *m_form.cxGrid1;
    // Detaching the grid and holding its updates lets the worker write the stok dataset
    // undisturbed. The completion handler reverses both in every case.
    g.detach();
    g.beginUpdate();
    g.clearFilter();
    // Shared, so the worker's result outlives this call and reaches the completion handler.
    auto hata = std::make_shared<bool>(false);
    const QString text = m_form.araedit->text();  // sent as typed, blanks included
    // Passed to the worker, which hands it to Synchronize for the caption update.
    const QPointer<const QObject> guard(this);
    RunAsync([this, hata, text, guard] { *hata = LoadStockSearch(text, guard); })->Await(this, [this, hata] {
        m_form.araedit->setEnabled(true);
        m_form.cxGrid1->attach();
        m_form.cxGrid1->endUpdate();
        m_form.araedit->selectAll();
        m_form.araedit->setFocus();
        m_form.gifstokara->hide();
        // The notice appears only after a successful load that the dataset reports as cut.
        showTruncation(!*hata && m_form.stok.truncated());
        if (*hata) {
            // On failure, any rows left in the dataset are emptied so the grid shows nothing from
            // the failed search.
            if (m_form.stok.Active() && !m_form.stok.IsEmpty())
                m_form.stok.EmptyDataSet();
            ShowLoadFailure();
            setCaption(kCaption);
        }
    });
}

// Returns true on failure: when the cloned connection does not open, or when the call throws. It
// works on a copy of sbilgi and a clone of the form's connection, and never uses the form's own
// connection.
bool StockTab::LoadStockSearch(const QString &text, const QPointer<const QObject> &guard)
{
    // Runs on a worker while the grid is detached and the search box disabled.
    auto *copy = new TSonucBilgisi;
    copy->Kopyala(m_form.sbilgi);
    std::unique_ptr<ServerConnection> clone = m_form.bagc.CloneConnection();
    if (!OpenWithRetry(*clone, 0)) {
        delete copy;
        return true;
    }
    try {
        TServerMethods1Client proxy(clone->DBXConnection());
        // Controls are disabled while the answer is assigned. The catch re-enables them, so a
        // throwing call does not leave the grid frozen.
        m_form.stok.DisableControls();
        proxy.StokAraGetir(text, copy).AssignTo(m_form.stok);
        m_form.stok.FieldByName(QStringLiteral("IND1"));
        // 250 rows, for example, give "250=Stok Listesi".
        const QString caption = QString::number(m_form.stok.RecordCount()) + u'=' + kCaption;
        // The caption is a widget change, so it goes through Synchronize rather than running on
        // the worker.
        Synchronize(guard, [&] { setCaption(caption); });
        SetFloatDisplayFormats(m_form.stok);
        m_form.stok.EnableControls();
        clone->Close();
        return false;
    } catch (const std::exception &) {
        m_form.stok.EnableControls();
        return true;
    }
}

// Does nothing while a search is running, since the box is then disabled.
void StockTab::SpeedButton2Click()
{
    if (m_form.araedit->isEnabled())
        araeditReturn();
}

// Ignored while a search runs. The dataset is emptied and the caption reset only when the dataset
// is active. The notice, grid filter and search text are cleared in every case.
void StockTab::SpeedButton1Click()
{
    if (!m_form.araedit->isEnabled())
        return;
    if (m_form.stok.Active()) {
        m_form.stok.EmptyDataSet();
        setCaption(kCaption);
    }
    showTruncation(false);
    m_form.sPageControl1->setCurrentWidget(m_form.sstoklistesi);
    m_form.cxGrid1->clearFilter();
    m_form.araedit->clear();
    m_form.araedit->selectAll();
    m_form.araedit->setFocus();
}

// The campaign line appears only for a positive campaign price. Every line, the last included,
// ends in CRLF.
QString StockTab::priceInformation(double list, double campaign, double net, double withVat)
{
    QString text = QStringLiteral("Liste Fiyatı: ") + FormatFloat(kAmountFormat, list)
        + QStringLiteral("\r\n");
    if (campaign > 0)
        text += QStringLiteral("Kampanyalı Fiyat: ") + FormatFloat(kAmountFormat, campaign)
            + QStringLiteral("\r\n");
    text += QStringLiteral("NetFiyat: ") + FormatFloat(kAmountFormat, net) + QStringLiteral("\r\n");
    text += QStringLiteral("KDV li Fiyat: ") + FormatFloat(kAmountFormat, withVat)
        + QStringLiteral("\r\n");
    return text;
}

// A missing price field counts as 0. CRLF becomes LF and the trailing break is trimmed before
// drawing, inset 10 px on each side. It returns true after filling and drawing the whole cell
// itself.
bool StockTab::drawPriceInformation(const GridCellPaint &cell)
{
    const Dataset &ds = *cell.dataset;
    const auto value = [&](const char *name) {
        const Field *f = ds.FindField(QLatin1String(name));
        return f ? f->floatAt(cell.record) : 0.0;
    };
    const QString text = priceInformation(value("LISTEFIYAT1"), value("KAMPFIYAT"),
                                          value("NETFIYAT"), value("KDVDAHIL"));
    QPainter &p = *cell.painter;
    p.fillRect(cell.rect, cell.background);
    p.setPen(cell.textColor);
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    p.drawText(cell.rect.adjusted(10, 0, -10, 0),
               Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, lines.trimmed());
    return true;
}

int StockTab::focusedStockNumber() const
{
    const int record = m_form.cxGrid1->focusedRecord();
    // A focused record with an empty dataset also gives 0. Both callers treat 0 as nothing to
    // show.
    if (record < 0 || !DataSetHasRows(m_form.stok))
        return 0;
    return int(m_form.stok.FieldByName(QStringLiteral("STOK_STOKNO")).intAt(record));
}

void StockTab::S3Click()
{
    if (const int stokno = focusedStockNumber())
        m_form.ShowOrderMovements(stokno);
}

void StockTab::StokHareketleri1Click()
{
    // An exception from the server call goes to RunReportingErrors instead of escaping the menu
    // action.
    RunReportingErrors([this] {
        if (const int stokno = focusedStockNumber())
            ShowStockMovements(stokno);
    });
}

// Returns without a message when the clone does not open. The proxy lives in its own scope, so it
// is gone before the clone closes. The movements window runs modally over the form.
void StockTab::ShowStockMovements(int stokno)
{
    std::unique_ptr<ServerConnection> clone = m_form.bagc.CloneConnection();
    if (!OpenWithRetry(*clone, 0))
        return;  // silent, as the other small reads of this list
    DataPacket packet;
    {
        TServerMethods1Client proxy(clone->DBXConnection());
        packet = proxy.StokHareketVer(m_form.sbilgi.CARINO(), stokno);
    }
    clone->Close();
    Thareket_stok window(&m_form, packet);
    ExecModal(&window);
}
