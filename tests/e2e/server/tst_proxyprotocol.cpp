#include "baglantiu.h"
#include "httpget.h"
#include "loopback.h"
#include "proxim.h"
#include "proxyheader.h"
#include "serverconnection.h"
#include "tcprelay.h"
#include "testserver.h"
#include "wireerror.h"

#include <QTest>

#include <memory>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A balancer in front of the server whose PROXY v2 header says its clients come from
// `source`.
std::unique_ptr<TcpRelay> balancer(quint16 target, const char *source)
{
    // The relays differ only in the source address. The source port 40000, the loopback
    // destination and the target port stay fixed.
    return std::make_unique<TcpRelay>(
        target, ProxyHeader::make(QHostAddress(QLatin1String(source)), 40000,
                                  QHostAddress::LocalHost, target));
}

// The web side through a raw connection: the answer's status line, empty when closed.
QByteArray webStatus(quint16 port, const QByteArray &prefix)
{
    const int fd = Loopback::connectFrom("127.0.0.1", port);
    // The prefix and the request go out in one send, so a header arrives directly before the HTTP
    // bytes. With an empty prefix the server sees bare HTTP.
    const QByteArray request = prefix + "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray answer;
    char buffer[4096];
    pollfd p {fd, POLLIN, 0};
    // Reading stops when the server closes, when recv fails, or when 5 s pass with nothing to
    // read. A server that closes without answering leaves answer empty.
    while (::poll(&p, 1, 5000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, int(n));
    }
    ::close(fd);
    // With no CRLF in the answer, indexOf gives -1 and nothing is returned. Otherwise only the
    // first line is kept, such as "HTTP/1.1 200 OK".
    return answer.left(answer.indexOf("\r\n"));
}

}  // namespace

// Behind a balancer speaking PROXY protocol v2: every limit sees the dealer's own address.
class TestProxyProtocol : public QObject
{
    Q_OBJECT

    TestServer m_server;

    // m_server.connect fills in the connection for machine, and then only its Port is set to port,
    // so the call can go through a relay. The connection is not opened here.
    std::unique_ptr<ServerConnection> through(quint16 port, const QString &machine)
    {
        auto c = std::make_unique<ServerConnection>();
        m_server.connect(*c, machine);
        c->Params().SetValue(QStringLiteral("Port"), QString::number(port));
        return c;
    }
    // True only when the anonymous lookup answers and Varmi is false. A found machine gives false,
    // and so does a RemoteError, which is how a throttled address shows here.
    bool unknownMachineAnswered(quint16 port, const QString &machine)
    {
        auto c = through(port, machine);
        c->SetCredentials({}, {}, {});  // anonymous: the login's first call
        c->Open();
        TServerMethods1Client proxy(c->DBXConnection());
        try {
            return !proxy.BuyukGetir(machine)->Varmi();
        } catch (const RemoteError &) {
            return false;  // shut out
        }
    }

private slots:
    void initTestCase()
    {
        m_server.setTls(false);
        QVERIFY2(m_server.start({"--proxy-protocol", "--trusted-proxy", "127.0.0.1,10.0.0.0/8"}),
                 qPrintable(m_server.error()));
    }

