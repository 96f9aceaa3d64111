/*
 * A read-only window listing the stock movements carried by a DataPacket. The constructor builds a
 * grid over the `har` dataset with a close button below it, declares the grid's columns, styling
 * and summaries, and then copies the packet into `har`. Each resize spreads the columns over the
 * new width. The destructor unbinds the grid from `har` before the dataset is destroyed.
 */
#include "hareket_stoku.h"

#include "datagrid.h"
#include "dialogs.h"
#include "datapacket.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

Thareket_stok::Thareket_stok(QWidget *AOwner, const DataPacket &_data) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("hareket_stok"));
    setWindowTitle(QStringLiteral("Stok Hareketleri"));
    resize(1857, 619);
    FitToScreen(this);

    cxGrid1 = new DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(54);
    auto *row = new QHBoxLayout(panel);
    Button1 = new QPushButton(QStringLiteral("Kapat"), panel);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumSize(140, 40);
    row->addStretch(1);
    row->addWidget(Button1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The grid is the only stretching item; the button panel keeps its fixed 54-pixel height, so
    // every extra pixel of window height goes to the rows.
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(panel);
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);

    // Columns are declared, and the grid bound to `har`, before any data arrives. The packet is
    // copied while controls are disabled, so bound views are refreshed after the whole packet is
    // in.
    declareColumns();
    har.DisableControls();
    _data.AssignTo(har);
    har.EnableControls();
}

Thareket_stok::~Thareket_stok()
{
    // Members such as `har` are destroyed before the QDialog base deletes its child widgets.
    // Unbinding here keeps the grid from pointing at a dataset that no longer exists during that
    // window.
    cxGrid1->setDataset(nullptr);
}

void Thareket_stok::declareColumns()
{
    DataGrid &g = *cxGrid1;
    // The grid is bound to `har` here, so every column added below resolves its field name against
    // this dataset.
    g.setDataset(&har);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setRowHeight(40);
    g.setHeaderHeight(40);
    g.setRowIndicatorVisible(true);
    g.setRowIndicatorWidth(5);
    // With SelectRows, clicking any cell highlights the whole movement in the selection colours
    // set below.
    g.view()->setSelectionBehavior(QAbstractItemView::SelectRows);

    GridStyle style;
    style.evenRow = QColor(239, 239, 239);
    style.oddRow = Qt::white;
    style.selection = QColor(210, 240, 249);
    style.selectionText = Qt::black;
    style.gridLine = Qt::white;
    g.setGridStyle(style);
    QPalette background = g.view()->palette();
    // The base colour matches the even-row colour, so the empty area below the last row blends
    // with the rows instead of showing white.
    background.setColor(QPalette::Base, QColor(239, 239, 239));
    g.view()->setPalette(background);
    // The font on the header itself, so captions are measured in the font they are drawn in.
    QFont headerFont(QStringLiteral("Arial"));
    headerFont.setPixelSize(13);
    headerFont.setBold(true);
    // A bold 13-pixel Arial font on the header, drawn white on the dark section background set on
    // the next line.
    g.view()->horizontalHeader()->setFont(headerFont);
    g.view()->horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: rgb(61, 65, 74); color: white; }"));

    // No captions: the headers show the field names. Every column is offered.
    g.addColumns({
        {"BARKOD", "Barkod", 1, false, true, 354},
        {"TARIH", "Tarih", 1, true, true, 89},
        {"TURU", "Türü", 1, true, true, 171},
        {"EVRAKSERI", "Evrak Seri", 1, true, true, 97},
        {"EVRAKSIRA", "Evrak Sıra", 1, true, true, 124},
        {"MIKTAR", "Miktar", 1, true, true, 96},
        {"TLBIRIMFIYAT", "Birim Fiyat", 1, true, true, 130},
        {"TLVERGI", "Vergi", 1, true, true, 88},
        {"TLTUTAR", "Tutar", 1, true, true, 128},
        {"INDIRIM1", "İndirim 1", 1, false, true, 79},
        {"INDIRIM2", "İndirim 2", 1, false, true, 74},
        {"INDIRIM3", "İndirim 3", 1, false, true, 74},
        {"INDIRIM4", "İndirim 4", 1, false, true, 74},
        {"INDIRIM5", "İndirim 5", 1, false, true, 74},
        {"INDIRIM6", "İndirim 6", 1, false, true, 74},
        {"INDIRIM7", "İndirim 7", 1, false, true, 74},
        {"INDIRIM8", "İndirim 8", 1, false, true, 74},
        {"TOPLAMINDIRIM", "Toplam İndirim", 1, true, true, 146},
        {"MASRAF1", "Masraf 1", 1, false, true, 74},
        {"MASRAF2", "Masraf 2", 1, false, true, 74},
        {"TOPLAMMASRAF", "Toplam Masraf", 1, false, true, 74},
        {"NETBIRIMFIYAT", "Net Birim Fiyat", 1, true, true, 169},
        {"NETTLTUTAR", "Net Tutar", 1, true, true, 126},
        {"VADE", "Vade", 1, false, true, 62},
        {"STOKCARIKOD", "Cari Kod", 1, false, true, 214},
        {"KDVDAHILBIRIMFIYAT", "KDV Dahil Birim Fiyat", 1, true, true, 184},
        {"KDVDAHILTUTAR", "KDV Dahil Tutar", 1, true, true, 163},
        {"SATICI", "Satıcı", 1, false, true, 354},
    });
    // The summaries count rows on TARIH, TURU and MIKTAR and average the four net and
    // VAT-inclusive price columns. No column is summed.
    g.addUnboundSummary(SummaryKind::Count, QStringLiteral("TARIH"));
    g.addUnboundSummary(SummaryKind::Count, QStringLiteral("TURU"));
    g.addSummary(SummaryKind::Count, QStringLiteral("MIKTAR"));
    g.addSummary(SummaryKind::Average, QStringLiteral("NETBIRIMFIYAT"));
    g.addSummary(SummaryKind::Average, QStringLiteral("NETTLTUTAR"));
    g.addSummary(SummaryKind::Average, QStringLiteral("KDVDAHILBIRIMFIYAT"));
    g.addSummary(SummaryKind::Average, QStringLiteral("KDVDAHILTUTAR"));
}

void Thareket_stok::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The columns share the window's width; where their content needs more, the grid scrolls.
    cxGrid1->fitColumnsByWeight();
}
