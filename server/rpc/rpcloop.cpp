#include "rpcloop.h"

#include "proxyheader.h"

#include "callpool.h"
#include "dispatcher.h"
#include "methodcatalogue.h"
#include "methodregistry.h"
#include "metrics.h"
#include "rpcconnection.h"
#include "tlsserver.h"
#include "wirecodec.h"
#include "wireerror.h"

#include <QThreadPool>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr quint64 kListenId = 1;
constexpr quint64 kWakeId = 2;
constexpr quint64 kFirstConnectionId = 16;
// Connections whose PROXY header is still coming carry this bit in their epoll id.
constexpr quint64 kProxyIdBit = quint64(1) << 62;
constexpr qsizetype kScratchSize = 64 * 1024;
constexpr qint64 kMaxHandshake = 64 * 1024;
// After an error frame our side is shut and the peer's input dropped for a while, so the
// frame is not lost to a reset.
constexpr int kLingerMs = 1000;
constexpr qint64 kLingerBytes = 1024 * 1024;
// Refused connections linger less, and only so many at once.
constexpr int kRefusedLingerMs = 250;
constexpr int kMaxLingering = 64;
// Bytes read from one connection before the others get their turn.
constexpr qint64 kReadTurn = 256 * 1024;
constexpr qint64 kBulkBudget = 96 * 1024 * 1024;
// Connections over a limit wait this long for a slot; so many at most, and from one
// address at most as many as it may have open.
constexpr int kAdmissionWaitMs = 250;
constexpr size_t kMaxWaiting = 4096;
// How long the leader may run calls of its own before the watchdog gives the loop to
// another thread, and the calls not yet started to the pool: the longest the other
// connections, and the calls read with a slow one, wait for it.
constexpr qint64 kOwnCallNs = 2'000'000;
// How many calls of a batch the leader keeps for itself. On two cores, keeping three served
// 3-10 % more calls than keeping one at 8 clients; keeping every call of a batch served 2-7 %
// fewer at 64 and 200 clients.
constexpr size_t kOwnCallsPerBatch = 3;

qint64 steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Dotted quad of an IPv4 address. glibc's inet_ntop formats each byte through sprintf,
// nearly a tenth of the server's own work on a connection-per-call call.
QString ipv4Text(const unsigned char *b)
{
    char text[16];
    char *out = text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            *out++ = '.';
        const unsigned v = b[i];
        if (v >= 100)
            *out++ = char('0' + v / 100);
        if (v >= 10)
            *out++ = char('0' + v / 10 % 10);
        *out++ = char('0' + v % 10);
    }
    return QString::fromLatin1(text, out - text);
}

// The peer's address as text (logs) and as bytes (per-address counting); an IPv4 peer
// on an IPv6 socket counts as its IPv4 address, an IPv6 peer by its /64 (one subscriber's
// network, whose addresses it may pick at will).
void describe(const sockaddr_storage &a, QString &text, QByteArray &key)
{
    if (a.ss_family == AF_INET) {
        const auto &v4 = reinterpret_cast<const sockaddr_in &>(a);
        key = QByteArray(reinterpret_cast<const char *>(&v4.sin_addr), 4);
        text = ipv4Text(reinterpret_cast<const unsigned char *>(&v4.sin_addr));
    } else if (a.ss_family == AF_INET6) {
        const auto &v6 = reinterpret_cast<const sockaddr_in6 &>(a);
        if (IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr)) {
            key = QByteArray(reinterpret_cast<const char *>(&v6.sin6_addr) + 12, 4);
            text = ipv4Text(reinterpret_cast<const unsigned char *>(&v6.sin6_addr) + 12);
        } else {
            key = QByteArray(reinterpret_cast<const char *>(&v6.sin6_addr), 8);
            char buffer[INET6_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof buffer);
            text = QString::fromLatin1(buffer);
        }
    } else {
        text.clear();
    }
}

QByteArray errorPayload(const QString &message)
{
    return WireCodec::encodeMessage(WireMessage::error(message));
}

} // namespace

