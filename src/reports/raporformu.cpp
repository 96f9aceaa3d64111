/*
 * Builds a maximised report dialog with two tabs, each holding a data grid beside a chart and
 * buttons to save either. It fills them from server reports for the dates in tarih1 and tarih2.
 * The constructor creates the widgets through buildTab, declares each dataset's fields and grid
 * columns, then draws the charts once through FormCreate. Button1Click loads only the current tab:
 * Load opens bag, calls a server method through a TServerMethods1Client proxy, copies the rows
 * into the dataset and closes bag again. A grid filter change or a load redraws the chart from the
 * grid, and bag and sbilgi must be set before any load.
 */
#include "raporformu.h"

#include "baglantiu.h"
#include "datagrid.h"
#include "datepicker.h"
#include "dbxreader.h"
#include "dialogs.h"
#include "excelsaver.h"
#include "hooks.h"
#include "openwithretry.h"
#include "proxim.h"
#include "reportcharts.h"
#include "serverconnection.h"
#include "tabcontrol.h"
#include "utils.h"

#include <QDate>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScopeGuard>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace {

// The name filter offered when a chart is saved as a picture.
const QString kPictureFilter = QStringLiteral("PNG (*.png)");

}  // namespace

Traporform::Traporform(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("raporform"));
    setWindowTitle(QStringLiteral("Raporlar"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setWindowState(windowState() | Qt::WindowMaximized);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Tarihler"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    tarih1 = new DatePicker(this);
    tarih1->setObjectName(QStringLiteral("tarih1"));
    tarih2 = new DatePicker(this);
    tarih2->setObjectName(QStringLiteral("tarih2"));
    Button1 = new QPushButton(QStringLiteral("Göster"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumWidth(120);
    // Not an auto-default button, so pressing Enter in the dialog does not press it; the save
    // buttons in buildTab are set the same way.
    Button1->setAutoDefault(false);
    top->addWidget(Label1);
    top->addWidget(tarih1);
    top->addWidget(tarih2);
    top->addWidget(Button1);
    top->addStretch(1);
    layout->addLayout(top);

    PageControl1 = new TabControl(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    siparisgrafik = new OrdersPerDayChart(this);
    stokgrafik = new TopStocksChart(this);
    // buildTab assigns cxGrid1, siparisexcel and siparisgrafikkaydet through its reference
    // parameters, so they exist for the column declarations and connections below.
    tabsiparis = buildTab(cxGrid1, "cxGrid1", siparisgrafik, siparisexcel, "siparisexcel",
                          siparisgrafikkaydet, "siparisgrafikkaydet");
    tabsiparis->setObjectName(QStringLiteral("tabsiparis"));
    tabstok = buildTab(cxGrid2, "cxGrid2", stokgrafik, stokexcel, "stokexcel",
                       stokgrafikkaydet, "stokgrafikkaydet");
    tabstok->setObjectName(QStringLiteral("tabstok"));
    PageControl1->addTab(tabsiparis, QStringLiteral("Alınan Siparişler"));
    PageControl1->addTab(tabstok, QStringLiteral("Satılan Stoklar"));
    PageControl1->setCurrentWidget(tabsiparis);
    layout->addWidget(PageControl1, 1);

    // Fields and columns are declared before FormCreate, which refreshes the charts from the
    // grids.
    declareOrderColumns();
    declareStockColumns();
    FormCreate();

    connect(Button1, &QPushButton::clicked, this, [this] {
        // Button1Click can throw (see Load), so it runs inside RunReportingErrors rather than
        // straight from the signal.
        RunReportingErrors([this] { Button1Click(); });
    });
    connect(siparisexcel, &QPushButton::clicked, this, &Traporform::SaveOrdersExcel);
    connect(stokexcel, &QPushButton::clicked, this, &Traporform::SaveStocksExcel);
    connect(siparisgrafikkaydet, &QPushButton::clicked, this, &Traporform::SaveOrdersChart);
    connect(stokgrafikkaydet, &QPushButton::clicked, this, &Traporform::SaveStocksChart);
    // The charts show what the grids show: a header filter redraws them.
    connect(cxGrid1, &DataGrid::filterChanged, this, [this] { siparisgrafik->refresh(*cxGrid1); });
    connect(cxGrid2, &DataGrid::filterChanged, this, [this] { stokgrafik->refresh(*cxGrid2); });
}

Traporform::~Traporform()
{
    // The grids outlive the dataset members; they must let go of them first.
    cxGrid1->setDataset(nullptr);
    cxGrid2->setDataset(nullptr);
}

QWidget *Traporform::buildTab(DataGrid *&grid, const char *gridName, ReportChartView *chart,
                              QPushButton *&excel, const char *excelName,
                              QPushButton *&saveChart, const char *saveChartName)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    auto *splitter = new QSplitter(Qt::Horizontal, page);
    // Neither the grid nor the chart can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    grid = new DataGrid(splitter);
    grid->setObjectName(QLatin1String(gridName));
    chart->setParent(splitter);
    splitter->addWidget(grid);
    splitter->addWidget(chart);
    // Grid and chart share later resizes 3 to 2; the first sizes are set in showEvent through
    // m_splitters.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    m_splitters.append(splitter);
    layout->addWidget(splitter, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    excel = new QPushButton(QStringLiteral("Excel Kaydet"), page);
    excel->setObjectName(QLatin1String(excelName));
    saveChart = new QPushButton(QStringLiteral("Grafiği Kaydet"), page);
    saveChart->setObjectName(QLatin1String(saveChartName));
    for (QPushButton *b : {excel, saveChart}) {
        b->setMinimumSize(140, 36);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    return page;
}

void Traporform::declareOrderColumns()
{
    // The dataset's fields are declared before the grid binds to the dataset and names them in its
    // columns.
    siparis.SetFields({{QStringLiteral("SATICIADI"), FieldType::String, 50},
                       {QStringLiteral("IDNO"), FieldType::Float, 0},
                       {QStringLiteral("CARINO"), FieldType::Integer, 0},
                       {QStringLiteral("TARIH"), FieldType::Date, 0},
                       {QStringLiteral("KUR"), FieldType::String, 5},
                       {QStringLiteral("KURTL"), FieldType::Float, 0},
                       {QStringLiteral("VERENIDNO"), FieldType::Integer, 0},
                       {QStringLiteral("KARGO"), FieldType::String, 50},
                       {QStringLiteral("TESLIM"), FieldType::String, 50},
                       {QStringLiteral("VEREN"), FieldType::String, 50},
                       {QStringLiteral("CARIKOD"), FieldType::String, 25},
                       {QStringLiteral("CARIADI"), FieldType::String, 100},
                       {QStringLiteral("DURUM"), FieldType::String, 100},
                       {QStringLiteral("KARGOADI"), FieldType::String, 50},
                       {QStringLiteral("VERGI"), FieldType::Float, 0},
                       {QStringLiteral("NETTUTAR"), FieldType::Float, 0},
                       {QStringLiteral("TUTAR"), FieldType::Float, 0}});
    SetFloatDisplayFormats(siparis);
    DataGrid &g = *cxGrid1;
    g.setDataset(&siparis);
    g.addColumns({
        {"SATICIADI", "Satıcı", 0, false, false},
        {"TARIH", "Tarih", 0, true, true, 60},
        {"IDNO", "Sipariş No", 0, false, true},
        {"VERGI", "Vergi", 0, true, true, 120},
        {"NETTUTAR", "Net Tutar", 0, true, true, 114},
        {"TUTAR", "Tutar", 0, true, true, 114},
        {"CARINO", "Cari No", 0, false, true},
        {"KUR", "Kur", 0, false, true},
        {"KURTL", "Kur TL", 0, false, true},
        {"VERENIDNO", "Veren No", 0, false, true},
        {"KARGO", "Kargo", 0, true, true, 90},
        {"TESLIM", "Teslim", 0, true, true, 52},
        {"VEREN", "Veren", 0, true, true, 130},
        {"CARIKOD", "Cari Kod", 0, true, true, 136},
        {"CARIADI", "Cari Adı", 0, true, true, 415},
        {"DURUM", "Durum", 0, true, true, 119},
        {"KARGOADI", "Kargo Adı", 0, true, true, 158},
    });
    g.setRowIndicatorVisible(true);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    // Rows are grouped by SATICIADI; TUTAR is summed and TARIH counted both per group and over the
    // whole grid.
    g.setGroupColumn(QStringLiteral("SATICIADI"));
    g.addGroupSummary(SummaryKind::Sum, QStringLiteral("TUTAR"));
    g.addGroupSummary(SummaryKind::Count, QStringLiteral("TARIH"));
    g.setGroupFootersAlwaysVisible(true);
    g.addSummary(SummaryKind::Sum, QStringLiteral("TUTAR"));
    g.addSummary(SummaryKind::Count, QStringLiteral("TARIH"));
}

void Traporform::declareStockColumns()
{
    stok.SetFields({{QStringLiteral("BARKOD"), FieldType::String, 50},
                    {QStringLiteral("KOD"), FieldType::String, 50},
                    {QStringLiteral("ADI"), FieldType::String, 100},
                    {QStringLiteral("DEPARTMAN"), FieldType::String, 50},
                    {QStringLiteral("MIKTAR"), FieldType::Float, 0},
                    {QStringLiteral("NETTUTAR"), FieldType::Float, 0},
                    {QStringLiteral("TLVERGI"), FieldType::Float, 0},
                    {QStringLiteral("TUTAR"), FieldType::Float, 0}});
    SetFloatDisplayFormats(stok);
    DataGrid &g = *cxGrid2;
    g.setDataset(&stok);
    // The amounts beside the chart without scrolling at 1366 pixels: the code and the
    // department start hidden (offered in the column chooser), the name wraps, and the
    // columns share the grid's width by weight.
    g.addColumns({
        {"BARKOD", "Barkod", 2, true, true, 200},
        {"KOD", "Kod", 1, false, true, 133},
        {"ADI", "Adı", 4, true, true, 317},
        {"DEPARTMAN", "Departman", 1, false, true, 94},
        {"MIKTAR", "Miktar", 1, true, true, 86},
        {"NETTUTAR", "Net Tutar", 1, true, true, 120},
        {"TLVERGI", "Vergi", 1, true, true, 113},
        {"TUTAR", "Tutar", 1, true, true, 150},
    });
    // The name wraps inside the 40-pixel rows set next.
    g.column(QStringLiteral("ADI"))->setWordWrap(true);
    g.setRowHeight(40);
    // With this filter, the grid's columns are fitted by weight again on every resize of this
    // grid; see eventFilter.
    g.installEventFilter(this);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setGroupFootersAlwaysVisible(true);
    // Only whole-grid totals here, since no grouping is set, unlike the order grid.
    for (const char *f : {"MIKTAR", "NETTUTAR", "TLVERGI", "TUTAR"})
        g.addSummary(SummaryKind::Sum, QLatin1String(f));
}

bool Traporform::eventFilter(QObject *watched, QEvent *event)
{
    // E.g. widening the window widens the stock grid, and its columns are shared out again; the
    // event still goes on to the grid.
    if (watched == cxGrid2 && event->type() == QEvent::Resize)
        cxGrid2->fitColumnsByWeight();
    return QDialog::eventFilter(watched, event);
}

void Traporform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show sets the geometry and the splitter sizes, so later shows keep whatever
    // the user dragged.
    if (m_shown)
        return;
    m_shown = true;
    // Maximised also where no window manager maximises it; the grid takes three fifths.
    if (const QScreen *s = screen())
        setGeometry(s->availableGeometry());
    for (QSplitter *splitter : m_splitters) {
        // The splitter may not be laid out yet on the first show, so the dialog's width is a
        // floor. E.g. a width of 1366 gives sizes 819 and 546.
        const int width = std::max(splitter->width(), this->width());
        splitter->setSizes({width * 3 / 5, width * 2 / 5});
    }
}

void Traporform::FormCreate()
{
    tarih1->setDate(QDate::currentDate());
    tarih2->setDate(QDate::currentDate());
    // Only the order chart takes a date range; both charts are drawn from the grids as they are
    // before any load.
    siparisgrafik->setRange(tarih1->date(), tarih2->date());
    siparisgrafik->refresh(*cxGrid1);
    stokgrafik->refresh(*cxGrid2);
}

void Traporform::Button1Click()
{
    // Only the visible tab reloads; the other keeps its earlier rows until it is shown and asked
    // for.
    if (PageControl1->currentWidget() == tabsiparis)
        ShowOrdersTaken();
    else if (PageControl1->currentWidget() == tabstok)
        ShowStocksSold();
}

bool Traporform::Load(
    Dataset &target,
    const std::function<DbxReader *(TServerMethods1Client &, TSonucBilgisi *)> &call)
{
    // bag and sbilgi must be set before a report is asked for, and missing ones are raised as a
    // logic error, not a server one.
    if (!bag || !sbilgi)
        throw std::logic_error("Rapor penceresine bağlantı verilmedi.");
    // bag is closed first so that the load starts on a fresh connection; when OpenWithRetry
    // returns false, the callers leave the grid and chart as they are.
    bag->Close();
    if (!OpenWithRetry(*bag, 0))
        return false;
    // Closes bag on every way out from here, including the throws below.
    const auto close = qScopeGuard([this] { bag->Close(); });
    // Rows go into a separate dataset first, so a failed call or copy leaves target unchanged.
    Dataset fresh;
    {
        auto copy = std::make_unique<TSonucBilgisi>();
        copy->Kopyala(*sbilgi);
        TServerMethods1Client proxy(bag->DBXConnection());
        DbxReader *rows = call(proxy, copy.release());  // the proxy takes the copy
        if (!rows)
            throw std::runtime_error("Sunucu raporu göndermedi.");
        rows->CopyTo(fresh);
    }
    target.DisableControls();
    target.Assign(fresh);
    // The float formats are set again on target after Assign, as after its declaration.
    SetFloatDisplayFormats(target);
    target.EnableControls();
    return true;
}

void Traporform::ShowOrdersTaken()
{
    // The two pickers' day numbers are passed as the report's range, from the first to the second.
    const double from = tarih1->dayNumber();
    const double to = tarih2->dayNumber();
    const bool loaded = Load(siparis, [&](TServerMethods1Client &p, TSonucBilgisi *b) {
        return p.RaporAlinanSiparisler(b, from, to);
    });
    if (!loaded)
        return;
    // Groups start collapsed after a load, and the chart takes the new range before it redraws
    // from the grid.
    cxGrid1->collapseAll();
    siparisgrafik->setRange(tarih1->date(), tarih2->date());
    siparisgrafik->refresh(*cxGrid1);
}

void Traporform::ShowStocksSold()
{
    const double from = tarih1->dayNumber();
    const double to = tarih2->dayNumber();
    const bool loaded = Load(stok, [&](TServerMethods1Client &p, TSonucBilgisi *b) {
        return p.RaporEnCokSatilanStoklar(b, from, to);
    });
    if (!loaded)
        return;
    // The dataset's cursor goes back to the first row of the new result.
    stok.First();
    cxGrid2->collapseAll();
    cxGrid2->fitColumnsByWeight();  // widths for the new rows
    stokgrafik->refresh(*cxGrid2);
}

void Traporform::SaveOrdersExcel()
{
    ExcelSaver::save(*cxGrid1, this);
}

void Traporform::SaveStocksExcel()
{
    ExcelSaver::save(*cxGrid2, this);
}

void Traporform::SaveChart(ReportChartView &chart)
{
    QString path = ExcelSaver::chooseFile(this, kPictureFilter);
    // An empty path ends the save with nothing written.
    if (path.isEmpty())
        return;
    // A name without a suffix gets .png, e.g. rapor becomes rapor.png; a name with any suffix is
    // kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".png");
    try {
        chart.savePng(path);
    } catch (const std::exception &e) {
        // A failed save is reported here rather than leaving the slot as an exception.
        Platform::reportError(QString::fromUtf8(e.what()));
    }
}

void Traporform::SaveOrdersChart()
{
    SaveChart(*siparisgrafik);
}

void Traporform::SaveStocksChart()
{
    SaveChart(*stokgrafik);
}
