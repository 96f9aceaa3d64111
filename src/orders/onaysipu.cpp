/*
 * The order confirmation dialog. It shows the user, the account and the total, plus a red message.
 * At construction it loads delivery modes and cargo types from the server into two exclusive radio
 * groups. Checking a cargo type reloads the combo of cargo companies through `bagc`, and picking a
 * company shows that company's warning text. "Evet" requires a delivery mode, a cargo type and a
 * company; it then stores their ids in `td`, `kt` and `KN` and accepts.
 */
#include "onaysipu.h"

#include "baglantiu.h"
#include "dialogs.h"
#include "openwithretry.h"
#include "proxim.h"
#include "serverconnection.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A radio group is a group box of radio buttons; each button's id in the QButtonGroup is
// the id the server attached to the item.
QGroupBox *makeRadioGroup(const char *name, const QString &caption, QButtonGroup *group,
                          QWidget *parent)
{
    // The box gets its own vertical layout here; addRadioItem later reaches that layout through
    // box->layout().
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    auto *layout = new QVBoxLayout(box);
    layout->setAlignment(Qt::AlignTop);
    // Exclusive grouping leaves at most one button checked, so checkedButton gives the single
    // choice or null.
    group->setExclusive(true);
    return box;
}

void addRadioItem(QGroupBox *box, QButtonGroup *group, const QString &text, int id)
{
    auto *button = new QRadioButton(text, box);
    box->layout()->addWidget(button);
    group->addButton(button, id);
}

void clearRadioItems(QButtonGroup *group)
{
    // The loop walks a copy of the list taken before any removal. Deleting each button also takes
    // it out of the box's layout.
    const QList<QAbstractButton *> buttons = group->buttons();
    for (QAbstractButton *button : buttons) {
        group->removeButton(button);
        delete button;
    }
}

void setRadioItemIndex(QButtonGroup *group, int index)
{
    const QList<QAbstractButton *> buttons = group->buttons();
    // An index outside the list, for example on an empty group, leaves nothing checked.
    if (index >= 0 && index < buttons.size())
        buttons.at(index)->setChecked(true);
}

// Fills a radio group from a table whose column 0 is the id and column 1 the name.
void fillRadioGroup(QGroupBox *box, QButtonGroup *group, DbxReader *rows)
{
    // Old items are removed before the null check, so a missing reader leaves an empty group
    // rather than stale choices.
    clearRadioItems(group);
    if (!rows)
        return;
    // This exception is not caught anywhere in this file, so during construction it leaves the
    // TONAYSIP constructor.
    if (rows->ColumnCount() < 2)
        throw std::runtime_error("The server's list has fewer than two columns");
    while (rows->Next())
        addRadioItem(box, group, rows->Value(1).toString(), rows->Value(0).toInt());
}

void warn(const QString &text)
{
    ShowMessageDialog(text, MsgDlgType::Warning, {MsgDlgBtn::OK}, MsgDlgBtn::OK);
}

QLabel *makeLabel(const char *name, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Texts come from the server and the session; never read them as markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    return label;
}

