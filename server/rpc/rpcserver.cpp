/*
 * Turns RpcServerOptions into thread pools and a listening socket, then hands both to an RpcLoop.
 * The constructor sizes the connection cap from the descriptor limit and sizes the call, bulk and
 * TLS pools. listen() opens a non-blocking socket, records its port, builds the loop and starts
 * its first leader on the call pool. stop() tells the loop to stop, waits for all three pools to
 * drain and only then destroys the loop; the destructor calls stop().
 */
#include "rpcserver.h"

#include "rpcloop.h"

#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Descriptors kept back from the connection limit: the database, the web side, logs.
constexpr int kReservedDescriptors = 512;

// Returns a bound, listening descriptor, or -1 with `error` set. The address's protocol chooses
// sockaddr_in or sockaddr_in6. QHostAddress::Any takes the IPv6 path with IPV6_V6ONLY cleared, so
// one socket also accepts IPv4 peers.
int openListener(const QHostAddress &address, quint16 port, QString &error)
{
    sockaddr_storage storage {};
    socklen_t length = 0;
    bool dualStack = false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        auto &a = reinterpret_cast<sockaddr_in &>(storage);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(address.toIPv4Address());
        length = sizeof a;
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol
        || address == QHostAddress(QHostAddress::Any)) {
        auto &a = reinterpret_cast<sockaddr_in6 &>(storage);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        const Q_IPV6ADDR v6 = address.toIPv6Address();
        std::memcpy(&a.sin6_addr, &v6, sizeof v6);
        dualStack = address == QHostAddress(QHostAddress::Any);
        length = sizeof a;
    } else {
        error = QStringLiteral("Geçersiz adres: %1").arg(address.toString());
        return -1;
    }
    // SOCK_NONBLOCK lets the event loop try accept without blocking; SOCK_CLOEXEC keeps the
    // listener out of executed child programs.
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (dualStack) {
        int zero = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    }
    // On a failed bind or listen the descriptor is closed here, so the caller owns a descriptor
    // only when one is returned.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads the port back from the kernel, which tells the real port when port 0 was asked for; any
// family but AF_INET is read as IPv6.
quint16 boundPort(int fd)
{
    sockaddr_storage storage {};
    socklen_t length = sizeof storage;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length);
    if (storage.ss_family == AF_INET)
        return ntohs(reinterpret_cast<sockaddr_in &>(storage).sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6 &>(storage).sin6_port);
}

// The soft RLIMIT_NOFILE, capped at 1048576; an unlimited or unreadable limit also gives 1048576.
int currentFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024 * 1024;
    return int(qMin<rlim_t>(limit.rlim_cur, 1024 * 1024));
}

} // namespace

RpcServer::RpcServer(const MethodRegistry &registry, RpcServerOptions options)
    : m_registry(registry)
    , m_options(std::move(options))
{
    // Example: a soft limit of 4096 gives 4096 - 512 = 3584 connections; a limit of 400 gives the
    // floor of 16.
    if (m_options.maxConnections <= 0)
        m_options.maxConnections = qMax(16, currentFileLimit() - kReservedDescriptors);
    const int workers = m_options.workerThreads > 0
        ? m_options.workerThreads
        : qMax(4, 2 * QThread::idealThreadCount());
    // One more, for the loop: one thread leads while the others run calls.
    m_pool.setMaxThreadCount(workers + 1);
    // Bulk calls get half the workers, at least one: 8 workers give 4 bulk threads.
    m_bulkPool.setMaxThreadCount(qMax(1, workers / 2));
    m_tlsPool.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
}

RpcServer::~RpcServer()
{
    stop();
}

// A failed setrlimit is ignored; the answer re-reads the limit, so it shows what took effect.
int RpcServer::raiseFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = qMin<rlim_t>(limit.rlim_max, 1024 * 1024);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return currentFileLimit();
}

bool RpcServer::listen(const QHostAddress &address, quint16 port)
{
    // A second listen while a loop exists fails and leaves m_error as it was.
    if (m_loop)
        return false;
    const int fd = openListener(address, port, m_error);
    if (fd < 0)
        return false;
    m_port = boundPort(fd);
    m_loop = std::make_unique<RpcLoop>(m_registry, m_options, m_pool, m_bulkPool, m_tlsPool, fd);
    // The loop runs on a pool thread, not the caller's, so listen returns at once.
    m_pool.start([this] { m_loop->lead(); });
    return true;
}

void RpcServer::stop()
{
    if (!m_loop)
        return;
    m_loop->stop();
    // The loop's leader returns, and the calls under way finish; their connections close
    // with the loop.
    m_pool.waitForDone();
    m_bulkPool.waitForDone();
    m_tlsPool.waitForDone();
    // Reset only once every pool is idle, because the leader task started in listen() reads
    // m_loop.
    m_loop.reset();
}

double RpcServer::loopCpuSeconds() const
{
    return m_loop ? m_loop->cpuSeconds() : 0;
}

int RpcServer::activeConnections() const
{
    return m_loop ? m_loop->activeConnections() : 0;
}
