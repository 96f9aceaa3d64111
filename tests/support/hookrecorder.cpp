/*
 * Installs recording lambdas into the process-wide Platform observers for the recorder's lifetime,
 * and resets them to a default Hooks on destruction. Only the message list and its answers are
 * guarded by the mutex; the other lists are appended without it.
 */
#include "hookrecorder.h"

HookRecorder::HookRecorder()
{
    auto &o = Platform::observers();
    // A message is answered by the responder if one is set, else by the next queued answer.
    // Otherwise it gets the default button's modal result when the dialog offers that button, else
    // mrOk.
    o.message = [this](const MessageRequest &r) {
        QMutexLocker lock(&m_mutex);
        m_messages << r;
        if (m_responder)
            return m_responder(r);
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        return r.buttons.contains(r.defaultButton) ? modalResultOf(r.defaultButton) : int(mrOk);
    };
    o.exitProcess = [this](int code) { exits << code; };
    o.openUrl = [this](const QUrl &url) {
        openedUrls << url;
        return desktopOpens;
    };
    o.startProgram = [this](const QString &program, const QStringList &args) {
        startedPrograms << qMakePair(program, args);
        return true;
    };
    o.playSound = [this](int code) { sounds << code; };
    o.installPackage = [this](const QString &package) {
        installedPackages << package;
        return installAnswer;
    };
}

HookRecorder::~HookRecorder()
{
    // Replaces every observer, so hooks installed by anyone else are cleared as well.
    Platform::observers() = Platform::Hooks();
}

QList<MessageRequest> HookRecorder::messages() const
{
    QMutexLocker lock(&m_mutex);
    return m_messages;
}

QStringList HookRecorder::texts() const
{
    QStringList out;
    // messages() returns a copy taken under the lock, so this loop needs none.
    for (const auto &m : messages())
        out << m.text;
    return out;
}

void HookRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_messages.clear();
    exits.clear();
    openedUrls.clear();
    startedPrograms.clear();
    sounds.clear();
    installedPackages.clear();
}
