#include "statementtab.h"

#include "ayrinti_faturau.h"
#include "ayrinti_tahsilatu.h"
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
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

StatementTab::StatementTab(TForm1 &form) : QObject(&form), m_form(form)
{
    cxGrid5 = new DataGrid(m_form.sccariekstre);
    cxGrid5->setObjectName(QStringLiteral("cxGrid5"));
    auto *layout = new QVBoxLayout(m_form.sccariekstre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(cxGrid5);
    declareColumns();

    popekstre = new QMenu(cxGrid5);
    popekstre->setObjectName(QStringLiteral("popekstre"));
    H1 = popekstre->addAction(QStringLiteral("Hareket İncele"));
    H1->setObjectName(QStringLiteral("H1"));
    cxGrid5->setPopupMenu(popekstre);
    connect(H1, &QAction::triggered, this, &StatementTab::H1Click);
    connect(cxGrid5, &DataGrid::recordDoubleClicked, this,
            &StatementTab::cxGridDBTableView4DblClick);
    connect(m_form.sPageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (m_form.sPageControl1->widget(index) == m_form.sccariekstre)
            sccariekstreShow();
    });
}

void StatementTab::declareColumns()
{
    DataGrid &g = *cxGrid5;
    g.setDataset(&m_form.EKSTRE);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    // The balance reads top to bottom: the rows keep the server's order.
    g.setSortingAllowed(false);
    g.setRowHeight(40);
    g.setHeaderHeight(40);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(15);
    g.setFont(font);
    g.addColumns({
        {"CARINO", "", 0, false, false, 84},
        {"TARIH", "Tarih", 0, true, true, 84},
        {"TURADI", "Tür Adı", 0, true, true, 244},
        {"EVRAK", "Evrak No", 0, true, true, 180},
        {"BORC", "Borç", 0, true, true, 130},
        {"ALACAK", "Alacak", 0, true, true, 130},
        {"KUR", "Kur", 0, true, true, 57},
        {"BAKIYE", "Bakiye", 0, true, true, 130},
        {"D", "", 0, true, true, 51},
        {"IDNO", "", 0, false, false, 84},
        {"ACIKLAMA", "Açıklama", 0, true, true, 404},
    });
    for (const char *amount : {"BORC", "ALACAK", "BAKIYE"})
        g.column(QLatin1String(amount))->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g.column(QStringLiteral("D"))->setAlignment(Qt::AlignCenter);
    for (const char *text : {"CARINO", "TARIH", "TURADI", "EVRAK", "KUR", "IDNO", "ACIKLAMA"})
        g.column(QLatin1String(text))->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    g.addSummary(SummaryKind::Sum, QStringLiteral("BORC"));
    g.addSummary(SummaryKind::Sum, QStringLiteral("ALACAK"));
    g.setFooterVisible(true);
}

void StatementTab::sccariekstreShow()
{
    // A show while a load runs starts none: the running load fills the statement.
    TabLoad::Steps steps;
    steps.work = [this] { return LoadStatement(); };
    steps.finished = [this](bool) { emit loadFinished(); };
    m_load.start(*cxGrid5, *m_form.gifekstre, std::move(steps));
}

bool StatementTab::LoadStatement()
{
    // Runs on a worker while the grid is detached; the statement changes only once the
    // whole answer is in, so a failed load leaves the earlier rows.
    return TabLoad::readOnClone(m_form.bagc, [this](TServerMethods1Client &proxy) {
        Dataset rows;
        answerOf(proxy.CariEkstreVer(m_form.sbilgi.CARINO()), "CariEkstreVer").CopyTo(rows);
        // The balance and the formats are worked out here, on the answer no one else sees
        // yet, so a long statement does not hold up the UI thread. A failed load changes
        // nothing, and a statement never loaded stays closed.
        for (const char *name : {"TURADI", "IDNO"})
            rows.FieldByName(QLatin1String(name));  // without them no row opens its document
        ComputeStatementBalance(rows);
        SetFloatDisplayFormats(rows);
        Dataset &ekstre = m_form.EKSTRE;
        ekstre.DisableControls();
        ekstre.Assign(rows);
        ekstre.EnableControls();
        return true;
    });
}

