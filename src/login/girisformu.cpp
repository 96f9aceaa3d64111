/*
 * Shows the login window that signs the user in. The constructor builds the form, then reads the
 * computer id and any remembered name and password. Enter in the name field checks it and moves on
 * to the password; Enter there, or the Giriş button, runs Button1Click, whose async steps reach
 * Devamet and then FetchSessionRecord and CheckPassword on a worker. Finish runs on the UI thread
 * and chooses among update, request form, failure message, customer selection and acceptance.
 * Bilgim (the session record) and bagim (the connection) are used by every step, and Button1's
 * enabled state marks a login in progress.
 */
#include "girisformu.h"

#include "baglantiu.h"
#include "beklesinu.h"
#include "busyindicator.h"
#include "config.h"
#include "dialogs.h"
#include "dosyaindiru.h"
#include "formistekyeniu.h"
#include "inifile.h"
#include "openwithretry.h"
#include "uppercase.h"
#include "proxim.h"
#include "serverconnection.h"
#include "sessionproof.h"
#include "utils.h"
#include "wireerror.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// Compared with the version in the session record; any difference opens the update window.
constexpr int kClientVersion = 1;
// The section of ayar.ini that holds the remembered name, password and checkbox.
const QString kSection = QStringLiteral("kullanici");

QLabel *amberLabel(const QString &text, QWidget *parent, const char *name)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background-color: #FFBF00; color: black;"));
    return l;
}

}  // namespace

// A top-level dialog of its own: the main window is not shown yet, so a dialog bound to it
// would be placed by a hidden window and get no taskbar entry; this one is centred on the
// screen by Qt and framed by the window manager.
Tgirisform::Tgirisform(QWidget *owner)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    Q_UNUSED(owner);
    setObjectName(QStringLiteral("girisform"));
    setWindowTitle(QStringLiteral("Giriş"));
    setFixedSize(368, 550);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    f.setBold(true);
    setFont(f);

    // Background: the window's picture is artwork; a plain gradient stands in for it.
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(rect());
    Image1->setStyleSheet(QStringLiteral(
        "background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f3b63, stop:1 #0b1a30);"));

    auto *form = new QWidget(this);
    form->setGeometry(rect());
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(24, 40, 24, 16);

    auto *title = new QLabel(QStringLiteral("Telvin Otomotiv"), form);
    QFont tf = f;
    tf.setPixelSize(26);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addStretch(1);

    auto *grid = new QGridLayout;
    Label1 = amberLabel(QStringLiteral(" Kullanıcı Adı:"), form, "Label1");
    adi = new QLineEdit(form);
    adi->setObjectName(QStringLiteral("adi"));
    ForceUpperCase(adi);
    Label2 = amberLabel(QStringLiteral(" Şifre:"), form, "Label2");
    sifre = new QLineEdit(form);
    sifre->setObjectName(QStringLiteral("sifre"));
    sifre->setEchoMode(QLineEdit::Password);
    ForceUpperCase(sifre);
    benihatirla = new QCheckBox(QStringLiteral("Beni hatırla"), form);
    benihatirla->setObjectName(QStringLiteral("benihatirla"));
    // Checked by default; LoadSettings overwrites this when a settings file exists.
    benihatirla->setChecked(true);
    benihatirla->setStyleSheet(QStringLiteral("color: white;"));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(adi, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(sifre, 1, 1);
    grid->addWidget(benihatirla, 2, 1);
    layout->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Giriş"), form);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Neither button is auto-default, so Enter in a field is not turned into a button press; the
    // event filter decides what Enter does.
    Button1->setAutoDefault(false);
    RxGIFAnimator1 = new BusyIndicator(form);
    RxGIFAnimator1->setObjectName(QStringLiteral("RxGIFAnimator1"));
    RxGIFAnimator1->setFixedSize(28, 28);
    RxGIFAnimator1->setColor(Qt::white);
    RxGIFAnimator1->hide();
    Button2 = new QPushButton(QStringLiteral("Vazgeç"), form);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    buttons->addWidget(Button1);
    buttons->addWidget(RxGIFAnimator1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons);
    layout->addStretch(1);

    RxLabel1 = new QLabel(form);
    RxLabel1->setObjectName(QStringLiteral("RxLabel1"));
    RxLabel1->setText(clientConfig().contactBlock);
    QFont cf(QStringLiteral("Arial"));
    cf.setPixelSize(15);
    cf.setBold(true);
    RxLabel1->setFont(cf);
    RxLabel1->setStyleSheet(QStringLiteral("color: white;"));
    RxLabel1->setAlignment(Qt::AlignCenter);
    RxLabel1->setWordWrap(true);
    layout->addWidget(RxLabel1);

    // Tab moves from Giriş to Vazgeç, the checkbox, the name and then the password.
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, benihatirla);
    setTabOrder(benihatirla, adi);
    setTabOrder(adi, sifre);

    connect(Button1, &QPushButton::clicked, this, &Tgirisform::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Tgirisform::Button2Click);
    adi->installEventFilter(this);
    sifre->installEventFilter(this);

    // Runs after all the widgets exist, since LoadSettings writes into the checkbox and both
    // fields.
    FormCreate();
    adi->setFocus();
}

