// What TLS costs on the wire, measured against the same server in clear in the same run:
// connection-per-call EchoString as the client makes it (TLS sessions resumed), the same
// with a full handshake on every call, and 2 MiB each way per call. Then honest TLS calls
// of 16 dealers, each from an address of its own and 20 calls a second, while flooders from
// another address replay a ClientHello as fast as they can (which costs them nothing and
// the server a handshake each), with and without the per-address handshake limit. For the
// rounds of small calls it also prints the connections one core of the server carries (the
// process's processor time beside the client threads') and how busy its event loop was.
//   bench_tls_calls [calls per round, default 3000] [small|large|flood: only those rounds]

#include "callrounds.h"
#include "dbxconnection.h"
#include "echoregistry.h"
#include "loopback.h"
#include "methodcatalogue.h"
#include "proxim.h"
#include "rpcserver.h"
#include "serverconnection.h"
#include "socketstream.h"
#include "testcerts.h"
#include "tlsclient.h"
#include "tlsserver.h"
#include "wirecodec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

// `loopBusy`: the share of the TLS round the server's event-loop thread was running.
void print(const char *what, int clients, const CallRound &clear, const CallRound &tls,
    double loopBusy = -1)
{
    std::printf("%-26s %2d clients: clear %7.0f/s (p50 %6.2f ms, p99 %6.2f ms) | TLS %7.0f/s "
                "(p50 %6.2f ms, p99 %6.2f ms) | TLS/clear %.2f\n",
        what, clients, clear.perSecond, clear.p50Ms, clear.p99Ms, tls.perSecond, tls.p50Ms,
        tls.p99Ms, tls.perSecond / clear.perSecond);
    if (loopBusy >= 0)
        std::printf("%-26s %2d clients: TLS server %7.0f connections/s per core of its own, "
                    "event loop busy %3.0f%% of the round\n",
            "", clients, tls.perServerCore(), 100 * loopBusy);
}

// A client's first flight, made once; replaying it costs the sender nothing.
QByteArray clientHello()
{
    SSL_CTX *ctx = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL *ssl = SSL_new(ctx);
    BIO *out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, BIO_new(BIO_s_mem()), out);
    SSL_set_connect_state(ssl);
    SSL_do_handshake(ssl);
    char *data = nullptr;
    const long size = BIO_get_mem_data(out, &data);
    const QByteArray hello(data, int(size));
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return hello;
}

// Connects from 127.0.0.2, sends the ClientHello, waits for the server's answer, closes.
bool floodOnce(quint16 port, const QByteArray &hello)
{
    const int fd = Loopback::connectFrom("127.0.0.2", port);
    if (fd < 0)
        return false;
    bool answered = false;
    if (::send(fd, hello.constData(), size_t(hello.size()), MSG_NOSIGNAL) == hello.size()) {
        pollfd p { fd, POLLIN, 0 };
        char buffer[4096];
        answered = ::poll(&p, 1, 1000) > 0 && ::recv(fd, buffer, sizeof buffer, 0) > 0;
    }
    ::close(fd);
    return answered;
}