RpcLoop::RpcLoop(const MethodRegistry &registry, const RpcServerOptions &options,
    CallPool &pool, QThreadPool &bulkPool, QThreadPool &tlsPool, int listenFd)
    : m_registry(registry)
    , m_options(options)
    , m_pool(pool)
    , m_bulkPool(bulkPool)
    , m_tlsPool(tlsPool)
    , m_listen(listenFd)
    , m_nextId(kFirstConnectionId)
    , m_scratch(size_t(kScratchSize))
    , m_events(256)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeup = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_epoll < 0 || m_wakeup < 0)
        throw std::runtime_error("epoll/eventfd unavailable");
    epoll_event e {};
    e.events = EPOLLIN;
    e.data.u64 = kWakeId;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wakeup, &e);
    e.data.u64 = kListenId;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listen, &e);
    // Accepted sockets inherit it, so no connection needs a call of its own for it.
    int one = 1;
    ::setsockopt(m_listen, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    m_maxConnections = m_options.maxConnections;
    // Deadlines are checked a few times per shortest time-out.
    int shortest = qMin(qMin(m_options.handshakeTimeoutMs, m_options.idleTimeoutMs),
        qMin(m_options.frameTimeoutMs, m_options.writeTimeoutMs));
    m_tickMs = qBound(5, qMin(shortest, kRefusedLingerMs) / 4, 250);
    m_nextSweep = nowMs() + m_tickMs;
    // steady_clock is CLOCK_MONOTONIC, so its times serve as the timer's.
    m_watchTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
    if (m_watchTimer < 0)
        throw std::runtime_error("timerfd unavailable");
    m_watchdog = std::thread([this] { watchOwnCalls(); });
}

RpcLoop::~RpcLoop()
{
    m_stopping = true;
    armWatch(1);
    m_watchdog.join();
    ::close(m_watchTimer);
    for (const auto &entry : m_proxyPending)
        ::close(entry.second.fd);
    m_connections.clear();
    m_done.clear();
    ::close(m_listen);
    ::close(m_wakeup);
    ::close(m_epoll);
    if (m_reserve >= 0)
        ::close(m_reserve);
}

void RpcLoop::stop()
{
    m_stopping = true;
    wake();
    armWatch(1);
}

