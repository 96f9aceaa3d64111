/*
 * Shows the account's back-order balances: a grid over `bakiyesepet` with status pictures, a
 * legend, and a bottom strip with the focused line's order details and the totals. BakiyeAlalim
 * loads the list through `bagim` for the account in `bilgi` and refreshes the totals. A focus
 * change loads that line's order footer. The popup menu deletes a balance, changes its quantity or
 * changes its price. Every change goes through runChange, which reports failures, emits
 * balancesChanged on success and reloads the list in every case. ApplyUserType reveals extra
 * columns and the price action for some customer types.
 */
#include "bakiyesiparisleru.h"

#include "amountedit.h"
#include "artwork.h"
#include "bakiyedegistiru.h"
#include "datagrid.h"
#include "dialogs.h"
#include "excelsaver.h"
#include "fiyatdegistiru.h"
#include "numberformat.h"
#include "proxim.h"
#include "serverconnection.h"
#include "spinedit.h"
#include "totalrows.h"
#include "utils.h"
#include "wireerror.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// At least two digits before the decimal separator: 5 shows as 05,00.
const QString kGrandTotalFormat = QStringLiteral("#,###,##00.00");

// The plain number-to-text form: no grouping, only the digits the value needs.
QString plainNumber(double value)
{
    // Uses the default locale's separators with grouping switched off. For example, 1234.5 gives
    // "1234.5" in a locale using '.', and 3.0 gives "3".
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'f', QLocale::FloatingPointShortest);
}

QLabel *valueLabel(const char *name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);  // texts come from the server
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QPlainTextEdit *memo(const char *name, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setReadOnly(true);
    return m;
}

// Visibility and customizability change together. A field with no column is ignored.
void showColumn(DataGrid *grid, const char *field, bool shown)
{
    if (GridColumn *c = grid->column(QLatin1String(field))) {
        c->setVisible(shown);
        c->setCustomizable(shown);
    }
}

}  // namespace

Tbakiyesiparisler::Tbakiyesiparisler(QWidget *AOwner)
    : QDialog(AOwner), asagi(std::make_unique<TSiparisDipAyrinti>())
{
    buildLayout();
    declareColumns();
}

Tbakiyesiparisler::~Tbakiyesiparisler()
{
    // Unbinds the grid from the dataset before the members are destroyed.
    cxGrid2->setDataset(nullptr);
}

