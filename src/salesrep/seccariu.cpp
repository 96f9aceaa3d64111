/*
 * Lets a sales representative pick the customer account to act for, and fetch that account's
 * balances and reports. Choose wires in the connection and session and loads the order-state
 * counts before the window is shown. The window's list, CARILER, is filled from the server by
 * search text (the edit, or sBitBtn2) or by order-state number (the other filter buttons), and
 * then shown in cxGrid1. Focusing a row fills the detail panel. Seç writes the row's number, code
 * and name into the session and accepts. Every server call opens bag and closes it through a scope
 * guard, and each call gets its own copy of the session.
 */
#include "seccariu.h"

#include "artwork.h"
#include "bakiyesiparisleru.h"
#include "baglantiu.h"
#include "datagrid.h"
#include "datepicker.h"
#include "dialogs.h"
#include "hooks.h"
#include "numberformat.h"
#include "proxim.h"
#include "serverconnection.h"
#include "streamcopy.h"
#include "tarihsecu.h"
#include "uppercase.h"
#include "utils.h"
#include "wireerror.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

// State selects the icon, and each filter button uses the number it later requests in ShowStatus.
// Bold text at 1.3 times the default size keeps the count on the button readable.
QPushButton *filterButton(QWidget *parent, const char *name, const QString &hint, int state)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setMinimumSize(155, 60);
    b->setIcon(Artwork::orderStateIcon(state));
    b->setIconSize(QSize(32, 32));
    QFont f = b->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    b->setFont(f);
    return b;
}

// The report dates: one day (both dates the same) or a range. Nothing when "Tarih Seç" is
// left without "Seç".
std::optional<std::pair<double, double>> askReportDates(QWidget *owner, bool range)
{
    Ttarihsec dialog(owner);
    if (!range) {
        // In single-day mode the second picker is hidden, so the returned pair holds the same day
        // number twice.
        dialog.Label2->hide();
        dialog.DateTimePicker2->hide();
    }
    if (ExecModal(&dialog) != QDialog::Accepted)
        return std::nullopt;
    const double first = dateToDayNumber(dialog.date1());
    return std::make_pair(first, range ? dateToDayNumber(dialog.date2()) : first);
}

}  // namespace

