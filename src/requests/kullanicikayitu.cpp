/*
 * A password-change request dialog. Ac builds it with its own clone of the caller's connection and
 * a copy of the session record. The constructor fills in the user and company names from that
 * record and the machine id, then fetches the company's address and tax details from the server.
 * Gönder checks nine required edits in form order and then mails every edit's text through the
 * server; each server call closes the connection, opens it and closes it again. Kapat rejects the
 * dialog.
 */
#include "kullanicikayitu.h"

#include "dialogs.h"
#include "mobilstokunit.h"
#include "openwithretry.h"
#include "proxim.h"
#include "serverconnection.h"
#include "utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *makeEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QLabel *makeHeading(const char *name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    label->setFont(font);
    return label;
}

}  // namespace

std::unique_ptr<Tkullanicikayit> Tkullanicikayit::Ac(QWidget *AOwner, const ServerConnection &_c,
                                                     const TSonucBilgisi &_b)
{
    return std::unique_ptr<Tkullanicikayit>(new Tkullanicikayit(AOwner, _c, _b));
}

Tkullanicikayit::Tkullanicikayit(QWidget *AOwner, const ServerConnection &_c,
                                 const TSonucBilgisi &_b)
    : QDialog(AOwner), con(_c.CloneConnection()), m_machine(GetComputerId())
{
    // Bilgim is filled from _b before the edits below read ADI and CariAdi from it.
    Bilgim.Kopyala(_b);
    buildLayout();
    lblid->setText(QStringLiteral("Bilgisayar ID: ") + m_machine);
    kullaniciadi->setText(Bilgim.ADI());
    firmaadi->setText(Bilgim.CariAdi());
    // Building the dialog contacts the server; when the connection cannot be opened the address
    // edits stay empty.
    LoadAccountInfo();
    setWindowTitle(QStringLiteral("Şifre Değiştirme İsteği"));
}

Tkullanicikayit::~Tkullanicikayit() = default;

