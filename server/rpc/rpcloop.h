#pragma once

#include "rpcserver.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>

#include <sys/epoll.h>
#include <time.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class CallPool;
class MethodRegistry;
class QThreadPool;
class RpcConnection;

// The RPC front end: accepts on the listening socket, enforces the connection limits, reads
// frames into each connection's buffer, answers the handshake, starts complete calls and
// writes what a call's thread could not hand over at once. Every wait on a peer is an epoll
// event with a deadline, so no peer can hold a thread.
//
// The loop runs on one of the pool's threads at a time, its leader. A leader that reads
// calls runs the first few of a batch itself, so a call is not handed from thread to thread
// on its way to its answer, and leads on once they are answered; the others start on the
// pool. Calls that run longer than 2 ms in all would leave the other connections
// unattended: a watchdog then hands the loop over to a sleeping thread of the pool, and the
// calls not yet started to the pool. Most batches end well before that, so no other thread
// is woken for them. With no thread asleep the leader queues its calls and leads on.
// The loop's own state is only ever touched by the leader of the moment; the hand-over (the
// pool's lock and semaphore) orders one leader's writes before the next one's reads.
class RpcLoop
{
public:
    // Calls with a request of a megabyte or more run on `bulkPool`, so they can neither
    // take every worker nor much of the processors from the ordinary ones. TLS handshakes
    // run on `tlsPool` (a thread per core): their public-key work would hold the loop.
    RpcLoop(const MethodRegistry &registry, const RpcServerOptions &options, CallPool &pool,
        QThreadPool &bulkPool, QThreadPool &tlsPool, int listenFd);
    ~RpcLoop(); // closes every connection; call once the pool is done after stop()
    RpcLoop(const RpcLoop &) = delete;
    RpcLoop &operator=(const RpcLoop &) = delete;

    // Runs the loop on the calling thread of the pool until stop(), or until it has handed
    // the loop to another thread and run a call of its own. Start it once (CallPool::start);
    // the loop then moves between the pool's threads by itself.
    void lead();
    void stop(); // from any thread
    int activeConnections() const { return m_counted.load(); }
    // Processor time spent running the loop, on whichever threads led it, in seconds.
    double cpuSeconds() const;

private:
    using Connection = std::shared_ptr<RpcConnection>;
    struct Done
    {
        Connection connection;
        bool ok;
    };
    struct HandshakeStep // a TLS handshake step a worker ran, with what it read
    {
        Connection connection;
        int input;
    };

    void acceptAll();
    // A connection accepted and named: TLS, the limits, admission.
    void startConnection(int fd, const QString &peer, const QByteArray &key);
    // A trusted balancer's connection whose PROXY header is still coming.
    void onProxyReadable(quint64 id);
    void dropProxyPending(quint64 id, const QString &why);
    bool fits(const QByteArray &key) const;
    void admit(const Connection &c);
    void admitWaiting();
    void unwait(const Connection &c);
    void refuse(const Connection &c);
    void onEvent(const Connection &c);
    void onReadable(const Connection &c);
    void handleInput(const Connection &c, int input);
    void onFrame(const Connection &c);
    void handshake(const Connection &c, const QByteArray &payload);
    void work(const Connection &c, QByteArray payload, qint64 bulk); // on a worker
    void resumePaused();
    void finishDone();
    void written(const Connection &c, bool ok);
    void afterAnswer(const Connection &c);
    void fail(const Connection &c, const QString &message);
    void startDrain(const Connection &c);
    void close(const Connection &c);
    void arm(const Connection &c, quint32 events);
    // Adds the connection to the epoll set, or changes what it waits for there; safe from
    // the worker that owns it.
    bool watch(const Connection &c, quint32 events);
    void sweep();
    // After a batch: runs the calls kept for this thread; true when another thread has taken
    // the loop over meanwhile.
    bool handOver(double &from);
    // The watchdog's thread: hands the loop over when the leader's own calls run long.
    void watchOwnCalls();
    void armWatch(qint64 atNs);
    // The leader's processor time: its thread's clock when it took the loop, and what it
    // used added up when it gives the loop up (or leads on after all, from `from`).
    double startLeading();
    double stopLeading(double from);
    void leadOn(double from);
    bool takeHandshake(const QByteArray &key); // a token of the address's TLS budget
    void refundResumedHandshake(const QByteArray &key); // a resumed one costs little
    void resumeParked();
    void wake();
    void log(const QString &line);
    void count(const char *name, const QString &labels); // into the operator's metrics

    const MethodRegistry &m_registry;
    const RpcServerOptions m_options;
    CallPool &m_pool;
    QThreadPool &m_bulkPool;
    QThreadPool &m_tlsPool;
    int m_listen;
    int m_epoll = -1;
    int m_wakeup = -1; // eventfd
    int m_reserve = -1; // a spare descriptor, given up to refuse politely at the fd limit
    int m_maxConnections;
    int m_tickMs;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_counted { 0 };
    // Bytes of bulk requests and answers held; past a budget no more bulk frames are
    // read until some are done, so such calls cannot take the server's memory.
    std::atomic<qint64> m_bulkBytes { 0 };
    std::vector<quint64> m_paused; // connections whose bulk frame waits for the budget
    int m_lingering = 0; // refused connections still saying why
    quint64 m_nextId;
    std::unordered_map<quint64, Connection> m_connections;
    QHash<QByteArray, int> m_perAddress; // open connections by peer address
    std::deque<quint64> m_waiting; // over a limit, waiting for a slot, oldest first
    QHash<QByteArray, int> m_waitingFrom;
    bool m_admitting = false;
    struct HandshakeBudget
    {
        double tokens;
        qint64 atMs;
    };
    QHash<QByteArray, HandshakeBudget> m_handshakeBudget; // per peer address
    std::deque<quint64> m_parked; // TLS connections waiting for their address's budget
    struct ProxyPending
    {
        int fd;
        QString balancer;
        QByteArray header;
        qint64 deadline;
    };
    std::unordered_map<quint64, ProxyPending> m_proxyPending;
    quint64 m_nextProxyId = 0;
    std::vector<char> m_scratch;
    std::vector<epoll_event> m_events;
    qint64 m_nextSweep;
    // The batch's first ordinary calls, which the leader runs itself, one after another,
    // when a thread sleeps that could take the loop over. While they run, m_takeOver guards
    // them: the watchdog hands what is left to the pool when it takes the loop.
    struct OwnCall
    {
        Connection connection;
        QByteArray payload;
    };
    std::deque<OwnCall> m_ownCalls;
    void startOnPool(Connection c, QByteArray payload);
    void startOnPool(std::deque<OwnCall> &calls); // and empties them
    // When the leader started on its calls (steady clock, ns); 0 while it runs none, -1 once
    // the watchdog has taken the loop from it.
    std::atomic<qint64> m_ownCallSince { 0 };
    std::atomic<bool> m_watchArmed { false };
    int m_watchTimer = -1; // timerfd of the watchdog
    std::mutex m_takeOver; // held by the watchdog from taking the loop until it is handed on
    std::thread m_watchdog;
    mutable QMutex m_cpuMutex;
    double m_cpuDone = 0; // of the leaders before
    clockid_t m_leaderClock {}; // the present leader's processor clock
    double m_leaderFrom = 0; // on it, when it took the loop
    bool m_led = false;
    QMutex m_doneMutex;
    std::vector<Done> m_done;
    std::vector<HandshakeStep> m_steps;
};