Tseccari::Tseccari(QWidget *AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("seccari"));
    setWindowTitle(QStringLiteral("Cari Seçimi"));
    resize(1200, 700);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto *buttons = new QHBoxLayout;
    sBitBtn2 = filterButton(top, "sBitBtn2", QStringLiteral("Tüm Carileri Listeler"), 0);
    sepettus = filterButton(
        top, "sepettus", QStringLiteral("Sipariş sepetinde \r\nstok olan carileri listeler."), 1);
    alinditus =
        filterButton(top, "alinditus", QStringLiteral("Yeni Alınan \r\nSiparişleri Listeler"), 2);
    onaylanditus = filterButton(top, "onaylanditus", QStringLiteral("Onaylanan Siparişler"), 3);
    goruldutus = filterButton(top, "goruldutus", QStringLiteral("Görülen Siparişler"), 4);
    // The Görüldü button shows 0 until TusSonuclari writes the server's counts.
    goruldutus->setText(QStringLiteral("0"));
    parcalihazirlandi =
        filterButton(top, "parcalihazirlandi", QStringLiteral("Eksik Hazırlanan siparişler"), 5);
    hazirlanditus =
        filterButton(top, "hazirlanditus", QStringLiteral("Hazırlanan Siparişler"), 6);
    sevktus = filterButton(top, "sevktus", QStringLiteral("Sevk Edilen Siparişler"), 7);
    for (QPushButton *b : {sBitBtn2, sepettus, alinditus, onaylanditus, goruldutus,
                           parcalihazirlandi, hazirlanditus, sevktus})
        buttons->addWidget(b);
    buttons->addStretch(1);
    NEdit1 = new QLineEdit(top);
    NEdit1->setObjectName(QStringLiteral("NEdit1"));
    ForceUpperCase(NEdit1);
    // The window filters the edit's key presses so that Enter searches instead of triggering a
    // button.
    NEdit1->installEventFilter(this);
    durum = new QLabel(top);
    durum->setObjectName(QStringLiteral("durum"));
    durum->setStyleSheet(QStringLiteral("color: #b00000;"));
    durum->hide();
    auto *topLayout = new QVBoxLayout(top);
    topLayout->addLayout(buttons);
    topLayout->addWidget(NEdit1);
    topLayout->addWidget(durum);

    auto *splitter = new QSplitter(this);
    splitter->setObjectName(QStringLiteral("cxSplitter1"));
    cxGrid1 = new DataGrid(splitter);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    GroupBox1 = new QGroupBox(QStringLiteral("Cari Bilgileri"), splitter);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *form = new QFormLayout(GroupBox1);
    // A row with an empty caption carries no label and sits under the labelled row before it, as
    // adres2 and ilce do under Adres.
    const auto value = [&](const char *name, const QString &caption) {
        auto *l = new QLabel(GroupBox1);
        l->setObjectName(QLatin1String(name));
        l->setWordWrap(true);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (!caption.isEmpty())
            form->addRow(caption, l);
        else
            form->addRow(QString(), l);
        return l;
    };
    carikod = value("carikod", QStringLiteral("CariKod:"));
    cariadi = value("cariadi", QStringLiteral("Cari Adı:"));
    yetkili = value("yetkili", QStringLiteral("Yetkili:"));
    ozelkod = value("ozelkod", QStringLiteral("Özel Kod:"));
    anagrup = value("anagrup", QStringLiteral("Ana Grup:"));
    altgrup = value("altgrup", QStringLiteral("Alt Grup:"));
    adres1 = value("adres1", QStringLiteral("Adres:"));
    adres2 = value("adres2", QString());
    ilce = value("ilce", QString());
    vergi = value("vergi", QStringLiteral("Vergi D.:"));
    telefon1 = value("telefon1", QStringLiteral("Telefon:"));
    telefon2 = value("telefon2", QString());
    fax1 = value("fax1", QStringLiteral("Fax:"));
    fax2 = value("fax2", QString());
    gsm = value("gsm", QStringLiteral("Gsm:"));
    email = value("email", QStringLiteral("E-mail:"));
    indirim = value("indirim", QStringLiteral("İndirim %:"));
    vade = value("vade", QStringLiteral("Vade (Gün):"));
    bakiye = value("bakiye", QStringLiteral("Bakiye:"));
    // Hidden until a row is focused: it must come back at a readable width.
    GroupBox1->setMinimumWidth(340);
    GroupBox1->hide();
    splitter->setChildrenCollapsible(false);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel2"));
    auto *row = new QHBoxLayout(bottom);
    Button1 = new QPushButton(QStringLiteral("Seç"), bottom);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumSize(140, 40);
    Button2 = new QPushButton(QStringLiteral("Vazgeç"), bottom);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setMinimumSize(140, 40);
    row->addWidget(Button1);
    row->addStretch(1);
    row->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(splitter, 1);
    layout->addWidget(bottom);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    const auto item = [this](const char *name, const QString &text) {
        QAction *a = PopupMenu1->addAction(text);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    C1 = item("C1", QStringLiteral("Cari Özeti Göster"));
    PopupMenu1->addSeparator();
    B1 = item("B1", QStringLiteral("Bakiyelerini Göster"));
    PopupMenu1->addSeparator();
    CariAlSatTablosuSatcl1 =
        item("CariAlSatTablosuSatcl1", QStringLiteral("Cari Alış Satış Tablosu (Satıcılı)"));
    CariTopluAlacakVadeleri1 =
        item("CariTopluAlacakVadeleri1", QStringLiteral("Cari Toplu Alacak Vadeleri"));

    declareColumns();

    connect(sBitBtn2, &QPushButton::clicked, this, &Tseccari::sBitBtn2Click);
    connect(sepettus, &QPushButton::clicked, this, &Tseccari::sepettusClick);
    connect(alinditus, &QPushButton::clicked, this, &Tseccari::alinditusClick);
    connect(onaylanditus, &QPushButton::clicked, this, &Tseccari::onaylanditusClick);
    connect(goruldutus, &QPushButton::clicked, this, &Tseccari::goruldutusClick);
    connect(parcalihazirlandi, &QPushButton::clicked, this, &Tseccari::parcalihazirlandiClick);
    connect(hazirlanditus, &QPushButton::clicked, this, &Tseccari::hazirlanditusClick);
    connect(sevktus, &QPushButton::clicked, this, &Tseccari::sevktusClick);
    connect(cxGrid1, &DataGrid::FocusedRecordChanged, this,
            &Tseccari::cxGrid1DBTableView1FocusedRecordChanged);
    connect(cxGrid1, &DataGrid::recordDoubleClicked, this, [this] { TakeFocusedCustomer(); });
    connect(Button1, &QPushButton::clicked, this, &Tseccari::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tseccari::Button2Click);
    connect(B1, &QAction::triggered, this, &Tseccari::B1Click);
    connect(C1, &QAction::triggered, this, &Tseccari::C1Click);
    connect(CariAlSatTablosuSatcl1, &QAction::triggered, this,
            &Tseccari::CariAlSatTablosuSatcl1Click);
    connect(CariTopluAlacakVadeleri1, &QAction::triggered, this,
            &Tseccari::CariTopluAlacakVadeleri1Click);
}