void RpcLoop::armWatch(qint64 atNs)
{
    itimerspec when {};
    when.it_value.tv_sec = time_t(atNs / 1'000'000'000);
    when.it_value.tv_nsec = long(atNs % 1'000'000'000);
    ::timerfd_settime(m_watchTimer, TFD_TIMER_ABSTIME, &when, nullptr);
}

void RpcLoop::watchOwnCalls()
{
    pthread_setname_np(pthread_self(), "rpc watchdog");
    for (;;) {
        quint64 expirations;
        if (::read(m_watchTimer, &expirations, sizeof expirations) < 0 && errno != EINTR)
            return;
        if (m_stopping)
            return;
        m_watchArmed = false;
        for (;;) {
            qint64 since = m_ownCallSince.load();
            if (since <= 0)
                break; // no call of the leader's: the next one arms the timer
            if (steadyNs() - since < kOwnCallNs) {
                if (!m_watchArmed.exchange(true))
                    armWatch(since + kOwnCallNs);
                break;
            }
            std::lock_guard<std::mutex> lock(m_takeOver);
            if (!m_ownCallSince.compare_exchange_strong(since, -1))
                continue; // it ended, or another began: look again
            // Taken before the next leader can start a batch of its own.
            std::deque<OwnCall> rest;
            rest.swap(m_ownCalls);
            // The leader runs calls of its own, so a thread slept when it began, and only
            // the leader takes sleeping threads: one is still there.
            if (!m_pool.handOff([this] { lead(); }))
                m_pool.start([this] { lead(); });
            startOnPool(rest);
            break;
        }
    }
}

void RpcLoop::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const auto n = ::write(m_wakeup, &one, sizeof one);
}

namespace {

double threadCpuSeconds(clockid_t clock)
{
    timespec t {};
    ::clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

double RpcLoop::startLeading()
{
    if (!m_options.measureLoopCpu)
        return 0;
    clockid_t own {};
    ::pthread_getcpuclockid(::pthread_self(), &own);
    const double from = threadCpuSeconds(own);
    QMutexLocker lock(&m_cpuMutex);
    m_leaderClock = own;
    m_leaderFrom = from;
    m_led = true;
    return from;
}

double RpcLoop::stopLeading(double from)
{
    if (!m_options.measureLoopCpu)
        return 0;
    // Only the leader comes here, before it hands the loop over: the lock is the reader's.
    const double now = threadCpuSeconds(m_leaderClock);
    QMutexLocker lock(&m_cpuMutex);
    m_cpuDone += now - from;
    m_led = false;
    return now;
}

void RpcLoop::leadOn(double from)
{
    if (!m_options.measureLoopCpu)
        return;
    QMutexLocker lock(&m_cpuMutex);
    m_leaderFrom = from;
    m_led = true;
}

double RpcLoop::cpuSeconds() const
{
    QMutexLocker lock(&m_cpuMutex);
    return m_cpuDone + (m_led ? threadCpuSeconds(m_leaderClock) - m_leaderFrom : 0);
}

void RpcLoop::lead()
{
    double from = startLeading();
    while (!m_stopping) {
        const int n = ::epoll_wait(m_epoll, m_events.data(), int(m_events.size()),
            int(qMax<qint64>(0, m_nextSweep - nowMs())));
        if (n < 0 && errno != EINTR)
            break;
        bool accepting = false;
        for (int i = 0; i < n && !m_stopping; ++i) {
            const quint64 id = m_events[size_t(i)].data.u64;
            if (id == kListenId) {
                accepting = true;
            } else if (id & kProxyIdBit) {
                onProxyReadable(id);
            } else if (id == kWakeId) {
                quint64 count;
                [[maybe_unused]] const auto r = ::read(m_wakeup, &count, sizeof count);
                finishDone();
            } else {
                // A connection closed earlier in this batch is gone from the map.
                const auto it = m_connections.find(id);
                if (it != m_connections.end())
                    onEvent(Connection(it->second));
            }
        }
        // New connections after the closes of the same batch, so a client that closes
        // and at once opens again is not counted twice against the limits.
        if (accepting && !m_stopping)
            acceptAll();
        if (nowMs() >= m_nextSweep) {
            sweep();
            m_nextSweep = nowMs() + m_tickMs;
        }
        if (!m_ownCalls.empty() && handOver(from))
            return;
    }
    stopLeading(from);
}

bool RpcLoop::handOver(double &from)
{
    // Settled before the next leader can start, so the two never meet on the lock.
    const double now = stopLeading(from);
    if (m_stopping || !m_pool.hasSleeping()) {
        from = now;
        leadOn(from);
        startOnPool(m_ownCalls);
        return false;
    }
    // The batch's calls share one budget: the calls after a slow one wait at most that long
    // before the watchdog gives them to threads of their own.
    const qint64 since = steadyNs();
    m_ownCallSince.store(since);
    if (!m_watchArmed.exchange(true))
        armWatch(since + kOwnCallNs);
    for (;;) {
        OwnCall call;
        {
            std::lock_guard<std::mutex> lock(m_takeOver);
            // Taken over between two calls (the next leader may have begun its own batch
            // since): the rest went to the pool.
            if (m_ownCallSince.load() != since)
                return true;
            if (m_ownCalls.empty())
                break;
            call = std::move(m_ownCalls.front());
            m_ownCalls.pop_front();
        }
        work(call.connection, std::move(call.payload), 0);
    }
    qint64 expected = since;
    if (m_ownCallSince.compare_exchange_strong(expected, 0)) {
        from = startLeading();
        return false;
    }
    // The watchdog has taken the loop: this thread touches none of its state from here
    // on, and leaves the pool only once the next leader is counted there.
    std::lock_guard<std::mutex> wait(m_takeOver);
    return true;
}

void RpcLoop::startOnPool(Connection c, QByteArray payload)
{
    m_pool.start([this, c = std::move(c), payload = std::move(payload)]() mutable {
        work(c, std::move(payload), 0);
    });
}

void RpcLoop::startOnPool(std::deque<OwnCall> &calls)
{
    for (OwnCall &call : calls)
        startOnPool(std::move(call.connection), std::move(call.payload));
    calls.clear();
}

void RpcLoop::acceptAll()
{
    for (int accepted = 0; accepted < 256; ++accepted) {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr *>(&address), &length,
            SOCK_NONBLOCK | SOCK_CLOEXEC);
        QString peer;
        QByteArray key;
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && m_reserve >= 0) {
                // Out of descriptors: the spare one lets us tell the peer why and close.
                ::close(m_reserve);
                const int spare = ::accept4(m_listen, reinterpret_cast<sockaddr *>(&address),
                    &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (spare >= 0) {
                    describe(address, peer, key);
                    count("telvin_refusals_total", QStringLiteral("reason=\"descriptors\""));
                    log(QStringLiteral("Bağlantı reddedildi (%1): dosya tanıtıcısı kalmadı")
                            .arg(peer));
                    // No TLS handshake is spent on it: a TLS client only sees the close.
                    RpcConnection refused(spare, 0, peer, key);
                    if (!m_options.tls)
                        refused.send(errorPayload(QStringLiteral("Too many connections")));
                }
                m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            }
            return;
        }
        describe(address, peer, key);
        if (m_options.proxyProtocol) {
            // Only a balancer the operator named may say who the client is.
            if (!ProxyHeader::trusted(m_options.trustedProxies, QHostAddress(peer))) {
                count("telvin_refusals_total", QStringLiteral("reason=\"untrusted_proxy\""));
                log(QStringLiteral("Bağlantı reddedildi (%1): PROXY başlığı güvenilmeyen "
                                   "adresten")
                        .arg(peer));
                ::close(fd);
                continue;
            }
            const quint64 id = kProxyIdBit | m_nextProxyId++;
            m_proxyPending.emplace(id, ProxyPending{fd, peer, {},
                                                    nowMs() + m_options.handshakeTimeoutMs});
            epoll_event e {};
            e.events = EPOLLIN;
            e.data.u64 = id;
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e);
            continue;
        }
        startConnection(fd, peer, key);
    }
}

