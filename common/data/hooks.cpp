/*
 * Routes the program's desktop actions (message dialogs, opening URLs and files, starting
 * programs, sounds, package installation and ending the process) through two global hook tables.
 * Each call tries the observers table first, then the presenters table, then a built-in fallback
 * such as writing to stderr, QProcess::startDetached or apt-get under pkexec. Message and URL
 * calls, and observer-handled program and install calls, run on the application's thread while the
 * calling thread waits; the other calls run on the thread that made them. The application title is
 * kept in one function-local static and handed out as a copy.
 */
#include "hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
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

// With no application object there is no event loop to hand work to, so the work runs where it is
// called.
bool onAppThread()
{
    return !QCoreApplication::instance()
        || QThread::currentThread() == QCoreApplication::instance()->thread();
}

template <typename R, typename F> R onAppThreadBlocking(F &&f)
{
    if (onAppThread())
        return f();
    // R must be default-constructible. The by-reference capture holds because the blocking
    // connection keeps this frame alive until the application thread has run the lambda, and that
    // thread must be running its event loop for the call to return.
    R result{};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

InstallResult installWithApt(const QString &package)
{
    using Outcome = InstallResult::Outcome;
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    const QString apt = QStandardPaths::findExecutable(QStringLiteral("apt-get"));
    if (apt.isEmpty())
        return {Outcome::Failed, QStringLiteral("bu bilgisayarda apt-get yok")};
    if (pkexec.isEmpty()) {
        if (Platform::openUrl(QUrl::fromLocalFile(package)))
            return {Outcome::OpenedByDesktop, {}};
        return {Outcome::Failed,
                QStringLiteral("yönetici izni isteyecek program (pkexec) bu bilgisayarda yok")};
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QEventLoop loop;
    // Either signal ends the local loop, which keeps painting and timers going but holds back user
    // input while the installer runs.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(pkexec, {apt, QStringLiteral("install"), QStringLiteral("-y"), package});
    if (process.state() != QProcess::NotRunning)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop can end on an error signal while the process is still running, so this waits for
    // the real end before the exit status and code are read.
    if (process.state() != QProcess::NotRunning)
        process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.error() == QProcess::FailedToStart)
        return {Outcome::Failed, QStringLiteral("kurulum programı çalıştırılamadı")};
    switch (process.exitCode()) {
    case 0:
        return {Outcome::Installed, {}};
    case 126:  // pkexec: the user closed the password dialog
    case 127:  // pkexec: not authorised
        return {Outcome::Failed, QStringLiteral("yönetici izni verilmedi")};
    default: {
        // The last non-empty line of the merged output is appended after the exit code; with no
        // output, only the code is reported.
        const QStringList lines = QString::fromLocal8Bit(process.readAll())
                                      .split(u'\n', Qt::SkipEmptyParts);
        return {Outcome::Failed, QStringLiteral("apt-get %1 koduyla bitti%2")
                                     .arg(process.exitCode())
                                     .arg(lines.isEmpty() ? QString()
                                                          : QStringLiteral(": ") + lines.last())};
    }
    }
}

}  // namespace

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
    // Reached only for values outside the enumerators, since the switch covers every MsgDlgBtn.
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
        // Example: buttons {Yes, No} with default No give mrNo (7); a request whose buttons omit
        // the default, such as openSavedFile's box with an empty list, gives mrOk.
        return request.buttons.contains(request.defaultButton)
            ? modalResultOf(request.defaultButton)
            : mrOk;
    });
}

void exitProcess(int exitCode)
{
    // Not handed to the application thread: either hook runs on the caller's thread.
    if (observers().exitProcess) {
        observers().exitProcess(exitCode);
        return;
    }
    if (presenters().exitProcess) {
        presenters().exitProcess(exitCode);
        return;
    }
    // C stdio buffers are flushed by hand because _exit skips atexit handlers, static destructors
    // and stream flushing.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

bool openUrl(const QUrl &url)
{
    return onAppThreadBlocking<bool>([&] {
        if (observers().openUrl)
            return observers().openUrl(url);
        // Without any hook the URL counts as not opened.
        return presenters().openUrl ? presenters().openUrl(url) : false;
    });
}

bool openSavedFile(const QString &path)
{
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
    // Only the observer is moved to the application thread; a presenter runs on the calling
    // thread.
    if (observers().startProgram)
        return onAppThreadBlocking<bool>([&] { return observers().startProgram(program, arguments); });
    if (presenters().startProgram)
        return presenters().startProgram(program, arguments);
    return QProcess::startDetached(program, arguments);
}

void playSound(int soundCode)
{
    // Without either hook no sound plays.
    if (observers().playSound)
        observers().playSound(soundCode);
    else if (presenters().playSound)
        presenters().playSound(soundCode);
}

InstallResult installPackage(const QString &package)
{
    if (observers().installPackage)
        return onAppThreadBlocking<InstallResult>([&] { return observers().installPackage(package); });
    if (presenters().installPackage)
        return presenters().installPackage(package);
    return installWithApt(package);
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
    // A null pointer reports nothing; an exception not derived from std::exception gets a fixed
    // text.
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
    return titleStorage();
}

void setApplicationTitle(const QString &title)
{
    titleStorage() = title;
}

}  // namespace Platform