Tseccari::~Tseccari()
{
    // Members such as CARILER are destroyed after this body runs, but the grid, as a child widget,
    // is deleted later by QDialog. Detaching it first keeps it from referring to a dataset that no
    // longer exists.
    cxGrid1->setDataset(nullptr);
}

CustomerChoice Tseccari::Choose(QWidget *owner, ServerConnection &connection,
                                TSonucBilgisi &session)
{
    Tseccari window(owner);
    window.bag = &connection;
    window.bilgim = &session;
    bool counted = false;
    // Both counts must load. On any error the window is never shown and the caller gets NotLoaded,
    // with bag and bilgim required to be set before this point.
    RunReportingErrors([&] {
        window.SepetSayisiYaz();
        window.TusSonuclari();
        counted = true;
    });
    if (!counted)
        return CustomerChoice::NotLoaded;
    return ExecModal(&window) == QDialog::Accepted ? CustomerChoice::Chosen
                                                   : CustomerChoice::Cancelled;
}

void Tseccari::declareColumns()
{
    DataGrid &g = *cxGrid1;
    // The grid shows CARILER directly, so every Assign to CARILER changes what the grid lists.
    g.setDataset(&CARILER);
    g.setIncrementalSearch(true);
    g.setFilterButtonsVisible(true);
    g.setPopupMenu(PopupMenu1);
    // No captions: the header shows the field names.
    g.addColumns({
        {"CARINO", "Cari No", 1, false, true, 84},
        {"CARIKOD", "Cari Kod", 1, true, true, 204},
        {"CARIADI", "Cari Adı", 1, true, true, 404},
        {"SATICISI", "Satıcısı", 1, true, true},
        {"TLBAKIYE", "Bakiye", 1, true, true, 84},
        {"DURUM", "Durum", 1, true, true, 90},
        {"OZELKOD", "Özel Kod", 1, false, true, 204},
        {"KOD1", "Kod 1", 1, false, true, 404},
        {"KOD2", "Kod 2", 1, false, true, 404},
        {"KOD3", "Kod 3", 1, false, true, 404},
        {"KOD4", "Kod 4", 1, false, true, 404},
        {"KOD5", "Kod 5", 1, false, true, 404},
        {"TEL1", "Telefon 1", 1, false, true, 204},
        {"TEL2", "Telefon 2", 1, false, true, 204},
        {"ILCE", "İlçe", 1, false, true, 204},
        {"IL", "İl", 1, false, true, 244},
        {"GSM", "GSM", 1, false, true, 204},
        {"SEPET", "Sepet", 1, true, true, 84},
        {"YETKILI", "Yetkili", 1, false, true, 404},
        {"INDIRIM", "İndirim", 1, false, true, 84},
        {"VADE", "Vade", 1, false, true, 84},
        {"VADEKONTROLGUN", "Vade Kontrol Gün", 1, false, true, 84},
        {"VADEKONTROLAY", "Vade Kontrol Ay", 1, false, true, 84},
        {"VERGIDAIRESI", "Vergi Dairesi", 1, false, true, 204},
        {"VERGINO", "Vergi No", 1, false, true, 204},
        {"ADRES1", "Adres 1", 1, false, true, 404},
        {"ADRES2", "Adres 2", 1, false, true, 404},
        {"ANAGRUP", "Ana Grup", 1, false, true, 204},
        {"ALTGRUP", "Alt Grup", 1, false, true, 204},
        {"FAX1", "Faks 1", 1, false, true, 204},
        {"FAX2", "Faks 2", 1, false, true, 204},
        {"EMAIL", "E-posta", 1, false, true, 404},
        {"ALINDI", "Alındı", 1, true, true},
        {"ONAYLANDI", "Onaylandı", 1, true, true},
        {"GORULDU", "Görüldü", 1, true, true},
        {"HAZIRLANDI", "Hazırlandı", 1, true, true},
        {"PARCALIHAZIRLANDI", "Parçalı Hazırlandı", 1, true, true},
    });
    // The footer counts the listed customers by their CARIKOD values.
    g.addSummary(SummaryKind::Count, QStringLiteral("CARIKOD"));
}