void RpcLoop::count(const char *name, const QString &labels)
{
    if (Metrics *metrics = m_registry.metrics())
        metrics->increment(QLatin1String(name), labels);
}

void RpcLoop::onProxyReadable(quint64 id)
{
    const auto it = m_proxyPending.find(id);
    if (it == m_proxyPending.end())
        return;
    ProxyPending &p = it->second;
    // Never a byte past the header: what follows is the client's own (TLS or a frame).
    const int wanted = p.header.size() < ProxyHeader::kFixedBytes
        ? ProxyHeader::kFixedBytes - int(p.header.size())
        : ProxyHeader::parse(p.header).length - int(p.header.size());
    char buffer[512];
    const ssize_t n = ::recv(p.fd, buffer, size_t(qMin(wanted, int(sizeof buffer))), 0);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        dropProxyPending(id, QString());
        return;
    }
    if (n > 0)
        p.header.append(buffer, int(n));
    const ProxyHeader::Parsed parsed = ProxyHeader::parse(p.header);
    if (parsed.status == ProxyHeader::Parsed::Status::Invalid
        || (parsed.length > 0 && parsed.length > 16 + 4096)) {
        dropProxyPending(id, QStringLiteral("geçersiz PROXY başlığı"));
        return;
    }
    if (parsed.status != ProxyHeader::Parsed::Status::Done)
        return;
    const int fd = p.fd;
    QString peer = p.balancer;
    QByteArray key;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    m_proxyPending.erase(it);
    sockaddr_storage client {};
    if (!parsed.source.isNull()) {
        // The client's address, in the form the accept gives.
        if (parsed.source.protocol() == QAbstractSocket::IPv4Protocol) {
            auto &v4 = reinterpret_cast<sockaddr_in &>(client);
            v4.sin_family = AF_INET;
            v4.sin_addr.s_addr = htonl(parsed.source.toIPv4Address());
        } else {
            auto &v6 = reinterpret_cast<sockaddr_in6 &>(client);
            v6.sin6_family = AF_INET6;
            const Q_IPV6ADDR bytes = parsed.source.toIPv6Address();
            std::memcpy(&v6.sin6_addr, bytes.c, 16);
        }
    } else {
        socklen_t length = sizeof client;
        ::getpeername(fd, reinterpret_cast<sockaddr *>(&client), &length);
    }
    describe(client, peer, key);
    startConnection(fd, peer, key);
}

void RpcLoop::dropProxyPending(quint64 id, const QString &why)
{
    const auto it = m_proxyPending.find(id);
    if (it == m_proxyPending.end())
        return;
    if (!why.isEmpty()) {
        count("telvin_refusals_total", QStringLiteral("reason=\"proxy_header\""));
        log(QStringLiteral("Bağlantı kapatıldı (%1): %2").arg(it->second.balancer, why));
    }
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, it->second.fd, nullptr);
    ::close(it->second.fd);
    m_proxyPending.erase(it);
}

void RpcLoop::startConnection(int fd, const QString &peer, const QByteArray &key)
{
    SSL *ssl = m_options.tls ? m_options.tls->newConnection(fd) : nullptr;
    if (m_options.tls && !ssl) {
        ::close(fd);
        return;
    }
    auto c = std::make_shared<RpcConnection>(fd, m_nextId++, peer, key, &m_bulkBytes, ssl);
    m_connections.emplace(c->id(), c);
    if (fits(key)) {
        // Joins the epoll set once it has something to wait for (usually after its opening
        // frame, which tends to come with the connection, is answered).
        admit(c);
        return;
    }
    // Nothing is read before the connection is admitted; a peer that leaves is still seen.
    watch(c, EPOLLONESHOT);
    if (m_waiting.size() < kMaxWaiting
        && m_waitingFrom.value(key) < m_options.maxPerAddress) {
        // A client that closes and at once opens again may find its old connection
        // not yet seen closed; it waits a moment for a slot before it is refused.
        c->state = RpcConnection::State::Waiting;
        c->deadline = nowMs() + kAdmissionWaitMs;
        m_waiting.push_back(c->id());
        ++m_waitingFrom[key];
    } else {
        refuse(c);
    }
}

bool RpcLoop::watch(const Connection &c, quint32 events)
{
    epoll_event e {};
    e.events = events;
    e.data.u64 = c->id();
    const int op = c->watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD;
    // Before the call: once it is made, the loop may own the connection. A connection whose
    // call failed is closed.
    c->watched = true;
    return ::epoll_ctl(m_epoll, op, c->fd(), &e) == 0;
}

bool RpcLoop::fits(const QByteArray &key) const
{
    return m_counted.load() < m_maxConnections
        && m_perAddress.value(key) < m_options.maxPerAddress;
}

