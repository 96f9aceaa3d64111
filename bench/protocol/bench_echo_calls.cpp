// Connection-per-call EchoString with 1, 8, 64 and 200 concurrent clients against a bare TCP
// echo server (accept, read, answer, close) measured in the same run. Each client count runs
// five rounds of each, alternating, and compares the best of each: on a shared machine a
// round is only ever slowed down by the others' work, never sped up. A third bare server
// answers two messages per connection, as ours answers the opening and the call: what two
// round trips cost with no work of a server's own, for reference.
//   bench_echo_calls [calls per round, default 3000] [ours|bare|twice: only that server, for
//   a profiler] [client counts, default 1 8 64 200]

#include "callrounds.h"
#include "echoregistry.h"
#include "proxim.h"
#include "rpcserver.h"
#include "serverconnection.h"
#include "socketstream.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each client count runs five rounds of each server, and only the best round of each is compared.
constexpr int kRounds = 5;
// EchoString passes when it reaches at least half of the bare echo server's calls per second.
constexpr double kTarget = 0.5;

// A listening socket on a free loopback port.
int listenOnLoopback(int flags, quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | flags, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(fd, 1024);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Single-threaded: accept, read the request, answer it, close.
class BareEchoServer
{
public:
    // Each connection gets one recv of up to 256 bytes, and exactly what that recv returned is
    // sent back before the socket closes.
    BareEchoServer()
    {
        m_fd = listenOnLoopback(0, m_port);
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "bare server"); // apart in a profile
            for (;;) {
                const int c = ::accept(m_fd, nullptr, nullptr);
                if (c < 0)
                    return;
                char buf[256];
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n > 0)
                    ::send(c, buf, size_t(n), MSG_NOSIGNAL);
                ::close(c);
            }
        });
    }
    // Shutting down the listening socket makes the blocked accept return an error, which ends the
    // loop before join waits for the thread.
    ~BareEchoServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        ::close(m_fd);
        m_thread.join();
    }
    quint16 port() const { return m_port; }

private:
    int m_fd;
    quint16 m_port;
    std::thread m_thread;
};

// Single-threaded epoll: accepts, answers every message until the peer closes.
class BareTwoRoundTripServer
{
public:
    BareTwoRoundTripServer()
    {
        m_fd = listenOnLoopback(SOCK_NONBLOCK, m_port);
        m_epoll = ::epoll_create1(0);
        m_stop = ::eventfd(0, 0);
        watch(m_fd);
        watch(m_stop);
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "bare twice");
            epoll_event events[256];
            for (;;) {
                const int n = ::epoll_wait(m_epoll, events, 256, -1);
                for (int i = 0; i < n; ++i) {
                    const int fd = events[i].data.fd;
                    if (fd == m_stop)
                        return;
                    if (fd == m_fd) {
                        // The listener is non-blocking, so this drains every pending connection
                        // until accept4 fails. Each new socket is added to the epoll set.
                        for (int c; (c = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
                            watch(c);
                        continue;
                    }
                    char buf[256];
                    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
                    // A read of 0 means the peer closed; any error other than EAGAIN closes the
                    // socket too. EAGAIN leaves the socket watched for its next message.
                    if (got > 0)
                        ::send(fd, buf, size_t(got), MSG_NOSIGNAL);
                    else if (got == 0 || errno != EAGAIN)
                        ::close(fd);
                }
            }
        });
    }
    ~BareTwoRoundTripServer()
    {
        const quint64 one = 1;
        // Writing 1 to the eventfd wakes epoll_wait, and the thread returns. join comes before the
        // descriptors are closed, so the thread never touches a closed one.
        [[maybe_unused]] const auto n = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_fd);
        ::close(m_stop);
        ::close(m_epoll);
    }
    quint16 port() const { return m_port; }

private:
    void watch(int fd)
    {
        epoll_event e {};
        e.events = EPOLLIN;
        e.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e);
    }

    int m_fd;
    int m_epoll;
    int m_stop;
    quint16 m_port;
    std::thread m_thread;
};

