// What TLS costs on the wire, measured against the same server in clear in the same run:
// connection-per-call EchoString as the client makes it (TLS sessions resumed), the same
// with a full handshake on every call, and 2 MiB each way per call.
//   bench_tls_calls [calls per round, default 3000] [small|large: only those rounds]

#include "callrounds.h"
#include "dbxconnection.h"
#include "methodregistry.h"
#include "proxim.h"
#include "rpcserver.h"
#include "serverconnection.h"
#include "tlsclient.h"
#include "tlsserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

void print(const char *what, int clients, const CallRound &clear, const CallRound &tls)
{
    std::printf("%-26s %2d clients: clear %7.0f/s (p50 %6.2f ms, p99 %6.2f ms) | TLS %7.0f/s "
                "(p50 %6.2f ms, p99 %6.2f ms) | TLS/clear %.2f\n",
        what, clients, clear.perSecond, clear.p50Ms, clear.p99Ms, tls.perSecond, tls.p50Ms,
        tls.p99Ms, tls.perSecond / clear.perSecond);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(100, atoi(argv[1])) : 3000;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    QTemporaryDir folder;
    QProcess script;
    script.start(QStringLiteral(TELVIN_TLS_CERTS_SCRIPT), { folder.path(), QStringLiteral("127.0.0.1") });
    if (!script.waitForFinished(60000) || script.exitCode() != 0) {
        std::fprintf(stderr, "tls-certs failed\n");
        return 1;
    }
    QFile caFile(folder.filePath(QStringLiteral("ca.pem")));
    caFile.open(QIODevice::ReadOnly);
    const QByteArray ca = caFile.readAll();
    QString error;
    RpcServerOptions tlsOptions;
    tlsOptions.tls = TlsServerContext::load(folder.filePath(QStringLiteral("server.pem")),
        folder.filePath(QStringLiteral("server.key")), &error);
    if (!tlsOptions.tls) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    MethodRegistry registry;
    registry.add(
        QStringLiteral("EchoString"), [](CallContext &call) { call.setResult(call.argString(0)); });
    RpcServer clear(registry);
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
        if (only == "large")
            break;
        const CallRound inClear = runCalls(clients, calls, [&] { echo(clear.serverPort(), {}, small); });
        const CallRound resumed = runCalls(clients, calls, [&] { echo(tls.serverPort(), ca, small); });
        print("EchoString, resumed", clients, inClear, resumed);
    }
    for (int clients : { 1, 8 }) {
        if (only == "large")
            break;
        const CallRound inClear = runCalls(clients, calls, [&] { echo(clear.serverPort(), {}, small); });
        // A context of its own per call: no session to resume, the certificate checked.
        const CallRound full = runCalls(clients, calls, [&] {
            DbxConnection d;
            d.setTls(std::make_shared<TlsClientContext>(ca), host);
            d.open(host, tls.serverPort(), QStringLiteral("datasnap/"), 5000, 60000);
            TServerMethods1Client proxy(&d);
            if (proxy.EchoString(small) != small)
                std::abort();
        });
        print("EchoString, full handshake", clients, inClear, full);
    }
    const int largeCalls = std::max(20, calls / 50);
    for (int clients : { 1, 4 }) {
        if (only == "small")
            break;
        const CallRound inClear
            = runCalls(clients, largeCalls, [&] { echo(clear.serverPort(), {}, large); });
        const CallRound resumed = runCalls(clients, largeCalls, [&] { echo(tls.serverPort(), ca, large); });
        print("2 MiB each way", clients, inClear, resumed);
    }
    clear.stop();
    tls.stop();
    return 0;
}
