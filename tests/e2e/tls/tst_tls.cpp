#include "baglantiu.h"
#include "dbxconnection.h"
#include "echoregistry.h"
#include "loopback.h"
#include "proxim.h"
#include "rpcserver.h"
#include "serverconnection.h"
#include "socketstream.h"
#include "tcprelay.h"
#include "testcerts.h"
#include "testserver.h"
#include "tlsclient.h"
#include "tlsserver.h"
#include "wireerror.h"

#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

class TestTls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    TestCerts m_certs; // for 127.0.0.1 and localhost
    TestCerts m_otherCa; // another CA's, for the same names
    std::shared_ptr<TlsServerContext> m_context;
    std::unique_ptr<TestServer> m_refusing;

    std::unique_ptr<ServerConnection> connection(
        quint16 port, const QByteArray &ca, const QString &host = QStringLiteral("127.0.0.1"))
    {
        auto c = std::make_unique<ServerConnection>();
        c->Params().SetValue(QStringLiteral("HostName"), host);
        c->Params().SetValue(QStringLiteral("Port"), QString::number(port));
        c->Params().SetValue(QStringLiteral("TlsCa"), QString::fromUtf8(ca));
        return c;
    }
    // A TLS server's options whose log lines land in `log`.
    RpcServerOptions tlsLoggingTo(QStringList &log, QMutex &mutex) const
    {
        RpcServerOptions options;
        options.tls = m_context;
        options.log = [&log, &mutex](const QString &line) {
            QMutexLocker lock(&mutex);
            log << line;
        };
        return options;
    }
    QString echo(ServerConnection &c, const QString &text)
    {
        c.Open();
        TServerMethods1Client proxy(c.DBXConnection());
        return proxy.EchoString(text);
    }