void StatementTab::ComputeStatementBalance(Dataset &statement)
{
    const Field &borc = statement.FieldByName(QStringLiteral("BORC"));
    const Field &alacak = statement.FieldByName(QStringLiteral("ALACAK"));
    const int bakiye = statement.FieldByName(QStringLiteral("BAKIYE")).Index();
    const int d = statement.FieldByName(QStringLiteral("D")).Index();
    const int rows = statement.RecordCount();
    std::vector<double> balances(static_cast<size_t>(rows));
    std::vector<char16_t> sides(static_cast<size_t>(rows));
    double b = 0;
    for (int r = 0; r < rows; ++r) {
        b = NextBalance(b, borc.floatAt(r), alacak.floatAt(r));
        balances[size_t(r)] = b;
        sides[size_t(r)] = BalanceSide(b).unicode();
    }
    // The two columns are written in one pass over a copy rather than row by row: a
    // statement may hold tens of thousands of rows.
    Dataset out;
    out.BeginLoad(statement.FieldDefs(), rows);
    for (int f = 0; f < statement.FieldCount(); ++f) {
        const Field &from = statement.Fields(f);
        Field &to = out.Fields(f);
        to.SetDisplayFormat(from.DisplayFormat());
        const bool doubles = to.DataType() == FieldType::Float
            || to.DataType() == FieldType::Currency;
        const bool text = to.DataType() == FieldType::String || to.DataType() == FieldType::Memo;
        if (f == bakiye) {
            for (double v : balances)
                doubles ? to.appendFloat(v) : to.appendVariant(v);
        } else if (f == d) {
            for (char16_t side : sides)
                text ? to.appendString(QStringView(&side, 1))
                     : to.appendVariant(QString(QChar(side)));
        } else {
            to.appendAllFrom(from);
        }
    }
    out.EndLoad();
    out.setTruncated(statement.truncated());
    statement.DisableControls();
    statement.Assign(out);
    statement.First();
    statement.EnableControls();
}

int StatementTab::DocumentKindOf(const QString &turadi)
{
    if (turadi == QLatin1String("Tediye") || turadi == QLatin1String("Tahsilat"))
        return CollectionDocument;
    if (turadi.contains(QLatin1String("Fatura")))
        return InvoiceDocument;
    return NoDocument;
}

void StatementTab::H1Click()
{
    if (m_load.isLoading())
        return;
    const int record = cxGrid5->focusedRecord();
    const Dataset &ekstre = m_form.EKSTRE;
    if (record < 0 || record >= ekstre.RecordCount())
        return;
    const QString turadi = ekstre.FieldByName(QStringLiteral("TURADI")).stringAt(record);
    const int idno = int(ekstre.FieldByName(QStringLiteral("IDNO")).intAt(record));
    switch (DocumentKindOf(turadi)) {
    case InvoiceDocument:
        RunReportingErrors([this, idno] { ShowInvoiceDetail(idno); });
        break;
    case CollectionDocument:
        RunReportingErrors([this, idno] { ShowCollectionDetail(idno); });
        break;
    default:
        break;  // a movement without a document of its own
    }
}

void StatementTab::cxGridDBTableView4DblClick()
{
    H1Click();
}

bool StatementTab::LoadInvoiceLines(Dataset &target, int idnosu)
{
    ServerConnection &bagc = m_form.bagc;
    if (!OpenWithRetry(bagc, 1))
        return false;
    ConnectionCloser closer(bagc);
    TServerMethods1Client proxy(bagc.DBXConnection());
    target.DisableControls();
    const auto enable = qScopeGuard([&target] { target.EnableControls(); });
    answerOf(proxy.FaturaGetir(m_form.sbilgi.CARINO(), idnosu), "FaturaGetir").CopyTo(target);
    return true;
}

bool StatementTab::LoadInvoiceTotals(Dataset &target, int idnosu)
{
    ServerConnection &bagc = m_form.bagc;
    if (!OpenWithRetry(bagc, 1))
        return false;
    ConnectionCloser closer(bagc);
    TServerMethods1Client proxy(bagc.DBXConnection());
    target.DisableControls();
    const auto enable = qScopeGuard([&target] { target.EnableControls(); });
    answerOf(proxy.FaturaAltGetir(idnosu), "FaturaAltGetir").CopyTo(target);
    return true;
}

bool StatementTab::LoadCollection(Dataset &target, int idnosu, int &sirano)
{
    sirano = 0;
    ServerConnection &bagc = m_form.bagc;
    if (!OpenWithRetry(bagc, 1))
        return false;
    ConnectionCloser closer(bagc);
    TServerMethods1Client proxy(bagc.DBXConnection());
    // Both calls on one proxy; the table is copied before the second call replaces it.
    Dataset rows;
    answerOf(proxy.Tahsilat(idnosu), "Tahsilat").CopyTo(rows);
    sirano = proxy.SanalposSiranoVer(idnosu);
    target.DisableControls();
    target.Assign(rows);
    target.EnableControls();
    return true;
}

void StatementTab::ShowInvoiceDetail(int idno)
{
    Tayrinti_fatura window(&m_form);
    // A load whose connection did not open has shown its message; an invoice without its
    // lines or totals would mislead, so the window then stays closed.
    if (!LoadInvoiceLines(window.fatura, idno) || !LoadInvoiceTotals(window.alt, idno))
        return;
    window.EnIyile();
    ExecModal(&window);
}

void StatementTab::ShowCollectionDetail(int idno)
{
    Tayrinti_tahsilat window(&m_form);
    int sirano = 0;
    LoadCollection(window.TAH, idno, sirano);
    window.EnIyile();
    window.belgeyaz->setVisible(sirano > 0);
    window.con = &m_form.bagc;
    window.sirano = sirano;
    ExecModal(&window);
}