void RpcLoop::admitWaiting()
{
    if (m_admitting)
        return; // a close during an admission: the loop below goes on
    m_admitting = true;
    // An admission may close connections and so change the queue: start over after each.
    for (bool changed = true; changed;) {
        changed = false;
        for (const quint64 id : m_waiting) {
            const auto found = m_connections.find(id);
            if (found != m_connections.end() && !fits(found->second->peerKey()))
                continue;
            if (found == m_connections.end()) {
                m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), id));
            } else {
                const Connection c = found->second;
                unwait(c);
                admit(c);
            }
            changed = true;
            break;
        }
    }
    m_admitting = false;
}

void RpcLoop::unwait(const Connection &c)
{
    auto from = m_waitingFrom.find(c->peerKey());
    if (from != m_waitingFrom.end() && --from.value() <= 0)
        m_waitingFrom.erase(from);
    m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), c->id()), m_waiting.end());
}

void RpcLoop::admit(const Connection &c)
{
    c->counted = true;
    ++m_perAddress[c->peerKey()];
    ++m_counted;
    c->state = RpcConnection::State::Handshake;
    c->deadline = nowMs() + m_options.handshakeTimeoutMs;
    // The opening frame often comes with the connection.
    onReadable(c);
}

void RpcLoop::refuse(const Connection &c)
{
    const QString why = m_counted.load() >= m_maxConnections
        ? QStringLiteral("sunucu bağlantı sınırında (%1)").arg(m_maxConnections)
        : QStringLiteral("bu adresin bağlantı sınırı (%1)").arg(m_options.maxPerAddress);
    log(QStringLiteral("Bağlantı reddedildi (%1): %2").arg(c->peer(), why));
    count("telvin_refusals_total", m_counted.load() >= m_maxConnections
                                       ? QStringLiteral("reason=\"connection_limit\"")
                                       : QStringLiteral("reason=\"address_limit\""));
    if (c->encrypted() && !takeHandshake(c->peerKey())) {
        // Saying why would take a handshake past the address's budget.
        m_connections.erase(c->id());
        return;
    }
    c->handshakeAllowed = true;
    if (m_lingering >= kMaxLingering) {
        c->send(errorPayload(QStringLiteral("Too many connections")));
        m_connections.erase(c->id()); // closed at once
        return;
    }
    ++m_lingering;
    fail(c, QStringLiteral("Too many connections"));
}

void RpcLoop::onEvent(const Connection &c)
{
    using S = RpcConnection::State;
    switch (c->state) {
    case S::Handshake:
    case S::Idle:
    case S::Reading:
        onReadable(c);
        return;
    case S::Writing:
    case S::Closing:
        written(c, c->flush());
        return;
    case S::Draining:
        if (c->drain(m_scratch.data(), kScratchSize, kLingerBytes))
            arm(c, EPOLLIN);
        else
            close(c);
        return;
    case S::Waiting: // the peer left while it waited
        unwait(c);
        close(c);
        return;
    case S::Busy:
        return;
    }
}

bool RpcLoop::takeHandshake(const QByteArray &key)
{
    const double rate = m_options.tlsHandshakesPerSecond;
    if (rate <= 0)
        return true;
    const qint64 now = nowMs();
    auto it = m_handshakeBudget.find(key);
    if (it == m_handshakeBudget.end())
        it = m_handshakeBudget.insert(key, { rate, now });
    it->tokens = qMin(rate, it->tokens + double(now - it->atMs) * rate / 1000.0);
    it->atMs = now;
    if (it->tokens < 1)
        return false;
    it->tokens -= 1;
    return true;
}

void RpcLoop::refundResumedHandshake(const QByteArray &key)
{
    const double rate = m_options.tlsHandshakesPerSecond;
    const auto it = m_handshakeBudget.find(key);
    if (rate > 0 && it != m_handshakeBudget.end())
        it->tokens = qMin(rate, it->tokens + 1);
}

void RpcLoop::resumeParked()
{
    for (size_t n = m_parked.size(); n > 0; --n) {
        const quint64 id = m_parked.front();
        m_parked.pop_front();
        const auto it = m_connections.find(id);
        if (it == m_connections.end() || it->second->state != RpcConnection::State::Handshake)
            continue; // ended meanwhile (the handshake time-out)
        const Connection c = it->second;
        if (!takeHandshake(c->peerKey())) {
            m_parked.push_back(id);
            continue;
        }
        c->handshakeAllowed = true;
        onReadable(c);
    }
}