// One TLS call (open, EchoString) from the loopback address `from`, as the client makes it.
bool honestCall(quint16 port, const char *from, const QByteArray &ca)
{
    const int fd = Loopback::connectFrom(from, port);
    if (fd < 0)
        return false;
    try {
        SocketStream s(fd);
        s.startTls(TlsClientContext::shared(ca), QStringLiteral("127.0.0.1"),
            QString::fromLatin1(from), 5000);
        FrameIO::ReadLimits limits;
        limits.firstByteTimeoutMs = limits.byteTimeoutMs = 5000;
        WireMessage hello;
        hello.op = WireMessage::Op::Open;
        hello.context = QLatin1String(MethodCatalogue::kContext);
        hello.serverClass = QLatin1String(MethodCatalogue::kServerClass);
        hello.protocol = WireCodec::kProtocolVersion;
        FrameIO::writeFrame(s, WireCodec::encodeMessage(hello), 5000);
        const auto opened = FrameIO::readFrame(s, limits);
        if (!opened || WireCodec::decodeMessage(*opened).op != WireMessage::Op::Opened)
            return false;
        WireMessage call;
        call.op = WireMessage::Op::Call;
        call.method = QStringLiteral("TServerMethods1.EchoString");
        call.params = { WireValue(QStringLiteral("merhaba")) };
        FrameIO::writeFrame(s, WireCodec::encodeMessage(call), 5000);
        const auto answer = FrameIO::readFrame(s, limits);
        return answer && WireCodec::decodeMessage(*answer).result.toString() == u"merhaba";
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(100, atoi(argv[1])) : 3000;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    QTemporaryDir folder;
    QString error;
    const TestCerts certs
        = TestCerts::make(folder.path(), { QStringLiteral("127.0.0.1") }, &error);
    RpcServerOptions tlsOptions;
    if (certs.valid())
        tlsOptions.tls = TlsServerContext::load(certs.certificateFile, certs.keyFile, &error);
    if (!tlsOptions.tls) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QByteArray &ca = certs.caPem;
    MethodRegistry &registry = echoRegistry();
    RpcServer clear(registry);
    tlsOptions.tlsHandshakesPerSecond = 0; // every call of these rounds comes from 127.0.0.1
    tlsOptions.measureLoopCpu = true;
    RpcServer tls(registry, tlsOptions);
    if (!clear.listen(QHostAddress::LocalHost, 0) || !tls.listen(QHostAddress::LocalHost, 0))
        return 1;
    const QString host = QStringLiteral("127.0.0.1");

    const auto echo = [&](quint16 port, const QByteArray &caPem, const QString &text) {
        ServerConnection c;
        c.Params().SetValue(QStringLiteral("HostName"), host);
        c.Params().SetValue(QStringLiteral("Port"), QString::number(port));
        c.Params().SetValue(QStringLiteral("TlsCa"), QString::fromUtf8(caPem));
        c.Open();
        TServerMethods1Client proxy(c.DBXConnection());
        if (proxy.EchoString(text) != text)
            std::abort();
    };
    const QString small = QStringLiteral("merhaba");
    const QString large(2 * 1024 * 1024, QLatin1Char('x')); // 2 MiB in UTF-8
    std::printf("%d connection-per-call calls per round\n", calls);
    for (int clients : { 1, 8, 64 }) {
        if (!only.isEmpty() && only != "small")
            break;
        const CallRound inClear = runCalls(clients, calls, [&] { echo(clear.serverPort(), {}, small); });
        const double loop = tls.loopCpuSeconds();
        const CallRound resumed = runCalls(clients, calls, [&] { echo(tls.serverPort(), ca, small); });
        print("EchoString, resumed", clients, inClear, resumed,
            (tls.loopCpuSeconds() - loop) * resumed.perSecond / resumed.calls);
    }
    for (int clients : { 1, 8 }) {
        if (!only.isEmpty() && only != "small")
            break;
        const CallRound inClear = runCalls(clients, calls, [&] { echo(clear.serverPort(), {}, small); });
        // A context of its own per call: no session to resume, the certificate checked.
        const double loop = tls.loopCpuSeconds();
        const CallRound full = runCalls(clients, calls, [&] {
            DbxConnection d;
            d.setTls(std::make_shared<TlsClientContext>(ca), host);
            d.open(host, tls.serverPort(), QStringLiteral("datasnap/"), 5000, 60000);
            TServerMethods1Client proxy(&d);
            if (proxy.EchoString(small) != small)
                std::abort();
        });
        print("EchoString, full handshake", clients, inClear, full,
            (tls.loopCpuSeconds() - loop) * full.perSecond / full.calls);
    }
    const int largeCalls = std::max(20, calls / 50);
    for (int clients : { 1, 4 }) {
        if (!only.isEmpty() && only != "large")
            break;
        const CallRound inClear
            = runCalls(clients, largeCalls, [&] { echo(clear.serverPort(), {}, large); });
        const CallRound resumed = runCalls(clients, largeCalls, [&] { echo(tls.serverPort(), ca, large); });
        print("2 MiB each way", clients, inClear, resumed);
    }
    if (only.isEmpty() || only == "flood") {
        RpcServerOptions limitedOptions = tlsOptions;
        limitedOptions.tlsHandshakesPerSecond = RpcServerOptions().tlsHandshakesPerSecond;
        RpcServer limited(registry, limitedOptions);
        if (!limited.listen(QHostAddress::LocalHost, 0))
            return 1;
        const QByteArray hello = clientHello();
        const struct
        {
            const char *name;
            quint16 port;
            int flooders;
        } cases[] = {
            { "no flood", tls.serverPort(), 0 },
            { "4 flooders, no limit", tls.serverPort(), 4 },
            { "4 flooders, 64/s per address", limited.serverPort(), 4 },
        };
        for (const auto &k : cases) {
            std::atomic<bool> stop { false };
            std::atomic<long> handshakes { 0 }, failures { 0 };
            std::vector<std::thread> threads;
            for (int i = 0; i < k.flooders; ++i)
                threads.emplace_back([&] {
                    while (!stop)
                        handshakes += floodOnce(k.port, hello) ? 1 : 0;
                });
            std::mutex mutex;
            std::vector<double> latencies;
            QElapsedTimer timer;
            timer.start();
            std::vector<std::thread> dealers;
            for (int d = 1; d <= 16; ++d)
                dealers.emplace_back([&, d] {
                    const QByteArray from = "127.0.1." + QByteArray::number(d);
                    // Spread over the 50 ms, so the dealers do not all call at one instant.
                    std::this_thread::sleep_for(std::chrono::milliseconds(d * 3));
                    for (int n = 0; timer.elapsed() < 5000; ++n) {
                        QElapsedTimer t;
                        t.start();
                        if (honestCall(k.port, from.constData(), ca)) {
                            std::lock_guard<std::mutex> lock(mutex);
                            latencies.push_back(t.nsecsElapsed() / 1e6);
                        } else {
                            ++failures;
                        }
                        const qint64 next = (n + 1) * 50 + d * 3; // 20 calls a second
                        if (timer.elapsed() < next)
                            std::this_thread::sleep_for(
                                std::chrono::milliseconds(next - timer.elapsed()));
                    }
                });
            for (auto &t : dealers)
                t.join();
            const double seconds = timer.nsecsElapsed() / 1e9;
            stop = true;
            for (auto &t : threads)
                t.join();
            std::sort(latencies.begin(), latencies.end());
            const auto at = [&](double q) {
                return latencies.empty() ? 0.0 : latencies[size_t(q * (latencies.size() - 1))];
            };
            std::printf("%-30s 16 dealers: %5.0f calls/s, %ld failed, p50 %6.2f ms, p99 %7.2f "
                        "ms | flood: %5.0f server handshakes/s\n",
                k.name, latencies.size() / seconds, failures.load(), at(0.5), at(0.99),
                handshakes / seconds);
        }
    }
    clear.stop();
    tls.stop();
    return 0;
}
