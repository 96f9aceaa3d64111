/*
 * Shows one invoice's lines in a grid, with its document details and totals underneath, and can
 * export the grid to Excel. The constructor builds the widgets and binds the grid to `fatura`. The
 * opener then fills `fatura` and `alt` and calls EnIyile. EnIyile fits the columns, copies the
 * current row of `fatura` and of `alt` into labels, and sizes the window to the screen. While the
 * dialog is shown, every resize of the grid passes through eventFilter, which decides whether the
 * columns share the width or keep their best widths.
 */
#include "ayrinti_faturau.h"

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
#include <QPushButton>
#include <QScreen>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

// Labels show data as plain text, so a value that looks like HTML appears as written rather than
// being rendered.
QLabel *valueLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The field's text on the current row; nothing when the answer never came or has no rows.
QString currentText(const Dataset &data, const char *name)
{
    const Field *field = data.FindField(QLatin1String(name));
    if (!field || data.IsEmpty())
        return QString();
    return field->DisplayText();
}

// Uses the same empty rule as currentText, but reads the value as a float and formats it with the
// shared amount format, so every total label looks alike.
QString currentAmount(const Dataset &data, const char *name)
{
    const Field *field = data.FindField(QLatin1String(name));
    if (!field || data.IsEmpty())
        return QString();
    return FormatFloat(kAmountFormat, field->AsFloat());
}

}  // namespace

// Order matters here: declareColumns binds the grid that buildLayout creates, and the filter can
// only be installed once that grid exists.
Tayrinti_fatura::Tayrinti_fatura(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ayrinti_fatura"));
    setWindowTitle(QStringLiteral("Evrak Ayrıntısı"));
    buildLayout();
    declareColumns();
    cxGrid2->installEventFilter(this);
    connect(Kapat, &QPushButton::clicked, this, &Tayrinti_fatura::KapatClick);
    connect(Button2, &QPushButton::clicked, this, &Tayrinti_fatura::Button2Click);
}

Tayrinti_fatura::~Tayrinti_fatura()
{
    // The grid outlives the dataset member; it must let go of it first.
    cxGrid2->setDataset(nullptr);
}

// The grid takes all spare height; below it, one row holds the document details, the totals and a
// column of buttons, in that order.
void Tayrinti_fatura::buildLayout()
{
    auto *layout = new QVBoxLayout(this);
    cxGrid2 = new DataGrid(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    layout->addWidget(cxGrid2, 1);

    auto *bottom = new QWidget(this);
    auto *row = new QHBoxLayout(bottom);
    row->setContentsMargins(0, 0, 0, 0);

    GroupBox1 = new QGroupBox(QStringLiteral("Evrak Bilgileri"), bottom);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *info = new QFormLayout(GroupBox1);
    info->setVerticalSpacing(2);
    // Each call adds a caption and an empty value label to the form and returns the label, so the
    // caller can keep it in its member.
    const auto infoRow = [&](const QString &caption, const char *name) {
        QLabel *value = valueLabel(GroupBox1, name);
        info->addRow(caption, value);
        return value;
    };
    _tarih = infoRow(QStringLiteral("Tarih:"), "_tarih");
    _evrakcinsi = infoRow(QStringLiteral("Evrak Cinsi:"), "_evrakcinsi");
    _saticiadi = infoRow(QStringLiteral("Temsilci:"), "_saticiadi");
    _evrakno = infoRow(QStringLiteral("Evrak No:"), "_evrakno");
    _vadegun = infoRow(QStringLiteral("Vade (Gün):"), "_vadegun");
    // Stretch 1 gives any extra width to the details box, while the totals box keeps its own size.
    row->addWidget(GroupBox1, 1);

    GroupBox2 = new QGroupBox(QStringLiteral("Tutar"), bottom);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setMinimumWidth(287);
    auto *totals = new QGridLayout(GroupBox2);
    totals->setVerticalSpacing(2);
    // AddTotalRows creates the five total labels inside the grid layout; they are copied into
    // members so FillDocumentInfo can write to them later.
    const TotalLabels labels = AddTotalRows(totals, GroupBox2);
    aratoplaml = labels.aratoplaml;
    indiriml = labels.indiriml;
    nettutarl = labels.nettutarl;
    vergil = labels.vergil;
    geneltoplaml = labels.geneltoplaml;
    row->addWidget(GroupBox2);

    auto *buttons = new QVBoxLayout;
    Kapat = new QPushButton(QStringLiteral("Kapat"), bottom);
    Kapat->setObjectName(QStringLiteral("Kapat"));
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), bottom);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Turning auto-default off stops Enter, for example when pressed during an incremental search
    // in the grid, from triggering Kapat or the Excel button in this dialog.
    for (QPushButton *b : {Kapat, Button2}) {
        b->setMinimumSize(140, 40);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // The stretch keeps both buttons at the top of their column instead of spreading them over its
    // height.
    buttons->addStretch(1);
    row->addLayout(buttons);
    layout->addWidget(bottom);
}

