#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <semaphore.h>
#include <thread>
#include <vector>

// The threads that run ordinary calls. A call is handed over with one wake-up of a thread
// that waits for work (none while every thread is busy: the next free one takes it), and a
// thread without work sleeps with one wait: each sleeps on a semaphore of its own, the one
// that worked last is woken first (its caches are warm). The general-purpose pool spends
// two or three more system calls on its locks per call, a good share of a small call.
// Threads start as calls need them, up to the limit, and stay.
class CallPool
{
public:
    explicit CallPool(int maxThreads = 4);
    ~CallPool(); // waits for the calls under way and queued, then ends the threads
    CallPool(const CallPool &) = delete;
    CallPool &operator=(const CallPool &) = delete;

    void setMaxThreadCount(int threads); // before the first start()
    int maxThreadCount() const { return m_maxThreads; }
    void start(std::function<void()> task);
    // Until nothing is queued or running.
    void waitForDone();

private:
    struct Worker
    {
        Worker() { sem_init(&wake, 0, 0); }
        ~Worker() { sem_destroy(&wake); }
        sem_t wake;
        std::thread thread;
    };

    void run(Worker *self);

    int m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_idle; // for waitForDone()
    std::deque<std::function<void()>> m_queue;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Worker *> m_sleeping; // the last to fall asleep at the back
    int m_running = 0;
    bool m_stopping = false;
};