void Tseccari::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The geometry is set only on the first show. A later show keeps whatever size the user gave
    // the window.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void Tseccari::FormShow()
{
    const QScreen *screen = this->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1400, 900);
    // The window fills the available area less 50 pixels on each side. A 1920×1040 area gives a
    // window of 1820×940 at (50,50), and with no screen the fallback gives 1300×800.
    setGeometry(area.left() + 50, area.top() + 50, area.width() - 100, area.height() - 100);
}

TSonucBilgisi *Tseccari::sessionCopy() const
{
    // Each server call receives its own heap copy, because the proxy takes ownership of the object
    // it is passed.
    auto copy = std::make_unique<TSonucBilgisi>();
    copy->Kopyala(*bilgim);
    return copy.release();  // the proxy takes it
}

void Tseccari::SepetSayisiYaz()
{
    bag->Open();
    const auto close = qScopeGuard([this] { bag->Close(); });
    TServerMethods1Client proxy(bag->DBXConnection());
    const int count = proxy.SepetSayisi(sessionCopy());
    // A count of zero or less leaves the basket button without text.
    sepettus->setText(count < 1 ? QString() : QString::number(count));
}

void Tseccari::TusSonuclari()
{
    bag->Open();
    const auto close = qScopeGuard([this] { bag->Close(); });
    TServerMethods1Client proxy(bag->DBXConnection());
    const TTusSonuclari *counts = proxy.TusSonuclariVer(sessionCopy());
    // A missing answer throws, which makes Choose return NotLoaded.
    if (!counts)
        throw std::runtime_error("Sunucu sipariş durumlarının sayılarını göndermedi.");
    alinditus->setText(QString::number(counts->Alindi()));
    onaylanditus->setText(QString::number(counts->Onaylandi()));
    goruldutus->setText(QString::number(counts->Goruldu()));
    parcalihazirlandi->setText(QString::number(counts->ParcaliHazirlandi()));
    hazirlanditus->setText(QString::number(counts->Hazirlandi()));
    sevktus->setText(QString::number(counts->SevkEdildi()));
}