Tgirisform::~Tgirisform() = default;

QString Tgirisform::settingsPath()
{
    return GetSettingsFolder() + QStringLiteral("/ayar.ini");
}

void Tgirisform::FormCreate()
{
    idsi = GetComputerId();
    LoadSettings();
}

void Tgirisform::LoadSettings()
{
    // Without a file, the constructor's defaults stay. With one, the name and password are filled
    // only when the stored flag is set, which defaults to true.
    if (!QFile::exists(settingsPath()))
        return;
    const IniFile ini(settingsPath());
    benihatirla->setChecked(ini.ReadBool(kSection, QStringLiteral("hatırla"), true));
    if (benihatirla->isChecked()) {
        adi->setText(ini.ReadString(kSection, QStringLiteral("isim"), QString()));
        sifre->setText(ini.ReadString(kSection, QStringLiteral("sifre"), QString()));
    }
}

void Tgirisform::SaveSettings()
{
    IniFile ini(settingsPath());
    // The name and password are written whatever the checkbox says; the stored flag alone decides
    // whether LoadSettings fills them next time.
    ini.WriteString(kSection, QStringLiteral("isim"), adi->text());
    ini.WriteString(kSection, QStringLiteral("sifre"), sifre->text());
    ini.WriteBool(kSection, QStringLiteral("hatırla"), benihatirla->isChecked());
    ini.UpdateFile();
}

