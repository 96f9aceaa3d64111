/*
 * Builds a read-only order detail window: a grid over `sepet` showing the order's lines, and a
 * bottom strip with the order's state, delivery, cargo, both notes and the totals. The constructor
 * builds the widgets, declares the grid columns bound to `sepet`, and watches the grid's resizes
 * so the columns are refitted. SepetHesapla adds up all lines into the total labels. It then calls
 * FillOrderFooter, which copies the texts of `asagi` into the strip and sizes and places the
 * window on its screen. The Excel button saves the grid, and the close button rejects the dialog.
 */
#include "ayrinti_siparisu.h"

#include "datagrid.h"
#include "excelsaver.h"
#include "numberformat.h"
#include "totalrows.h"
#include "utils.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// At least two digits before the decimal separator: 5 shows as 05,00.
const QString kGrandTotalFormat = QStringLiteral("#,###,##00.00");

// A label made by this helper keeps its object name, so it can be found by name, and it never
// interprets markup.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);  // order texts are shown as they are, '&' included
    return label;
}

// The notes are shown in read-only plain-text editors, so long messages can be scrolled but not
// changed.
QPlainTextEdit *memo(QWidget *parent, const char *name)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

}  // namespace

Tayrinti_siparis::Tayrinti_siparis(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ayrinti_siparis"));
    setWindowTitle(QStringLiteral("Sipariş Ayrıntısı"));
    // buildLayout must run before declareColumns, which dereferences the grid created there.
    buildLayout();
    declareColumns();
    // Lets eventFilter see the grid's resize events and refit its columns.
    cxGrid2->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, &Tayrinti_siparis::Button2Click);
}

Tayrinti_siparis::~Tayrinti_siparis()
{
    // The grid outlives the dataset member; it must let go of it first.
    cxGrid2->setDataset(nullptr);
}

void Tayrinti_siparis::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    cxGrid2 = new DataGrid(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    // Stretch factor 1 gives the grid all the height the fixed bottom strip leaves.
    layout->addWidget(cxGrid2, 1);

    auto *bottom = new QWidget(this);
    // The bottom strip has a fixed height of 138 pixels, whatever the window size.
    bottom->setFixedHeight(138);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);

    sGroupBox1 = new QGroupBox(QStringLiteral("Sipariş Bilgileri"), bottom);
    sGroupBox1->setObjectName(QStringLiteral("sGroupBox1"));
    sGroupBox1->setFixedWidth(256);
    auto *info = new QFormLayout(sGroupBox1);
    // Adds one caption and value row to the info form and returns the value label so it can be
    // stored in its member.
    const auto infoRow = [&](const QString &caption, const char *name) {
        QLabel *value = valueLabel(sGroupBox1, name);
        info->addRow(caption, value);
        return value;
    };
    _sipdurun = infoRow(QStringLiteral("Sipariş Durumu:"), "_sipdurun");
    _teslimcinsi = infoRow(QStringLiteral("Teslim Cinsi:"), "_teslimcinsi");
    _kargocinsi = infoRow(QStringLiteral("Kargo Cinsi:"), "_kargocinsi");
    _kargo = infoRow(QStringLiteral("Kargo:"), "_kargo");
    _veren = infoRow(QStringLiteral("Veren:"), "_veren");
    row->addWidget(sGroupBox1);

    // Each note group gets stretch factor 1, so the two notes share the width left beside the
    // fixed-width info and totals groups.
    const auto memoGroup = [&](const QString &caption, const char *name) {
        auto *box = new QGroupBox(caption, bottom);
        auto *inner = new QVBoxLayout(box);
        QPlainTextEdit *edit = memo(box, name);
        inner->addWidget(edit);
        row->addWidget(box, 1);
        return edit;
    };
    _sizin = memoGroup(QStringLiteral("Mesajınız:"), "_sizin");
    _bizim = memoGroup(QStringLiteral("Siparişi Alanın Notu:"), "_bizim");

    GroupBox2 = new QGroupBox(QStringLiteral("Tutar"), bottom);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setFixedWidth(287);
    auto *totals = new QGridLayout(GroupBox2);
    totals->setVerticalSpacing(0);
    // AddTotalRows creates the five total labels. They are copied into members because
    // SepetHesapla fills them through those members.
    const TotalLabels labels = AddTotalRows(totals, GroupBox2);
    aratoplaml = labels.aratoplaml;
    indiriml = labels.indiriml;
    nettutarl = labels.nettutarl;
    vergil = labels.vergil;
    geneltoplaml = labels.geneltoplaml;
    row->addWidget(GroupBox2);

    auto *buttons = new QVBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Kapat"), bottom);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), bottom);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton *b : {Button1, Button2}) {
        b->setMinimumSize(140, 40);
        // With auto-default off, a focused button does not become the default one, so pressing
        // Enter in the dialog does not press it.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    row->addLayout(buttons);
    layout->addWidget(bottom);
}