template <typename Call> void Tseccari::Load(Call &&call)
{
    // The answer is read whole before it replaces the list: a failed call leaves the
    // previous rows, and the status line says that they do not answer this request.
    Dataset fresh;
    try {
        bag->Open();
        // The guard closes the connection when this block ends, before the catch handler runs on
        // an error.
        const auto close = qScopeGuard([this] { bag->Close(); });
        TServerMethods1Client proxy(bag->DBXConnection());
        DbxReader *rows = call(proxy);
        if (!rows)
            throw std::runtime_error("Sunucu cari listesi göndermedi.");
        rows->CopyTo(fresh);
    } catch (...) {
        durum->setText(QStringLiteral("Liste yenilenemedi; gösterilen liste önceki sorgunun "
                                      "sonucudur."));
        durum->show();
        // Rethrowing lets the caller's RunReportingErrors report the error, and it skips
        // AfterLoad.
        throw;
    }
    durum->hide();
    // The grid's updates are paused while its rows are replaced, then resumed.
    CARILER.DisableControls();
    CARILER.Assign(fresh);
    SetFloatDisplayFormats(CARILER);
    CARILER.EnableControls();
}

void Tseccari::SearchCustomers(const QString &aranan)
{
    // The search text is captured by reference; it lives for the whole of Load because Load runs
    // the lambda before returning.
    Load([&](TServerMethods1Client &proxy) { return proxy.CariAra(sessionCopy(), aranan); });
}

void Tseccari::ListCustomersByStatus(int n)
{
    // N is the order-state number of the pressed button, from 1 for basket to 7 for shipped.
    Load([&](TServerMethods1Client &proxy) { return proxy.CariSepetVer(sessionCopy(), n); });
}

void Tseccari::AfterLoad()
{
    cxGrid1->bestFit();
    // With an empty list nothing is focused, and the call below hides the detail panel.
    if (CARILER.RecordCount() > 0)
        cxGrid1->setFocusedRecord(0);
    // Called directly so the detail panel matches the new rows even when the focused index did not
    // change, for example row 0 before and after.
    cxGrid1DBTableView1FocusedRecordChanged(cxGrid1->focusedRecord());
}

QString Tseccari::NormalizeSearchText(const QString &text)
{
    QString out = text;
    // Dotless ı becomes i and outer blanks are removed, so " ılık " searches for "ilik".
    out.replace(u'ı', u'i');
    return out.trimmed();
}

void Tseccari::SearchFromEdit()
{
    // The edit gets its selection and focus back even when the search throws.
    const auto focusEdit = qScopeGuard([this] {
        NEdit1->selectAll();
        NEdit1->setFocus();
    });
    SearchCustomers(NormalizeSearchText(NEdit1->text()));
    AfterLoad();
}

void Tseccari::NEdit1KeyDown(QKeyEvent *key)
{
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        RunReportingErrors([this] { SearchFromEdit(); });
}

bool Tseccari::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == NEdit1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            NEdit1KeyDown(key);
            // Consuming the event keeps Enter from also reaching the dialog.
            return true;  // Enter must not press the default button
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tseccari::sBitBtn2Click()
{
    // With the edit cleared, the search runs with empty text, which this button's tooltip
    // describes as listing all customers.
    NEdit1->clear();
    RunReportingErrors([this] { SearchFromEdit(); });
}

void Tseccari::ShowStatus(int n)
{
    RunReportingErrors([this, n] {
        ListCustomersByStatus(n);
        AfterLoad();
    });
}

void Tseccari::sepettusClick()
{
    ShowStatus(1);
    // Unlike the other status buttons, the basket button hands focus back to the search edit.
    NEdit1->selectAll();
    NEdit1->setFocus();
}

void Tseccari::alinditusClick()
{
    ShowStatus(2);
}

void Tseccari::onaylanditusClick()
{
    ShowStatus(3);
}

void Tseccari::goruldutusClick()
{
    ShowStatus(4);
}

void Tseccari::parcalihazirlandiClick()
{
    ShowStatus(5);
}