QFont fixedPitch(QFont font)
{
    font.setFamily(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

}  // namespace

TONAYSIP::TONAYSIP(QWidget *AOwner, ServerConnection *_c, const QString &mesaj,
                   const TSonucBilgisi *_sbilgi, const QString &_toplam)
    : QDialog(AOwner),
      bagc(_c),
      sbilgi(_sbilgi),
      toplam(_toplam),
      m_teslimGroup(new QButtonGroup(this)),
      m_kargoGroup(new QButtonGroup(this))
{
    buildLayout();
    Label3->setText(mesaj);
    // Without a session record, the user and account names are shown empty.
    const QString adi = sbilgi ? sbilgi->ADI() : QString();
    const QString cariAdi = sbilgi ? sbilgi->CariAdi() : QString();
    // The captions are padded to the same width and Label2 uses a fixed-pitch font, so the three
    // values line up under each other.
    Label2->setText(QStringLiteral("Kullanıcı: ") + adi + QStringLiteral("\r\n")
                    + QStringLiteral("Cari     : ") + cariAdi + QStringLiteral("\r\n")
                    + QStringLiteral("Tutar    : ") + toplam);
    // Loading runs after buildLayout because it fills the group boxes that buildLayout creates.
    LoadDeliveryAndCargoTypes();
}

TONAYSIP::~TONAYSIP() = default;

void TONAYSIP::buildLayout()
{
    setObjectName(QStringLiteral("ONAYSIP"));
    setWindowTitle(QStringLiteral("Sipariş Onay"));
    setWindowFlags(kToolWindowFlags);
    resize(894, 526);

    auto *band = new QWidget(this);
    band->setFixedHeight(171);
    auto *bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(0, 0, 0, 0);

    teslimbox = makeRadioGroup("teslimbox", QStringLiteral("Teslim Durumu"), m_teslimGroup, band);
    // The design's widths, grown to the captions the server sends in this platform's fonts.
    teslimbox->setMinimumWidth(135);
    teslimbox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    boxkargo = makeRadioGroup("boxkargo", QStringLiteral("Kargo Türleri"), m_kargoGroup, band);
    boxkargo->setMinimumWidth(208);
    boxkargo->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);

    GroupBox1 = new QGroupBox(QStringLiteral("Kargo"), band);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFixedWidth(224);
    auto *kargoLayout = new QVBoxLayout(GroupBox1);
    kargocombo = new QComboBox(GroupBox1);  // not editable: pick only
    kargocombo->setObjectName(QStringLiteral("kargocombo"));
    uyarikargo = new QLabel(GroupBox1);
    uyarikargo->setObjectName(QStringLiteral("uyarikargo"));
    uyarikargo->setTextFormat(Qt::PlainText);
    uyarikargo->setWordWrap(true);
    uyarikargo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    uyarikargo->setFixedSize(210, 59);
    kargoLayout->addWidget(kargocombo);
    kargoLayout->addWidget(uyarikargo);
    kargoLayout->addStretch();

    GroupBox2 = new QGroupBox(QStringLiteral("Mesaj"), band);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *mesajLayout = new QVBoxLayout(GroupBox2);
    aciklamagir = new QPlainTextEdit(GroupBox2);
    aciklamagir->setObjectName(QStringLiteral("aciklamagir"));
    QPalette memoPalette = aciklamagir->palette();
    memoPalette.setColor(QPalette::Base, QColor(0xF6, 0xF8, 0xFB));
    aciklamagir->setPalette(memoPalette);
    QFont memoFont = aciklamagir->font();
    memoFont.setBold(true);
    aciklamagir->setFont(memoFont);
    mesajLayout->addWidget(aciklamagir);

    bandLayout->addWidget(teslimbox);
    bandLayout->addWidget(boxkargo);
    bandLayout->addWidget(GroupBox1);
    bandLayout->addWidget(GroupBox2, 1);

    Label2 = makeLabel("Label2", 16, this);
    // Fixed pitch keeps the padded captions of Label2 aligned.
    Label2->setFont(fixedPitch(Label2->font()));
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label3 = makeLabel("Label3", 16, this);
    Label3->setFont(fixedPitch(Label3->font()));
    Label3->setWordWrap(true);
    QPalette red = Label3->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label3->setPalette(red);

    Label1 = makeLabel("Label1", 20, this);
    Label1->setText(QStringLiteral("Yukarıda bilgileri verilen siparişi onaylıyor musunuz ?"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);

    auto *bottom = new QWidget(this);
    bottom->setFixedHeight(81);
    auto *bottomLayout = new QHBoxLayout(bottom);
    Button1 = new QPushButton(QStringLiteral("Evet"), bottom);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedWidth(128);
    Button2 = new QPushButton(QStringLiteral("Hayır"), bottom);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFixedWidth(128);
    bottomLayout->addWidget(Button1);
    bottomLayout->addStretch();
    bottomLayout->addWidget(Button2);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(band);
    layout->addWidget(Label2, 1);
    layout->addWidget(Label3);
    layout->addWidget(Label1);
    layout->addWidget(bottom);

    // buttonToggled fires for the button losing its check and for the one gaining it. Filtering on
    // checked runs boxkargoClick once per change.
    connect(m_kargoGroup, &QButtonGroup::buttonToggled, this,
            [this](QAbstractButton *, bool checked) {
                if (checked)
                    boxkargoClick();
            });
    // activated: the user's choice only; the code runs kargocomboChange itself when it
    // chooses the single company.
    connect(kargocombo, &QComboBox::activated, this, [this] { kargocomboChange(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    // "Hayır" rejects without validating or storing anything.
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TONAYSIP::LoadDeliveryAndCargoTypes()
{
    if (!bagc)
        return;
    // The lists are read over a clone, which is opened here and closed at the end; `bagc` itself
    // is not opened for this.
    const std::unique_ptr<ServerConnection> clone = bagc->CloneConnection();
    // If the clone cannot be opened, both groups stay empty, and confirm later refuses with the
    // delivery warning.
    if (!OpenWithRetry(*clone, 1))
        return;
    {
        // Each proxy lives in its own scope, so it is destroyed before the next one is created on
        // the same connection.
        TServerMethods1Client proxy(clone->DBXConnection());
        fillRadioGroup(teslimbox, m_teslimGroup, proxy.TeslimVer());
    }
    // The second mode is the usual one; a single mode is taken as it is.
    setRadioItemIndex(m_teslimGroup, m_teslimGroup->buttons().size() == 1 ? 0 : 1);
    {
        TServerMethods1Client proxy(clone->DBXConnection());
        fillRadioGroup(boxkargo, m_kargoGroup, proxy.KargoVer());
    }
    clone->Close();
}

void TONAYSIP::boxkargoClick()
{
    // The previous type's warning is cleared first, so it is never shown next to companies of the
    // new type.
    uyarikargo->clear();
    QAbstractButton *checked = m_kargoGroup->checkedButton();
    if (checked)
        LoadCargoCompanies(m_kargoGroup->id(checked));
}

void TONAYSIP::clearCargoCompanies()
{
    // The combo, the dataset and the warning are emptied together, so combo items and `kargo` rows
    // cannot disagree.
    kargocombo->clear();
    kargo.Close();
    uyarikargo->clear();
}

void TONAYSIP::LoadCargoCompanies(int gn)
{
    // Whatever happens, the list must never keep the companies of the previous cargo type:
    // an order would go out with a company that does not carry the chosen type.
    if (!bagc || !OpenWithRetry(*bagc, 1)) {
        clearCargoCompanies();
        return;
    }
    try {
        {
            TServerMethods1Client proxy(bagc->DBXConnection());
            // A null reader closes `kargo`, and the combo then holds only the blank item.
            DbxReader *rows = proxy.KargolarVer(gn);
            if (rows)
                rows->CopyTo(kargo);
            else
                kargo.Close();
        }
        // The connection is closed once the rows are copied; the catch path below closes it too.
        bagc->Close();
        // The leading blank item means index 0 stands for no company, which is why the combo index
        // minus one is the row in `kargo`.
        QStringList names{QStringLiteral(" ")};
        if (kargo.Active()) {
            const Field &adi = kargo.FieldByName(QStringLiteral("ADI"));
            for (int row = 0; row < kargo.RecordCount(); ++row)
                names << adi.stringAt(row);
        }
        kargocombo->clear();
        kargocombo->addItems(names);
    } catch (...) {
        bagc->Close();
        clearCargoCompanies();
        // The cleared list is in place before the error is reported.
        Platform::reportException(std::current_exception());
        return;
    }
    // Example: a count of 2 means the blank item plus a single company. That company is selected,
    // and kargocomboChange is called directly because setCurrentIndex does not emit activated.
    if (kargocombo->count() == 2) {
        kargocombo->setCurrentIndex(1);
        kargocomboChange();
    }
}

void TONAYSIP::kargocomboChange()
{
    // Combo items after the blank one follow the rows of kargo.
    const int row = kargocombo->currentIndex() - 1;
    try {
        if (row >= 0 && row < kargo.RecordCount()) {
            kargo.SetRecNo(row);
            uyarikargo->setText(kargo.FieldByName(QStringLiteral("UYARI")).AsString());
        } else {
            uyarikargo->clear();
        }
    } catch (...) {
        uyarikargo->clear();
    }
}

void TONAYSIP::Button1Click()
{
    RunReportingErrors([this] {
        // The dialog is accepted only when confirm returns true; otherwise it stays open showing
        // the warning.
        if (confirm())
            accept();
    });
}

bool TONAYSIP::confirm()
{
    // The checks run in order: delivery mode, then cargo type, then company. The first one that
    // fails warns and returns false.
    QAbstractButton *teslim = m_teslimGroup->checkedButton();
    if (!teslim) {
        warn(QStringLiteral("Lütfen Teslim Durumu Seçiniz !"));
        return false;
    }
    QAbstractButton *tur = m_kargoGroup->checkedButton();
    if (!tur) {
        warn(QStringLiteral("Lütfen Kargo Türünü Seçiniz !"));
        return false;
    }
    // The blank item, or an index past the loaded rows, counts as no company chosen.
    const int row = kargocombo->currentIndex() - 1;
    if (row < 0 || row >= kargo.RecordCount()) {
        warn(QStringLiteral("Lütfen Kargo  Seçiniz !"));
        kargocombo->setFocus();
        return false;
    }
    // Positioning on the chosen row ensures that SIRANO is read from the company the combo shows.
    kargo.SetRecNo(row);
    // KN, td and kt are assigned only on this success path; a refused attempt leaves their earlier
    // values untouched.
    KN = kargo.FieldByName(QStringLiteral("SIRANO")).AsInteger();
    td = m_teslimGroup->id(teslim);
    kt = m_kargoGroup->id(tur);
    return true;
}