void Tayrinti_fatura::declareColumns()
{
    DataGrid &g = *cxGrid2;
    // The grid reads its rows straight from the `fatura` member, which is why the destructor
    // detaches it again.
    g.setDataset(&fatura);
    g.setIncrementalSearch(true);
    g.setRowHeight(40);
    g.setHeaderHeight(40);
    // Shown columns share the width; "offered" ones start hidden but are in the chooser.
    g.addColumns({
        {"OEMNO", "Oem No", 2, true, true},
        {"STOKADI", "Açıklama", 3, true, true},
        {"FINISHKOD", "Finish Kod", 2, true, true},
        {"MARKA", "Marka", 1, true, true},
        {"MODEL", "Model", 1, true, true},
        {"ANAGRUP", "Ana Grup", 1, true, true},
        {"OZELKOD", "Özel Kod", 1, false, true},
        {"BIRIM", "Birim", 1, true, true},
        {"BARKOD", "Barkod", 2, false, true},
        {"STOKHAR_HAREKETTARIHI", "Tarih", 1, false, true},
        {"STOKHAR_HAREKETTIPI2", "Türü", 1, false, true},
        {"EVRAKNO", "Evrak No", 1, false, true},
        {"STOKHAR_MIKTAR", "Miktar", 1, true, true},
        {"STOKHAR_TLBIRIMFIYATI", "Birim Fiyat", 1, true, true},
        {"STOKHAR_TLVERGI", "Vergi", 1, false, true},
        {"STOKHAR_TLTUTAR", "Tutar", 1, true, true},
        {"STOKHAR_INDIRIM1", "%İnd1 ", 1, true, true},
        {"STOKHAR_INDIRIM2", "%İnd2", 1, true, true},
        {"STOKHAR_INDIRIM3", "%İnd3", 1, false, false},
        {"STOKHAR_INDIRIM4", "%İnd4", 1, false, false},
        {"STOKHAR_INDIRIM5", "%İnd5", 1, false, false},
        {"STOKHAR_INDIRIM6", "%İnd6", 1, false, false},
        {"STOKHAR_INDIRIM7", "%İnd7", 1, false, false},
        {"STOKHAR_INDIRIM8", "%İnd8", 1, false, false},
        {"STOKHAR_DOVIZBIRIMFIYATI", "Döviz Birim Fiyat", 1, false, false},
        {"STOKHAR_DOVIZVERGI", "Döviz Vergi", 1, false, false},
        {"STOKHAR_DOVIZTUTAR", "Döviz Tutar", 1, false, false},
        {"IRSALIYEEVRAKNO", "İrsaliye No", 1, false, true},
        {"STOKHAR_IRSTARIHI", "İrsaliye Tarihi", 1, false, true},
        {"KDV", "Kdv", 1, true, true},
        {"STOKHAR_PARTI", "Parti", 1, false, false},
        {"STOKHAR_BEDEN", "Beden", 1, false, false},
        {"STOKHAR_RENK", "Renk", 1, false, false},
        {"SATIRACIKLMASI", "Açıklama", 1, false, true},
        {"STOKHAR_TOPLAMINDIRIM", "İndirim Tutarı", 1, true, true},
        {"STOKHAR_MASRAF1", "%Masraf1", 1, false, false},
        {"STOKHAR_MASRAF2", "%Masraf2", 1, false, false},
        {"STOKHAR_TOPLAMMASRAF", "Masraf Toplamı", 1, true, true},
        {"STOKHAR_DOVIZTOPLAMINDIRIM", "Döviz İndirim Tutar", 1, false, false},
        {"STOKHAR_DOVIZTOPLAMMASRAF", "Döviz Masraf Tutarı", 1, false, false},
        {"STOKHAR_SAAT", "Saat", 1, false, true},
        {"STOKHAR_NETTLBIRIMFIYATI", "Net Birim Fiyat", 2, true, true},
        {"STOKHAR_NETDOVIZBIRIMFIYATI", "Net Döviz Birim Fiyat", 1, false, false},
        {"STOKHAR_NETTLTUTAR", "Net Tutar", 1, true, true},
        {"STOKHAR_NETDOVIZTUTAR", "Net Döviz Tutar", 1, false, false},
        {"STOKHAR_KURTL", "KurTL", 1, false, false},
        {"STOKHAR_VADE", "Vade(Gün)", 1, false, true},
        {"SIPARISTIPI", "", 1, false, false},
        {"SIPARISEVRAKNO", "Sipariş EvrakNo", 1, false, true},
        {"SIPARISTARIHI", "Sipariş Tarihi", 1, false, true},
        {"IRSALIYETIPINO", "", 1, false, false},
        {"IRSALIYETIP2", "İrsaliye Tipi", 1, false, true},
        {"STOKCARIKOD", "", 1, false, false},
        {"SUBE_NO", "", 1, false, false},
        {"STOKHAR_CARINO", "", 1, false, false},
        {"KUR_KURSIMGE", "", 1, false, false},
        {"SATICIADI", "Satıcısı", 1, false, false},
        {"URETICIKODU", "", 1, false, false},
        {"DPKOD", "", 1, false, false},
        {"ENADI", "", 1, false, false},
        {"PKOD", "", 1, false, false},
        {"BELGENO", "", 1, false, false},
        {"IDNO", "", 1, false, false},
    });
    // The footer shows how many lines there are, counted on OEMNO, and the total quantity.
    g.addSummary(SummaryKind::Count, QStringLiteral("OEMNO"));
    g.addSummary(SummaryKind::Sum, QStringLiteral("STOKHAR_MIKTAR"));
    g.setFooterVisible(true);
}