void Tseccari::hazirlanditusClick()
{
    ShowStatus(6);
}

void Tseccari::sevktusClick()
{
    ShowStatus(7);
}

void Tseccari::cxGrid1DBTableView1FocusedRecordChanged(int record)
{
    // Any index outside the list, including -1 when nothing is focused, hides the detail panel.
    if (record < 0 || record >= CARILER.RecordCount()) {
        GroupBox1->hide();
        return;
    }
    // Moves the dataset's cursor, so the field reads below take this row's values.
    CARILER.SetRecNo(record);
    const auto text = [this](const char *field) {
        const Field *f = CARILER.FindField(QLatin1String(field));
        // A field the server did not send shows as empty text rather than failing.
        return f ? f->AsString() : QString();
    };
    carikod->setText(text("CARIKOD"));
    cariadi->setText(text("CARIADI"));
    yetkili->setText(text("YETKILI"));
    ozelkod->setText(text("OZELKOD"));
    anagrup->setText(text("ANAGRUP"));
    altgrup->setText(text("ALTGRUP"));
    adres1->setText(text("ADRES1"));
    adres2->setText(text("ADRES2"));
    ilce->setText(text("ILCE") + u'/' + text("IL"));
    vergi->setText(text("VERGIDAIRESI") + u'/' + text("VERGINO"));
    telefon1->setText(text("TEL1"));
    telefon2->setText(text("TEL2"));
    fax1->setText(text("FAX1"));
    fax2->setText(text("FAX2"));
    gsm->setText(text("GSM"));
    email->setText(text("EMAIL"));
    const Field *balance = CARILER.FindField(QStringLiteral("TLBAKIYE"));
    // The balance is formatted with kAmountFormat and followed by the row's DURUM text. A missing
    // TLBAKIYE field is shown as zero.
    bakiye->setText(FormatFloat(kAmountFormat, balance ? balance->AsFloat() : 0.0) + u' '
                    + text("DURUM"));
    vade->setText(text("VADE"));
    indirim->setText(text("INDIRIM"));
    GroupBox1->show();
}

void Tseccari::TakeFocusedCustomer()
{
    const int record = cxGrid1->focusedRecord();
    if (record < 0 || record >= CARILER.RecordCount())
        return;
    CARILER.SetRecNo(record);
    const int carino = CARILER.FieldByName(QStringLiteral("CARINO")).AsInteger();
    // A row without a positive customer number cannot be chosen; the window stays open.
    if (carino <= 0)
        return;
    bilgim->SetCARINO(carino);
    bilgim->Setcarikod(CARILER.FieldByName(QStringLiteral("CARIKOD")).AsString());
    bilgim->SetCariAdi(CARILER.FieldByName(QStringLiteral("CARIADI")).AsString());
    // The session now holds this customer, and Choose returns Chosen.
    done(QDialog::Accepted);
}

void Tseccari::Button1Click()
{
    TakeFocusedCustomer();
}

void Tseccari::Button2Click()
{
    // Vazgeç ends the whole process with exit code 0 instead of returning Cancelled to the caller.
    Platform::exitProcess(0);
    reject();  // reached only when a test observes the exit
}

int Tseccari::focusedRow()
{
    const int record = cxGrid1->focusedRecord();
    if (record < 0 || record >= CARILER.RecordCount())
        return -1;
    // The cursor is moved as well, so a caller that gets a non-negative result can read the row
    // with FieldByName.
    CARILER.SetRecNo(record);
    return record;
}