// Picks the round with the most calls per second; every vector passed here holds kRounds entries.
const CallRound &best(const std::vector<CallRound> &rounds)
{
    return *std::max_element(rounds.begin(), rounds.end(),
        [](const CallRound &a, const CallRound &b) { return a.perSecond < b.perSecond; });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The call count is clamped to at least 100: an argument of 50 runs 100 calls.
    const int calls = argc > 1 ? std::max(100, std::atoi(argv[1])) : 3000;
    // An optional server name may come second, and the rest are client counts. "3000 bare 8 64"
    // tests only the bare server with 8 and 64 clients; "3000 8" tests all three with 8.
    int next = 2;
    const char *only = nullptr;
    for (const char *name : { "ours", "bare", "twice" }) {
        if (argc > next && !std::strcmp(argv[next], name))
            only = argv[next++];
    }
    std::vector<int> clientCounts;
    for (; next < argc; ++next)
        clientCounts.push_back(std::max(1, std::atoi(argv[next])));
    if (clientCounts.empty())
        clientCounts = { 1, 8, 64, 200 };

    RpcServer server(echoRegistry());
    // Port 0 asks for any free loopback port, and serverPort() reports the one chosen.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    BareEchoServer bare;
    BareTwoRoundTripServer bareTwice;
    const QString host = QStringLiteral("127.0.0.1");
    // Each call opens its own connection, makes one EchoString call and closes it. A wrong answer
    // aborts the whole run instead of being counted.
    const auto echoCall = [&] {
        ServerConnection c;
        c.Params().SetValue(QStringLiteral("HostName"), host);
        c.Params().SetValue(QStringLiteral("Port"), QString::number(server.serverPort()));
        c.Open();
        TServerMethods1Client proxy(c.DBXConnection());
        if (proxy.EchoString(QStringLiteral("merhaba")) != QLatin1String("merhaba"))
            std::abort();
        c.Close();
    };
    // Exactly 7 bytes must come back in one readSome; a short read aborts.
    const auto bareCall = [&] {
        auto s = SocketStream::connectTo(host, bare.port(), 5000);
        s->writeAll("merhaba", 7, 5000);
        char buf[16];
        if (s->readSome(buf, sizeof buf, 5000) != 7)
            std::abort();
    };
    const auto bareTwiceCall = [&] {
        auto s = SocketStream::connectTo(host, bareTwice.port(), 5000);
        char buf[16];
        for (const char *message : { "açılış", "merhaba" }) {
            // strlen counts bytes, so the expected echo length is the message's UTF-8 byte count,
            // not its character count.
            const auto size = qsizetype(std::strlen(message));
            s->writeAll(message, size, 5000);
            if (s->readSome(buf, sizeof buf, 5000) != size)
                std::abort();
        }
    };

    if (only)
        std::printf("%d connection-per-call calls per round, %s only\n", calls, only);
    else
        std::printf("%d connection-per-call calls per round, best of %d alternating rounds\n",
            calls, kRounds);
    for (int clients : clientCounts) {
        // In the single-server mode each client count runs one round. It also prints server and
        // client processor time per call, derived from the round's CPU seconds.
        if (only) {
            const std::function<void()> call = !std::strcmp(only, "ours")
                ? std::function<void()>(echoCall)
                : !std::strcmp(only, "bare") ? std::function<void()>(bareCall)
                                             : std::function<void()>(bareTwiceCall);
            const CallRound r = runCalls(clients, calls, call);
            std::printf("%3d clients: %s %7.0f calls/s (p50 %.2f ms, p99 %.2f ms), processor per "
                        "call: server %.1f us, client %.1f us\n",
                clients, only, r.perSecond, r.p50Ms, r.p99Ms, 1e6 * r.serverCpuSeconds / r.calls,
                1e6 * r.clientCpuSeconds / r.calls);
            continue;
        }
        std::vector<CallRound> ours, ref, twice;
        // The three kinds take turns within each round, so a busy moment of the machine falls on
        // all of them alike.
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(runCalls(clients, calls, echoCall));
            ref.push_back(runCalls(clients, calls, bareCall));
            twice.push_back(runCalls(clients, calls, bareTwiceCall));
        }
        const CallRound &o = best(ours);
        const CallRound &r = best(ref);
        const CallRound &t = best(twice);
        // For example, 10,000 calls/s for EchoString against 25,000 for bare gives a ratio of
        // 0.40, which is marked MISSED.
        const double ratio = o.perSecond / r.perSecond;
        std::printf("%3d clients: EchoString %7.0f calls/s (p50 %.2f ms, p99 %.2f ms) | bare %7.0f "
                    "calls/s (p50 %.2f ms, p99 %.2f ms) | ratio %.2f (target >= %.1f: %s) | bare "
                    "with two round trips %7.0f calls/s, ratio %.2f\n",
            clients, o.perSecond, o.p50Ms, o.p99Ms, r.perSecond, r.p50Ms, r.p99Ms, ratio, kTarget,
            ratio >= kTarget ? "met" : "MISSED", t.perSecond, t.perSecond / r.perSecond);
    }
    server.stop();
    return 0;
}