void Tbakiyesiparisler::buildLayout()
{
    setObjectName(QStringLiteral("bakiyesiparisler"));
    setWindowTitle(QStringLiteral("Bakiye Siparişler"));
    resize(1284, 636);
    // Fits the 1284 by 636 starting size to the screen.
    FitToScreen(this);

    cxGrid2 = new DataGrid(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));

    auto *panel1 = new QWidget(this);
    panel1->setObjectName(QStringLiteral("Panel1"));
    panel1->setFixedHeight(138);
    auto *row = new QHBoxLayout(panel1);
    row->setContentsMargins(2, 2, 2, 2);

    auto *order = new QGroupBox(QStringLiteral("Sipariş Bilgileri"), panel1);
    order->setObjectName(QStringLiteral("GroupBox1"));
    auto *orderGrid = new QGridLayout(order);
    // Puts a right-aligned caption in column 0 and a bold value label in column 1 of row r, and
    // returns the value label.
    const auto pair = [&](int r, const QString &caption, const char *name) {
        orderGrid->addWidget(new QLabel(caption, order), r, 0, Qt::AlignRight);
        QLabel *value = valueLabel(name, order);
        orderGrid->addWidget(value, r, 1);
        return value;
    };
    _sipdurun = pair(0, QStringLiteral("Sipariş Durumu:"), "_sipdurun");
    _teslimcinsi = pair(1, QStringLiteral("Teslim Cinsi:"), "_teslimcinsi");
    _kargocinsi = pair(2, QStringLiteral("Kargo Cinsi:"), "_kargocinsi");
    _kargo = pair(3, QStringLiteral("Kargo:"), "_kargo");
    _veren = pair(4, QStringLiteral("Veren:"), "_veren");
    order->setMinimumWidth(260);

    auto *sizinBox = new QGroupBox(QStringLiteral("Mesajınız:"), panel1);
    (new QVBoxLayout(sizinBox))->addWidget(_sizin = memo("_sizin", sizinBox));
    auto *bizimBox = new QGroupBox(QStringLiteral("Siparişi Alanın Notu:"), panel1);
    (new QVBoxLayout(bizimBox))->addWidget(_bizim = memo("_bizim", bizimBox));

    auto *totals = new QGroupBox(QStringLiteral("Tutar"), panel1);
    totals->setObjectName(QStringLiteral("GroupBox2"));
    auto *totalGrid = new QGridLayout(totals);
    const TotalLabels labels = AddTotalRows(totalGrid, totals, true);
    aratoplaml = labels.aratoplaml;
    indiriml = labels.indiriml;
    nettutarl = labels.nettutarl;
    vergil = labels.vergil;
    geneltoplaml = labels.geneltoplaml;
    totals->setMinimumWidth(220);

    auto *buttons = new QVBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Kapat"), panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumSize(140, 40);
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), panel1);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setMinimumSize(140, 40);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch(1);

    row->addWidget(order);
    row->addWidget(sizinBox, 1);
    row->addWidget(bizimBox, 1);
    row->addWidget(totals);
    row->addLayout(buttons);

    // Legend strip for the status pictures, placed between the grid and the bottom panel.
    QWidget *legend = Artwork::statusLegend(this, "Panel3");
    legend->setFixedHeight(27);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Only the grid stretches. The legend and the panel keep fixed heights.
    layout->addWidget(cxGrid2, 1);
    layout->addWidget(legend);
    layout->addWidget(panel1);

    PopupMenu1 = new QMenu(cxGrid2);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    B1 = PopupMenu1->addAction(QStringLiteral("Bakiyeyi Sil"));
    B1->setObjectName(QStringLiteral("B1"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N1"));
    B2 = PopupMenu1->addAction(QStringLiteral("Bakiye Değiştir"));
    B2->setObjectName(QStringLiteral("B2"));
    PopupMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    F1 = PopupMenu1->addAction(QStringLiteral("Fiyat Değiştir"));
    F1->setObjectName(QStringLiteral("F1"));
    // The price action stays hidden unless ApplyUserType is called with customer type 2.
    F1->setVisible(false);
    cxGrid2->setPopupMenu(PopupMenu1);

    connect(B1, &QAction::triggered, this, &Tbakiyesiparisler::B1Click);
    connect(B2, &QAction::triggered, this, &Tbakiyesiparisler::B2Click);
    connect(F1, &QAction::triggered, this, &Tbakiyesiparisler::F1Click);
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);
    connect(Button2, &QPushButton::clicked, this, &Tbakiyesiparisler::Button2Click);
    // Each focus change reloads the order footer of the focused line.
    connect(cxGrid2, &DataGrid::FocusedRecordChanged, this,
            &Tbakiyesiparisler::cxGridDBTableView1FocusedRecordChanged);
    // Lets eventFilter see the grid's resizes and refit its columns.
    cxGrid2->installEventFilter(this);
}