void RpcLoop::onReadable(const Connection &c)
{
    if (c->encrypted() && !c->handshakeAllowed) {
        if (!takeHandshake(c->peerKey())) {
            // Not read, so not a cycle of the server's spent on it, until its turn.
            count("telvin_refusals_total", QStringLiteral("reason=\"handshake_wait\""));
            log(QStringLiteral("TLS el sıkışması bekletiliyor (%1): adres başına saniyede %2")
                    .arg(c->peer())
                    .arg(m_options.tlsHandshakesPerSecond));
            m_parked.push_back(c->id());
            return;
        }
        c->handshakeAllowed = true;
    }
    if (c->readingBulk() && m_bulkBytes.load() >= kBulkBudget) {
        m_paused.push_back(c->id()); // read on when bulk calls are done
        return;
    }
    if (c->tlsPending()) {
        // A handshake step (key exchange, signature, ticket) costs far more than a call's
        // frame: it runs on the TLS pool, and the loop goes on serving the others, so a
        // server's handshake rate grows with its cores. The connection is the worker's
        // until the loop takes the step's outcome back.
        c->state = RpcConnection::State::Busy;
        m_tlsPool.start([this, c] {
            thread_local std::vector<char> scratch = std::vector<char>(size_t(kScratchSize));
            const int input = int(c->read(kMaxHandshake, scratch.data(), kScratchSize, kReadTurn));
            {
                QMutexLocker lock(&m_doneMutex);
                m_steps.push_back({ c, input });
            }
            wake();
        });
        return;
    }
    const qint64 limit = c->open ? m_options.maxRequestBytes : kMaxHandshake;
    handleInput(c, int(c->read(limit, m_scratch.data(), kScratchSize, kReadTurn)));
}

void RpcLoop::handleInput(const Connection &c, int input)
{
    using I = RpcConnection::Input;
    switch (I(input)) {
    case I::Partial:
        if (c->state == RpcConnection::State::Idle && c->frameStarted()) {
            c->state = RpcConnection::State::Reading;
            c->deadline = nowMs() + m_options.frameTimeoutMs;
        }
        arm(c, EPOLLIN);
        return;
    case I::Frame:
        onFrame(c);
        return;
    case I::Closed:
    case I::Failed:
        // A peer that only connects and leaves (a balancer's health check) is not logged.
        if (c->tlsPending() && !c->tlsFailure().isEmpty())
            log(QStringLiteral("Bağlantı kapatıldı (%1): TLS el sıkışması başarısız (%2)")
                    .arg(c->peer(), c->tlsFailure()));
        close(c);
        return;
    case I::NotTls:
        log(QStringLiteral("Bağlantı kapatıldı (%1): TLS yerine şifresiz bağlantı").arg(c->peer()));
        c->dropTls();
        fail(c, QStringLiteral("Sunucu yalnızca şifreli (TLS) bağlantı kabul ediyor"));
        return;
    case I::Empty:
        log(QStringLiteral("Bağlantı kapatıldı (%1): boş ileti").arg(c->peer()));
        fail(c, QStringLiteral("Empty frame"));
        return;
    case I::TooLarge: {
        const qint64 limit = c->open ? m_options.maxRequestBytes : kMaxHandshake;
        if (!c->open && !c->encrypted() && c->headerLooksLikeTls())
            log(QStringLiteral("Bağlantı kapatıldı (%1): şifresiz porta TLS ile bağlanıldı")
                    .arg(c->peer()));
        else
            log(QStringLiteral("Bağlantı kapatıldı (%1): %2 baytlık ileti, sınır %3 bayt")
                    .arg(c->peer())
                    .arg(c->announcedLength())
                    .arg(limit));
        fail(c,
            QStringLiteral("Frame of %1 bytes exceeds the limit of %2 bytes")
                .arg(c->announcedLength())
                .arg(limit));
        return;
    }
    }
}

void RpcLoop::onFrame(const Connection &c)
{
    qint64 bulk = 0;
    QByteArray payload = c->takeFrame(&bulk);
    if (!c->open) {
        handshake(c, payload);
        return;
    }
    c->state = RpcConnection::State::Busy;
    c->deadline = 0;
    if (payload.size() >= kBulkBytes) {
        m_bulkPool.start([this, c, bulk, payload = std::move(payload)]() mutable {
            // Bulk calls yield the processors to the ordinary ones (per-thread nice).
            ::setpriority(PRIO_PROCESS, ::gettid(), 10);
            work(c, std::move(payload), bulk);
        });
        return;
    }
    // Run by this thread once the batch is done, if another can take the loop over; the
    // rest of a large batch start at once on threads of their own, so the loop is back soon.
    if (m_ownCalls.size() < kOwnCallsPerBatch) {
        m_ownCalls.push_back({ c, std::move(payload) });
        return;
    }
    startOnPool(c, std::move(payload));
}

