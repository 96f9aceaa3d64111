/*
 * Shows the order lines that the server returns for the session's account and a stock number in a
 * modal dialog, with a grid over the dataset bakiyesepet and buttons to save the grid to Excel or
 * close. Open drives the order: it sets the session record, stock number and a cloned connection,
 * adjusts columns by customer type, loads the rows through Getir, and only when that succeeds
 * sizes the window and runs it modally. The constructor declares the columns and keeps one design
 * width per column. An event filter on the grid's viewport rescales the visible columns to its
 * width on every resize.
 */
#include "tumsiparislerU.h"

#include "artwork.h"
#include "baglantiu.h"
#include "columnfitter.h"
#include "datagrid.h"
#include "dialogs.h"
#include "excelsaver.h"
#include "proxim.h"
#include "serverconnection.h"
#include "utils.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

constexpr int kDefaultWidth = 64;  // the design width of a column declared without one

}  // namespace

Ttumsiparisler::Ttumsiparisler(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("tumsiparisler"));
    setWindowTitle(QStringLiteral("Sipariş Hareketleri"));
    // The design size; when the window comes through Open, Goster replaces this geometry with one
    // taken from the screen.
    resize(1284, 661);
    FitToScreen(this);

    cxGrid1 = new DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(68);
    auto *row = new QHBoxLayout(panel);
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), panel);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setMinimumSize(140, 40);
    Button1 = new QPushButton(QStringLiteral("Kapat"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumSize(140, 40);
    row->addStretch(1);
    row->addWidget(Button2);
    row->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(panel);

    // Must run before the event filter is installed, since stretchColumns indexes m_designWidths
    // by column position and expects it filled for every column.
    declareColumns();
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);
    connect(Button2, &QPushButton::clicked, this, &Ttumsiparisler::Button2Click);
    // Installed last so that a resize during construction cannot reach stretchColumns before the
    // columns and design widths exist.
    cxGrid1->view()->viewport()->installEventFilter(this);  // its width is what the columns fill
}

Ttumsiparisler::~Ttumsiparisler()
{
    // bakiyesepet is a member destroyed right after this body, while the grid is a child deleted
    // later by the QDialog destructor, so the grid is detached here to keep it from pointing at a
    // destroyed dataset.
    cxGrid1->setDataset(nullptr);
}

void Ttumsiparisler::declareColumns()
{
    DataGrid &g = *cxGrid1;
    g.setDataset(&bakiyesepet);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setRowHeight(40);
    g.setHeaderHeight(40);
    g.addColumns({
        {"VERILISTARIHI", "Sipariş Tarihi", 1, true, true, 84},
        {"SIRANO", "", 1, false, false, 84},
        {"SIPARISNO", "Sipariş No", 1, false, false, 84},
        {"TARIH", "Tarih", 1, false, true, 84},
        {"AKTAR", "", 1, false, false, 84},
        {"STOKNO", "", 1, false, false, 84},
        {"BARKOD", "Barkod", 1, true, true, 196},
        {"FINISHKOD", "FinishKod", 1, true, true, 169},
        {"OEMNO", "OEMNo", 1, true, true, 178},
        {"STOKADI", "Stok Açıklama", 1, true, true, 291},
        {"MIKTAR", "Miktar", 1, true, true, 84},
        {"BIRIMFIYAT", "Birim Fiyat", 1, true, true, 84},
        {"ILKFIYAT", "İlk Fiyat", 1, false, false},
        {"TUTAR", "Tutar", 1, true, true, 84},
        {"INDIRIMORANI1", "İn.Oranı%", 1, true, true, 84},
        {"INDIRIMORANI2", "", 1, false, false, 84},
        {"INDIRIMORANI3", "", 1, false, false, 84},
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
        {"TESLIM", "", 1, false, false, 354},
        {"KARGO", "", 1, false, false, 354},
        {"TESLIMEDILEN", "Teslim Edilen", 1, true, true, 74},
        {"KALAN", "Kalan Bakiye", 1, true, true, 74},
        {"IDNO", "", 1, false, false},
        {"STOKHAR_NO", "", 1, false, false},
        {"ELDEKI", "Eldeki", 1, false, false},
        {"DURUM", "Durum", 1, true, true},
        {"ALINANSIPARIS", "Alınan Sipariş", 1, false, false},
        {"VERILENSIPARIS", "Verilen Sipariş", 1, false, false},
    });
    // One entry per declared column, in column order, so m_designWidths[c] belongs to
    // columns()[c]; entries declared without a width (ILKFIYAT, DURUM and the others after KALAN)
    // get kDefaultWidth, 64.
    for (const GridColumn *c : g.columns())
        m_designWidths.append(c->width() > 0 ? c->width() : kDefaultWidth);
    QVector<GridImageItem> states;
    // Each status code is paired with its picture and an empty description, in the order listed
    // here.
    for (int code : {0, 4, 3, 1, 5, 2})
        states.push_back({code, Artwork::statusPicture(code), QString()});
    // The chained calls rely on DURUM being among the columns declared above, since the lookup
    // result is not checked.
    g.column(QStringLiteral("DURUM"))->setImages(states).setAlignment(Qt::AlignCenter);
    // The footer shows the row count under VERILISTARIHI and totals for MIKTAR and KALAN.
    g.addSummary(SummaryKind::Count, QStringLiteral("VERILISTARIHI"));
    g.addSummary(SummaryKind::Sum, QStringLiteral("MIKTAR"));
    g.addSummary(SummaryKind::Sum, QStringLiteral("KALAN"));
}