void Tbakiyesiparisler::declareColumns()
{
    DataGrid &g = *cxGrid2;
    g.setDataset(&bakiyesepet);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setRowHeight(40);
    g.setHeaderHeight(40);
    // ILKFIYAT, ELDEKI, ALINANSIPARIS and VERILENSIPARIS are declared hidden. ApplyUserType
    // reveals them for some customer types.
    g.addColumns({
        {"VERILISTARIHI", "Sipariş Tarihi", 1, true, true, 84},
        {"SIRANO", "", 0, false, false, 84},
        {"SIPARISNO", "Sipariş No", 0, false, false, 84},
        {"TARIH", "Tarih", 1, false, true, 84},
        {"AKTAR", "", 0, false, false, 84},
        {"STOKNO", "", 0, false, false, 84},
        {"BARKOD", "Barkod", 2, true, true, 196},
        {"FINISHKOD", "FinishKod", 2, true, true, 169},
        {"OEMNO", "OEMNo", 2, true, true, 178},
        {"STOKADI", "Stok Açıklama", 3, true, true, 291},
        {"MIKTAR", "Miktar", 1, true, true, 84},
        {"BIRIMFIYAT", "Birim Fiyat", 1, true, true, 84},
        {"ILKFIYAT", "İlk Fiyat", 1, false, false},
        {"TUTAR", "Tutar", 1, true, true, 84},
        {"INDIRIMYAZI", "İn.Oranı%", 2, true, true},
        {"INDIRIMORANI1", "İn.Oranı%", 1, false, true, 84},
        {"INDIRIMORANI2", "", 1, false, true, 84},
        {"INDIRIMORANI3", "", 1, false, true, 84},
        {"INDIRIMORANI4", "", 1, false, true},
        {"INDIRIMTUTAR", "İndirim Tutar", 1, false, false, 84},
        {"NETBIRIMFIYAT", "Net Fiyat", 1, true, true, 84},
        {"KDV", "", 1, true, true, 84},
        {"VERGITUTARI", "Vergi Tutarı", 1, true, true, 84},
        {"NETTUTAR", "Net Tutar", 1, true, true, 84},
        {"KUR", "Kur", 1, false, true, 44},
        {"KURTL", "", 1, false, false, 84},
        {"VERENIDNO", "", 1, false, false, 84},
        {"SAAT", "Saat", 1, false, true, 84},
        {"TESLIMID", "", 1, false, false, 84},
        {"KARGOID", "", 1, false, false, 84},
        {"ACIKLAMA", "Açıklama", 1, false, true, 84},
        {"IDNO", "", 1, false, false, 84},
        {"VERENSIRANO", "", 1, false, false, 84},
        {"VEREN", "Veren", 1, true, true, 133},
        {"CARIKOD", "Cari Kod", 1, false, false, 204},
        {"CARIADI", "Cari Adı", 1, false, false, 404},
        {"OEM1", "", 1, false, true, 244},
        {"OEM3", "", 1, false, true, 244},
        {"OEM2", "", 1, false, true, 244},
        {"OEM4", "", 1, false, true, 244},
        {"STOK_STOKNO", "", 1, false, false, 84},
        {"URETICIKODU", "", 1, false, false, 404},
        {"DIGERADI", "", 1, false, true, 404},
        {"DPKOD", "", 1, false, true, 404},
        {"MARKA", "Marka", 1, false, true, 404},
        {"MODEL", "Model", 1, false, true, 404},
        {"ANAGRUP", "Ana Grup", 1, false, true, 404},
        {"OZELKOD", "Özel Kod", 1, false, true, 204},
        {"PKOD", "", 1, false, true, 404},
        {"TESLIM", "", 0, false, false, 354},
        {"KARGO", "", 0, false, false, 354},
        {"TESLIMEDILEN", "Teslim Edilen", 1, true, true, 74},
        {"KALAN", "Kalan Bakiye", 1, true, true, 74},
        {"IDNO", "", 0, false, false},
        {"STOKHAR_NO", "", 0, false, false},
        {"ELDEKI", "Eldeki", 1, false, false},
        {"DURUM", "Durum", 1, true, true},
        {"ALINANSIPARIS", "Alınan Sipariş", 1, false, false},
        {"VERILENSIPARIS", "Verilen Sipariş", 1, false, false},
    });
    g.column(QStringLiteral("INDIRIMYAZI"))->setAlignment(Qt::AlignCenter);
    QVector<GridImageItem> states;
    // Pairs each status code with its picture, in this order, with no text.
    for (int code : {0, 4, 3, 1, 5, 2})
        states.push_back({code, Artwork::statusPicture(code), QString()});
    // The DURUM column shows its code as a centred picture rather than a number.
    g.column(QStringLiteral("DURUM"))->setImages(states).setAlignment(Qt::AlignCenter);
    g.addSummary(SummaryKind::Count, QStringLiteral("VERILISTARIHI"));
    g.addSummary(SummaryKind::Sum, QStringLiteral("MIKTAR"));
    g.addSummary(SummaryKind::Sum, QStringLiteral("KALAN"));
}

void Tbakiyesiparisler::ApplyUserType(int musteriTipi, Placement placement)
{
    // Type 2 sees the first price and the price action. Types 1 and 2 see the on-hand amount. Type
    // 3 loses the status column. Any other type changes nothing.
    if (musteriTipi == 2) {
        showColumn(cxGrid2, "ILKFIYAT", true);
        F1->setVisible(true);
    }
    if (musteriTipi == 1 || musteriTipi == 2) {
        showColumn(cxGrid2, "ELDEKI", true);
        // As a tab, types 1 and 2 also get both order amounts.
        if (placement == Placement::Tab) {
            showColumn(cxGrid2, "ALINANSIPARIS", true);
            showColumn(cxGrid2, "VERILENSIPARIS", true);
            // Room for the two amounts: the OEM number and the finish code start hidden,
            // offered in the chooser.
            for (const char *code : {"OEMNO", "FINISHKOD"})
                cxGrid2->column(QLatin1String(code))->setVisible(false);
        }
    }
    if (musteriTipi == 3)
        showColumn(cxGrid2, "DURUM", false);
}

