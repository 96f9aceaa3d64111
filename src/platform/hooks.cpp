/*
 * Routes user-facing platform actions (message boxes, process exit, opening URLs and saved files,
 * starting programs, sounds and error reports) through two static hook tables. Each action tries
 * the observers hook first, then the presenters hook, then a built-in fallback. Messages and URL
 * openings that arrive from other threads run on the application thread while the caller waits for
 * the answer. One static application title serves as the caption of the messages built here.
 */
#include "hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

QString &titleStorage()
{
    static QString title;
    return title;
}

bool onAppThread()
{
    // With no QCoreApplication instance, every thread counts as the application thread, so calls
    // run directly.
    return !QCoreApplication::instance()
        || QThread::currentThread() == QCoreApplication::instance()->thread();
}

// The calling thread blocks until the lambda has run on the application thread, which keeps the
// by-reference captures of f and result valid.
template <typename R, typename F> R onAppThreadBlocking(F &&f)
{
    if (onAppThread())
        return f();
    R result{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

}  // namespace

// Maps each dialog button to its modal result; a value outside the listed cases gives mrNone.
int modalResultOf(MsgDlgBtn button)
{
    switch (button) {
    case MsgDlgBtn::Yes: return mrYes;
    case MsgDlgBtn::No: return mrNo;
    case MsgDlgBtn::OK: return mrOk;
    case MsgDlgBtn::Cancel: return mrCancel;
    case MsgDlgBtn::Abort: return mrAbort;
    case MsgDlgBtn::Retry: return mrRetry;
    case MsgDlgBtn::Ignore: return mrIgnore;
    case MsgDlgBtn::All: return mrAll;
    case MsgDlgBtn::NoToAll: return mrNoToAll;
    case MsgDlgBtn::YesToAll: return mrYesToAll;
    case MsgDlgBtn::Help: return mrHelp;
    case MsgDlgBtn::Close: return mrClose;
    }
    return mrNone;
}

namespace Platform {

Hooks &presenters()
{
    static Hooks hooks;
    return hooks;
}

Hooks &observers()
{
    static Hooks hooks;
    return hooks;
}

int showMessage(const MessageRequest &request)
{
    return onAppThreadBlocking<int>([&]() -> int {
        if (observers().message)
            return observers().message(request);
        if (presenters().message)
            return presenters().message(request);
        // No desktop (server, command line): write the text and take the default answer.
        std::fprintf(stderr, "%s\n", qPrintable(request.text));
        // A default button missing from the offered buttons gives mrOk; with buttons Yes and No
        // and default Yes, the answer is mrYes.
        return request.buttons.contains(request.defaultButton)
            ? modalResultOf(request.defaultButton)
            : mrOk;
    });
}

void exitProcess(int exitCode)
{
    // This call is not moved to the application thread, and when a hook handles it the function
    // returns without ending the process.
    if (observers().exitProcess) {
        observers().exitProcess(exitCode);
        return;
    }
    if (presenters().exitProcess) {
        presenters().exitProcess(exitCode);
        return;
    }
    // _exit skips atexit handlers and stdio flushing, so every C stream is flushed first.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

bool openUrl(const QUrl &url)
{
    return onAppThreadBlocking<bool>([&] {
        if (observers().openUrl)
            return observers().openUrl(url);
        // With neither hook set, no URL is opened and false is returned.
        return presenters().openUrl ? presenters().openUrl(url) : false;
    });
}

bool openSavedFile(const QString &path)
{
    // When nothing opens the file, the user gets its native path in a plain box, and the result is
    // false even though the file exists.
    if (openUrl(QUrl::fromLocalFile(path)))
        return true;
    MessageRequest r;
    r.kind = MessageRequest::Kind::PlainBox;
    r.caption = applicationTitle();
    r.text = QStringLiteral("Dosya kaydedildi, ancak bu bilgisayarda onu açacak bir program "
                            "bulunamadı:\n%1")
                 .arg(QDir::toNativeSeparators(path));
    showMessage(r);
    return false;
}

bool startProgram(const QString &program, const QStringList &arguments)
{
    // Only the observer hook is moved to the application thread; the presenter hook and QProcess
    // run on the calling thread.
    if (observers().startProgram)
        return onAppThreadBlocking<bool>([&] { return observers().startProgram(program, arguments); });
    if (presenters().startProgram)
        return presenters().startProgram(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void playSound(int soundCode)
{
    // With no hook set, the sound code is ignored.
    if (observers().playSound)
        observers().playSound(soundCode);
    else if (presenters().playSound)
        presenters().playSound(soundCode);
}

void reportError(const QString &message)
{
    MessageRequest r;
    r.kind = MessageRequest::Kind::ErrorReport;
    r.type = MsgDlgType::Error;
    r.caption = applicationTitle();
    r.text = message;
    r.buttons = {MsgDlgBtn::OK};
    r.defaultButton = MsgDlgBtn::OK;
    showMessage(r);
}

void reportException(std::exception_ptr error)
{
    // A null pointer reports nothing; standard exceptions report their what() text, and any other
    // exception reports a fixed text.
    if (!error)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportError(QStringLiteral("Bilinmeyen hata"));
    }
}

QString applicationTitle()
{
    // Stays empty until setApplicationTitle is called.
    return titleStorage();
}

void setApplicationTitle(const QString &title)
{
    titleStorage() = title;
}

}  // namespace Platform