private slots:
    void initTestCase()
    {
        QString error;
        m_certs = TestCerts::make(m_folder.filePath(QStringLiteral("own")),
            { QStringLiteral("127.0.0.1"), QStringLiteral("localhost") }, &error);
        QVERIFY2(m_certs.valid(), qPrintable(error));
        m_otherCa = TestCerts::make(m_folder.filePath(QStringLiteral("other")),
            { QStringLiteral("127.0.0.1"), QStringLiteral("localhost") }, &error);
        QVERIFY2(m_otherCa.valid(), qPrintable(error));
        m_context = TlsServerContext::load(m_certs.certificateFile, m_certs.keyFile, &error);
        QVERIFY2(m_context, qPrintable(error));
    }

    // Someone on the line sees the calls, the machine and the session record in clear,
    // and nothing of them once the server speaks TLS. The password is on neither line: the
    // sign-in proves it, and the session record the calls carry holds none.
    void theLineShowsNothingOverTls_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("in clear") << false;
        QTest::newRow("TLS") << true;
    }
    void theLineShowsNothingOverTls()
    {
        QFETCH(bool, tls);
        TestServer server;
        server.setTls(tls);
        QVERIFY2(server.start(), qPrintable(server.error()));
        QCOMPARE(server.tls(), tls);
        const QString password = QStringLiteral("Gizli-Parola-42");
        QVERIFY(server.command({"add-user", "TELSIZ", password, "--account", "1"}));
        QVERIFY(server.command({"register-machine", "RELAY-PC", "TELSIZ"}));
        TcpRelay relay(server.rpcPort());
        ServerConnection c;
        server.connect(c, QStringLiteral("RELAY-PC"));
        c.SetCredentials(QStringLiteral("RELAY-PC"), QStringLiteral("telsiz"), password);
        c.Params().SetValue(QStringLiteral("Port"), QString::number(relay.port()));
        c.Open();
        QCOMPARE(c.SignInOutcome(), 1);
        QCOMPARE(c.DBXConnection()->encrypted(), tls);
        TServerMethods1Client proxy(c.DBXConnection());
        std::unique_ptr<TSonucBilgisi> record(new TSonucBilgisi);
        record->Kopyala(*proxy.BuyukGetir(QStringLiteral("RELAY-PC")));
        QVERIFY(record->SIFRE().isEmpty());
        auto *sent = new TSonucBilgisi;
        sent->Kopyala(*record);
        QVERIFY(proxy.SepetSayisi(sent) >= 0);
        c.Close();

        const QByteArray seen = relay.seen();
        QVERIFY(seen.size() > 500);
        for (const QByteArray &secret :
            { QByteArrayLiteral("RELAY-PC"), QByteArrayLiteral("SepetSayisi"),
                QByteArrayLiteral("TServerMethods1"), QByteArrayLiteral("Session.SignIn") })
            QVERIFY2(seen.contains(secret) != tls, secret.constData());
        for (const QString &form : {password, password.toUpper()})
            QVERIFY2(!seen.contains(form.toUtf8()), qPrintable(form));
    }

    // What the client accepts: only a certificate of its CA, made out to the name it
    // dialled; and never a server in clear when it was built for TLS.
    void certificateChecks_data()
    {
        QTest::addColumn<bool>("serverTls");
        QTest::addColumn<QString>("ca"); // own, other, none, rubbish
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("peerName");
        QTest::addColumn<QString>("error"); // empty: the call goes through
        QTest::addColumn<QString>("logged"); // what the server's log says, with the address
        QTest::newRow("own CA, address") << true << "own" << "127.0.0.1" << "" << "" << "";
        QTest::newRow("own CA, name") << true << "own" << "localhost" << "" << "" << "";
        QTest::newRow("another CA")
            << true << "other" << "127.0.0.1" << ""
            << "Sunucunun sertifikası doğrulanamadı (127.0.0.1): güvenilen bir sertifika "
               "makamınca imzalanmamış"
            << "Bağlantı kapatıldı (127.0.0.1): TLS el sıkışması başarısız (tlsv1 alert unknown ca)";
        QTest::newRow("another name")
            << true << "own" << "127.0.0.1" << "sunucu.example.com"
            << "Sunucunun sertifikası doğrulanamadı (sunucu.example.com): bu sunucu adına "
               "düzenlenmemiş"
            << "Bağlantı kapatıldı (127.0.0.1): TLS el sıkışması başarısız";
        QTest::newRow("client in clear")
            << true << "none" << "127.0.0.1" << ""
            << "Sunucu yalnızca şifreli (TLS) bağlantı kabul ediyor"
            << "Bağlantı kapatıldı (127.0.0.1): TLS yerine şifresiz bağlantı";
        QTest::newRow("server in clear")
            << false << "own" << "127.0.0.1" << ""
            << "Güvenli bağlantı kurulamadı (127.0.0.1): sunucu şifreli bağlantı (TLS) "
               "kullanmıyor"
            << "Bağlantı kapatıldı (127.0.0.1): şifresiz porta TLS ile bağlanıldı";
        QTest::newRow("CA text without a certificate")
            << true << "rubbish" << "127.0.0.1" << "" << "Güvenilen sertifika okunamadı" << "";
    }
    void certificateChecks()
    {
        QFETCH(bool, serverTls);
        QFETCH(QString, ca);
        QFETCH(QString, host);
        QFETCH(QString, peerName);
        QFETCH(QString, error);
        QFETCH(QString, logged);
        QMutex logMutex;
        QStringList log;
        RpcServerOptions options;
        options.log = [&](const QString &line) {
            QMutexLocker lock(&logMutex);
            log << line;
        };
        if (serverTls)
            options.tls = m_context;
        RpcServer server(echoRegistry(), options);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QByteArray pem = ca == QLatin1String("own") ? m_certs.caPem
            : ca == QLatin1String("other")                ? m_otherCa.caPem
            : ca == QLatin1String("rubbish")              ? QByteArray("-----BEGIN CERTIFICATE-----\nx\n")
                                                          : QByteArray();
        auto c = connection(server.serverPort(), pem, host);
        c->Params().SetValue(QStringLiteral("TlsPeerName"), peerName);
        const auto logSays = [&](const QString &text) {
            QMutexLocker lock(&logMutex);
            return text.isEmpty() ? log.isEmpty()
                                  : !log.filter(text).isEmpty();
        };
        if (error.isEmpty()) {
            QCOMPARE(echo(*c, QStringLiteral("güvenli")), QStringLiteral("güvenli"));
            QVERIFY(c->DBXConnection()->encrypted());
            c->Close();
            server.stop();
            QVERIFY2(logSays(QString()), qPrintable(log.join(u'\n')));
            return;
        }
        try {
            echo(*c, QStringLiteral("x"));
            QFAIL("the call went through");
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
        QVERIFY(!c->Connected());
        // The refusal cost the server nothing: the next honest client is served.
        auto honest = connection(server.serverPort(), serverTls ? m_certs.caPem : QByteArray());
        QCOMPARE(echo(*honest, QStringLiteral("sonra")), QStringLiteral("sonra"));
        QTRY_VERIFY2(logSays(logged), qPrintable(log.join(u'\n')));
    }

    // The client opens a connection per call; after the first, each resumes the last
    // session instead of checking the certificate again.
    void laterConnectionsResume()
    {
        RpcServerOptions options;
        options.tls = m_context;
        RpcServer server(echoRegistry(), options);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        for (int i = 0; i < 3; ++i) {
            auto c = connection(server.serverPort(), m_certs.caPem);
            QCOMPARE(echo(*c, QString::number(i)), QString::number(i));
            QCOMPARE(c->DBXConnection()->tlsResumed(), i > 0);
        }
        // A clone of an open connection resumes too.
        auto c = connection(server.serverPort(), m_certs.caPem);
        c->Open();
        QVERIFY(c->CloneConnection()->DBXConnection()->tlsResumed());
    }

    // Peers that never finish the TLS handshake are dropped at the handshake time-out and
    // hold no worker meanwhile.
    void unfinishedHandshakesAreDropped()
    {
        RpcServerOptions options;
        options.tls = m_context;
        options.workerThreads = 1;
        options.handshakeTimeoutMs = 300;
        RpcServer server(echoRegistry(), options);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        auto silent = SocketStream::connectTo(QStringLiteral("127.0.0.1"), server.serverPort(), 2000);
        auto garbled = SocketStream::connectTo(QStringLiteral("127.0.0.1"), server.serverPort(), 2000);
        const QByteArray junk = QByteArray("\x16\x03\x01\x00\x05", 5) + QByteArray(5, '\x7f');
        garbled->writeAll(junk.constData(), junk.size(), 2000);
        auto honest = connection(server.serverPort(), m_certs.caPem);
        QCOMPARE(echo(*honest, QStringLiteral("dürüst")), QStringLiteral("dürüst"));
        honest->Close();
        for (auto *peer : { silent.get(), garbled.get() }) {
            // An alert may come first; then the end (a reset counts), never a time-out.
            char buffer[256];
            try {
                while (peer->readSome(buffer, sizeof buffer, 5000) > 0) { }
            } catch (const ProtocolError &e) {
                QVERIFY2(!QString::fromUtf8(e.what()).contains(QStringLiteral("zaman aşımı")),
                    e.what());
            }
        }
        QTRY_COMPARE(server.activeConnections(), 0);
    }

    // A handshake costs the server far more than the peer: one address gets so many a
    // second, and the rest of its connections wait unread, while other addresses go on.
    void handshakesAreRationedPerAddress()
    {
        QMutex logMutex;
        QStringList log;
        RpcServerOptions options = tlsLoggingTo(log, logMutex);
        options.tlsHandshakesPerSecond = 1;
        options.handshakeTimeoutMs = 1500;
        RpcServer server(echoRegistry(), options);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        std::atomic<int> shaken { 0 }, refused { 0 };
        std::vector<std::thread> flood;
        for (int i = 0; i < 4; ++i)
            flood.emplace_back([&] {
                try {
                    const int fd = Loopback::connectFrom("127.0.0.2", server.serverPort());
                    if (fd < 0)
                        return; // counted as neither: the total below fails
                    auto s = std::make_unique<SocketStream>(fd);
                    s->startTls(TlsClientContext::shared(m_certs.caPem),
                        QStringLiteral("127.0.0.1"), QStringLiteral("flood"), 5000);
                    ++shaken;
                } catch (const ProtocolError &) {
                    ++refused;
                }
            });
        QTRY_VERIFY(server.activeConnections() == 4 || shaken + refused > 0);
        // Another address is not held up: a short connect time-out is enough.
        auto honest = connection(server.serverPort(), m_certs.caPem);
        honest->Params().SetValue(QStringLiteral("ConnectTimeout"), QStringLiteral("1000"));
        QCOMPARE(echo(*honest, QStringLiteral("başka adres")), QStringLiteral("başka adres"));
        for (auto &t : flood)
            t.join();
        // One at once, at most one more within the 1.5 s the others may wait.
        QVERIFY2(shaken >= 1 && shaken <= 2, qPrintable(QString::number(shaken)));
        QCOMPARE(shaken + refused, 4);
        QMutexLocker lock(&logMutex);
        QVERIFY2(!log.filter(QStringLiteral("TLS el sıkışması bekletiliyor (127.0.0.2): adres "
                                            "başına saniyede 1"))
                      .isEmpty(),
                 qPrintable(log.join(u'\n')));
    }

    // Only full handshakes are rationed: a resumed one is given back, so one address's
    // dealers resuming their sessions (an office behind one NAT) are never held up.
    void resumedHandshakesPassFreely()
    {
        QMutex logMutex;
        QStringList log;
        RpcServerOptions options = tlsLoggingTo(log, logMutex);
        options.tlsHandshakesPerSecond = 2;
        RpcServer server(echoRegistry(), options);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        for (int i = 0; i < 12; ++i) {
            auto c = connection(server.serverPort(), m_certs.caPem);
            QCOMPARE(echo(*c, QString::number(i)), QString::number(i));
        }
        QMutexLocker lock(&logMutex);
        QVERIFY2(log.filter(QStringLiteral("TLS el sıkışması bekletiliyor")).isEmpty(),
                 qPrintable(log.join(u'\n')));
    }

    // Servers sharing the database's secret seal tickets with the same keys: a session made
    // on one resumes on another; a server with another secret makes a full handshake.
    void sessionsResumeOnAnyServerOfTheCluster()
    {
        const auto server = [this](const QByteArray &secret) {
            QString error;
            auto context = TlsServerContext::load(m_certs.certificateFile, m_certs.keyFile, &error);
            context->setTicketSecret(secret);
            RpcServerOptions options;
            options.tls = context;
            auto s = std::make_unique<RpcServer>(echoRegistry(), options);
            s->listen(QHostAddress::LocalHost, 0);
            return s;
        };
        const auto first = server("sırrımız"), second = server("sırrımız"),
                   stranger = server("başka");
        // One session cache for the three, as behind a balancer's one address.
        const auto client = TlsClientContext::shared(m_certs.caPem);
        const auto visit = [&](const RpcServer &s) {
            const int fd = Loopback::connectFrom("127.0.0.1", s.serverPort());
            SocketStream stream(fd);
            stream.startTls(client, QStringLiteral("127.0.0.1"), QStringLiteral("balancer"), 5000);
            // The opening frame and its answer: the ticket arrives with it.
            const QByteArray open = QByteArray::fromHex(
                "0000003ba4626f70646f70656e67636f6e746578746964617461736e61702f65636c6173736f"
                "545365727665724d6574686f6473316870726f746f636f6c01");
            stream.writeAll(open.constData(), open.size(), 5000);
            char buffer[256];
            stream.readSome(buffer, sizeof buffer, 5000);
            return stream.resumed();
        };
        QVERIFY(!visit(*first));  // a new session
        QVERIFY(visit(*first));
        QVERIFY(visit(*first));
        QVERIFY(visit(*second));  // resumed on the other server
        QVERIFY(!visit(*stranger));
    }

    // The server will not start on files it cannot use, and says which.
    void serverRefusesUnusableFiles_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("certificate without key")
            << QStringList { "--tls-cert", "own/server.pem" }
            << "--tls-cert ve --tls-key birlikte verilmeli";
        QTest::newRow("missing certificate")
            << QStringList { "--tls-cert", "own/yok.pem", "--tls-key", "own/server.key" }
            << "TLS dosyası okunamadı";
        QTest::newRow("key of another certificate")
            << QStringList { "--tls-cert", "own/server.pem", "--tls-key", "other/server.key" }
            << "TLS anahtarı sertifikayla eşleşmiyor";
        QTest::newRow("certificate as key")
            << QStringList { "--tls-cert", "own/server.pem", "--tls-key", "own/server.pem" }
            << "TLS anahtarı yüklenemedi";
        QTest::newRow("key as certificate")
            << QStringList { "--tls-cert", "own/server.key", "--tls-key", "own/server.key" }
            << "TLS sertifikası yüklenemedi";
    }
    void serverRefusesUnusableFiles()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        for (QString &a : args) {
            if (!a.startsWith(QLatin1String("--")))
                a = m_folder.filePath(a);
        }
        if (!m_refusing)
            m_refusing = std::make_unique<TestServer>(); // seeded once for the rows
        m_refusing->setTls(false);
        QVERIFY(!m_refusing->start(args));
        QVERIFY2(m_refusing->error().contains(error), qPrintable(m_refusing->error()));
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
