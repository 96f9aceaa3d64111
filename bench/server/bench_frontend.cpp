// The server front end under attack: telvin-server runs as operators run it, 8 honest
// clients call it (a new connection, the handshake and one real call each) while, in turn,
// slow senders, slow readers, idle connections, half-finished HTTP requests and 16 MiB
// string arrays go at it from another address; then 200 dealers work without pauses.
// Prints per run: honest calls, failures, p50/p99, the server's peak RSS, and for the
// dealers calls/s, refused opens and p50/p99.
// Usage: bench_frontend [seconds per attack run, 10] [dealer seconds, 180]

#include "baglantiu.h"
#include "dataset.h"
#include "datapacket.h"
#include "demogenerator.h"
#include "loopback.h"
#include "proxim.h"
#include "serverconnection.h"
#include "sqlitestorage.h"
#include "wirecodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDealers = 200;
constexpr int kHonest = 8;
const char *const kAttackerAddress = "127.0.0.2"; // attackers are not the dealers' address

quint16 g_rpcPort = 0;
quint16 g_httpPort = 0;
qint64 g_serverPid = 0;

qint64 rssKiB()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(g_serverPid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

struct Figures
{
    long calls = 0, failures = 0, refused = 0;
    double p50 = 0, p99 = 0, perSecond = 0;
    QString firstFailure;
};

class Latencies
{
public:
    void add(double ms)
    {
        std::lock_guard lock(m_mutex);
        m_ms.push_back(ms);
    }
    void fail(const QString &why)
    {
        std::lock_guard lock(m_mutex);
        ++m_failures;
        if (why.contains(QLatin1String("Too many connections")))
            ++m_refused;
        if (m_first.isEmpty())
            m_first = why;
    }
    Figures figures(double seconds)
    {
        std::lock_guard lock(m_mutex);
        Figures f;
        std::sort(m_ms.begin(), m_ms.end());
        f.calls = long(m_ms.size());
        f.failures = m_failures;
        f.refused = m_refused;
        f.firstFailure = m_first;
        if (!m_ms.empty()) {
            f.p50 = m_ms[m_ms.size() / 2];
            f.p99 = m_ms[std::min(m_ms.size() - 1, m_ms.size() * 99 / 100)];
        }
        f.perSecond = f.calls / seconds;
        return f;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_ms;
    long m_failures = 0, m_refused = 0;
    QString m_first;
};

std::unique_ptr<ServerConnection> openConnection()
{
    auto c = std::make_unique<ServerConnection>();
    c->Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    c->Params().SetValue(QStringLiteral("Port"), QString::number(g_rpcPort));
    c->Open();
    return c;
}

TSonucBilgisi *copyOf(const TSonucBilgisi &record)
{
    auto *c = new TSonucBilgisi;
    c->Kopyala(record);
    return c;
}

// One timed call on a connection of its own, as the client's background calls make them.
void timedCall(Latencies &out, const std::function<void(TServerMethods1Client &)> &call)
{
    QElapsedTimer timer;
    timer.start();
    try {
        auto c = openConnection();
        TServerMethods1Client proxy(c->DBXConnection());
        call(proxy);
        c->Close();
        out.add(timer.nsecsElapsed() / 1e6);
    } catch (const std::exception &e) {
        out.fail(QString::fromUtf8(e.what()));
    }
}

// ---- attackers: raw sockets from another loopback address ----

QByteArray frame(const QByteArray &payload)
{
    char header[4];
    qToBigEndian(quint32(payload.size()), header);
    return QByteArray(header, 4) + payload;
}

QByteArray helloFrame()
{
    WireMessage hello;
    hello.op = WireMessage::Op::Open;
    hello.context = QStringLiteral("datasnap/");
    hello.serverClass = QStringLiteral("TServerMethods1");
    return frame(WireCodec::encodeMessage(hello));
}

int rawConnect(quint16 port, int receiveBuffer = 0)
{
    return Loopback::connectFrom(kAttackerAddress, port, receiveBuffer);
}

bool sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent),
            MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads one whole frame (the handshake answer); false when none came within a second.
bool readFrame(int fd)
{
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1000) {
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        got.append(buffer, n);
        if (got.size() >= 4 && got.size() >= 4 + qFromBigEndian<quint32>(got.constData()))
            return true;
    }
    return false;
}