// Columns are best-fitted before FillDocumentInfo resizes the window; that later resize can reach
// eventFilter, which may spread the columns out again by weight.
void Tayrinti_fatura::EnIyile()
{
    cxGrid2->bestFit();
    FillDocumentInfo();
}

void Tayrinti_fatura::FillDocumentInfo()
{
    // Either answer may be missing (its connection did not open) or without rows: the labels
    // then stay empty instead of failing.
    aratoplaml->setText(currentAmount(alt, "TOPLAM"));
    indiriml->setText(currentAmount(alt, "TOPLAMINDIRIM"));
    nettutarl->setText(currentAmount(alt, "MATRAH"));
    geneltoplaml->setText(currentAmount(alt, "KDVDAHIL"));
    vergil->setText(currentAmount(alt, "KDVTUTAR"));

    _tarih->setText(currentText(fatura, "STOKHAR_HAREKETTARIHI"));
    _evrakcinsi->setText(currentText(fatura, "STOKHAR_HAREKETTIPI2"));
    _saticiadi->setText(currentText(fatura, "SATICIADI"));
    _evrakno->setText(currentText(fatura, "EVRAKNO"));
    _vadegun->setText(currentText(fatura, "STOKHAR_VADE"));

    // The window opens on the opener's screen when there is an opener, otherwise on its own
    // screen; if neither gives a screen, a 1280 by 1024 area is assumed.
    const QScreen *s = parentWidget() ? parentWidget()->screen() : screen();
    const QRect area = s ? s->geometry() : QRect(0, 0, 1280, 1024);
    // The window leaves 40 pixels at each side and 150 in all vertically, and is centred top to
    // bottom: on a 1920 by 1080 screen it becomes 1840 by 930, placed at left+40, top+75.
    resize(area.width() - 80, area.height() - 150);
    move(area.left() + 40, area.top() + (area.height() - height()) / 2);

    SetFloatDisplayFormats(fatura);
}

// Closing rejects the dialog, so exec() returns QDialog::Rejected.
void Tayrinti_fatura::KapatClick()
{
    reject();
}

// The grid itself is handed over, not the dataset, so the export works from what the grid holds.
void Tayrinti_fatura::Button2Click()
{
    ExcelSaver::save(*cxGrid2, this);
}

bool Tayrinti_fatura::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the grid are handled here; any other event or watched object passes straight
    // through.
    if (watched == cxGrid2 && event->type() == QEvent::Resize) {
        // The lines share the width while every column keeps what it needs; on a narrower
        // screen they keep their best widths and the grid scrolls.
        int needed = 0;
        for (int width : cxGrid2->minimumWidths())
            needed += width;
        // The inner view is resized after this event: judge by the grid's new width, less
        // the row indicator and a scroll bar.
        const int room = static_cast<QResizeEvent *>(event)->size().width() - 32;
        // For example, minimum widths adding up to 900 in a grid resized to 1000 leave room 968,
        // so the columns share the width by weight; at 920 wide the room is 888, so best fit
        // applies and the grid scrolls.
        if (needed <= room)
            cxGrid2->fitColumnsByWeight();
        else
            cxGrid2->bestFit();
    }
    // The filter never consumes the event, so the grid still receives the resize and lays itself
    // out.
    return QDialog::eventFilter(watched, event);
}