void Tkullanicikayit::buildLayout()
{
    setObjectName(QStringLiteral("kullanicikayit"));
    // With CustomizeWindowHint, only the title and the close button are shown, with no minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    resize(705, 514);

    lblid = new QLabel(this);
    lblid->setObjectName(QStringLiteral("lblid"));
    // The id is shown as plain text and can be selected, so the user can copy it.
    lblid->setTextFormat(Qt::PlainText);
    lblid->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label1 = makeHeading("Label1", QStringLiteral("Firma Bilgileri"), this);
    Label8 = makeHeading("Label8", QStringLiteral("Kullanıcı Bilgileri"), this);

    firmaadi = makeEdit("firmaadi", this);
    adres1 = makeEdit("adres1", this);
    adres2 = makeEdit("adres2", this);
    ilce = makeEdit("ilce", this);
    sehir = makeEdit("sehir", this);
    telefon = makeEdit("telefon", this);
    fax = makeEdit("fax", this);
    vd = makeEdit("vd", this);
    vn = makeEdit("vn", this);
    kullaniciadi = makeEdit("kullaniciadi", this);
    sifre = makeEdit("sifre", this);  // the wanted password, shown as typed
    mail = makeEdit("mail", this);
    kargoambar = makeEdit("kargoambar", this);
    yetkili = makeEdit("yetkili", this);

    auto *company = new QGridLayout;
    int row = 0;
    // A single edit spans columns 1 and 2, and a second edit shares them; row is shared by both
    // grids and reset before the user block.
    const auto addRow = [&row](QGridLayout *grid, const QString &caption, QLineEdit *first,
                               QLineEdit *second = nullptr) {
        auto *label = new QLabel(caption);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(first);
        grid->addWidget(label, row, 0);
        if (second) {
            grid->addWidget(first, row, 1);
            grid->addWidget(second, row, 2);
        } else {
            grid->addWidget(first, row, 1, 1, 2);
        }
        ++row;
    };
    addRow(company, QStringLiteral("Firma Adı:"), firmaadi);
    addRow(company, QStringLiteral("Adres:"), adres1);
    addRow(company, QStringLiteral("Adres2:"), adres2);
    addRow(company, QStringLiteral("İlçe/Şehir:"), ilce, sehir);
    addRow(company, QStringLiteral("Telefon/Fax:"), telefon, fax);
    addRow(company, QStringLiteral("Vergi Dairesi / No:"), vd, vn);
    company->setColumnStretch(1, 1);
    company->setColumnStretch(2, 1);

    auto *user = new QGridLayout;
    row = 0;
    addRow(user, QStringLiteral("Kullanıcı Adı:"), kullaniciadi);
    addRow(user, QStringLiteral("Şifre:"), sifre);
    addRow(user, QStringLiteral("Mail:"), mail);
    addRow(user, QStringLiteral("Kargo Ambar:"), kargoambar);
    addRow(user, QStringLiteral("Yetkili:"), yetkili);
    user->setColumnStretch(1, 1);
    user->setColumnStretch(2, 1);
    // Both blocks keep their labels in one column of the same width.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("Vergi Dairesi / No:")) + 8;
    company->setColumnMinimumWidth(0, labelWidth);
    user->setColumnMinimumWidth(0, labelWidth);

    Button2 = new QPushButton(QStringLiteral("Gönder"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setMinimumWidth(110);
    Button1 = new QPushButton(QStringLiteral("Kapat"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumWidth(110);
    // With auto-default off, Enter in an edit does not press either button.
    Button2->setAutoDefault(false);
    Button1->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblid);
    layout->addWidget(Label1);
    layout->addLayout(company);
    layout->addSpacing(8);
    layout->addWidget(Label8);
    layout->addLayout(user);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(Button2, &QPushButton::clicked, this, &Tkullanicikayit::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &Tkullanicikayit::Button1Click);
}

void Tkullanicikayit::LoadAccountInfo()
{
    // Closing first makes every call open a fresh connection.
    con->Close();
    if (!OpenWithRetry(*con, 1))
        return;
    {
        // The braces end the proxy before the connection it was built on is closed.
        TServerMethods1Client proxy(con->DBXConnection());
        // When the server returns no record, the edits keep whatever they held.
        if (const TMobilCariBilgisi *cari = proxy.MobilCariBilgisiGetir(0, m_machine)) {
            adres1->setText(cari->ADRES1());
            adres2->setText(cari->ADRES2());
            ilce->setText(cari->ILCE());
            sehir->setText(cari->SEHIR());
            telefon->setText(cari->TEL1());
            fax->setText(cari->FAX1());
            vd->setText(cari->VERGIDAIRESI());
            vn->setText(cari->VERGINO());
        }
    }
    con->Close();
}

bool Tkullanicikayit::ValidateRequest()
{
    const QList<QPair<QLineEdit *, QString>> required{
        {firmaadi, QStringLiteral("Firma Adı boş olamaz !")},
        {adres1, QStringLiteral("Adres boş olamaz !")},
        {ilce, QStringLiteral("İlçe Adı boş olamaz !")},
        {sehir, QStringLiteral("Şehir Adı boş olamaz !")},
        {telefon, QStringLiteral("Telefon  boş olamaz !")},
        {yetkili, QStringLiteral("Yetkili  boş olamaz !")},
        {kullaniciadi, QStringLiteral("Kullanıcı  boş olamaz !")},
        {sifre, QStringLiteral("Şifre  boş olamaz !")},
        {mail, QStringLiteral("Mail  boş olamaz !")}};
    // Checking follows list order, so only the first empty edit is reported; text made only of
    // spaces counts as empty. Focus and selection are set before the modal message appears.
    for (const auto &[edit, message] : required) {
        if (edit->text().trimmed().isEmpty()) {
            edit->selectAll();
            edit->setFocus();
            ShowMessageDialog(message, MsgDlgType::Warning, {MsgDlgBtn::OK}, MsgDlgBtn::OK);
            return false;
        }
    }
    return true;
}

void Tkullanicikayit::Button2Click()
{
    // Nothing is sent while any required edit is empty.
    if (ValidateRequest())
        SendPasswordChangeRequest();
}

void Tkullanicikayit::Button1Click()
{
    reject();
}

void Tkullanicikayit::SendPasswordChangeRequest()
{
    con->Close();
    if (!OpenWithRetry(*con, 1))
        return;
    int taken = 0;
    {
        TServerMethods1Client proxy(con->DBXConnection());
        // Besides the machine id and a fixed subject, every edit's text is sent, including the
        // optional Adres2, fax, tax and Kargo Ambar edits.
        taken = proxy.MailGonserCari(m_machine, QStringLiteral("Şifre Değiştirme İsteği"),
                                     firmaadi->text(), adres1->text(), adres2->text(),
                                     ilce->text(), sehir->text(), telefon->text(), fax->text(),
                                     vd->text(), vn->text(), yetkili->text(),
                                     kullaniciadi->text(), sifre->text(), mail->text(),
                                     kargoambar->text());
    }
    con->Close();
    // The server answers the number it filed the mail under; nothing above zero means it
    // did not take the request.
    if (taken <= 0) {
        ShowMessageDialog(QStringLiteral("Mail Göndermede Hata\r\nLütfen Tekrar Deneyin !"),
                          MsgDlgType::Error, {MsgDlgBtn::OK}, MsgDlgBtn::OK);
        return;
    }
    // After a success the dialog stays open with its edits unchanged.
    ShowMessageDialog(QStringLiteral("İsteğiniz Gönderildi!"), MsgDlgType::Information,
                      {MsgDlgBtn::OK}, MsgDlgBtn::OK);
}
