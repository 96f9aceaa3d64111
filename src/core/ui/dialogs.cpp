/*
 * Builds message boxes with Turkish captions and the small helpers around modal windows. Every
 * Show function turns its arguments into a MessageRequest and passes it to Platform::showMessage.
 * InstallDesktopPresenters sets present as Platform's message presenter, along with desktop
 * handlers for links, programs, sounds and exit, so requests reach a QMessageBox built by
 * CreateMessageBox. Each button carries its MsgDlgBtn as a property, which is how present turns
 * the clicked button back into a modal result.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {

// The start value of zero keeps the box's own font; SetMessageFontSize changes the size for every
// box built afterwards.
int &messageFontSize()
{
    static int size = 0;
    return size;
}

QMessageBox::Icon iconOf(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return QMessageBox::Warning;
    case MsgDlgType::Error: return QMessageBox::Critical;
    case MsgDlgType::Information: return QMessageBox::Information;
    case MsgDlgType::Confirmation: return QMessageBox::Question;
    case MsgDlgType::Custom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// Roles decide where QMessageBox places each button; Retry and Ignore fall to ActionRole.
QMessageBox::ButtonRole roleOf(MsgDlgBtn b)
{
    switch (b) {
    case MsgDlgBtn::Yes:
    case MsgDlgBtn::YesToAll:
    case MsgDlgBtn::OK:
    case MsgDlgBtn::All: return QMessageBox::AcceptRole;
    case MsgDlgBtn::No:
    case MsgDlgBtn::NoToAll: return QMessageBox::NoRole;
    case MsgDlgBtn::Cancel:
    case MsgDlgBtn::Close:
    case MsgDlgBtn::Abort: return QMessageBox::RejectRole;
    case MsgDlgBtn::Help: return QMessageBox::HelpRole;
    default: return QMessageBox::ActionRole;
    }
}

// Shows one request with a real message box and returns the modal result.
int present(const MessageRequest &r)
{
    const std::unique_ptr<QMessageBox> box = CreateMessageBox(r, QApplication::activeWindow());
    // Only full dialogs play a sound, and only for types with a nonzero sound; Custom has none.
    if (const int sound = soundOfDialogType(r.type); sound && r.kind == MessageRequest::Kind::Dialog)
        Platform::playSound(sound);
    box->exec();
    // A box closed without any button being clicked answers mrCancel.
    if (QAbstractButton *clicked = box->clickedButton())
        return modalResultOf(MsgDlgBtn(clicked->property("msgDlgBtn").toInt()));
    return mrCancel;
}

MessageRequest request(MessageRequest::Kind kind, MsgDlgType type, const QString &caption,
                       const QString &text)
{
    MessageRequest r;
    r.kind = kind;
    r.type = type;
    r.caption = caption;
    r.text = text;
    r.buttons = {MsgDlgBtn::OK};
    r.defaultButton = MsgDlgBtn::OK;
    return r;
}

}  // namespace

QString captionOfDialogType(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return QStringLiteral("Uyarı");
    case MsgDlgType::Error: return QStringLiteral("Hata");
    case MsgDlgType::Information: return QStringLiteral("Bilgi");
    case MsgDlgType::Confirmation: return QStringLiteral("Soru");
    case MsgDlgType::Custom: return Platform::applicationTitle();
    }
    return QString();
}

QString captionOfButton(MsgDlgBtn button)
{
    switch (button) {
    case MsgDlgBtn::Yes: return QStringLiteral("Evet");
    case MsgDlgBtn::No: return QStringLiteral("Hayır");
    case MsgDlgBtn::OK: return QStringLiteral("Tamam");
    case MsgDlgBtn::Cancel: return QStringLiteral("Vazgeç");
    case MsgDlgBtn::Abort: return QStringLiteral("İptal");
    case MsgDlgBtn::Retry: return QStringLiteral("Tekrar");
    case MsgDlgBtn::Ignore: return QStringLiteral("Atla");
    case MsgDlgBtn::YesToAll: return QStringLiteral("Tümüne Evet");
    case MsgDlgBtn::NoToAll: return QStringLiteral("Tümüne Hayır");
    case MsgDlgBtn::Help: return QStringLiteral("Yardım");
    case MsgDlgBtn::All: return QStringLiteral("&All");
    case MsgDlgBtn::Close: return QStringLiteral("&Close");
    }
    return QString();
}

int soundOfDialogType(MsgDlgType type)
{
    switch (type) {
    case MsgDlgType::Warning: return 48;
    case MsgDlgType::Error: return 16;
    case MsgDlgType::Information: return 64;
    case MsgDlgType::Confirmation: return 32;
    case MsgDlgType::Custom: return 0;
    }
    return 0;
}

std::unique_ptr<QMessageBox> CreateMessageBox(const MessageRequest &r, QWidget *owner)
{
    auto box = std::make_unique<QMessageBox>(owner);
    box->setIcon(iconOf(r.type));
    box->setWindowTitle(r.caption);
    // A blank before the closing "?" or "!" never breaks: the mark stays on its line.
    QString shown = r.text;
    // Runs of blanks before the mark collapse into one no-break space: "Devam edilsin mi  ?" ends
    // with "mi", a no-break space and "?".
    shown.replace(QRegularExpression(QStringLiteral(" +([?!])")), QStringLiteral("\u00A0\\1"));
    box->setText(shown);
    if (messageFontSize() > 0) {
        QFont f = box->font();
        f.setPointSize(messageFontSize());
        box->setFont(f);
    }
    // An empty button set still shows OK, so the box can always be answered.
    const MsgDlgButtons buttons = r.buttons.isEmpty() ? MsgDlgButtons{MsgDlgBtn::OK} : r.buttons;
    QList<QPushButton *> made;
    // The platform's order, whatever order the caller listed them in.
    for (int k = int(MsgDlgBtn::Yes); k <= int(MsgDlgBtn::Close); ++k) {
        const auto kind = MsgDlgBtn(k);
        if (!buttons.contains(kind))
            continue;
        QPushButton *b = box->addButton(captionOfButton(kind), roleOf(kind));
        // present and the escape-button choice below read this property back to learn which
        // MsgDlgBtn a button is.
        b->setProperty("msgDlgBtn", k);
        made << b;
        // A default that is not among the buttons matches none of them, which leaves Qt's own
        // choice.
        if (kind == r.defaultButton) {
            box->setDefaultButton(b);
            b->setFocus();
        }
    }
    // Escape answers Cancel where there is one, else the only button.
    for (QPushButton *b : made)
        if (MsgDlgBtn(b->property("msgDlgBtn").toInt()) == MsgDlgBtn::Cancel || made.size() == 1)
            box->setEscapeButton(b);
    return box;
}

int ShowMessageDialog(const QString &text, MsgDlgType type, const MsgDlgButtons &buttons,
                      MsgDlgBtn defaultButton, int helpContext)
{
    Q_UNUSED(helpContext);
    MessageRequest r = request(MessageRequest::Kind::Dialog, type, captionOfDialogType(type), text);
    r.buttons = buttons;
    // A default that names a button not on the dialog is ignored.
    r.defaultButton = buttons.contains(defaultButton) ? defaultButton
                                                      : (buttons.isEmpty() ? MsgDlgBtn::OK
                                                                           : buttons.first());
    return Platform::showMessage(r);
}

void ShowLoadFailure()
{
    ShowMessageDialog(QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"),
                      MsgDlgType::Error, {MsgDlgBtn::OK}, MsgDlgBtn::OK, 0);
}

void ShowMessage(const QString &text)
{
    Platform::showMessage(request(MessageRequest::Kind::PlainBox, MsgDlgType::Custom,
                                  Platform::applicationTitle(), text));
}

void ShowWarningBox(const QString &text)
{
    Platform::showMessage(request(MessageRequest::Kind::WarningBox, MsgDlgType::Warning,
                                  captionOfDialogType(MsgDlgType::Warning), text));
}

void ShowErrorBox(const QString &text)
{
    Platform::showMessage(request(MessageRequest::Kind::ErrorBox, MsgDlgType::Error,
                                  captionOfDialogType(MsgDlgType::Error), text));
}

void SetMessageFontSize(int pointSize)
{
    messageFontSize() = pointSize;
}

// Empty by default. Once set, ExecModal runs every modal dialog through it instead of exec.
std::function<int(QDialog *)> &DialogDriver()
{
    static std::function<int(QDialog *)> driver;
    return driver;
}

int ExecModal(QDialog *dialog)
{
    if (DialogDriver())
        return DialogDriver()(dialog);
    return dialog->exec();
}

void FitToScreen(QWidget *window)
{
    // Prefers the screen of the window's owner and falls back to the primary screen; with no
    // screen at all the window is left alone.
    const QWidget *owner = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Before the window is shown its frame is unknown: room for a title bar and borders.
    QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (frame.isNull())
        frame = QMargins(8, 32, 8, 8);
    // Example: a 1366 by 728 work area with the fallback margins leaves 1350 by 688, so a 1400 by
    // 600 window becomes 1350 by 600. Width and height are bounded separately.
    const QSize room = screen->availableGeometry().size().shrunkBy(frame);
    if (window->width() > room.width() || window->height() > room.height())
        window->resize(window->size().boundedTo(room));
}

void RunReportingErrors(const std::function<void()> &work)
{
    // Any exception from work, standard or not, goes to Platform's report instead of propagating.
    try {
        work();
    } catch (...) {
        Platform::reportException(std::current_exception());
    }
}

void InstallDesktopPresenters()
{
    auto &p = Platform::presenters();
    p.message = present;
    p.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    p.startProgram = [](const QString &program, const QStringList &args) {
        return QProcess::startDetached(program, args);
    };
    // Every sound code becomes the same system beep.
    p.playSound = [](int) { QApplication::beep(); };
    // Flushes all C stdio streams first, because _exit ends the process at once without running
    // atexit handlers or static destructors.
    p.exitProcess = [](int code) {
        std::fflush(nullptr);
        ::_exit(code);
    };
}