void Tbakiyesiparisler::Goster()
{
    // Uses the available area of the dialog's screen, or a 1400 by 900 area when there is none.
    const QScreen *screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1400, 900);
    // Example: an available area 1040 pixels high gives a height of 890, placed at top + 75, with
    // a width of area − 100 starting at left + 50.
    const int height = area.height() - 150;
    setGeometry(area.left() + 50, area.top() + (area.height() - height) / 2,
                area.width() - 100, height);
}

// The inner block ends the scope guards before the totals run: the connection is closed first,
// then the controls are re-enabled. Both also run when something throws, and the exception goes on
// to the caller.
void Tbakiyesiparisler::BakiyeAlalim()
{
    {
        // The grid sees the list again once the connection is closed.
        bakiyesepet.DisableControls();
        const auto enable = qScopeGuard([this] { bakiyesepet.EnableControls(); });
        bagim->Open();
        const auto close = qScopeGuard([this] { bagim->Close(); });
        TServerMethods1Client proxy(bagim->DBXConnection());
        DbxReader *rows = proxy.BakiyelerVer2(bilgi->CARINO());
        // A missing reader throws before anything is copied, so `bakiyesepet` keeps what it held.
        if (!rows)
            throw std::runtime_error("Sunucu bakiye listesi göndermedi.");
        rows->CopyTo(bakiyesepet);
        // Display formats are set after the copy, on the fields just received.
        SetFloatDisplayFormats(bakiyesepet);
    }
    ComputeTotals();
}

void Tbakiyesiparisler::ComputeTotals()
{
    LineTotals totals;
    bakiyesepet.DisableControls();
    // Sums by row index rather than moving the cursor. An empty list leaves every total at zero.
    if (DataSetHasRows(bakiyesepet)) {
        const Field &tutar = bakiyesepet.FieldByName(QStringLiteral("TUTAR"));
        const Field &indirim = bakiyesepet.FieldByName(QStringLiteral("INDIRIMTUTAR"));
        const Field *vergi = bakiyesepet.FindField(QStringLiteral("VERGITUTARI"));
        for (int row = 0; row < bakiyesepet.RecordCount(); ++row)
            totals.add(tutar.floatAt(row), indirim.floatAt(row), vergi ? vergi->floatAt(row) : 0.0);
    }
    ShowTotals({aratoplaml, indiriml, nettutarl, vergil, geneltoplaml}, totals,
               kGrandTotalFormat);
    bakiyesepet.EnableControls();
    // The footer shows whatever order `asagi` last received.
    FillOrderFooter();
}

void Tbakiyesiparisler::FillOrderFooter()
{
    // Unlike the order detail dialog, this footer adds no seller note and does not move the
    // window.
    _sipdurun->setText(asagi->Durumu());
    _teslimcinsi->setText(asagi->TeslimCinsi());
    _kargocinsi->setText(asagi->KargoCinsi());
    _kargo->setText(asagi->Kargo());
    _veren->setText(asagi->Veren());
    _sizin->setPlainText(asagi->SizinMesaj());
    _bizim->setPlainText(asagi->BizimMesaj());
}

void Tbakiyesiparisler::LoadOrderFooter(int idno)
{
    // The scope guard closes the connection also when the call or the null check throws.
    bagim->Open();
    const auto close = qScopeGuard([this] { bagim->Close(); });
    TServerMethods1Client proxy(bagim->DBXConnection());
    // Counted before the call, so requests that fail are counted too.
    ++m_footerLoads;
    TSiparisDipAyrinti *footer = proxy.SiparisAytintisiDip(0, idno);
    if (!footer)
        throw std::runtime_error("Sunucu sipariş bilgilerini göndermedi.");
    // The received footer is copied into the owned `asagi`, which FillOrderFooter then reads.
    asagi->Kopyala(*footer);
}

void Tbakiyesiparisler::cxGridDBTableView1FocusedRecordChanged(int record)
{
    // A negative record means no row is focused. Without a connection or an account nothing can be
    // loaded, so nothing is done.
    if (record < 0 || !bagim || !bilgi)
        return;
    // Exceptions from the lookup or the load are left to RunReportingErrors, so a failed footer
    // load does not end the focus change.
    RunReportingErrors([this, record] {
        const int idno = int(bakiyesepet.FieldByName(QStringLiteral("IDNO")).intAt(record));
        LoadOrderFooter(idno);
        FillOrderFooter();
    });
}

