#include "hareket_stoku.h"

#include "datagrid.h"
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
    layout->addWidget(cxGrid1, 1);
    layout->addWidget(panel);
    connect(Button1, &QPushButton::clicked, this, &QDialog::close);

    declareColumns();
    har.DisableControls();
    _data.AssignTo(har);
    har.EnableControls();
}

Thareket_stok::~Thareket_stok()
{
    cxGrid1->setDataset(nullptr);
}

void Thareket_stok::declareColumns()
{
    DataGrid &g = *cxGrid1;
    g.setDataset(&har);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setRowHeight(40);
    g.setHeaderHeight(40);
    g.setRowIndicatorVisible(true);
    g.view()->setSelectionBehavior(QAbstractItemView::SelectRows);

    GridStyle style;
    style.evenRow = QColor(239, 239, 239);
    style.oddRow = Qt::white;
    style.selection = QColor(210, 240, 249);
    style.selectionText = Qt::black;
    style.gridLine = Qt::white;
    g.setGridStyle(style);
    QPalette background = g.view()->palette();
    background.setColor(QPalette::Base, QColor(239, 239, 239));
    g.view()->setPalette(background);
    // The font on the header itself, so captions are measured in the font they are drawn in.
    QFont headerFont(QStringLiteral("Arial"));
    headerFont.setPixelSize(13);
    headerFont.setBold(true);
    g.view()->horizontalHeader()->setFont(headerFont);
    g.view()->horizontalHeader()->setStyleSheet(QStringLiteral(
        "QHeaderView::section { background-color: rgb(61, 65, 74); color: white; }"));

    // No captions: the headers show the field names. Every column is offered.
    g.addColumns({
        {"BARKOD", "", 1, false, true, 354},
        {"TARIH", "", 1, true, true, 89},
        {"TURU", "", 1, true, true, 171},
        {"EVRAKSERI", "", 1, true, true, 97},
        {"EVRAKSIRA", "", 1, true, true, 124},
        {"MIKTAR", "", 1, true, true, 96},
        {"TLBIRIMFIYAT", "", 1, true, true, 130},
        {"TLVERGI", "", 1, true, true, 88},
        {"TLTUTAR", "", 1, true, true, 128},
        {"INDIRIM1", "", 1, false, true, 79},
        {"INDIRIM2", "", 1, false, true, 74},
        {"INDIRIM3", "", 1, false, true, 74},
        {"INDIRIM4", "", 1, false, true, 74},
        {"INDIRIM5", "", 1, false, true, 74},
        {"INDIRIM6", "", 1, false, true, 74},
        {"INDIRIM7", "", 1, false, true, 74},
        {"INDIRIM8", "", 1, false, true, 74},
        {"TOPLAMINDIRIM", "", 1, true, true, 146},
        {"MASRAF1", "", 1, false, true, 74},
        {"MASRAF2", "", 1, false, true, 74},
        {"TOPLAMMASRAF", "", 1, false, true, 74},
        {"NETBIRIMFIYAT", "", 1, true, true, 169},
        {"NETTLTUTAR", "", 1, true, true, 126},
        {"VADE", "", 1, false, true, 62},
        {"STOKCARIKOD", "", 1, false, true, 214},
        {"KDVDAHILBIRIMFIYAT", "", 1, true, true, 184},
        {"KDVDAHILTUTAR", "", 1, true, true, 163},
        {"SATICI", "", 1, false, true, 354},
    });
    g.addUnboundSummary(SummaryKind::Count, QStringLiteral("TARIH"));
    g.addUnboundSummary(SummaryKind::Count, QStringLiteral("TURU"));
    g.addSummary(SummaryKind::Count, QStringLiteral("MIKTAR"));
    g.addSummary(SummaryKind::Average, QStringLiteral("NETBIRIMFIYAT"));
    g.addSummary(SummaryKind::Average, QStringLiteral("NETTLTUTAR"));
    g.addSummary(SummaryKind::Average, QStringLiteral("KDVDAHILBIRIMFIYAT"));
    g.addSummary(SummaryKind::Average, QStringLiteral("KDVDAHILTUTAR"));
}
