/*
 * Shows the rows of one collection document from `TAH` in a grid, with Excel export and a PDF
 * download for `sirano` once the PDF button is made visible. The constructor builds everything and
 * binds the grid to `TAH`; EnIyile only sets the float display formats. The PDF button's click
 * runs inside RunReportingErrors, so an exception escaping belgeyazClick goes there instead of
 * into the event loop.
 */
#include "ayrinti_tahsilatu.h"

#include "datagrid.h"
#include "dialogs.h"
#include "excelsaver.h"
#include "proxim.h"
#include "receiptfile.h"
#include "serverconnection.h"
#include "utils.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QUrl>
#include <QVBoxLayout>

Tayrinti_tahsilat::Tayrinti_tahsilat(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("ayrinti_tahsilat"));
    setWindowTitle(QStringLiteral("Evrak Ayrıntı"));
    resize(1000, 300);
    auto *layout = new QVBoxLayout(this);
    cxGrid2 = new DataGrid(this);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    layout->addWidget(cxGrid2, 1);

    auto *buttons = new QHBoxLayout;
    Kapat = new QPushButton(QStringLiteral("Kapat"), this);
    Kapat->setObjectName(QStringLiteral("Kapat"));
    Button2 = new QPushButton(QStringLiteral("Excel Kaydet"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    belgeyaz = new QPushButton(QStringLiteral("PDF Al"), this);
    belgeyaz->setObjectName(QStringLiteral("belgeyaz"));
    // The button starts hidden, and a hidden widget takes no room in the row until something shows
    // it.
    belgeyaz->hide();
    buttons->addStretch(1);
    // After the stretch, the buttons sit at the right edge, with Kapat last.
    for (QPushButton *b : {belgeyaz, Button2, Kapat}) {
        b->setMinimumSize(140, 40);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    DataGrid &g = *cxGrid2;
    g.setDataset(&TAH);
    g.setIncrementalSearch(true);
    // The headers show the field names, Turkish letters and a blank included.
    struct Column
    {
        const char16_t *field;
        int tag;
        bool visible, offered;
    };
    // The array is built once. Each entry's name serves as both the dataset field and the header;
    // its tag of 1 or 2 goes to setTag, followed by whether the column is visible and whether the
    // chooser offers it.
    static const Column columns[] = {
        {u"Tarih", 1, true, true},      {u"Türü", 1, true, true},
        {u"Cins", 1, true, true},       {u"EvrakNo", 1, false, true},
        {u"Vade", 1, true, true},       {u"Tutar", 1, true, true},
        {u"Kur", 1, false, false},      {u"KurTL", 1, false, false},
        {u"Açıklama", 2, true, true},   {u"Döviz Tutar", 1, false, false},
        {u"Ref", 1, false, true},       {u"Saat", 1, false, true},
    };
    for (const Column &c : columns)
        g.addColumn(QString::fromUtf16(c.field))
            .setTag(c.tag)
            .setVisible(c.visible)
            .setCustomizable(c.offered);
    g.setFooterVisible(true);

    connect(Kapat, &QPushButton::clicked, this, &Tayrinti_tahsilat::KapatClick);
    connect(Button2, &QPushButton::clicked, this, &Tayrinti_tahsilat::Button2Click);
    connect(belgeyaz, &QPushButton::clicked, this,
            [this] { RunReportingErrors([this] { belgeyazClick(); }); });
}

Tayrinti_tahsilat::~Tayrinti_tahsilat()
{
    cxGrid2->setDataset(nullptr);
}

void Tayrinti_tahsilat::EnIyile()
{
    SetFloatDisplayFormats(TAH);
}

void Tayrinti_tahsilat::KapatClick()
{
    reject();
}

void Tayrinti_tahsilat::Button2Click()
{
    ExcelSaver::save(*cxGrid2, this);
}

void Tayrinti_tahsilat::belgeyazClick()
{
    // Without a connection or a positive document number, the click does nothing.
    if (!con || sirano <= 0)
        return;
    const QString path = ReceiptFile::pathFor(sirano);
    con->Open();  // no retry; a failure reaches the error report
    // The guard is created only after Open succeeds, so Close runs on every later exit, exceptions
    // included, and never for a connection that failed to open.
    const auto close = qScopeGuard([this] { con->Close(); });
    bool saved = false;
    try {
        TServerMethods1Client proxy(con->DBXConnection());
        // The server returns the stream and writes its length into boy; save receives both and
        // reports whether the file was written.
        qint64 boy = 0;
        QIODevice *stream = proxy.SAnalPosPdfVer(sirano, boy);
        saved = ReceiptFile::save(stream, boy, path);
    } catch (const std::exception &) {
        // A failed download shows nothing; the earlier receipt stays.
    }
    if (saved)
        Platform::openSavedFile(path);
}