void Tseccari::B1Click()
{
    if (focusedRow() < 0)
        return;
    // A copy of the session with the row's customer number is used, so the balances window works
    // on that account while bilgim is left unchanged. It is declared before the window so it
    // outlives the window's pointer to it.
    TSonucBilgisi account;
    account.Kopyala(*bilgim);
    account.SetCARINO(CARILER.FieldByName(QStringLiteral("CARINO")).AsInteger());
    Tbakiyesiparisler window(this);
    window.bagim = bag;
    window.bilgi = &account;
    // This window offers the representative's columns as the main window's tab does.
    window.ApplyUserType(bilgim->MusteriTipi(), Tbakiyesiparisler::Placement::Tab);
    bool loaded = false;
    RunReportingErrors([&] {
        window.BakiyeAlalim();
        loaded = true;
    });
    // If the balances fail to load, the error has already been reported and the window is not
    // shown.
    if (!loaded)
        return;
    window.Goster();
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    ExecModal(&window);
}

QString Tseccari::ReportPath(int raporno, int carino)
{
    // The file name is the sum of the two numbers: report 6 for customer 120 is saved as
    // rapor126.pdf in the documents folder.
    return QDir(GetDocumentsFolder()).filePath(QStringLiteral("rapor%1.pdf").arg(raporno + carino));
}

bool Tseccari::FetchReportPdf(int raporno, int carino, double tarih1, double tarih2,
                              const QString &saticiadi)
{
    const QString path = ReportPath(raporno, carino);
    QFile::remove(path);  // an earlier report of the same name is never shown as this one
    bag->Open();          // a failure here reaches the error report
    const auto close = qScopeGuard([this] { bag->Close(); });
    bool saved = false;
    try {
        TServerMethods1Client proxy(bag->DBXConnection());
        qint64 size = 0;
        QIODevice *stream = proxy.RaporGetir(raporno, raporno, bilgim->Sirano(), carino,
                                             saticiadi, tarih1, tarih2, size);
        // Saved is true only when the stream was written to the path.
        saved = saveStreamResult(stream, size, path);
    } catch (const RemoteError &refusal) {
        // The server said why it will not make the report (an account not the caller's,
        // none chosen yet): the representative reads its reason.
        ShowWarningBox(QString::fromStdString(refusal.what()));
    } catch (const std::exception &) {
        // A broken transfer shows nothing: no file, no viewer, no message.
    }
    // Only a file this call wrote is opened, even if an old one could not be removed.
    if (saved)
        Platform::openSavedFile(path);
    return saved;
}

void Tseccari::C1Click()
{
    if (focusedRow() < 0)
        return;
    // The row's number must be read after focusedRow, which moved the cursor to that row.
    const int carino = CARILER.FieldByName(QStringLiteral("CARINO")).AsInteger();
    if (carino <= 0)
        return;
    const QString satici = CARILER.FieldByName(QStringLiteral("SATICISI")).AsString();
    const auto dates = askReportDates(this, false);
    if (!dates)
        return;
    // Report 6 covers one day for the focused row's customer and its seller.
    RunReportingErrors([&] { FetchReportPdf(6, carino, dates->first, dates->second, satici); });
}

void Tseccari::CariAlSatTablosuSatcl1Click()
{
    if (focusedRow() < 0)
        return;
    if (CARILER.FieldByName(QStringLiteral("CARINO")).AsInteger() <= 0)
        return;
    const QString satici = CARILER.FieldByName(QStringLiteral("SATICISI")).AsString();
    // Report 7 asks for a date range. The seller is still read from the focused row, even though
    // the account is taken from the session.
    const auto dates = askReportDates(this, true);
    if (!dates)
        return;
    // The table is of the account acted for, not of the focused row.
    RunReportingErrors([&] {
        FetchReportPdf(7, bilgim->CARINO(), dates->first, dates->second, satici);
    });
}

void Tseccari::CariTopluAlacakVadeleri1Click()
{
    const auto dates = askReportDates(this, false);
    if (!dates)
        return;
    // With MusteriTipi 1 the user's own name is sent as the seller; every other type sends ".".
    const QString satici = bilgim->MusteriTipi() == 1 ? bilgim->ADI() : QStringLiteral(".");
    // No row is needed here. Customer number 0 asks for all accounts, and the file is saved as
    // rapor6.pdf.
    RunReportingErrors([&] { FetchReportPdf(6, 0, dates->first, dates->second, satici); });
}
