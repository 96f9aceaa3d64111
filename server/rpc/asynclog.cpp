/*
 * Hands log lines to a writer thread through a State kept under a mutex that both sides share.
 * post() appends a line, or counts it as dropped when the queue is full. run() waits on wake,
 * takes one line, and calls the sink outside the lock, then writes a notice of lines lost since
 * the last write. The destructor sets stopping and waits on emptied. MessageHandler sends Qt's
 * messages to one log through file-level globals.
 */
#include "asynclog.h"

#include <QtGlobal>

#include <QDeadlineTimer>

#include <utility>

namespace {

AsyncLog *g_messages = nullptr;
QtMessageHandler g_previous = nullptr;

void toAsyncLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    AsyncLog *log = g_messages;
    // A fatal message ends the process, so it cannot wait for the writer thread.
    if (!log || type == QtFatalMsg) {
        g_previous(type, context, message);
        return;
    }
    log->post(qFormatLogMessage(type, context, message).toLocal8Bit());
}

}  // namespace

AsyncLog::AsyncLog(Sink sink, int capacity) : m_state(std::make_shared<State>())
{
    m_state->sink = std::move(sink);
    m_state->capacity = qMax(1, capacity);
    // The lambda holds its own copy of the shared state, so a detached writer keeps it alive after
    // the log is gone.
    m_thread = std::thread([state = m_state] { run(state); });
}

AsyncLog::~AsyncLog()
{
    State &s = *m_state;
    bool done = false;
    {
        QMutexLocker lock(&s.mutex);
        s.stopping = true;
        s.wake.wakeAll();
        // A sink that stays stalled must not keep the process from ending.
        while (!s.lines.empty() || s.writing)
            if (!s.emptied.wait(&s.mutex, QDeadlineTimer(3000)))
                break;
        done = s.lines.empty() && !s.writing;
    }
    // Joining is done only when nothing is left, because the writer then sees stopping with an
    // empty queue and returns.
    if (done)
        m_thread.join();
    else
        m_thread.detach();  // still inside the sink; it keeps its state alive
}

void AsyncLog::post(QByteArray line)
{
    State &s = *m_state;
    QMutexLocker lock(&s.mutex);
    // When the queue is full the new line is dropped and the lines already queued are kept.
    if (int(s.lines.size()) >= s.capacity) {
        ++s.unreported;
        s.dropped.fetch_add(1);
        return;
    }
    s.lines.push_back(std::move(line));
    s.wake.wakeOne();
}

void AsyncLog::run(const std::shared_ptr<State> &state)
{
    State &s = *state;
    QMutexLocker lock(&s.mutex);
    for (;;) {
        while (s.lines.empty() && !s.stopping)
            s.wake.wait(&s.mutex);
        if (s.lines.empty()) {
            s.emptied.wakeAll();
            return;
        }
        QByteArray line = std::move(s.lines.front());
        s.lines.pop_front();
        // The lost count is taken together with the line, so the notice follows the first line
        // written after the drops.
        const quint64 lost = std::exchange(s.unreported, 0);
        // This keeps the destructor waiting for a line that is still inside the sink, even though
        // the queue is already empty.
        s.writing = true;
        lock.unlock();
        s.sink(line);
        if (lost > 0)
            s.sink(QByteArrayLiteral("... ") + QByteArray::number(lost)
                   + QByteArrayLiteral(" günlük satırı yazılamadı (günlük okunmuyordu)"));
        lock.relock();
        s.writing = false;
        if (s.lines.empty())
            s.emptied.wakeAll();
    }
}

AsyncLog::MessageHandler::MessageHandler(AsyncLog &log)
{
    // g_messages holds a single log; the handler that was installed before is restored on
    // destruction.
    g_messages = &log;
    g_previous = qInstallMessageHandler(toAsyncLog);
}

AsyncLog::MessageHandler::~MessageHandler()
{
    qInstallMessageHandler(g_previous);
    g_messages = nullptr;
}