    void headers_data()
    {
        // The status column is compared with int(parsed.status), so the enum must keep the order
        // given in the comment below.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("status");  // 0 incomplete, 1 invalid, 2 done
        QTest::addColumn<QString>("source");
        // The ports 1 and 2 are arbitrary, since only the source address is compared.
        const QByteArray v4 = ProxyHeader::make(QHostAddress("203.0.113.5"), 1, QHostAddress::LocalHost, 2);
        const QByteArray v6 = ProxyHeader::make(QHostAddress("2001:db8::7"), 1, QHostAddress::LocalHostIPv6, 2);
        QByteArray local = v4;
        // Byte 12 of a v2 header holds the version in its high nibble and the command in its low
        // one. 0x20 is version 2 with LOCAL, which carries no client address, so the expected
        // source is empty.
        local[12] = char(0x20);
        QByteArray version1 = v4;
        // 0x11 keeps the PROXY command but claims version 1, and the parser must reject it rather
        // than read it as v2.
        version1[12] = char(0x11);
        // Bytes after the header belong to the client's own stream and must not keep the parse
        // from being done.
        QTest::newRow("IPv4") << v4 + "rest" << 2 << "203.0.113.5";
        QTest::newRow("IPv6") << v6 << 2 << "2001:db8::7";
        QTest::newRow("LOCAL, the balancer's check") << local << 2 << "";
        // An IPv4 v2 header is 16 fixed bytes plus 12 bytes of addresses and ports, so 20 bytes
        // end inside the addresses. The result is incomplete, not invalid, because more may still
        // arrive.
        QTest::newRow("cut in the address") << v4.left(20) << 0 << "";
        // Five bytes are a prefix of the 12-byte signature, so the parser must wait rather than
        // refuse.
        QTest::newRow("cut in the signature") << v4.left(5) << 0 << "";
        QTest::newRow("a frame, not a header") << QByteArray("\0\0\0\x3b\xa4", 5) << 1 << "";
        QTest::newRow("HTTP, not a header") << QByteArray("GET / HTTP/1.1\r\n") << 1 << "";
        QTest::newRow("another version") << version1 << 1 << "";
    }
    void headers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, status);
        QFETCH(QString, source);
        const ProxyHeader::Parsed parsed = ProxyHeader::parse(bytes);
        QCOMPARE(int(parsed.status), status);
        // The source is compared only for a finished parse. A null address, as LOCAL gives, is
        // turned into an empty string to match the empty column.
        if (status == 2)
            QCOMPARE(parsed.source.isNull() ? QString() : parsed.source.toString(), source);
    }

    void subnets()
    {
        ProxyHeader::Subnets list;
        // The list mixes spacing, a bare host and an IPv6 prefix, and one bad item makes the whole
        // list fail, as the last check shows.
        QVERIFY(ProxyHeader::parseSubnets("10.0.0.5, 192.168.0.0/16,2001:db8::/32", &list));
        QCOMPARE(list.size(), 3);
        QVERIFY(ProxyHeader::trusted(list, QHostAddress("192.168.4.4")));
        QVERIFY(ProxyHeader::trusted(list, QHostAddress("::ffff:10.0.0.5")));
        QVERIFY(!ProxyHeader::trusted(list, QHostAddress("10.0.0.6")));
        QVERIFY(!ProxyHeader::parseSubnets("10.0.0.5,balancer", &list));
    }

    // One address guessing machine identities is shut out; a dealer behind another
    // address, through the same balancer, signs in and calls.
    void limitsSeeTheDealersAddress()
    {
        // Both relays lead to the same RPC port from the same loopback peer and differ only in the
        // source their header names.
        const auto guesser = balancer(m_server.rpcPort(), "203.0.113.5");
        const auto dealer = balancer(m_server.rpcPort(), "203.0.113.6");
        // Six unknown machines are answered for the guessing source and the seventh is shut out.
        for (int i = 0; i < 6; ++i)
            QVERIFY(unknownMachineAnswered(guesser->port(), QStringLiteral("TAHMIN-%1").arg(i)));
        QVERIFY(!unknownMachineAnswered(guesser->port(), QStringLiteral("TAHMIN-X")));
        // A different header source through the same relay setup is still answered, so the limit
        // is counted per header address.
        QVERIFY(unknownMachineAnswered(dealer->port(), QStringLiteral("TAHMIN-Y")));
        auto c = through(dealer->port(), QStringLiteral("DEMO-BAYI-PC"));
        c->Open();
        // 1 is the signed-in outcome. A refused token gives 0 in the end-to-end tests.
        QCOMPARE(c->SignInOutcome(), 1);
        TServerMethods1Client proxy(c->DBXConnection());
        QVERIFY(!proxy.CariDurumVer(1).isEmpty());
    }

    // Without its header a connection is not served: not even the balancer's own address.
    void connectionsWithoutAHeaderAreRefused()
    {
        auto c = through(m_server.rpcPort(), QStringLiteral("DEMO-BAYI-PC"));
        QVERIFY_THROWS_EXCEPTION(std::exception, c->Open());
        // An empty status means the web port closed without answering bare HTTP.
        QCOMPARE(webStatus(m_server.httpPort(), {}), QByteArray());
        const QByteArray header = ProxyHeader::make(QHostAddress("203.0.113.9"), 1,
                                                    QHostAddress::LocalHost, 2);
        // The same request, prefixed with a header from a trusted peer, is served.
        QCOMPARE(webStatus(m_server.httpPort(), header), QByteArray("HTTP/1.1 200 OK"));
    }

    // A server that trusts another balancer refuses this one's header.
    void untrustedBalancersAreRefused()
    {
        TestServer other;
        other.setTls(false);
        QVERIFY2(other.start({"--proxy-protocol", "--trusted-proxy", "10.9.9.9"}),
                 qPrintable(other.error()));
        const auto relay = balancer(other.rpcPort(), "203.0.113.5");
        auto c = std::make_unique<ServerConnection>();
        other.connect(*c, QStringLiteral("DEMO-BAYI-PC"));
        c->Params().SetValue(QStringLiteral("Port"), QString::number(relay->port()));
        QVERIFY_THROWS_EXCEPTION(std::exception, c->Open());
        const QByteArray header = ProxyHeader::make(QHostAddress("203.0.113.9"), 1,
                                                    QHostAddress::LocalHost, 2);
        // Even a well-formed header from an untrusted peer gets no web answer.
        QCOMPARE(webStatus(other.httpPort(), header), QByteArray());
    }

    // With --metrics-bind the metrics are served only on the operator's address; the
    // balancer's /health stays on the web side. A malformed address is refused.
    void metricsOnAnAddressOfTheirOwn()
    {
        const quint16 port = Loopback::freePort();
        TestServer server;
        server.setTls(false);
        // This server runs without --proxy-protocol, so plain HTTP requests are served on both
        // listeners.
        QVERIFY(server.start({QStringLiteral("--metrics-bind"),
                              QStringLiteral("127.0.0.1:%1").arg(port)}));
        const auto get = [](const QString &url) {
            const HttpAnswer answer = httpGet(QNetworkRequest(QUrl(url)));
            return std::make_pair(answer.status, answer.body);
        };
        const auto metrics = get(QStringLiteral("http://127.0.0.1:%1/metrics").arg(port));
        QCOMPARE(metrics.first, 200);
        QVERIFY(metrics.second.contains("telvin_rpc_connections"));
        // /health answers on the metrics address as well as on the web side, while /metrics gives
        // 404 on the web side.
        QCOMPARE(get(QStringLiteral("http://127.0.0.1:%1/health").arg(port)).first, 200);
        const QString web = QStringLiteral("http://127.0.0.1:%1/").arg(server.httpPort());
        QCOMPARE(get(web + QStringLiteral("metrics")).first, 404);
        QCOMPARE(get(web + QStringLiteral("health")).first, 200);
        // command runs a separate invocation. A --metrics-bind whose host part is not an address
        // must make it fail.
        QCOMPARE(server.command({QStringLiteral("serve"), QStringLiteral("--metrics-bind"),
                                 QStringLiteral("yerel:80")}),
                 false);
    }
};

QTEST_GUILESS_MAIN(TestProxyProtocol)
#include "tst_proxyprotocol.moc"
