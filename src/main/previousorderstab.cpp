/*
 * Builds and runs the previous-orders tab. The constructor puts a new grid into the sonceki page,
 * declares its columns over ONCEKILER, builds its context menu, and reloads the list whenever the
 * page becomes current. Loading goes through TabLoad on a cloned connection and replaces ONCEKILER
 * in one assignment. Opening an order, by menu or double click, reads the focused row's IDNO. It
 * then fills a modal window with the order's lines and footer over the form's shared connection
 * before showing it.
 */
#include "previousorderstab.h"

#include "ayrinti_siparisu.h"
#include "beklesinu.h"
#include "busyindicator.h"
#include "connectioncloser.h"
#include "datagrid.h"
#include "dialogs.h"
#include "openwithretry.h"
#include "proxim.h"
#include "tabcontrol.h"
#include "unit1.h"
#include "utils.h"
#include "wireerror.h"

#include <QMenu>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {

// The width the two note columns get after best fit; they are declared 3588 wide.
constexpr int kNoteWidth = 200;

}  // namespace

PreviousOrdersTab::PreviousOrdersTab(TForm1 &form) : QObject(&form), m_form(form)
{
    // The grid is created here rather than taken from the form; the zero-margin layout makes it
    // fill the page.
    cxGrid3 = new DataGrid(m_form.sonceki);
    cxGrid3->setObjectName(QStringLiteral("cxGrid3"));
    auto *layout = new QVBoxLayout(m_form.sonceki);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid3);
    declareColumns();
    buildMenu();
    connect(cxGrid3, &DataGrid::recordDoubleClicked, this,
            &PreviousOrdersTab::cxGridDBTableView2DblClick);
    connect(m_form.sPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_form.sPageControl1->widget(index) == m_form.sonceki)
            soncekiShow();
    });
}

void PreviousOrdersTab::declareColumns()
{
    DataGrid &g = *cxGrid3;
    g.setDataset(&m_form.ONCEKILER);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setRowHeight(40);
    g.setHeaderHeight(40);
    GridStyle style = g.gridStyle();
    // The style is fetched as a copy, so the white lines apply only once it is set back.
    style.gridLine = Qt::white;
    g.setGridStyle(style);
    g.addColumns({
        {"CARINO", "", 0, false, false, 84},
        {"IDNO", "Sipariş No", 0, true, true, 74},
        {"TARIH", "Tarih", 0, true, true, 84},
        {"KUR", "Kur", 0, false, false, 44},
        {"KURTL", "Kur TL", 0, false, false, 84},
        {"VERENIDNO", "", 0, false, false, 84},
        {"KARGO", "Kargo Türü", 0, true, true, 177},
        {"TESLIM", "Teslim", 0, true, true, 191},
        {"VEREN", "Veren", 0, true, true, 220},
        {"CARIKOD", "Cari Kod", 0, false, true, 204},
        {"CARIADI", "Cari Adı", 0, false, true, 404},
        {"VERGI", "Vergi Tutarı", 0, true, true, 109},
        {"NETTUTAR", "Net Tutar", 0, true, true, 104},
        {"TUTAR", "Tutar", 0, true, true, 106},
        {"DURUM", "Durum", 0, true, true, 704},
        {"KARGOADI", "Kargo Adı", 0, true, true, 354},
        {"VERENINNOTU", "Verenin Notu", 0, true, true, 3588},
        {"ALANNOTU", "Alanın Notu", 0, true, true, 3588},
    });
    // Both note columns are memo columns; soncekiShow narrows them again after each best fit.
    for (const char *note : {"VERENINNOTU", "ALANNOTU"})
        g.column(QLatin1String(note))->setKind(ColumnKind::Memo);
    // Two counts and a sum under no column: computed, not shown under a header.
    g.addUnboundSummary(SummaryKind::Count, QStringLiteral("IDNO"));
    g.addUnboundSummary(SummaryKind::Count, QStringLiteral("TARIH"));
    g.addUnboundSummary(SummaryKind::Sum, QStringLiteral("TUTAR"));
    g.setFooterVisible(true);
}

void PreviousOrdersTab::buildMenu()
{
    poponceki = new QMenu(cxGrid3);
    poponceki->setObjectName(QStringLiteral("poponceki"));
    S1 = poponceki->addAction(QStringLiteral("Siparişi İncele"));
    S1->setObjectName(QStringLiteral("S1"));
    poponceki->addSeparator()->setObjectName(QStringLiteral("N6"));
    SipariBakiyeleriniz1 = poponceki->addAction(QStringLiteral("Sipariş Bakiyeleriniz"));
    SipariBakiyeleriniz1->setObjectName(QStringLiteral("SipariBakiyeleriniz1"));
    poponceki->addSeparator()->setObjectName(QStringLiteral("N7"));
    T1 = poponceki->addAction(QStringLiteral("Tüm Siparişler"));
    T1->setObjectName(QStringLiteral("T1"));
    cxGrid3->setPopupMenu(poponceki);
    connect(S1, &QAction::triggered, this, &PreviousOrdersTab::S1Click);
    connect(SipariBakiyeleriniz1, &QAction::triggered, &m_form, &TForm1::ShowBackOrders);
    // All order lines of the account: stock number 0.
    connect(T1, &QAction::triggered, &m_form, [this] { m_form.ShowOrderMovements(0); });
}

