/*
 * Lets the user write a free-text mail and sends it through the server, together with the company
 * record the server holds for this machine. Ac builds the window with its own cloned connection
 * and a copy of the session. Button2Click validates the input and flattens the memo with MemoLines
 * and MemoCommaText. It then runs SendMail on a worker and reports the outcome when the task is
 * awaited. While m_sending is set, the destructor, done, closeEvent, Button1Click and Button2Click
 * all refuse to end the window or start another send.
 */
#include "mailformu.h"

#include "beklesinu.h"
#include "dialogs.h"
#include "mobilstokunit.h"
#include "openwithretry.h"
#include "proxim.h"
#include "serverconnection.h"
#include "utils.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <exception>

QString MemoCommaText(const QStringList &lines)
{
    // Without this case a single empty line would join to an empty string. An empty list still
    // gives an empty string, and an empty line among others stays empty and unquoted: {"x", "",
    // "y"} gives x,,y.
    if (lines.size() == 1 && lines.first().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(lines.size());
    for (const QString &line : lines) {
        bool quote = false;
        // One offending character is enough to quote the whole line. For example {"a b", "c"}
        // gives "a b",c and {"say \"hi\""} gives "say ""hi""".
        for (const QChar c : line)
            if (c == QLatin1Char(' ') || c.category() == QChar::Other_Control
                || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        if (!quote) {
            parts.append(line);
            continue;
        }
        QString doubled = line;
        doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        parts.append(QLatin1Char('"') + doubled + QLatin1Char('"'));
    }
    return parts.join(QLatin1Char(','));
}

QStringList MemoLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    // For "a\r\nb\r\n" the split gives {"a\r", "b\r", ""}. The trailing empty entry is dropped and
    // each \r is chopped, leaving {"a", "b"}.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

std::unique_ptr<Tmailform> Tmailform::Ac(QWidget *AOwner, const ServerConnection &_c,
                                         const TSonucBilgisi &_b)
{
    return std::unique_ptr<Tmailform>(new Tmailform(AOwner, _c, _b));
}

Tmailform::Tmailform(QWidget *AOwner, const ServerConnection &_c, const TSonucBilgisi &_b)
    : QDialog(AOwner), con(_c.CloneConnection()), m_machine(GetComputerId())
{
    Bilgim.Kopyala(_b);
    buildLayout();
}

Tmailform::~Tmailform()
{
    // The send works on this window's connection; it must end before the connection goes.
    if (m_sending)
        DrainTasks();
}

void Tmailform::buildLayout()
{
    setObjectName(QStringLiteral("mailform"));
    setWindowTitle(QStringLiteral("Mail Gönder"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    resize(671, 451);

    auto *konuLabel = new QLabel(QStringLiteral("Konu:"), this);
    baslik = new QLineEdit(this);
    baslik->setObjectName(QStringLiteral("baslik"));
    konuLabel->setBuddy(baslik);
    auto *mailLabel = new QLabel(QStringLiteral("Mail:"), this);
    mailLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    konu = new QPlainTextEdit(this);
    konu->setObjectName(QStringLiteral("konu"));
    konu->setLineWrapMode(QPlainTextEdit::NoWrap);  // both scroll bars, lines as typed
    konu->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    konu->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mailLabel->setBuddy(konu);

    Button2 = new QPushButton(QStringLiteral("Gönder"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setMinimumWidth(110);
    Button2->setAutoDefault(false);
    Button1 = new QPushButton(QStringLiteral("Kapat"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setMinimumWidth(110);
    Button1->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(konuLabel, 0, 0);
    grid->addWidget(baslik, 0, 1);
    grid->addWidget(mailLabel, 1, 0);
    grid->addWidget(konu, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    connect(Button2, &QPushButton::clicked, this, &Tmailform::Button2Click);
    connect(Button1, &QPushButton::clicked, this, &Tmailform::Button1Click);
    setFocusProxy(baslik);
    baslik->setFocus();
}

bool Tmailform::ValidateMail()
{
    // Only whitespace counts as empty, so "  " is rejected, but the text that is sent is not
    // trimmed.
    if (baslik->text().trimmed().isEmpty()) {
        baslik->selectAll();
        baslik->setFocus();
        ShowMessageDialog(QStringLiteral("Lütfen Başlık Giriniz !"), MsgDlgType::Warning,
                          {MsgDlgBtn::OK}, MsgDlgBtn::OK);
        return false;
    }
    if (konu->toPlainText().trimmed().isEmpty()) {
        konu->selectAll();
        konu->setFocus();
        ShowMessageDialog(QStringLiteral("Lütfen Konu Giriniz !"), MsgDlgType::Warning,
                          {MsgDlgBtn::OK}, MsgDlgBtn::OK);
        return false;
    }
    return true;
}

void Tmailform::Button2Click()
{
    // A second click while a send runs does nothing, and invalid input starts no task.
    if (m_sending || !ValidateMail())
        return;
    Button2->setEnabled(false);
    m_sending = true;
    const QString subject = baslik->text();
    const QString text = MemoCommaText(MemoLines(konu->toPlainText()));
    // Shared between the worker lambda and the completion lambda so the result crosses from one to
    // the other. It starts as true, meaning failure, until SendMail's answer overwrites it.
    auto failed = std::make_shared<bool>(true);
    RunAsync([this, subject, text, failed] { *failed = SendMail(subject, text); })
        ->Await(this, [this, failed] {
            // Cleared before the message box, so once the result is shown the window can be closed
            // again.
            m_sending = false;
            if (*failed)
                ShowMessageDialog(QStringLiteral("Mail Göndermede Hata\r\nLütfen Tekrar Deneyin !"),
                                  MsgDlgType::Error, {MsgDlgBtn::OK}, MsgDlgBtn::OK);
            else
                ShowMessageDialog(QStringLiteral("Mail Gönderildi !"), MsgDlgType::Information,
                                  {MsgDlgBtn::OK}, MsgDlgBtn::OK);
            Button2->setEnabled(true);
        });
}

bool Tmailform::SendMail(const QString &subject, const QString &text)
{
    try {
        // If the connection cannot be opened, the send fails without any server call.
        if (!OpenWithRetry(*con, 1))
            return true;
        // If the server returns no record for this machine, cari stays default-constructed and the
        // mail goes out with its fields as they are.
        TMobilCariBilgisi cari;
        {
            TServerMethods1Client proxy(con->DBXConnection());
            if (const TMobilCariBilgisi *answer = proxy.MobilCariBilgisiGetir(0, m_machine))
                cari.Kopyala(*answer);
        }
        int taken = 0;
        {
            TServerMethods1Client proxy(con->DBXConnection());
            taken = proxy.MailGonserCariNormal(
                m_machine, subject, cari.CARIADI(), cari.ADRES1(), cari.ADRES2(), cari.ILCE(),
                cari.SEHIR(), cari.TEL1(), cari.FAX1(), cari.VERGIDAIRESI(), cari.VERGINO(),
                cari.YETKILI(), cari.KULLANICIADI(), cari.SIFRE(), cari.MAIL(), QString(), text);
        }
        con->Close();
        // The server answers the number it filed the mail under; nothing above zero means
        // the mail was not taken.
        return taken <= 0;
    } catch (const std::exception &) {
        // Any std::exception from the calls above closes the connection and counts as a failed
        // mail.
        con->Close();
        return true;
    }
}

void Tmailform::Button1Click()
{
    // Kapat does nothing while a send is in progress, that is while Button2 is disabled or
    // m_sending is set.
    if (Button2->isEnabled() && !m_sending)
        close();
}

void Tmailform::done(int result)
{
    // Escape and the window's own close end up here; none may end a running send.
    if (m_sending)
        return;
    QDialog::done(result);
}

void Tmailform::closeEvent(QCloseEvent *event)
{
    if (m_sending) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
