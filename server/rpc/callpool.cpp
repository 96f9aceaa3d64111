/*
 * Runs tasks on a growing set of threads that share one mutex, a task queue and a stack of
 * sleeping workers, each worker with its own semaphore. start() queues the task, then wakes the
 * worker that fell asleep last or starts a new thread while under the limit. handOff() puts a task
 * straight into a sleeping worker. run() takes a handed task first, then queued ones, and
 * otherwise puts itself on m_sleeping and waits on its semaphore. m_running and m_idle let
 * waitForDone() and the destructor wait until all work is done.
 */
#include "callpool.h"

#include <pthread.h>

// A count of zero or below becomes 1.
CallPool::CallPool(int maxThreads)
    : m_maxThreads(maxThreads > 0 ? maxThreads : 1)
{
}

CallPool::~CallPool()
{
    // Queued and running tasks finish before the threads are told to stop.
    waitForDone();
    std::vector<Worker *> sleeping;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        // The list is emptied under the lock, so this code posts each sleeper exactly once. A
        // worker not yet asleep sees m_stopping before it would sleep and returns.
        sleeping.swap(m_sleeping);
        m_sleepingCount = 0;
    }
    for (Worker *w : sleeping)
        sem_post(&w->wake);
    for (const auto &w : m_workers)
        w->thread.join();
}

void CallPool::setMaxThreadCount(int threads)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maxThreads = threads > 0 ? threads : 1;
}

void CallPool::start(std::function<void()> task)
{
    Worker *wake = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(task));
        // The last worker to fall asleep is at the back of the list, so it is the one woken.
        if (!m_sleeping.empty()) {
            wake = m_sleeping.back();
            m_sleeping.pop_back();
            --m_sleepingCount;
        } else if (int(m_workers.size()) < m_maxThreads) {
            m_workers.push_back(std::make_unique<Worker>());
            Worker *w = m_workers.back().get();
            // The Worker is owned by a unique_ptr, so the pointer the thread holds stays valid as
            // m_workers grows.
            w->thread = std::thread([this, w] { run(w); });
        }
    }
    // Outside the lock, so the woken thread does not wait for it.
    if (wake)
        sem_post(&wake->wake);
}

bool CallPool::handOff(std::function<void()> task)
{
    Worker *w;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sleeping.empty())
            return false;
        w = m_sleeping.back();
        m_sleeping.pop_back();
        --m_sleepingCount;
        w->handed = std::move(task);
        ++m_running; // now, so waitForDone() cannot slip in before the thread wakes
    }
    sem_post(&w->wake);
    return true;
}

void CallPool::waitForDone()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && m_running == 0; });
}

void CallPool::run(Worker *self)
{
    pthread_setname_np(pthread_self(), "rpc call");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // A handed task takes priority, since its worker was chosen for it alone.
        if (self->handed || !m_queue.empty()) {
            std::function<void()> task;
            if (self->handed) {
                task = std::move(self->handed);
                self->handed = nullptr;
            } else {
                task = std::move(m_queue.front());
                m_queue.pop_front();
                // Handed tasks were already counted in handOff(); queued ones are counted when
                // taken.
                ++m_running;
            }
            lock.unlock();
            task();
            task = nullptr; // what it holds goes before the pool counts it done
            lock.lock();
            if (--m_running == 0 && m_queue.empty())
                m_idle.notify_all();
            continue;
        }
        // Stopping is checked only when there is no work, so tasks still queued are run first.
        if (m_stopping)
            return;
        // Whoever takes this thread off the list posts its semaphore once.
        m_sleeping.push_back(self);
        ++m_sleepingCount;
        lock.unlock();
        // sem_wait is retried when a signal interrupts it.
        while (sem_wait(&self->wake) != 0) {
        }
        lock.lock();
    }
}