void RpcLoop::handshake(const Connection &c, const QByteArray &payload)
{
    // Every handshake is charged as it starts (one given up halfway cost the server its
    // signature); one that resumed a session costs little and is given back, so an office's
    // dealers resuming their sessions pass freely.
    if (c->encrypted()) {
        count("telvin_tls_handshakes_total", c->tlsResumed() ? QStringLiteral("kind=\"resumed\"")
                                                            : QStringLiteral("kind=\"full\""));
        if (c->tlsResumed())
            refundResumedHandshake(c->peerKey());
    }
    WireMessage hello;
    try {
        WireCodec::DecodeLimits limits;
        limits.budget = 4 * payload.size() + 64 * 1024;
        hello = WireCodec::decodeMessage(payload, limits);
    } catch (const std::exception &e) {
        fail(c, QString::fromUtf8(e.what()));
        return;
    }
    QString problem;
    if (hello.op != WireMessage::Op::Open)
        problem = QStringLiteral("Expected the opening handshake");
    else if (hello.context != QLatin1String(MethodCatalogue::kContext))
        problem = QStringLiteral("Unknown context \"%1\"").arg(hello.context);
    else if (hello.serverClass != QLatin1String(MethodCatalogue::kServerClass))
        problem = QStringLiteral("Unknown server class \"%1\"").arg(hello.serverClass);
    else if (hello.protocol != WireCodec::kProtocolVersion)
        problem = QStringLiteral("Unsupported protocol version %1").arg(hello.protocol);
    if (!problem.isEmpty()) {
        fail(c, problem);
        return;
    }
    // The context and class were checked above: the answer differs only by its session,
    // and the one without a session is encoded once.
    const auto openedFor = [](const QString &session) {
        WireMessage opened;
        opened.op = WireMessage::Op::Opened;
        opened.context = QLatin1String(MethodCatalogue::kContext);
        opened.serverClass = QLatin1String(MethodCatalogue::kServerClass);
        opened.protocol = WireCodec::kProtocolVersion;
        opened.session = session;
        return WireCodec::encodeMessage(opened);
    };
    static const QByteArray plainOpened = openedFor(QString());
    QByteArray answer = plainOpened;
    // A token from an earlier sign-in signs the connection in here (two indexed reads).
    if (!hello.session.isEmpty() && m_registry.resume()) {
        const bool resumed = m_registry.resume()(c->session, hello.session);
        if (resumed)
            answer = openedFor(hello.session);
        count("telvin_sign_ins_total", resumed ? QStringLiteral("outcome=\"token\"")
                                               : QStringLiteral("outcome=\"token_refused\""));
    }
    c->open = true;
    c->state = RpcConnection::State::Writing;
    c->deadline = nowMs() + m_options.writeTimeoutMs;
    written(c, c->send(answer));
}

void RpcLoop::work(const Connection &c, QByteArray payload, qint64 bulk)
{
    // The answer goes out from here when the socket takes it at once (the usual case);
    // the loop writes the rest as the peer accepts it.
    const bool ok = c->send(Dispatcher(m_registry).handle(std::move(payload), c->session));
    c->releaseBulk(bulk);
    // Bulk calls go back through the loop, which reads on paused frames as room frees.
    if (bulk == 0 && ok && !c->outputPending() && !c->hasCarry()) {
        // All written: back to waiting for the next call without a trip through the loop.
        c->deadline = nowMs() + m_options.idleTimeoutMs;
        c->state = RpcConnection::State::Idle;
        if (watch(c, c->watchFor(EPOLLIN) | EPOLLONESHOT))
            return;
        c->state = RpcConnection::State::Busy; // the loop closes it
        {
            QMutexLocker lock(&m_doneMutex);
            m_done.push_back({ c, false });
        }
        wake();
        return;
    }
    {
        QMutexLocker lock(&m_doneMutex);
        m_done.push_back({ c, ok });
    }
    wake();
}

void RpcLoop::finishDone()
{
    std::vector<Done> done;
    std::vector<HandshakeStep> steps;
    {
        QMutexLocker lock(&m_doneMutex);
        done.swap(m_done);
        steps.swap(m_steps);
    }
    for (const HandshakeStep &s : steps) {
        s.connection->state = RpcConnection::State::Handshake; // its deadline still runs
        handleInput(s.connection, s.input);
    }
    for (const Done &d : done) {
        d.connection->state = RpcConnection::State::Writing;
        d.connection->deadline = nowMs() + m_options.writeTimeoutMs;
        written(d.connection, d.ok);
    }
    resumePaused();
}

void RpcLoop::resumePaused()
{
    if (m_paused.empty() || m_bulkBytes.load() >= kBulkBudget)
        return;
    std::vector<quint64> paused;
    paused.swap(m_paused);
    for (const quint64 id : paused) {
        const auto it = m_connections.find(id);
        if (it != m_connections.end() && it->second->state == RpcConnection::State::Reading)
            arm(Connection(it->second), EPOLLIN);
    }
}