bool Tgirisform::eventFilter(QObject *watched, QEvent *event)
{
    // Return and Enter are consumed for both fields, so they never reach the dialog's own Enter
    // handling. Every other event goes to the base filter.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == adi)
                adiKeyDown(key);
            else if (watched == sifre)
                sifreKeyDown(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tgirisform::adiKeyDown(QKeyEvent *)
{
    if (adi->text().trimmed().isEmpty()) {
        Platform::playSound(16);
        ShowWarningBox(QStringLiteral("Lütfen kullanıcı adını giriniz !"));
        adi->selectAll();
        adi->setFocus();
        return;
    }
    sifre->selectAll();
    sifre->setFocus();
}

void Tgirisform::sifreKeyDown(QKeyEvent *)
{
    if (!Button1->isEnabled())
        return;  // a login is already running
    if (sifre->text().trimmed().isEmpty()) {
        Platform::playSound(16);
        ShowWarningBox(QStringLiteral("Lütfen kullanıcı şifresini giriniz !"));
        sifre->selectAll();
        sifre->setFocus();
        return;
    }
    Button1Click();
}

QString Tgirisform::GetExternalAddress()
{
    return QStringLiteral("127.0.0.1");
}

void Tgirisform::Button1Click()
{
    Button1->setText(QStringLiteral("Bağlanıyor..."));
    Button1->setEnabled(false);
    RxGIFAnimator1->show();
    // The address lives in a shared_ptr so the worker's job and the continuation reach the same
    // string; the continuation then passes it to Devamet.
    auto address = std::make_shared<QString>();
    RunAsync([address] { *address = GetExternalAddress(); })->Await(this, [this, address] {
        Button1->setText(QStringLiteral("Giriş!"));
        RxGIFAnimator1->hide();
        Devamet(*address);
    });
}

void Tgirisform::Devamet(const QString &address)
{
    Bilgim->SetDisip(address);
    // HostName is set on bagim before the worker clones it. The name and password are copied here
    // on the UI thread, so the worker never reads the line edits.
    bagim->Params().SetValue(QStringLiteral("HostName"), clientConfig().serverHost);
    auto outcome = std::make_shared<bool>(false);
    auto check = std::make_shared<PasswordCheck>();
    const QString name = adi->text(), password = sifre->text();
    RunAsync([this, outcome, check, name, password] {
        *outcome = FetchSessionRecord();
        // The password is checked only after a session record has arrived.
        if (*outcome)
            *check = CheckPassword(name, password);
    })->Await(this, [this, outcome, check] { Finish(*outcome, *check); });
}

Tgirisform::PasswordCheck Tgirisform::CheckPassword(const QString &name,
                                                   const QString &password)
{
    // The server keeps the password: it is proven by signing a connection in with it.
    PasswordCheck check;
    // With no account, or a record for another name, the check comes back untouched and no
    // connection is made. Otherwise a clone signs in with the typed password and closes at once.
    if (!Bilgim->Varmi() || Bilgim->ADI() != name)
        return check;
    std::unique_ptr<ServerConnection> clone = bagim->CloneConnection();
    clone->SetCredentials(idsi, name, password);
    try {
        clone->Open();
        clone->Close();
        check.outcome = PasswordCheck::Matches;
    } catch (const RemoteError &e) {
        const QString reason = QString::fromUtf8(e.what());
        if (reason != QString::fromUtf8(SessionProof::kWrongCredentials)) {
            check.outcome = PasswordCheck::Refused;
            check.refusal = reason;
        }
    } catch (const std::exception &) {
        check.outcome = PasswordCheck::NoConnection;
    }
    return check;
}

bool Tgirisform::FetchSessionRecord()
{
    // Runs on a worker with its own clone; only the live record is written, and nothing
    // else reads it while this dialog is open.
    std::unique_ptr<ServerConnection> clone = bagim->CloneConnection();
    // Returns false when the clone cannot open, when the server returns no record, or when a
    // std::exception is thrown. On success Bilgim holds the copied record plus this machine's
    // name, user, local IP, computer id and address.
    if (!OpenWithRetry(*clone, 0))
        return false;
    try {
        TServerMethods1Client proxy(clone->DBXConnection());
        TSonucBilgisi *record = proxy.BuyukGetir(idsi);
        if (!record)
            return false;
        Bilgim->Kopyala(*record);
    } catch (const std::exception &) {
        return false;
    }
    clone->Close();
    Bilgim->SetBilgiSayarAdi(GetLocalComputerName());
    Bilgim->SetBilgisayarKullanici(GetWindowsUserName());
    Bilgim->SetIcip(GetLocalIp());
    Bilgim->SetBILGISAYARID(idsi);
    Bilgim->SetDisip(GetExternalAddress());
    return true;
}

void Tgirisform::Finish(bool outcome, const PasswordCheck &check)
{
    RxGIFAnimator1->hide();
    // The checks run in order. A failed fetch ends with an error. A version mismatch opens the
    // update window first. No account opens the request form and ends the process. After that the
    // password check, the name match, the active flag and, for MusteriTipi 1 or 2, the customer
    // choice must all pass before Accepted.
    if (!outcome) {
        Fail(QStringLiteral("Bağlantı Kurulamadı !"), int(MsgDlgType::Error));
        return;
    }
    if (Bilgim->Version() != kClientVersion)
        StartUpdate();
    if (!Bilgim->Varmi()) {
        OpenRequestForm(clientConfig().webRoot());
        Platform::exitProcess(0);
        reject();  // reached only when a test observes the exit
        return;
    }
    static const QString refused =
        QStringLiteral("Kullanıcı Adı ve Şifre Hatalı Lütfen Tekrar Deneyiniz !");
    if (check.outcome == PasswordCheck::NoConnection) {
        Fail(QStringLiteral("Bağlantı Kurulamadı !"), int(MsgDlgType::Error));
        return;
    }
    if (check.outcome == PasswordCheck::Refused) {  // e.g. too many wrong attempts
        Fail(check.refusal, int(MsgDlgType::Warning));
        return;
    }
    // Any outcome other than Matches, or a record name that differs from the field, lands on the
    // refused message. Only this branch sets the credentials that later connections use.
    if (Bilgim->ADI() == adi->text() && check.outcome == PasswordCheck::Matches) {
        SaveSettings();
        // Every connection of the program signs in with the password; the session record
        // the calls carry keeps its password field empty.
        bagim->SetCredentials(idsi, adi->text(), sifre->text());
    } else {
        Fail(refused, int(MsgDlgType::Warning));
        return;
    }
    // Only AKTIF equal to 1 passes; any other value gives the same message as a wrong password.
    if (Bilgim->AKTIF() != 1) {
        Fail(refused, int(MsgDlgType::Warning));
        return;
    }
    if (Bilgim->MusteriTipi() == 1 || Bilgim->MusteriTipi() == 2) {
        if (!SelectCustomerAccount())
            return;
    }
    done(QDialog::Accepted);
}

void Tgirisform::Fail(const QString &message, int type)
{
    // type is an int cast back to MsgDlgType. Re-enabling Button1 and refocusing the name lets the
    // user try again.
    ShowMessageDialog(message, MsgDlgType(type), {MsgDlgBtn::OK}, MsgDlgBtn::OK, 0);
    Button1->setEnabled(true);
    adi->selectAll();
    adi->setFocus();
}

bool Tgirisform::SelectCustomerAccount()
{
    // A MusteriTipi of 1 or 2 needs a chooser installed before the login runs; without one, this
    // throws.
    if (!chooseCustomer)
        throw std::logic_error("Tgirisform: no customer selection for a representative");
    // Chosen accepts the login, NotLoaded re-enables the button for another try, and Cancelled
    // ends the process.
    switch (chooseCustomer(this, *bagim, *Bilgim)) {
    case CustomerChoice::Chosen:
        return true;
    case CustomerChoice::NotLoaded:
        // The error has been reported; the user may try the login again.
        Button1->setEnabled(true);
        return false;
    case CustomerChoice::Cancelled:
        break;
    }
    Platform::exitProcess(0);
    reject();  // reached only when a test observes the exit
    return false;
}

void Tgirisform::StartUpdate()
{
    // The update window runs modally on the stack with the server's version; Finish carries on
    // once ExecModal returns.
    Tdosyaindir window(this, Bilgim->Version());
    window.bag = bagim;
    ExecModal(&window);
}

void Tgirisform::OpenRequestForm(const QString &webRoot)
{
    Tformistekyeni form(this);
    form.setWindowTitle(QStringLiteral("Telvin Otomotiv B2B İstek Formu"));
    // webRoot is joined without a separator, so it must end in "/"; idsi is appended last as the
    // id value.
    form.Navigate(webRoot + QStringLiteral("formmailgonder.aspx?carino=0&kullanici= &id=") + idsi);
    ExecModal(&form);
}

void Tgirisform::Button2Click()
{
    // Vazgeç ends the whole program, not just the dialog, because no other window is open yet.
    Platform::exitProcess(0);
    reject();  // reached only when a test observes the exit
}