int Tbakiyesiparisler::focusedRow() const
{
    const int record = cxGrid2->focusedRecord();
    // Gives −1 when nothing is focused or the index is outside the dataset, for example a stale
    // index after a reload shrank the list.
    return record >= 0 && record < bakiyesepet.RecordCount() ? record : -1;
}

template <typename Call> bool Tbakiyesiparisler::runChange(const QString &failure, Call &&call)
{
    // Stays 0 unless the call returns, so only a server answer of 1 counts as success.
    int result = 0;
    try {
        bagim->Open();
        const auto close = qScopeGuard([this] { bagim->Close(); });
        TServerMethods1Client proxy(bagim->DBXConnection());
        auto copy = std::make_unique<TSonucBilgisi>();
        copy->Kopyala(*bilgi);
        // release() passes the account copy to the call. It is not freed here.
        result = call(proxy, copy.release());
    } catch (const RemoteError &refusal) {
        // The server answered and refused: say why, then show what it holds.
        const QString reason = QString::fromStdString(refusal.what());
        ShowMessageDialog(failure + QStringLiteral("\r\n") + reason, MsgDlgType::Error,
                          {MsgDlgBtn::OK}, MsgDlgBtn::OK, 0);
        BakiyeAlalim();
        return false;
    }
    // Any answer other than 1 shows only the failure text. balancesChanged is emitted before the
    // reload.
    if (result != 1)
        ShowMessageDialog(failure, MsgDlgType::Error, {MsgDlgBtn::OK}, MsgDlgBtn::OK, 0);
    else
        emit balancesChanged();
    // The list is reloaded in both cases, so the grid shows what the server now holds.
    BakiyeAlalim();
    return result == 1;
}

void Tbakiyesiparisler::DeleteBalance(int stokno, int sepetsirano, int siparissirano,
                                      double adet, double bakiye, const QString &barkod)
{
    runChange(QStringLiteral("Sipariş bakiyesi silinemedi !"),
              [&](TServerMethods1Client &proxy, TSonucBilgisi *k) {
                  // The line's ordered quantity and its remaining balance are both sent along with
                  // the delete.
                  return proxy.BakiyeDuzenle(k, stokno, sepetsirano, siparissirano, adet,
                                             bakiye, barkod);
              });
}

bool Tbakiyesiparisler::ChangeBalance(int stokno, int sepetsirano, int siparissirano,
                                      double yeni, const QString &barkod)
{
    return runChange(QStringLiteral("Sipariş bakiyesi değiştirilemedi !"),
                     [&](TServerMethods1Client &proxy, TSonucBilgisi *k) {
                         // The new quantity is passed in two arguments.
                         return proxy.BakiyeDegistir(k, stokno, sepetsirano, siparissirano,
                                                     yeni, yeni, barkod);
                     });
}

bool Tbakiyesiparisler::ChangeBalancePrice(int sepetsirano, int siparissirano, double adet,
                                           const QString &barkod, double fiyat, double ind)
{
    return runChange(QStringLiteral("Fiyat değiştirilemedi !"),
                     [&](TServerMethods1Client &proxy, TSonucBilgisi *k) {
                         // The first argument is 0 and the ordered quantity is passed twice, with
                         // the new price and discount rate after the barcode.
                         return proxy.BakiyeFiyatDegistir(k, 0, sepetsirano, siparissirano,
                                                          adet, adet, barkod, fiyat, ind);
                     });
}

std::optional<Tbakiyesiparisler::BalanceLine> Tbakiyesiparisler::focusedLine() const
{
    const int row = focusedRow();
    if (row < 0)
        return std::nullopt;
    // Values are read by row index, so the cursor does not move.
    const auto field = [this](const char *name) -> const Field & {
        return bakiyesepet.FieldByName(QLatin1String(name));
    };
    BalanceLine line;
    line.row = row;
    line.stokno = int(field("STOK_STOKNO").intAt(row));
    line.sirano = int(field("SIRANO").intAt(row));
    line.stokhar = int(field("STOKHAR_NO").intAt(row));
    line.miktar = field("MIKTAR").floatAt(row);
    line.kalan = field("KALAN").floatAt(row);
    line.barkod = field("BARKOD").displayTextAt(row);  // sent as the cell shows it
    return line;
}