void RpcLoop::written(const Connection &c, bool ok)
{
    if (!ok) {
        close(c);
        return;
    }
    if (c->outputPending()) {
        arm(c, EPOLLOUT);
        return;
    }
    if (c->state == RpcConnection::State::Closing)
        startDrain(c);
    else
        afterAnswer(c);
    resumePaused();
}

void RpcLoop::afterAnswer(const Connection &c)
{
    c->state = RpcConnection::State::Idle;
    c->deadline = nowMs() + m_options.idleTimeoutMs;
    // A client that sent ahead has its next frame read from what came with the last one.
    handleInput(c,
        int(c->hasCarry() ? c->feedCarry(m_options.maxRequestBytes)
                          : RpcConnection::Input::Partial));
}

void RpcLoop::fail(const Connection &c, const QString &message)
{
    c->state = RpcConnection::State::Closing;
    c->deadline = nowMs() + qMin(m_options.writeTimeoutMs, 2000);
    written(c, c->send(errorPayload(message)));
}

void RpcLoop::startDrain(const Connection &c)
{
    c->closeNotify();
    ::shutdown(c->fd(), SHUT_WR);
    c->state = RpcConnection::State::Draining;
    c->deadline = nowMs() + (c->counted ? kLingerMs : kRefusedLingerMs);
    arm(c, EPOLLIN);
}

void RpcLoop::close(const Connection &c)
{
    if (c->counted) {
        c->counted = false;
        --m_counted;
        auto it = m_perAddress.find(c->peerKey());
        if (it != m_perAddress.end() && --it.value() <= 0)
            m_perAddress.erase(it);
        m_connections.erase(c->id()); // the last owner closes the socket
        if (!m_waiting.empty())
            admitWaiting();
        resumePaused();
        return;
    }
    if (c->state == RpcConnection::State::Draining || c->state == RpcConnection::State::Closing)
        --m_lingering;
    m_connections.erase(c->id());
}

void RpcLoop::arm(const Connection &c, quint32 events)
{
    // Draining reads the socket in clear; everything else waits as TLS asks.
    if (!watch(c, (c->state == RpcConnection::State::Draining ? events : c->watchFor(events))
                | EPOLLONESHOT))
        close(c);
}

void RpcLoop::sweep()
{
    using S = RpcConnection::State;
    if (!m_parked.empty())
        resumeParked();
    const qint64 now = nowMs();
    if (m_handshakeBudget.size() > 10000) {
        // Addresses whose budget is whole again need no entry.
        const double rate = m_options.tlsHandshakesPerSecond;
        for (auto it = m_handshakeBudget.begin(); it != m_handshakeBudget.end();) {
            if (it->tokens + double(now - it->atMs) * rate / 1000.0 >= rate)
                it = m_handshakeBudget.erase(it);
            else
                ++it;
        }
    }
    std::vector<quint64> slowProxies;
    for (const auto &entry : m_proxyPending)
        if (entry.second.deadline <= now)
            slowProxies.push_back(entry.first);
    for (const quint64 id : slowProxies)
        dropProxyPending(id, QStringLiteral("PROXY başlığı %1 ms içinde gelmedi")
                                 .arg(m_options.handshakeTimeoutMs));
    std::vector<Connection> expired;
    for (const auto &entry : m_connections) {
        const Connection &c = entry.second;
        if (c->state != S::Busy && c->deadline != 0 && c->deadline <= now)
            expired.push_back(c);
    }
    for (const Connection &c : expired) {
        switch (c->state) {
        case S::Handshake:
            log(QStringLiteral("Bağlantı kapatıldı (%1): açılış %2 ms içinde gelmedi")
                    .arg(c->peer())
                    .arg(m_options.handshakeTimeoutMs));
            // Without a finished TLS handshake there is no way to say why.
            if (c->tlsPending())
                close(c);
            else
                fail(c, QStringLiteral("No opening handshake within %1 ms")
                            .arg(m_options.handshakeTimeoutMs));
            break;
        case S::Reading:
            log(QStringLiteral("Bağlantı kapatıldı (%1): ileti %2 ms içinde tamamlanmadı")
                    .arg(c->peer())
                    .arg(m_options.frameTimeoutMs));
            fail(c, QStringLiteral("Frame not completed within %1 ms")
                        .arg(m_options.frameTimeoutMs));
            break;
        case S::Writing:
            log(QStringLiteral("Bağlantı kapatıldı (%1): yanıt %2 ms içinde alınmadı")
                    .arg(c->peer())
                    .arg(m_options.writeTimeoutMs));
            close(c);
            break;
        case S::Waiting:
            unwait(c);
            refuse(c);
            break;
        default: // idle past its time-out, or done saying why
            close(c);
            break;
        }
    }
}

void RpcLoop::log(const QString &line)
{
    if (m_options.log)
        m_options.log(line);
}
