#pragma once

#include <QByteArray>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <thread>

// Log lines written by a thread of their own. A serving thread only queues its line, so a
// reader of the log that stalls (a pipe nobody reads, a journal that falls behind) never
// holds a call, a worker or the event loop. Past `capacity` queued lines new ones are
// dropped and counted; once the sink takes lines again the writer says how many were lost.
class AsyncLog
{
public:
    // Writes one line (without its end) where the log goes; may block.
    using Sink = std::function<void(const QByteArray &line)>;

    explicit AsyncLog(Sink sink, int capacity = 10000);
    // Writes what is queued, waiting at most a few seconds for a stalled sink.
    ~AsyncLog();
    AsyncLog(const AsyncLog &) = delete;
    AsyncLog &operator=(const AsyncLog &) = delete;

    void post(QByteArray line);
    quint64 dropped() const { return m_state->dropped.load(); }

    // Qt's messages (qInfo, qWarning, ...) go through `log` while it lives; fatal ones are
    // still written at once. Installed for the lifetime of the object.
    class MessageHandler
    {
    public:
        explicit MessageHandler(AsyncLog &log);
        ~MessageHandler();
        MessageHandler(const MessageHandler &) = delete;
        MessageHandler &operator=(const MessageHandler &) = delete;
    };

private:
    // Shared with the writer thread, which may outlive the log inside a stalled sink.
    struct State
    {
        Sink sink;
        int capacity;
        QMutex mutex;
        QWaitCondition wake;
        QWaitCondition emptied;
        std::deque<QByteArray> lines;
        bool stopping = false;
        bool writing = false;
        quint64 unreported = 0;  // dropped since the last notice
        std::atomic<quint64> dropped{0};
    };
    static void run(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};