void Tbakiyesiparisler::B1Click()
{
    RunReportingErrors([this] {
        const std::optional<BalanceLine> line = focusedLine();
        if (!line)
            return;
        // The confirmation defaults to No, so pressing Enter keeps the balance.
        if (ShowMessageDialog(QStringLiteral("Sipariş Bakiyesini Silmek İstiyor musunuz ?"),
                              MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No},
                              MsgDlgBtn::No, 0)
            != mrYes)
            return;
        DeleteBalance(line->stokno, line->sirano, line->stokhar, line->miktar, line->kalan,
                      line->barkod);
    });
}

void Tbakiyesiparisler::B2Click()
{
    RunReportingErrors([this] {
        const std::optional<BalanceLine> line = focusedLine();
        if (!line)
            return;
        const auto text = [&](const char *name) {
            return bakiyesepet.FieldByName(QLatin1String(name)).displayTextAt(line->row);
        };
        // This confirmation defaults to Yes.
        if (ShowMessageDialog(QStringLiteral("Sipariş Bakiyesini Değiştirmek İstiyor musunuz ?"),
                              MsgDlgType::Confirmation, {MsgDlgBtn::Yes, MsgDlgBtn::No},
                              MsgDlgBtn::Yes, 0)
            != mrYes)
            return;
        Tbakiyedegistir dialog(this);
        dialog.barkod->setText(line->barkod);
        dialog.adi->setText(text("ACIKLAMA"));
        dialog.finishkod->setText(text("FINISHKOD"));
        dialog.marka->setText(text("MARKA"));
        dialog.model->setText(text("MODEL"));
        // Amounts are shown as plain numbers, and text fields as the grid displays them.
        dialog.alinansiparis->setText(plainNumber(line->miktar));
        dialog.teslimedilen->setText(plainNumber(
            bakiyesepet.FieldByName(QStringLiteral("TESLIMEDILEN")).floatAt(line->row)));
        dialog.eskibakiye->setText(plainNumber(line->kalan));
        dialog.elimizde->setText(text("ELDEKI"));
        // Customer type 0 does not see the on-hand amount or its caption.
        if (bilgi->MusteriTipi() == 0) {
            dialog.elimizde->hide();
            dialog.elimizdeCaption->hide();
        }
        if (ExecModal(&dialog) != QDialog::Accepted)
            return;
        // The dialog is accepted only with a readable quantity, so the value is one the user
        // entered. The success message appears only when the server answered 1, because failures
        // were already shown by runChange.
        if (ChangeBalance(line->stokno, line->sirano, line->stokhar, dialog.adet->value(),
                          line->barkod))
            ShowMessageDialog(QStringLiteral("Bakiye Değiştirildi !"), MsgDlgType::Information,
                              {MsgDlgBtn::OK}, MsgDlgBtn::OK, 0);
    });
}

void Tbakiyesiparisler::F1Click()
{
    RunReportingErrors([this] {
        const std::optional<BalanceLine> line = focusedLine();
        if (!line)
            return;
        const auto value = [&](const char *name) {
            return bakiyesepet.FieldByName(QLatin1String(name)).floatAt(line->row);
        };
        Tfiyatdegistir dialog(this);
        // Pre-filled with the line's current unit price and its first discount rate.
        dialog._fiyat->setValue(value("BIRIMFIYAT"));
        dialog._iskonto->setValue(value("INDIRIMORANI1"));
        if (ExecModal(&dialog) != QDialog::Accepted)
            return;
        // A failed change was already reported by runChange, so nothing more is shown here.
        if (!ChangeBalancePrice(line->sirano, line->stokhar, line->miktar, line->barkod,
                                dialog._fiyat->value(), dialog._iskonto->value()))
            return;
        // The success notice is a plain information box titled "Bilgi".
        MessageRequest box;
        box.kind = MessageRequest::Kind::PlainBox;
        box.type = MsgDlgType::Information;
        box.caption = QStringLiteral("Bilgi");
        box.text = QStringLiteral("Fiyat Değiştirildi !");
        box.buttons = {MsgDlgBtn::OK};
        Platform::showMessage(box);
    });
}

void Tbakiyesiparisler::Button2Click()
{
    ExcelSaver::save(*cxGrid2, this);
}

void Tbakiyesiparisler::cxGrid2Resize()
{
    // Refits the grid's columns by their tags on every resize.
    FitColumnsByTag(*cxGrid2);
}

bool Tbakiyesiparisler::eventFilter(QObject *watched, QEvent *event)
{
    // Only the grid's resizes are acted on. Every event still goes on to the base filter.
    if (watched == cxGrid2 && event->type() == QEvent::Resize)
        cxGrid2Resize();
    return QDialog::eventFilter(watched, event);
}