void PreviousOrdersTab::soncekiShow()
{
    // A show while a load runs starts none: the running load fills the list.
    TabLoad::Steps steps;
    steps.work = [this] { return LoadPreviousOrders(); };
    // Runs whether or not the load failed. Best fit sizes every column to its contents, then the
    // note columns go back to kNoteWidth so long notes do not widen the grid.
    steps.shown = [this](bool) {
        cxGrid3->bestFit();
        for (const char *note : {"VERENINNOTU", "ALANNOTU"})
            cxGrid3->column(QLatin1String(note))->setWidth(kNoteWidth);
    };
    steps.finished = [this](bool) { emit loadFinished(); };
    m_load.start(*cxGrid3, *m_form.gifoncekiler, std::move(steps));
}

bool PreviousOrdersTab::LoadPreviousOrders()
{
    // Runs on a worker while the grid is detached; the list changes only once the whole
    // answer is in, so a failed load leaves what was there.
    return TabLoad::readOnClone(m_form.bagc, [this](TServerMethods1Client &proxy) {
        Dataset rows;
        answerOf(proxy.OncekiSiparisler(m_form.sbilgi.CARINO()), "OncekiSiparisler")
            .CopyTo(rows);
        rows.FieldByName(QStringLiteral("IDNO"));  // without it no order could be opened
        SetFloatDisplayFormats(rows);
        Dataset &list = m_form.ONCEKILER;
        // Controls are disabled only for the swap itself, after all server work is done.
        list.DisableControls();
        list.Assign(rows);
        list.EnableControls();
        return true;
    });
}

void PreviousOrdersTab::S1Click()
{
    // No order opens while a load runs, since the grid is detached then and its focused row may
    // not match ONCEKILER.
    if (m_load.isLoading())
        return;
    const int record = cxGrid3->focusedRecord();
    const Dataset &list = m_form.ONCEKILER;
    // Rejects a missing focus (-1), a row past the end, and a list without IDNO; with 10 records,
    // only rows 0 to 9 pass.
    if (record < 0 || record >= list.RecordCount() || !list.FindField(QStringLiteral("IDNO")))
        return;
    const int idno = int(list.FieldByName(QStringLiteral("IDNO")).intAt(record));
    RunReportingErrors([this, idno] { openOrder(idno); });
}

void PreviousOrdersTab::cxGridDBTableView2DblClick()
{
    // A double click takes the same path as the menu item, with the same load and row checks.
    S1Click();
}

void PreviousOrdersTab::openOrder(int idno)
{
    // The window lives on the stack and is shown modally, so it is destroyed when openOrder
    // returns.
    Tayrinti_siparis window(&m_form);
    LoadOrderLines(window.sepet, idno);
    LoadOrderFooter(window.asagi, idno);
    // SepetHesapla runs after both loads, so it sees the lines and the footer.
    window.SepetHesapla();
    ExecModal(&window);
}

void PreviousOrdersTab::LoadOrderLines(Dataset &target, int idnosu)
{
    ServerConnection &bagc = m_form.bagc;
    // If the connection does not open, the target is left untouched, and openOrder still shows the
    // window.
    if (!OpenWithRetry(bagc, 1))
        return;
    // Declared before the proxy, so on leaving the scope the proxy is destroyed first and the
    // closer last.
    ConnectionCloser closer(bagc);
    TServerMethods1Client proxy(bagc.DBXConnection());
    target.DisableControls();
    // The guard re-enables the target's controls even when the call below throws.
    const auto enable = qScopeGuard([&target] { target.EnableControls(); });
    answerOf(proxy.SiparisAyrintisi2(m_form.sbilgi.CARINO(), idnosu), "SiparisAyrintisi2")
        .CopyTo(target);
    SetFloatDisplayFormats(target);
}

void PreviousOrdersTab::LoadOrderFooter(TSiparisDipAyrinti &target, int siranosu)
{
    ServerConnection &bagc = m_form.bagc;
    if (!OpenWithRetry(bagc, 1))
        return;
    ConnectionCloser closer(bagc);
    TServerMethods1Client proxy(bagc.DBXConnection());
    // The footer's lookup carries no account: the order number alone finds it.
    target.Kopyala(answerOf(proxy.SiparisAytintisiDip(0, siranosu), "SiparisAytintisiDip"));
}