void Tayrinti_siparis::declareColumns()
{
    DataGrid &g = *cxGrid2;
    // Binds the grid to the member dataset. The destructor undoes this binding.
    g.setDataset(&sepet);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setRowHeight(40);
    g.setHeaderHeight(40);
    // Each entry names a dataset field and its caption. Fields with an empty caption still get a
    // column.
    g.addColumns({
        {"VERILISTARIHI", "Sipariş Tarihi", 1, true, true, 84},
        {"SIRANO", "", 0, false, false, 84},
        {"SIPARISNO", "Sipariş No", 0, false, true, 84},
        {"CARINO", "", 0, false, false, 84},
        {"TARIH", "Tarih", 1, false, true, 84},
        {"AKTAR", "", 0, false, false, 84},
        {"STOKNO", "", 0, false, false, 84},
        {"BARKOD", "Barkod", 2, true, true, 196},
        {"FINISHKOD", "FinishKod", 2, true, true, 169},
        {"OEMNO", "OEMNo", 2, true, true, 178},
        {"STOKADI", "Stok Açıklama", 3, true, true, 291},
        {"MIKTAR", "Miktar", 1, true, true, 84},
        {"BIRIMFIYAT", "Birim Fiyat", 1, true, true, 84},
        {"TUTAR", "Tutar", 1, true, true, 84},
        {"INDIRIMYAZI", "İn.Oranı%", 2, true, true, 0},
        {"INDIRIMORANI1", "İn.Oranı%", 1, false, true, 84},
        {"INDIRIMORANI2", "", 1, false, true, 84},
        {"INDIRIMORANI3", "", 1, false, true, 84},
        {"INDIRIMORANI4", "", 1, false, true, 0},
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
        {"OEM2", "", 1, false, true, 244},
        {"OEM3", "", 1, false, true, 244},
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
    });
    g.column(QStringLiteral("INDIRIMYAZI"))->setAlignment(Qt::AlignCenter);
    // Footer summaries: a row count under the order date column, and sums of quantity and of
    // remaining balance.
    g.addSummary(SummaryKind::Count, QStringLiteral("VERILISTARIHI"));
    g.addSummary(SummaryKind::Sum, QStringLiteral("MIKTAR"));
    g.addSummary(SummaryKind::Sum, QStringLiteral("KALAN"));
}

void Tayrinti_siparis::SepetHesapla()
{
    // Detaches the grid while the cursor walks every row, and re-attaches it after the totals are
    // shown.
    sepet.DisableControls();
    LineTotals totals;
    // No lines at all when the connection could not be opened. A line without a tax amount
    // adds no tax.
    const Field *tutar = sepet.FindField(QStringLiteral("TUTAR"));
    const Field *indirim = sepet.FindField(QStringLiteral("INDIRIMTUTAR"));
    const Field *vergi = sepet.FindField(QStringLiteral("VERGITUTARI"));
    // Without TUTAR or INDIRIMTUTAR no line is added, and all totals show as zero. A missing
    // VERGITUTARI adds 0 tax per line.
    if (tutar && indirim) {
        // Walks from the first row to the end. The cursor is left past the last row.
        for (sepet.First(); !sepet.Eof(); sepet.Next())
            totals.add(tutar->AsFloat(), indirim->AsFloat(), vergi ? vergi->AsFloat() : 0.0);
    }
    // The five labels get the totals in the two-digit grand total format.
    ShowTotals({aratoplaml, indiriml, nettutarl, vergil, geneltoplaml}, totals,
               kGrandTotalFormat);
    sepet.EnableControls();
    // The footer is filled last, so one call to SepetHesapla also places the window.
    FillOrderFooter();
}

void Tayrinti_siparis::FillOrderFooter()
{
    _sipdurun->setText(asagi.Durumu());
    _teslimcinsi->setText(asagi.TeslimCinsi());
    _kargocinsi->setText(asagi.KargoCinsi());
    _kargo->setText(asagi.Kargo());
    _veren->setText(asagi.Veren());
    _sizin->setPlainText(asagi.SizinMesaj());
    _bizim->setPlainText(asagi.BizimMesaj());
    // The seller note is appended under a dashed separator only when it holds more than
    // whitespace.
    if (!asagi.SaticiNotu().trimmed().isEmpty()) {
        _bizim->appendPlainText(QStringLiteral("----------------------"));
        _bizim->appendPlainText(QStringLiteral("Satıcı Notu:"));
        _bizim->appendPlainText(asagi.SaticiNotu());
    }

    // Uses the parent's screen when there is a parent, otherwise the dialog's own screen. With no
    // screen at all, a 1280 by 1024 area is assumed.
    const QScreen *s = parentWidget() ? parentWidget()->screen() : screen();
    const QRect area = s ? s->geometry() : QRect(0, 0, 1280, 1024);
    // Example: a 1920 by 1080 screen gives a size of 1820 by 930. The window is placed at left +
    // 50 and top + (1080 − 930) / 2, that is top + 75.
    resize(area.width() - 100, area.height() - 150);
    move(area.left() + 50, area.top() + (area.height() - height()) / 2);
}

void Tayrinti_siparis::Button2Click()
{
    // Saves the grid's data through ExcelSaver, with this dialog as the parent.
    ExcelSaver::save(*cxGrid2, this);
}

void Tayrinti_siparis::cxGrid2Resize()
{
    // Spreads the grid's width over its columns each time the grid is resized.
    cxGrid2->fitColumnsByWeight();
}

bool Tayrinti_siparis::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the grid are acted on. Every event still goes on to the base filter.
    if (watched == cxGrid2 && event->type() == QEvent::Resize)
        cxGrid2Resize();
    return QDialog::eventFilter(watched, event);
}