bool closedByServer(int fd)
{
    pollfd p { fd, POLLRDHUP, 0 };
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// Keeps `count` attacking connections open (reopening those the server ends) until told
// to stop; `start` opens one and does its first harm, `tick` does more once a second.
class Attack
{
public:
    Attack(int count, std::function<int()> start, std::function<bool(int)> tick = {})
        : m_fds(size_t(count), -1)
        , m_start(std::move(start))
        , m_tick(std::move(tick))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Attack()
    {
        m_stop = true;
        m_thread.join();
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    long reopened() const { return m_reopened; }

private:
    void run()
    {
        while (!m_stop) {
            QElapsedTimer second;
            second.start();
            for (int &fd : m_fds) {
                if (m_stop)
                    return;
                if (fd >= 0 && (closedByServer(fd) || (m_tick && !m_tick(fd)))) {
                    ::close(fd);
                    fd = -1;
                    ++m_reopened;
                }
                if (fd < 0)
                    fd = m_start();
            }
            while (!m_stop && second.elapsed() < 1000)
                std::this_thread::sleep_for(std::chrono::milliseconds(20)); // the attacker's pace
        }
    }

    std::vector<int> m_fds;
    std::function<int()> m_start;
    std::function<bool(int)> m_tick;
    std::atomic<bool> m_stop { false };
    std::atomic<long> m_reopened { 0 };
    std::thread m_thread;
};

int opened(int fd)
{
    if (fd >= 0 && (!sendAll(fd, helloFrame()) || !readFrame(fd))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray echoCall(const QVector<WireValue> &params)
{
    WireMessage m;
    m.op = WireMessage::Op::Call;
    m.method = QStringLiteral("TServerMethods1.EchoString");
    m.params = params;
    return frame(WireCodec::encodeMessage(m));
}

std::unique_ptr<Attack> slowSenders(int count)
{
    return std::make_unique<Attack>(
        count,
        [] {
            const int fd = opened(rawConnect(g_rpcPort));
            if (fd >= 0)
                sendAll(fd, frame(QByteArray(1000, 'a')).left(5)); // a frame begun
            return fd;
        },
        [](int fd) { return sendAll(fd, QByteArray(1, 'a')); }); // one byte a second
}

std::unique_ptr<Attack> slowReaders(int count)
{
    static const QByteArray call
        = echoCall({ WireValue(QString(15 * 1024 * 1024, QLatin1Char('x'))) });
    return std::make_unique<Attack>(count, [] {
        const int fd = opened(rawConnect(g_rpcPort, 4096));
        if (fd >= 0)
            sendAll(fd, call); // and never read the answer
        return fd;
    });
}

std::unique_ptr<Attack> idleConnections(int count)
{
    return std::make_unique<Attack>(count, [] { return opened(rawConnect(g_rpcPort)); });
}

std::unique_ptr<Attack> halfHttp(int count)
{
    return std::make_unique<Attack>(count, [] {
        const int fd = rawConnect(g_httpPort);
        if (fd >= 0)
            sendAll(fd, "GET /resimgoster.ashx?id=1 HTTP/1.1\r\nHost: x\r\n");
        return fd;
    });
}

std::unique_ptr<Attack> stringArrays(int count)
{
    // About 16 MiB of one-character strings in one request, sent again as soon as answered.
    static const QByteArray call = [] {
        QByteArray payload = QByteArray::fromHex("a3626f706463616c6c666d6574686f64")
            + WireCodec::encodeValue(WireValue(QStringLiteral("TServerMethods1.EchoString")))
            + QByteArray::fromHex("66706172616d739a") // "params": array, 4-byte count
            + QByteArray(4, '\0');
        const quint32 items = (16 * 1024 * 1024 - 64) / 2;
        qToBigEndian(items, payload.data() + payload.size() - 4);
        QByteArray one("\x61" "a", 2);
        payload.reserve(payload.size() + 2 * items);
        for (quint32 i = 0; i < items; ++i)
            payload += one;
        return frame(payload);
    }();
    return std::make_unique<Attack>(
        count,
        [] {
            const int fd = opened(rawConnect(g_rpcPort));
            if (fd >= 0)
                sendAll(fd, call);
            return fd;
        },
        [](int fd) {
            // Answered (with an error): read it and send the next.
            pollfd p { fd, POLLIN, 0 };
            if (::poll(&p, 1, 0) > 0) {
                char buffer[65536];
                if (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0)
                    return false;
                return sendAll(fd, call);
            }
            return true;
        });
}

// ---- runs ----

Figures honestRun(int seconds, const TSonucBilgisi &session, qint64 &peakRss)
{
    Latencies latencies;
    std::atomic<bool> stop { false };
    std::vector<std::thread> clients;
    for (int i = 0; i < kHonest; ++i)
        clients.emplace_back([&, i] {
            for (int n = 0; !stop; ++n) {
                if ((n + i) % 2)
                    timedCall(latencies, [](TServerMethods1Client &p) {
                        if (p.EchoString(QStringLiteral("merhaba")) != QLatin1String("merhaba"))
                            throw std::runtime_error("wrong echo");
                    });
                else
                    timedCall(latencies, [&](TServerMethods1Client &p) {
                        Dataset rows;
                        p.StokAraGetir(QStringLiteral("FREN"), copyOf(session)).AssignTo(rows);
                    });
            }
        });
    QElapsedTimer timer;
    timer.start();
    peakRss = 0;
    while (timer.elapsed() < seconds * 1000) {
        peakRss = std::max(peakRss, rssKiB());
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // sampling the RSS
    }
    stop = true;
    for (auto &t : clients)
        t.join();
    return latencies.figures(timer.elapsed() / 1000.0);
}

void print(const char *name, const Figures &f, qint64 rss, const Figures &base)
{
    std::printf("%-34s %6ld calls, %3ld failed, p50 %6.2f ms, p99 %7.2f ms (%.2fx), RSS %4lld MB%s%s\n",
        name, f.calls, f.failures, f.p50, f.p99, base.p99 > 0 ? f.p99 / base.p99 : 1.0,
        static_cast<long long>(rss / 1024), f.firstFailure.isEmpty() ? "" : " | first failure: ",
        qPrintable(f.firstFailure));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? atoi(argv[1]) : 10;
    const int dealerSeconds = argc > 2 ? atoi(argv[2]) : 180;
    QTemporaryDir dir;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    {
        SqliteStorage storage(db);
        DemoGenerator::Options options;
        options.stockItems = 5000;
        DemoGenerator(storage, options).run();
        for (int i = 0; i <= kDealers; ++i) {
            UserRecord u;
            u.name = QStringLiteral("BAYI%1").arg(i, 3, 10, QLatin1Char('0'));
            u.password = QStringLiteral("SIFRE");
            u.accountId = i % 60 + 1;
            u.active = 1;
            storage.bindMachine(QStringLiteral("BENCH%1").arg(i, 3, 10, QLatin1Char('0')),
                storage.insertUser(u));
        }
    }
    QProcess server;
    server.setStandardErrorFile(dir.filePath(QStringLiteral("server.log")));
    server.start(QStringLiteral(TELVIN_SERVER_PATH),
        { QStringLiteral("serve"), QStringLiteral("--db"), db, QStringLiteral("--port"),
            QStringLiteral("0"), QStringLiteral("--http-port"), QStringLiteral("0"),
            QStringLiteral("--bind"), QStringLiteral("0.0.0.0"), QStringLiteral("--outbox"),
            dir.filePath(QStringLiteral("outbox")) });
    QByteArray output;
    const QRegularExpression ports(QStringLiteral("rpc=(\\d+) http=(\\d+)"));
    while (!ports.match(QString::fromLatin1(output)).hasMatch()) {
        if (!server.waitForReadyRead(30000)) {
            std::printf("server did not start\n");
            return 1;
        }
        output += server.readAllStandardOutput();
    }
    const auto match = ports.match(QString::fromLatin1(output));
    g_rpcPort = quint16(match.captured(1).toUInt());
    g_httpPort = quint16(match.captured(2).toUInt());
    g_serverPid = server.processId();

    TSonucBilgisi session;
    {
        auto c = openConnection();
        TServerMethods1Client proxy(c->DBXConnection());
        session.Kopyala(*proxy.BuyukGetir(QStringLiteral("BENCH000")));
    }

    std::printf("%d honest clients, %d s per run; attackers from %s\n", kHonest, seconds,
        kAttackerAddress);
    qint64 rss = 0;
    const Figures base = honestRun(seconds, session, rss);
    print("no attackers", base, rss, base);
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<Attack>()> make;
    } runs[] = {
        { "4 slow senders (1 byte/s)", [] { return slowSenders(4); } },
        { "64 slow senders (1 byte/s)", [] { return slowSenders(64); } },
        { "8 slow readers of 15 MiB", [] { return slowReaders(8); } },
        { "500 idle connections", [] { return idleConnections(500); } },
        { "1000 half-finished HTTP requests", [] { return halfHttp(1000); } },
        { "4 x 16 MiB string arrays", [] { return stringArrays(4); } },
    };
    for (const auto &run : runs) {
        auto attack = run.make();
        const Figures f = honestRun(seconds, session, rss);
        print(run.name, f, rss, base);
    }

    // 200 dealers: login, then searches and basket adds without pauses, one order each.
    Latencies dealers;
    std::atomic<bool> stop { false };
    std::atomic<long> orders { 0 };
    qint64 peak = 0;
    std::vector<std::thread> threads;
    const QStringList terms { QStringLiteral("FREN"), QStringLiteral("FİLTRE"),
        QStringLiteral("AMORTİSÖR"), QStringLiteral("BALATA"), QStringLiteral("RULMAN") };
    for (int d = 1; d <= kDealers; ++d)
        threads.emplace_back([&, d] {
            TSonucBilgisi me;
            timedCall(dealers, [&](TServerMethods1Client &p) {
                me.Kopyala(*p.BuyukGetir(QStringLiteral("BENCH%1").arg(d, 3, 10, QLatin1Char('0'))));
            });
            bool ordered = false;
            for (int n = 0; !stop; ++n) {
                if (n % 3 == 2)
                    timedCall(dealers, [&](TServerMethods1Client &p) {
                        p.SepetEkle2(copyOf(me), me.CARINO(), 1 + (d * 7 + n) % 5000, {}, {}, 1,
                            20, 10, 0, me.Sirano(), 0, 0, 0, 0);
                    });
                else
                    timedCall(dealers, [&](TServerMethods1Client &p) {
                        Dataset rows;
                        p.StokAraGetir(terms[(d + n) % terms.size()], copyOf(me)).AssignTo(rows);
                    });
                if (!ordered && n == 20 + d % 20) {
                    timedCall(dealers, [&](TServerMethods1Client &p) {
                        if (p.SiparisKaydet(copyOf(me), me.CARINO(), 2, 1,
                                QStringLiteral("bench"), me.Sirano(), 1))
                            ++orders;
                    });
                    ordered = true;
                }
            }
        });
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < dealerSeconds * 1000) {
        peak = std::max(peak, rssKiB());
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // sampling the RSS
    }
    stop = true;
    for (auto &t : threads)
        t.join();
    const Figures f = dealers.figures(timer.elapsed() / 1000.0);
    std::printf("%d dealers, %d s: %ld calls (%.0f/s), %ld refused opens, %ld other failures, "
                "%ld orders, p50 %.2f ms, p99 %.2f ms, RSS %lld MB%s%s\n",
        kDealers, dealerSeconds, f.calls, f.perSecond, f.refused, f.failures - f.refused,
        orders.load(), f.p50, f.p99, static_cast<long long>(peak / 1024),
        f.firstFailure.isEmpty() ? "" : " | first failure: ", qPrintable(f.firstFailure));
    server.terminate();
    server.waitForFinished(30000);
    QFile log(dir.filePath(QStringLiteral("server.log")));
    if (log.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = log.readAll().split('\n');
        std::printf("server log: %lld lines, e.g.\n", static_cast<long long>(lines.size()));
        for (int i = 0; i < std::min<int>(6, int(lines.size())); ++i)
            std::printf("  %s\n", lines[i].constData());
    }
    return 0;
}
