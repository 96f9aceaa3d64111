#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <condition_variable>
#include <semaphore.h>
#include <thread>
#include <vector>

// The threads that serve the RPC front end: one of them runs the event loop at a time
// (RpcLoop::lead), the others run calls or sleep. A call is handed over with one wake-up of
// a thread that waits for work (none while every thread is busy: the next free one takes
// it), and a thread without work sleeps with one wait: each sleeps on a semaphore of its
// own, the one that worked last is woken first (its caches are warm). The general-purpose
// pool spends two or three more system calls on its locks per call, a good share of a
// small call. Threads start as tasks need them, up to the limit, and stay.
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
    // Runs `task` at once on a thread that sleeps for want of work and answers true; false
    // when none does (then nothing happens: no thread is started and nothing is queued).
    // The loop hands its role over this way, so it must never wait behind queued calls.
    bool handOff(std::function<void()> task);
    // Whether a thread sleeps for want of work, so handOff() would find it; without the
    // lock, which the threads going to sleep hold.
    bool hasSleeping() const { return m_sleepingCount.load(std::memory_order_relaxed) > 0; }
    // Until nothing is queued or running.
    void waitForDone();

private:
    struct Worker
    {
        Worker() { sem_init(&wake, 0, 0); }
        ~Worker() { sem_destroy(&wake); }
        sem_t wake;
        std::thread thread;
        std::function<void()> handed; // from handOff(), already counted as running
    };

    void run(Worker *self);

    int m_maxThreads;
    std::mutex m_mutex;
    std::condition_variable m_idle; // for waitForDone()
    std::deque<std::function<void()>> m_queue;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::vector<Worker *> m_sleeping; // the last to fall asleep at the back
    std::atomic<int> m_sleepingCount { 0 }; // its size, for hasSleeping()
    int m_running = 0;
    bool m_stopping = false;
};