void Ttumsiparisler::ApplyUserType(int musteriTipi)
{
    // The same flag sets both visibility and whether the column is customizable; a field name with
    // no column is skipped silently.
    const auto show = [this](const char *field, bool shown) {
        if (GridColumn *c = cxGrid1->column(QLatin1String(field))) {
            c->setVisible(shown);
            c->setCustomizable(shown);
        }
    };
    // Types 1 and 2 show ELDEKI, type 3 hides DURUM, and every other type keeps the columns as
    // declared.
    if (musteriTipi == 1 || musteriTipi == 2)
        show("ELDEKI", true);
    if (musteriTipi == 3)
        show("DURUM", false);
}

void Ttumsiparisler::Getir()
{
    // The guards run in reverse order on every exit, including the throw below: the connection is
    // closed first, then the controls are enabled again.
    bakiyesepet.DisableControls();
    const auto enable = qScopeGuard([this] { bakiyesepet.EnableControls(); });
    bagim->Open();
    const auto close = qScopeGuard([this] { bagim->Close(); });
    TServerMethods1Client proxy(bagim->DBXConnection());
    DbxReader *rows = proxy.TumSiparislerVer(bilgi->CARINO(), stokno);
    // Throwing here leaves loaded false in Open, so the window is not shown.
    if (!rows)
        throw std::runtime_error("Sunucu sipariş listesi göndermedi.");
    rows->CopyTo(bakiyesepet);
    SetFloatDisplayFormats(bakiyesepet);
}

void Ttumsiparisler::Goster()
{
    const QScreen *screen = this->screen();
    // Without a screen a 1400 by 900 area is assumed; for an area of 1920 by 1040 at the origin
    // the window becomes 1820 by 890 at (50, 50).
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1400, 900);
    setGeometry(area.left() + 50, area.top() + 50, area.width() - 100, area.height() - 150);
}

bool Ttumsiparisler::Open(QWidget *owner, const ServerConnection &bagc,
                          const TSonucBilgisi &sbilgi, int stokno)
{
    // A stack object: ExecModal waits until the dialog closes, and the window with its cloned
    // connection is destroyed when Open returns.
    Ttumsiparisler window(owner);
    window.bilgi = &sbilgi;
    window.stokno = stokno;
    window.bagim = bagc.CloneConnection();
    // Applied before the load so the column set is final when the rows arrive.
    window.ApplyUserType(sbilgi.MusteriTipi());
    // Set only when Getir returns without throwing; any error leaves it false and Open returns
    // false without showing the window.
    bool loaded = false;
    RunReportingErrors([&] {
        window.Getir();
        loaded = true;
    });
    if (!loaded)
        return false;
    window.Goster();
    ExecModal(&window);
    return true;
}

void Ttumsiparisler::Button2Click()
{
    ExcelSaver::save(*cxGrid1, this);
}

void Ttumsiparisler::stretchColumns()
{
    // The design widths of the shown columns, scaled to fill the grid.
    const QVector<GridColumn *> &columns = cxGrid1->columns();
    // The sum covers visible columns only, using m_designWidths by position, so columns must not
    // be added after declareColumns.
    int sum = 0;
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c]->isVisible())
            sum += m_designWidths[c];
    const int available = cxGrid1->view()->viewport()->width();
    // Nothing is done while no column is visible or the viewport has no width yet.
    if (sum <= 0 || available <= 0)
        return;
    // No column below what its caption and cells need; the others give the room.
    std::vector<int> widths(size_t(columns.size()), -1);
    for (int c = 0; c < columns.size(); ++c)
        if (columns[c]->isVisible())
            widths[size_t(c)] = qMax(20, m_designWidths[c] * available / sum);
    // settle lifts each width to its minimum and, if the total then exceeds the available width,
    // takes the excess from the room above the minimums.
    widths = ColumnFitter::settle(widths, cxGrid1->minimumWidths(), available);
    cxGrid1->beginUpdate();
    for (int c = 0; c < columns.size(); ++c)
        if (widths[size_t(c)] >= 0)
            columns[c]->setWidth(widths[size_t(c)]);
    cxGrid1->endUpdate();
}

bool Ttumsiparisler::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the grid's viewport trigger a refit; every event still goes on to the base
    // filter, so nothing is consumed.
    if (watched == cxGrid1->view()->viewport() && event->type() == QEvent::Resize)
        stretchColumns();
    return QDialog::eventFilter(watched, event);
}
