/*
 * End-to-end tests of an RPC wire protocol, run against real sockets on the loopback interface.
 * One shared RpcServer is started by initTestCase with a registry that serves every catalogue
 * method. Each test drives it either through the generated TServerMethods1Client proxy over a
 * ServerConnection, or through RawClient, which writes length-prefixed CBOR frames by hand. The
 * catalogue handler records each call's argument kinds in m_seen under m_seenMutex, because calls
 * run on server threads while the test thread reads the list. Tests that need their own limits or
 * time-outs start a private RpcServer over echoRegistry(). When TLS is wanted, initTestCase fills
 * wireTls() first, and every server and client then goes through it.
 */
#include "dataset.h"
#include "echoregistry.h"
#include "hookrecorder.h"
#include "loopback.h"
#include "methodregistry.h"
#include "openwithretry.h"
#include "proxim.h"
#include "rpcserver.h"
#include "serverconnection.h"
#include "socketstream.h"
#include "streamcopy.h"
#include "testcerts.h"
#include "tlsclient.h"
#include "tlsserver.h"
#include "utils.h"
#include "wirecodec.h"
#include "wireerror.h"

#include <QCborStreamWriter>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

// Builds a three-column dataset of Integer ID, String ADI and Float FIYAT with count rows. Row i
// holds i+1, "Satır i+1" and i*1.5, so rowsOf(3) ends with 3, "Satır 3", 4.5 … strictly 2*1.5 =
// 3.0. The tests check these exact values: row 249 of rowsOf(250) reads "Satır 250".
std::shared_ptr<Dataset> rowsOf(int count)
{
    auto d = std::make_shared<Dataset>();
    d->BeginLoad({ { QStringLiteral("ID"), FieldType::Integer },
                     { QStringLiteral("ADI"), FieldType::String },
                     { QStringLiteral("FIYAT"), FieldType::Float } },
        count);
    for (int i = 0; i < count; ++i) {
        // The appends go to Fields(0), Fields(1) and Fields(2) in the order the fields were
        // declared to BeginLoad, one value per column for each row.
        d->Fields(0).appendInt(i + 1);
        d->Fields(1).appendString(QStringLiteral("Satır %1").arg(i + 1));
        d->Fields(2).appendFloat(i * 1.5);
    }
    d->EndLoad();
    return d;
}

// A default answer of the declared kind, so every catalogue method can be served.
void answerDefault(CallContext &call)
{
    // The answer depends only on the catalogue entry, so tests can predict it without a handler
    // for each method.
    const MethodInfo &m = call.method();
    switch (m.result) {
    case WireType::Integer:
        // An Integer result is the declared parameter count. SepetEkle2, with 14 parameters,
        // therefore returns 14, MailGonserCari returns 16 and AcilisReklamAdet, with none, returns
        // 0.
        call.setResult(m.params.size());
        break;
    case WireType::Boolean:
        call.setResult(true);
        break;
    case WireType::String:
        // A String result is the method's own name, as KayanYaziGetir and CariDurumVer show in
        // everyProxyMethodMatchesTheServer.
        call.setResult(m.name);
        break;
    case WireType::Object:
        call.setResultObject(TransferObject::create(m.resultClass));
        break;
    case WireType::Table:
        // Tables carry two rows, which tablesAndPacketsLoadIntoDatasets reads back through
        // TeslimVer and KargoVer.
        call.setResultTable(rowsOf(2));
        break;
    case WireType::Packet:
        call.setResultPacket(rowsOf(3));
        break;
    case WireType::Stream:
        // Five bytes, so a stream method answered here reports size 5, as BannerResimVer3 does.
        call.setResultStream(QByteArray(5, 'x'));
        break;
    // Any other result kind leaves the result unset.
    default:
        break;
    }
}

// With TELVIN_TEST_TLS=1 every server of this test speaks TLS and every client trusts
// its CA: the same cases, once in clear and once encrypted.
struct WireTls
{
    // Holds the generated certificate and key files. It lives in the same static as the server
    // context, so the files last for the whole run.
    QTemporaryDir folder;
    TestCerts certs;
    // Stays null when TLS is not wanted. Every place that chooses between clear and TLS tests this
    // pointer.
    std::shared_ptr<TlsServerContext> server;
};

WireTls &wireTls()
{
    // A function-local static, so initTestCase, the servers, RawClient and the connections all
    // share one TLS setup.
    static WireTls tls;
    return tls;
}

// Copies the given options and attaches the shared TLS context. When that context is null, the
// server speaks in clear.
RpcServerOptions onTheWire(RpcServerOptions options = {})
{
    options.tls = wireTls().server;
    return options;
}

// A connection from a chosen loopback address, optionally with a small receive buffer.
std::unique_ptr<SocketStream> connectFrom(quint16 port, const char *from, int receiveBuffer)
{
    const int fd = Loopback::connectFrom(from, port, receiveBuffer);
    if (fd < 0)
        throw std::runtime_error("connect failed");
    return std::make_unique<SocketStream>(fd);
}

// The raw side of a connection, for the bad-input cases.
struct RawClient
{
    // Owned here; destroying the RawClient closes the connection. truncatedClients and
    // perAddressLimit rely on this to close a connection mid-test.
    std::unique_ptr<SocketStream> stream;
    // Used by receive both for the first byte and for each later byte. Tests lower it to 5000 so
    // that a stuck server fails the case sooner.
    int readTimeoutMs = 10000;

    // A custom source address or receive buffer needs the Loopback path. Otherwise a plain connect
    // with a 2000 ms time-out is used. When only a buffer is asked for, the address falls back to
    // 127.0.0.1.
    explicit RawClient(quint16 port, bool shakeHands = true, const char *from = nullptr,
        int receiveBuffer = 0)
        : stream(from || receiveBuffer
                  ? connectFrom(port, from ? from : "127.0.0.1", receiveBuffer)
                  : SocketStream::connectTo(QStringLiteral("127.0.0.1"), port, 2000))
    {
        // TLS starts before any frame is sent, because the server was built over the same shared
        // context.
        if (wireTls().server)
            stream->startTls(TlsClientContext::shared(wireTls().certs.caPem),
                QStringLiteral("127.0.0.1"), QStringLiteral("raw"), 5000);
        // The handshake is an Open message with a context and a server class. Any answer other
        // than Opened, or a close, throws. Tests pass false to leave a connection short of its
        // handshake, or to send the Open themselves.
        if (shakeHands) {
            WireMessage hello;
            hello.op = WireMessage::Op::Open;
            hello.context = QStringLiteral("datasnap/");
            hello.serverClass = QStringLiteral("TServerMethods1");
            send(WireCodec::encodeMessage(hello));
            const auto answer = receive();
            if (!answer || answer->op != WireMessage::Op::Opened)
                throw std::runtime_error("handshake failed");
        }
    }
    // Adds the length prefix through FrameIO and writes within 2000 ms.
    void send(const QByteArray &payload) { FrameIO::writeFrame(*stream, payload, 2000); }
    // Writes the bytes exactly as given, with no prefix. This lets tests build broken frames, or
    // several frames in one write, by hand.
    void sendRaw(const QByteArray &bytes)
    {
        stream->writeAll(bytes.constData(), bytes.size(), 2000);
    }
    // The next answer, or nullopt when the server closed the connection.
    std::optional<WireMessage> receive()
    {
        FrameIO::ReadLimits limits;
        // 64 MiB leaves room for the 8 MiB echo answers used by the slow-reader cases.
        limits.maxPayload = 64 * 1024 * 1024;
        limits.firstByteTimeoutMs = readTimeoutMs;
        limits.byteTimeoutMs = readTimeoutMs;
        const auto frame = FrameIO::readFrame(*stream, limits);
        if (!frame)
            return std::nullopt;
        return WireCodec::decodeMessage(*frame);
    }
    // True when the server ends the connection (a reset counts as an end).
    bool closedByServer()
    {
        try {
            // A ProtocolError raised while reading counts as an end, the same as an orderly close.
            return !receive().has_value();
        } catch (const ProtocolError &) {
            return true;
        }
    }
    WireMessage call(const QString &method, const QVector<WireValue> &params)
    {
        send(callFrame(method, params));
        // value() throws std::bad_optional_access if the server closed instead of answering, so a
        // call on a dropped connection fails the test.
        return receive().value();
    }
    static QByteArray callFrame(const QString &method, const QVector<WireValue> &params)
    {
        WireMessage m;
        m.op = WireMessage::Op::Call;
        m.method = method;
        m.params = params;
        return WireCodec::encodeMessage(m);
    }
    QString echo(const QString &text)
    {
        // The answer's op is not checked here. Callers compare only the returned text.
        return call(QStringLiteral("TServerMethods1.EchoString"), { WireValue(text) })
            .result.toString();
    }
};

// Builds the 4-byte big-endian length header that the server reads before each payload. For
// example, 6 becomes the bytes 00 00 00 06. callSentWithTheOpeningIsAnswered relies on it matching
// the framing that send produces.
QByteArray lengthPrefix(quint32 length)
{
    char header[4];
    qToBigEndian(length, header);
    return QByteArray(header, 4);
}

} // namespace

// Test cases run in order on one object, so m_registry and m_server, set up by initTestCase, are
// shared by all of them.
class TestWire : public QObject
{
    Q_OBJECT

private:
    // Declared before m_server, so it is destroyed after the server that refers to it.
    MethodRegistry m_registry;
    std::unique_ptr<RpcServer> m_server;
    // Handlers run on server threads while the test thread clears and reads m_seen.
    QMutex m_seenMutex;
    QStringList m_seen; // "Name:kind,kind,..." of every call the server ran
    // Written by the StokAraGetir handler on a server thread. It is read by the test only after
    // the proxy call has returned its answer.
    bool m_lastSessionWasNil = false;

    // Builds an unopened client connection to 127.0.0.1. A port of 0 means the shared m_server.
    // The CA is always passed from the shared certificates.
    std::unique_ptr<ServerConnection> connection(quint16 port = 0)
    {
        auto c = std::make_unique<ServerConnection>();
        c->Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        c->Params().SetValue(
            QStringLiteral("Port"), QString::number(port ? port : m_server->serverPort()));
        c->Params().SetValue(QStringLiteral("TlsCa"), QString::fromUtf8(wireTls().certs.caPem));
        return c;
    }

private slots:
    void initTestCase()
    {
        // Only when TLS is asked for. Each step stops the whole run with its error text if it
        // fails, since every later test would use the broken setup.
        if (TestCerts::wanted()) {
            QString error;
            WireTls &tls = wireTls();
            tls.certs = TestCerts::make(tls.folder.path(), { QStringLiteral("127.0.0.1") }, &error);
            QVERIFY2(tls.certs.valid(), qPrintable(error));
            tls.server = TlsServerContext::load(tls.certs.certificateFile, tls.certs.keyFile, &error);
            QVERIFY2(tls.server, qPrintable(error));
        }
        // With no delay between attempts, the eleven failed opens in
        // openWithRetryGivesUpAfterElevenAttempts take no extra time. cleanupTestCase restores
        // kDelayMs.
        OpenRetry::setDelayForTesting(0);
        for (const MethodInfo &m : MethodCatalogue::methods()) {
            // Every catalogue method gets the same lambda, which branches on the method name.
            // Capturing this lets it write m_seen and m_lastSessionWasNil.
            m_registry.add(m.name, [this](CallContext &call) {
                QStringList kinds;
                // Each parameter is recorded as "out" when declared out, otherwise "null" when its
                // argument is null, otherwise its declared wire type name. Out wins even when a
                // value was sent, which is why RaporGetir's last entry reads "out".
                for (int i = 0; i < call.argCount(); ++i)
                    kinds << (call.method().params[i].out ? QStringLiteral("out")
                            : call.isNull(i)              ? QStringLiteral("null")
                                             : wireTypeName(call.method().params[i].type));
                {
                    // The lock is held only while appending, so a slow handler below never blocks
                    // the test thread's reads.
                    QMutexLocker lock(&m_seenMutex);
                    m_seen << call.method().name + u':' + kinds.join(u',');
                }
                const QString name = call.method().name;
                if (name == QLatin1String("EchoString")) {
                    call.setResult(call.argString(0));
                } else if (name == QLatin1String("ReverseString")) {
                    QString s = call.argString(0);
                    std::reverse(s.begin(), s.end());
                    call.setResult(s);
                } else if (name == QLatin1String("BuyukGetir")) {
                    // The thrown text travels back as an error answer, and the proxy raises it as
                    // RemoteError, which errorsPassOutOfTheProxy checks word for word.
                    if (call.argString(0) == QLatin1String("hata"))
                        throw std::runtime_error("Kayıt bulunamadı");
                    // Echoes the argument into BILGISAYARID and fixes CARINO at 77, so
                    // objectsTravelAndNilStaysNil can check both fields after the round trip.
                    auto b = std::make_unique<TSonucBilgisi>();
                    b->SetBILGISAYARID(call.argString(0));
                    b->SetCARINO(77);
                    call.setResultObject(std::move(b));
                } else if (name == QLatin1String("StokAraGetir")) {
                    // The first argument is the row count, so "250" yields 250 rows. The second
                    // records whether the object arrived as nil.
                    m_lastSessionWasNil = call.argObject<TSonucBilgisi>(1) == nullptr;
                    call.setResultPacket(rowsOf(call.argString(0).toInt()));
                } else if (name == QLatin1String("ResimVer5")) {
                    // stokno n sends n bytes; 999 announces more than it sends.
                    const int n = call.argInt(0);
                    call.setResultStream(QByteArray(n == 999 ? 10 : n, 'j'));
                    // Only this case sets out parameter 1 explicitly, to 20 against the 10 bytes
                    // sent. For other values the test still reads n back, for example 4 for stokno
                    // 4.
                    if (n == 999)
                        call.setOut(1, qint64(20));
                } else if (name == QLatin1String("SiparisAytintisiDip")) {
                    // A second argument of 0 yields a nil object, which
                    // objectsTravelAndNilStaysNil expects for (0, 0). Any other value, such as the
                    // 5 in everyProxyMethodMatchesTheServer, gets the default object.
                    if (call.argInt(1) == 0)
                        call.setResultObject(nullptr);
                    else
                        answerDefault(call);
                } else {
                    answerDefault(call);
                }
            });
        }
        RpcServerOptions options;
        // The 500 ms frame time-out is what stalledAndTruncatedClientsAreDropped waits out. A
        // maximum of 8 connections holds the shared server's load during the tests.
        options.frameTimeoutMs = 500;
        options.maxConnections = 8;
        m_server = std::make_unique<RpcServer>(m_registry, onTheWire(options));
        // Port 0 lets the system choose a free port, which tests read back through serverPort().
        QVERIFY2(m_server->listen(QHostAddress::LocalHost, 0), qPrintable(m_server->errorString()));
    }

    void cleanupTestCase()
    {
        // Stopping ends every open connection before the registry and the lambdas' target go away.
        // Restoring the delay leaves OpenRetry as it was found.
        m_server->stop();
        OpenRetry::setDelayForTesting(OpenRetry::kDelayMs);
    }

    void echoAndReverseThroughTheProxy()
    {
        auto c = connection();
        c->Open();
        TServerMethods1Client proxy(c->DBXConnection());
        QCOMPARE(proxy.EchoString(QStringLiteral("Şifre Değiştirme İsteği")),
            QStringLiteral("Şifre Değiştirme İsteği"));
        QCOMPARE(proxy.ReverseString(QStringLiteral("abç")), QStringLiteral("çba"));
        // An empty string must come back empty, not fail or turn into another value.
        QCOMPARE(proxy.EchoString(QString()), QString());
    }

    void everyProxyMethodMatchesTheServer()
    {
        auto c = connection();
        c->Open();
        TServerMethods1Client p(c->DBXConnection());
        // A fresh object for each call that takes one; the test keeps no pointer to it.
        auto rec = [] { return new TSonucBilgisi; };
        qint64 size = -1;
        const QString s = QStringLiteral("x");
        {
            QMutexLocker lock(&m_seenMutex);
            // Cleared so that the count below covers only this test's calls, not those of earlier
            // tests on the shared server.
            m_seen.clear();
        }
        QVERIFY(p.BuyukGetir(s));
        QVERIFY(!p.StokAraGetir(QStringLiteral("1"), rec()).IsNull());
        QVERIFY(p.ResimVer5(4, size));
        // The stream handler sent 4 bytes for stokno 4, and the out size reports the same 4.
        QCOMPARE(size, qint64(4));
        // 14 is SepetEkle2's declared parameter count, returned by answerDefault.
        QCOMPARE(p.SepetEkle2(rec(), 1, 2, s, s, 1.0, 20, 3.5, 0, 9, 1, 0, 0, 0), 14);
        QCOMPARE(p.SepetGuncelle2(rec(), 1, 0, s, s, 1.0, 20, 3.5, 0, 9, 5, 0, 0, 0), 14);
        QVERIFY(!p.YenilerVer2(1).IsNull());
        QVERIFY(!p.KampanyaliVer2(1, 3).IsNull());
        QVERIFY(p.AcilisEkranlarVer2());
        QVERIFY(p.BalonGetir(rec()));
        QCOMPARE(p.KayanYaziGetir(), QStringLiteral("KayanYaziGetir"));
        QVERIFY(p.BannerResimVer(size));
        QVERIFY(p.BannerResimVer2(size));
        QVERIFY(p.BannerResimVer3(size));
        // Five, the length of the default stream answered for BannerResimVer3.
        QCOMPARE(size, qint64(5));
        QCOMPARE(p.AcilisReklamAdet(), 0);
        QVERIFY(p.AcilisREklamVer(0));
        QVERIFY(!p.SepetVer2(1).IsNull());
        QCOMPARE(p.CariVadeGunGecmismiBul(1), QStringLiteral("CariVadeGunGecmismiBul"));
        // Three parameters, so 3 comes back, whatever the values passed.
        QCOMPARE(p.SepetSatirSil(rec(), 3, QStringLiteral("B-AD")), 3);
        QCOMPARE(p.SepetHepsiniSil(rec()), 1);
        p.SepetSecimGuncelle(3, 1);
        QVERIFY(p.TeslimVer());
        QVERIFY(p.KargoVer());
        QVERIFY(p.KargolarVer(2));
        QVERIFY(p.SiparisKaydet(rec(), 1, 2, 3, s, 9, 4));
        QVERIFY(p.OncekiSiparisler(1));
        QVERIFY(p.SiparisAyrintisi2(1, 2));
        QVERIFY(p.SiparisAytintisiDip(0, 5));
        QVERIFY(p.BakiyelerVer2(1));
        QCOMPARE(p.BakiyeDuzenle(rec(), 1, 2, 3, 4, 5, s), 7);
        QCOMPARE(p.BakiyeDegistir(rec(), 1, 2, 3, 4, 5, s), 7);
        QCOMPARE(p.BakiyeFiyatDegistir(rec(), 0, 2, 3, 4, 5, s, 6.5, 10), 9);
        QVERIFY(p.TumSiparislerVer(1, 2));
        QVERIFY(!p.StokHareketVer(1, 2).IsNull());
        QVERIFY(p.CariEkstreVer(1));
        QVERIFY(p.FaturaGetir(1, 2));
        QVERIFY(p.FaturaAltGetir(2));
        QVERIFY(p.Tahsilat(2));
        // SanalposSiranoVer declares one parameter, hence 1.
        QCOMPARE(p.SanalposSiranoVer(2), 1);
        QVERIFY(p.SAnalPosPdfVer(2, size));
        QCOMPARE(p.CariDurumVer(1), QStringLiteral("CariDurumVer"));
        QVERIFY(p.RaporAlinanSiparisler(rec(), 45000, 45001));
        QVERIFY(p.RaporEnCokSatilanStoklar(rec(), 45000, 45001));
        QVERIFY(p.RaporGetir(6, 6, 1, 0, QStringLiteral("."), 45000, 45001, size));
        QVERIFY(p.CariAra(rec(), s));
        QVERIFY(p.CariSepetVer(rec(), 1));
        QCOMPARE(p.SepetSayisi(rec()), 1);
        QVERIFY(p.TusSonuclariVer(rec()));
        QVERIFY(p.MobilCariBilgisiGetir(0, s));
        QCOMPARE(p.MailGonserCari(s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s), 16);
        // 17 parameters give 17. Each string argument is the same "x".
        QCOMPARE(p.MailGonserCariNormal(s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s, s), 17);

        QMutexLocker lock(&m_seenMutex);
        // The 50 proxy calls above each reach the server exactly once. A call sent twice or lost
        // would change the count.
        QCOMPARE(m_seen.size(), 50);
        // The proxy sends every declared parameter, including the out one, in catalogue order. A
        // non-nil object argument is recorded as "object", as SepetEkle2 shows.
        QVERIFY(m_seen.contains(QStringLiteral("RaporGetir:Integer,Integer,Integer,Integer,"
                                               "string,Double,Double,out")));
        QVERIFY(m_seen.contains(QStringLiteral("SepetEkle2:object,Integer,Integer,string,string,"
                                               "Double,Double,Double,Double,Integer,Integer,"
                                               "Double,Double,Double")));
    }

    void objectsTravelAndNilStaysNil()
    {
        auto c = connection();
        c->Open();
        TServerMethods1Client proxy(c->DBXConnection());
        TSonucBilgisi *b = proxy.BuyukGetir(QStringLiteral("WD-123 ÇŞ"));
        QVERIFY(b);
        QCOMPARE(b->BILGISAYARID(), QStringLiteral("WD-123 ÇŞ"));
        QCOMPARE(b->CARINO(), 77);
        QCOMPARE(b->MusteriTipi(), 1);

        // A null object argument must reach the handler as nil, not as an empty object; the flag
        // set by the handler tells the two apart.
        proxy.StokAraGetir(QStringLiteral("0"), nullptr);
        QVERIFY(m_lastSessionWasNil);
        proxy.StokAraGetir(QStringLiteral("0"), new TSonucBilgisi);
        QVERIFY(!m_lastSessionWasNil);

        // The nil object result from the handler must reach the caller as a null pointer.
        QCOMPARE(proxy.SiparisAytintisiDip(0, 0), nullptr);
    }

    void tablesAndPacketsLoadIntoDatasets()
    {
        auto c = connection();
        c->Open();
        TServerMethods1Client proxy(c->DBXConnection());

        Dataset stok;
        // The packet of 250 rows is copied into a local Dataset, and its last row and the declared
        // Float type of FIYAT are checked.
        proxy.StokAraGetir(QStringLiteral("250"), new TSonucBilgisi).AssignTo(stok);
        QCOMPARE(stok.RecordCount(), 250);
        QCOMPARE(
            stok.FieldByName(QStringLiteral("ADI")).stringAt(249), QStringLiteral("Satır 250"));
        QCOMPARE(stok.FieldByName(QStringLiteral("FIYAT")).DataType(), FieldType::Float);

        // TeslimVer is answered with rowsOf(2), so the reader yields exactly two rows and then
        // Next returns false.
        DbxReader *reader = proxy.TeslimVer();
        QVERIFY(reader);
        QCOMPARE(reader->ColumnCount(), 3);
        QCOMPARE(reader->ColumnName(1), QStringLiteral("ADI"));
        QVERIFY(reader->Next());
        QCOMPARE(reader->Value(0).toInt(), 1);
        QVERIFY(reader->Next());
        QCOMPARE(reader->Value(1).toString(), QStringLiteral("Satır 2"));
        QVERIFY(!reader->Next());

        Dataset kargo;
        // KargoVer is also a table result of rowsOf(2): 2 records in 3 fields.
        proxy.KargoVer()->CopyTo(kargo);
        QCOMPARE(kargo.RecordCount(), 2);
        QCOMPARE(kargo.FieldCount(), 3);
    }

    void streamResults_data()
    {
        QTest::addColumn<int>("stokno");
        QTest::addColumn<int>("expected"); // -1: the copy is discarded
        // The first two columns give stokno and expected. Size 0 and the 999 case, whose out size
        // of 20 differs from the 10 bytes sent, both yield no copy.
        QTest::newRow("size 0 uses nothing") << 0 << -1;
        // 4096 bytes fill four 1024-byte blocks exactly. 1500 leaves a partial last block of 476
        // bytes.
        QTest::newRow("exactly 1024 x 4") << 4096 << 4096;
        QTest::newRow("partial last block") << 1500 << 1500;
        QTest::newRow("announced size differs") << 999 << -1;
    }
    void streamResults()
    {
        QFETCH(int, stokno);
        QFETCH(int, expected);
        auto c = connection();
        c->Open();
        TServerMethods1Client proxy(c->DBXConnection());
        qint64 boy = -1;
        QIODevice *stream = proxy.ResimVer5(stokno, boy);
        // copyStreamResult is handed both the stream and the size the server reported, so it can
        // compare the two.
        const auto copy = copyStreamResult(stream, boy);
        QCOMPARE(copy.has_value(), expected >= 0);
        if (copy)
            QCOMPARE(copy->size(), expected);
    }

    void repeatedCallFreesTheEarlierResult()
    {
        auto c = connection();
        c->Open();
        // QPointer becomes null when its device is deleted, which lets the test see when the proxy
        // frees a result.
        QPointer<QIODevice> first;
        QPointer<QIODevice> other;
        {
            TServerMethods1Client proxy(c->DBXConnection());
            qint64 boy = 0;
            first = proxy.ResimVer5(10, boy);
            other = proxy.BannerResimVer(boy);
            QVERIFY(first);
            QIODevice *second = proxy.ResimVer5(20, boy);
            QVERIFY(!first); // freed when the same method ran again
            QVERIFY(other); // another method's result is untouched
            // The new result holds the 20 bytes the handler sent for stokno 20.
            QCOMPARE(second->size(), qint64(20));
        }
        QVERIFY(!other); // and everything goes with the proxy
    }

    void errorsPassOutOfTheProxy()
    {
        auto c = connection();
        c->Open();
        TServerMethods1Client proxy(c->DBXConnection());
        try {
            // The handler throws for "hata", so the proxy must raise RemoteError instead of
            // returning.
            proxy.BuyukGetir(QStringLiteral("hata"));
            QFAIL("no error");
        } catch (const RemoteError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Kayıt bulunamadı"));
        }
        // The connection stays usable after an error answer.
        QCOMPARE(proxy.EchoString(QStringLiteral("ok")), QStringLiteral("ok"));
    }

    void nilConnectionIsRefused()
    {
        // A ServerConnection that was never opened has no DBX connection, and the proxy
        // constructor refuses it with this exact message.
        ServerConnection closed;
        QCOMPARE(closed.DBXConnection(), nullptr);
        try {
            TServerMethods1Client proxy(closed.DBXConnection());
            QFAIL("no error");
        } catch (const InvalidOperation &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                QStringLiteral("Connection cannot be nil.  Make sure the connection has "
                               "been opened."));
        }
    }

    void cloneFollowsTheOriginal()
    {
        auto c = connection();
        // A clone of an unopened connection stays closed but carries the same parameters. A clone
        // of an open one comes back connected and serves calls at once.
        auto closedClone = c->CloneConnection();
        QVERIFY(!closedClone->Connected());
        QCOMPARE(closedClone->Params().Value(QStringLiteral("Port")),
            c->Params().Value(QStringLiteral("port")));
        c->Open();
        auto openClone = c->CloneConnection();
        QVERIFY(openClone->Connected());
        TServerMethods1Client proxy(openClone->DBXConnection());
        QCOMPARE(proxy.EchoString(QStringLiteral("klon")), QStringLiteral("klon"));
    }

    void openWithRetryGivesUpAfterElevenAttempts_data()
    {
        QTest::addColumn<int>("showFailure");
        QTest::newRow("final dialog asked for") << 1;
        QTest::newRow("final dialog suppressed") << 0;
    }
    void openWithRetryGivesUpAfterElevenAttempts()
    {
        // 1 asks for the final error dialog, 0 suppresses it; the expected message count is 11 +
        // showFailure.
        QFETCH(int, showFailure);
        // Message requests go to the recorder instead of being shown, so the test can read their
        // kind, caption, buttons and text.
        HookRecorder hooks;
        Platform::setApplicationTitle(QStringLiteral("Telvin Otomotiv B2B Programı"));
        // freePort gives a port nothing listens on, so every attempt is refused.
        auto c = connection(Loopback::freePort());
        QVERIFY(!OpenWithRetry(*c, showFailure));
        QVERIFY(!c->Connected());
        const auto messages = hooks.messages();
        // Eleven failed attempts each report once, plus the final dialog when asked for: 12
        // messages or 11.
        QCOMPARE(messages.size(), 11 + showFailure);
        for (int i = 0; i < 11; ++i) {
            QCOMPARE(messages[i].kind, MessageRequest::Kind::PlainBox);
            QCOMPARE(messages[i].caption, QStringLiteral("Telvin Otomotiv B2B Programı"));
            QCOMPARE(messages[i].buttons, MsgDlgButtons { MsgDlgBtn::OK });
            // A Turkish sentence that keeps the cause and the address.
            QCOMPARE(messages[i].text,
                     QStringLiteral("Sunucuya bağlanılamadı (127.0.0.1:%1): bağlantı reddedildi")
                         .arg(c->Params().Value(QStringLiteral("Port"))));
        }
        if (showFailure) {
            const MessageRequest &last = messages.last();
            QCOMPARE(last.kind, MessageRequest::Kind::Dialog);
            QCOMPARE(last.type, MsgDlgType::Error);
            QCOMPARE(last.text, QStringLiteral("Bağlantı Kurulamıyor Lütfen Tekrar Deneyin ...!"));
            QCOMPARE(last.buttons, MsgDlgButtons { MsgDlgBtn::OK });
        }
    }

    void openWithRetrySucceedsOnTheThirdAttempt()
    {
        const quint16 port = Loopback::freePort();
        // Built on a port nothing listens on yet. It starts listening from inside the responder
        // below.
        RpcServer late(m_registry, onTheWire());
        HookRecorder hooks;
        // The server comes up while the second failure is being reported.
        int failures = 0;
        hooks.setResponder([&](const MessageRequest &) {
            if (++failures == 2)
                late.listen(QHostAddress::LocalHost, port);
            return int(mrOk);
        });
        auto c = connection(port);
        QVERIFY(OpenWithRetry(*c, 1));
        QVERIFY(c->Connected());
        QCOMPARE(hooks.messages().size(), 2);
        TServerMethods1Client proxy(c->DBXConnection());
        QCOMPARE(proxy.EchoString(QStringLiteral("üç")), QStringLiteral("üç"));
    }

    void wrongServiceFailsTheOpen()
    {
        auto c = connection();
        // The server refuses a handshake for any context other than its own. The refusal names the
        // context and leaves the connection closed.
        c->Params().SetValue(QStringLiteral("DatasnapContext"), QStringLiteral("baska/"));
        try {
            c->Open();
            QFAIL("opened");
        } catch (const RemoteError &e) {
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("baska/")));
        }
        QVERIFY(!c->Connected());
    }

    void deadServerTimesOut()
    {
        // Accepts at the TCP level (backlog) but never answers the handshake.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Connections still complete through the kernel backlog, but nothing reads them, so the
        // handshake is never answered.
        silent.pauseAccepting();
        auto c = connection(silent.serverPort());
        // A 200 ms limit bounds the wait for the handshake answer, so Open throws ProtocolError
        // instead of hanging.
        c->Params().SetValue(QStringLiteral("ConnectTimeout"), QStringLiteral("200"));
        QVERIFY_THROWS_EXCEPTION(ProtocolError, c->Open());
        QVERIFY(!c->Connected());
    }

    void badRequestsGetErrorAnswers_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QVector<WireValue>>("params");
        QTest::addColumn<QString>("error");
        // The first five rows check that only the exact form "TServerMethods1." plus a catalogue
        // name is found. The remaining rows check parameter count, kind and object class against
        // the catalogue.
        QTest::newRow("unknown method")
            << "TServerMethods1.Yok" << QVector<WireValue> {} << "Unknown method";
        QTest::newRow("other class")
            << "TBaska.EchoString" << QVector<WireValue> { WireValue("a") } << "Unknown method";
        QTest::newRow("plain name")
            << "EchoString" << QVector<WireValue> { WireValue("a") } << "Unknown method";
        QTest::newRow("class without a name")
            << "TServerMethods1." << QVector<WireValue> {} << "Unknown method";
        QTest::newRow("class run into the name")
            << "TServerMethods1EchoString" << QVector<WireValue> { WireValue("a") }
            << "Unknown method";
        QTest::newRow("too few parameters")
            << "TServerMethods1.EchoString" << QVector<WireValue> {} << "expects 1 parameters";
        QTest::newRow("too many parameters")
            << "TServerMethods1.EchoString" << QVector<WireValue> { WireValue("a"), WireValue(1) }
            << "expects 1 parameters";
        QTest::newRow("integer for a string")
            << "TServerMethods1.EchoString" << QVector<WireValue> { WireValue(5) }
            << "parameter Value";
        QTest::newRow("null for an Integer")
            << "TServerMethods1.YenilerVer2" << QVector<WireValue> { WireValue() } << "null is not";
        QTest::newRow("double for an Integer")
            << "TServerMethods1.YenilerVer2" << QVector<WireValue> { WireValue(1.5) } << "double";
        WireObject unknown;
        unknown.type = QStringLiteral("baglantiu.TYabanci");
        QTest::newRow("object of an unknown class")
            << "TServerMethods1.SepetSayisi" << QVector<WireValue> { WireValue::object(unknown) }
            << "unknown class baglantiu.TYabanci";
        QTest::newRow("object of another class")
            << "TServerMethods1.SepetSayisi" << QVector<WireValue> { TTusSonuclari().toWire() }
            << "baglantiu.TTusSonuclari";
        // The field at index 2, which the expected error names FSirano, is given a string where
        // the class expects another kind.
        WireObject badField = TSonucBilgisi().Marshal();
        badField.fields[2].second = WireValue("yirmi");
        QTest::newRow("field of the wrong kind")
            << "TServerMethods1.SepetSayisi" << QVector<WireValue> { WireValue::object(badField) }
            << "FSirano";
    }
    void badRequestsGetErrorAnswers()
    {
        QFETCH(QString, method);
        QFETCH(QVector<WireValue>, params);
        QFETCH(QString, error);
        // Each row opens its own RawClient, so a failure in one row cannot affect the next.
        RawClient client(m_server->serverPort());
        const WireMessage answer = client.call(method, params);
        QCOMPARE(answer.op, WireMessage::Op::Error);
        QVERIFY2(answer.message.contains(error), qPrintable(answer.message));
        // The connection survives a bad call.
        const WireMessage ok
            = client.call(QStringLiteral("TServerMethods1.EchoString"), { WireValue("sonra") });
        QCOMPARE(ok.result.toString(), QStringLiteral("sonra"));
    }

    // The opening and a call in one write: the call reaches a worker before the connection
    // ever waited in the server's epoll set, and the connection goes on after its answer.
    void callSentWithTheOpeningIsAnswered()
    {
        // No handshake here, so the Open can be sent together with the call in a single write.
        RawClient client(m_server->serverPort(), false);
        WireMessage hello;
        hello.op = WireMessage::Op::Open;
        hello.context = QStringLiteral("datasnap/");
        hello.serverClass = QStringLiteral("TServerMethods1");
        const QByteArray open = WireCodec::encodeMessage(hello);
        const QByteArray call = RawClient::callFrame(
            QStringLiteral("TServerMethods1.EchoString"), { WireValue("birlikte") });
        // Both frames go in one write, so the server reads the call in the same read that brings
        // the Open.
        client.sendRaw(lengthPrefix(quint32(open.size())) + open
            + lengthPrefix(quint32(call.size())) + call);
        const auto opened = client.receive();
        QVERIFY(opened);
        QCOMPARE(opened->op, WireMessage::Op::Opened);
        const auto answer = client.receive();
        QVERIFY(answer);
        QCOMPARE(answer->result.toString(), QStringLiteral("birlikte"));
        // A third exchange after the batch shows the connection keeps being served.
        QCOMPARE(client.echo(QStringLiteral("sonra")), QStringLiteral("sonra"));
    }

    void malformedFramesAnswerOrClose_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Empty: an error answer, then the connection goes on. Otherwise the error frame
        // the server sends before it closes.
        QTest::addColumn<QString>("closingError");
        // A 6-byte payload that is not valid CBOR. An empty closingError means the server answers
        // with an error and keeps the connection open.
        QTest::newRow("garbage payload") << lengthPrefix(6) + QByteArray("\xff\x00garb", 6)
                                         << QString();
        QByteArray notCall;
        {
            QCborStreamWriter w(&notCall);
            // A lone CBOR string is well-formed but is not a map, so it is no message.
            w.append(QLatin1String("merhaba"));
        }
        QTest::newRow("valid CBOR, not a message")
            << lengthPrefix(quint32(notCall.size())) + notCall << QString();
        QByteArray twice;
        {
            QCborStreamWriter w(&twice);
            w.startMap(4);
            w.append(QLatin1String("op"));
            w.append(QLatin1String("call"));
            w.append(QLatin1String("method"));
            w.append(QLatin1String("TServerMethods1.EchoString"));
            // The key "method" appears twice with different names. The server answers with an
            // error and does not pick either one.
            w.append(QLatin1String("method"));
            w.append(QLatin1String("TServerMethods1.ReverseString"));
            w.append(QLatin1String("params"));
            w.startArray(1);
            w.append(QLatin1String("x"));
            w.endArray();
            w.endMap();
        }
        QTest::newRow("duplicate map key")
            << lengthPrefix(quint32(twice.size())) + twice << QString();
        QTest::newRow("empty frame") << lengthPrefix(0) << "Empty frame";
        // The prefix announces 0x7fffffff bytes, but only 100 follow. The server must reject the
        // frame from its header alone and then close.
        QTest::newRow("oversized frame")
            << lengthPrefix(0x7fffffff) + QByteArray(100, 'a') << "exceeds the limit";
    }
    void malformedFramesAnswerOrClose()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, closingError);
        // The bystander checks that one connection's bad frames never disturb another connection
        // on the same server.
        RawClient bystander(m_server->serverPort());
        RawClient client(m_server->serverPort());
        client.sendRaw(bytes);
        const auto answer = client.receive();
        QVERIFY(answer);
        QCOMPARE(answer->op, WireMessage::Op::Error);
        if (closingError.isEmpty()) {
            QCOMPARE(client.echo(QStringLiteral("b")), QStringLiteral("b"));
        } else {
            QVERIFY2(answer->message.contains(closingError), qPrintable(answer->message));
            QVERIFY(client.closedByServer());
        }
        QCOMPARE(bystander.echo(QStringLiteral("c")), QStringLiteral("c"));
    }

    void stalledAndTruncatedClientsAreDropped()
    {
        RawClient bystander(m_server->serverPort());
        {
            RawClient truncated(m_server->serverPort());
            // 100 bytes are announced but only 10 are sent. The connection is then closed before
            // the rest arrives.
            truncated.sendRaw(lengthPrefix(100) + QByteArray(10, 'a'));
        } // closes mid-frame
        RawClient stalled(m_server->serverPort());
        stalled.sendRaw(lengthPrefix(100) + QByteArray(10, 'a'));
        // The frame time-out (500 ms here) ends it with an error frame, then the close.
        const auto answer = stalled.receive();
        QVERIFY(answer);
        QVERIFY2(answer->message.contains(QLatin1String("not completed")),
            qPrintable(answer->message));
        QVERIFY(stalled.closedByServer());
        QCOMPARE(bystander.echo(QStringLiteral("d")), QStringLiteral("d"));
        // Only the bystander remains once the truncated and the stalled connections are gone.
        // QTRY_COMPARE polls because the server counts them down on its own threads.
        QTRY_COMPARE(m_server->activeConnections(), 1);
    }

    // Slow senders, slow readers and silent connections cost their own buffers, never a
    // worker: with one worker and time-outs far away, an honest call still goes through.
    void slowPeersHoldNoWorker()
    {
        RpcServerOptions options;
        // With one worker and time-outs of 60 s, none of the stalled peers is dropped during the
        // test. A stalled peer that held the worker would block the honest call.
        options.workerThreads = 1;
        options.handshakeTimeoutMs = 60000;
        options.frameTimeoutMs = 60000;
        options.writeTimeoutMs = 60000;
        RpcServer server(echoRegistry(), onTheWire(options));
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        std::vector<std::unique_ptr<RawClient>> attackers;
        for (int i = 0; i < 4; ++i) {
            attackers.push_back(std::make_unique<RawClient>(server.serverPort()));
            // 1000 bytes are announced but only 10 are sent; the frame never completes.
            attackers.back()->sendRaw(lengthPrefix(1000) + QByteArray(10, 'a')); // then nothing
            attackers.push_back(std::make_unique<RawClient>(server.serverPort(), false));
            attackers.back()->sendRaw(QByteArray(1, '\0')); // a byte, no handshake
        }
        // Readers that ask for 8 MiB and take nothing: the answer waits in the server.
        for (int i = 0; i < 2; ++i) {
            attackers.push_back(
                std::make_unique<RawClient>(server.serverPort(), true, "127.0.0.1", 4096));
            attackers.back()->send(RawClient::callFrame(QStringLiteral("TServerMethods1.EchoString"),
                { WireValue(QString(8 * 1024 * 1024, QLatin1Char('x'))) }));
            // The first bytes of the answer arriving show the call ran and its worker moved on.
            QVERIFY(attackers.back()->stream->waitReadable(10000)); // the worker has answered
        }
        RawClient honest(server.serverPort());
        honest.readTimeoutMs = 5000;
        QCOMPARE(honest.echo(QStringLiteral("dürüst")), QStringLiteral("dürüst"));
        // Four half-frames, four peers without a handshake, two slow readers and the honest client
        // make 11.
        QCOMPARE(server.activeConnections(), 11);
        server.stop(); // ends every one of them and returns
        QCOMPARE(server.activeConnections(), 0);
    }

    // Each kind of stalled peer is dropped past its own time-out, with an error frame
    // where the peer waits for an answer.
    void stalledPeersAreDroppedAfterTheirTimeouts()
    {
        RpcServerOptions options;
        options.workerThreads = 1;
        options.handshakeTimeoutMs = 300;
        options.frameTimeoutMs = 300;
        options.writeTimeoutMs = 300;
        // The handshake, frame and write time-outs are 300 ms, while the idle time-out is 60 s, so
        // the honest client is never dropped for waiting.
        options.idleTimeoutMs = 60000;
        RpcServer server(echoRegistry(), onTheWire(options));
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        RawClient honest(server.serverPort());
        RawClient silent(server.serverPort(), false);
        RawClient sender(server.serverPort());
        sender.sendRaw(lengthPrefix(1000) + QByteArray(10, 'a'));
        RawClient reader(server.serverPort(), true, "127.0.0.1", 4096);
        reader.send(RawClient::callFrame(QStringLiteral("TServerMethods1.EchoString"),
            { WireValue(QString(8 * 1024 * 1024, QLatin1Char('x'))) }));
        // Once the silent, sender and reader peers have each passed their own 300 ms time-out,
        // only the honest client remains.
        QTRY_COMPARE(server.activeConnections(), 1);
        const auto toSilent = silent.receive();
        QVERIFY(toSilent);
        QVERIFY2(toSilent->message.contains(QLatin1String("handshake")),
            qPrintable(toSilent->message));
        QVERIFY(silent.closedByServer());
        const auto toSender = sender.receive();
        QVERIFY(toSender);
        QVERIFY2(toSender->message.contains(QLatin1String("not completed")),
            qPrintable(toSender->message));
        QVERIFY(reader.closedByServer()); // part of the answer, then the end
        QCOMPARE(honest.echo(QStringLiteral("hâlâ")), QStringLiteral("hâlâ"));
    }

    void perAddressLimitLeavesOtherAddressesIn()
    {
        RpcServerOptions options;
        options.maxPerAddress = 2;
        QMutex logged;
        QStringList log;
        options.log = [&](const QString &line) {
            QMutexLocker lock(&logged);
            log << line;
        };
        RpcServer server(echoRegistry(), onTheWire(options));
        QVERIFY(server.listen(QHostAddress::Any, 0));
        // Parts of one, two and three digits: the log names the address as it is.
        const char *from = "127.0.45.200";
        auto first = std::make_unique<RawClient>(server.serverPort(), true, from);
        RawClient second(server.serverPort(), true, from);
        // No handshake: a refused connection gets the refusal frame in place of an Opened answer.
        RawClient third(server.serverPort(), false, from);
        const auto refusal = third.receive();
        QVERIFY(refusal);
        QCOMPARE(refusal->message, QStringLiteral("Too many connections"));
        {
            QMutexLocker lock(&logged);
            QVERIFY2(log.contains(QStringLiteral(
                         "Bağlantı reddedildi (127.0.45.200): bu adresin bağlantı sınırı (2)")),
                qPrintable(log.join(u'\n')));
        }
        RawClient elsewhere(server.serverPort(), true, "127.0.0.2");
        QCOMPARE(elsewhere.echo(QStringLiteral("başka")), QStringLiteral("başka"));
        // Closing the first connection from that address frees one of its two slots.
        first.reset();
        // The freed slot goes to the next one from that address.
        QTRY_COMPARE(server.activeConnections(), 2);
        RawClient fourth(server.serverPort(), true, from);
        QCOMPARE(fourth.echo(QStringLiteral("dördüncü")), QStringLiteral("dördüncü"));
    }

    // A client that closes and at once opens again is let in even at its address's limit,
    // whether or not the server has seen the earlier close yet.
    void reopeningClientIsNotRefused()
    {
        RpcServerOptions options;
        options.maxPerAddress = 1;
        RpcServer server(echoRegistry(), onTheWire(options));
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // With a limit of 1, each round's connection is destroyed at the end of its iteration,
        // just before the next one opens. 300 rounds give the server many chances to see the new
        // connection before the old close.
        for (int i = 0; i < 300; ++i) {
            auto c = connection(server.serverPort());
            c->Open();
            TServerMethods1Client proxy(c->DBXConnection());
            QCOMPARE(proxy.EchoString(QString::number(i)), QString::number(i));
        }
    }

    void connectionLimitIsEnforced()
    {
        RpcServerOptions options;
        options.maxConnections = 2;
        RpcServer small(echoRegistry(), onTheWire(options));
        QVERIFY(small.listen(QHostAddress::LocalHost, 0));
        RawClient a(small.serverPort());
        RawClient b(small.serverPort());
        // No handshake: a refused connection gets the refusal in place of an Opened answer.
        RawClient third(small.serverPort(), false);
        const auto refusal = third.receive();
        QVERIFY(refusal);
        QCOMPARE(refusal->message, QStringLiteral("Too many connections"));
        QCOMPARE(a.call(QStringLiteral("TServerMethods1.EchoString"), { WireValue("a") })
                     .result.toString(),
            QStringLiteral("a"));
        // The refused third connection is not counted; a and b are.
        QCOMPARE(small.activeConnections(), 2);
        small.stop(); // ends the open connections and returns
        QCOMPARE(small.activeConnections(), 0);
    }

    void idleConnectionsHoldNoWorker()
    {
        RpcServerOptions options;
        options.workerThreads = 1;
        // The idle time-out is 300 ms. idle waits through busy's two calls before its own call,
        // and then through its 10 s read.
        options.idleTimeoutMs = 300;
        RpcServer single(echoRegistry(), onTheWire(options));
        QVERIFY(single.listen(QHostAddress::LocalHost, 0));
        RawClient idle(single.serverPort());
        RawClient quiet(single.serverPort(), false); // connected, no handshake yet
        RawClient busy(single.serverPort());
        for (const char *text : { "a", "b" })
            QCOMPARE(busy.call(QStringLiteral("TServerMethods1.EchoString"), { WireValue(text) })
                         .result.toString(),
                QLatin1String(text));
        // The idle one is still served after waiting between calls...
        QCOMPARE(idle.call(QStringLiteral("TServerMethods1.EchoString"), { WireValue("c") })
                     .result.toString(),
            QStringLiteral("c"));
        // ...until it stays silent past the idle time-out.
        QVERIFY(!idle.receive().has_value());
        QTRY_COMPARE(single.activeConnections(), 1); // the one waiting for its handshake
        single.stop();
        QCOMPARE(single.activeConnections(), 0);
    }

    // The thread that reads a call runs it, and has the loop taken over by another when
    // the call runs long: calls that block there must hold neither the accepting, the
    // handshakes nor the other calls.
    void blockedCallsLeaveTheLoopServing()
    {
        // entered and release pace the calls that block. gateEntered and go hold one short call
        // while others are sent.
        QSemaphore entered;
        QSemaphore release;
        MethodRegistry registry;
        registry.add(QStringLiteral("EchoString"),
            [](CallContext &call) { call.setResult(call.argString(0)); });
        QSemaphore gateEntered;
        QSemaphore go;
        registry.add(QStringLiteral("ReverseString"), [&](CallContext &call) {
            if (call.argString(0) == QStringLiteral("kapı")) {
                // Holds the loop's thread only while the calls below are sent.
                gateEntered.release();
                // The time-out means the gate never holds a thread for more than a second, even if
                // go is never released.
                go.tryAcquire(1, 1000);
            } else {
                entered.release();
                release.acquire();
            }
            call.setResult(call.argString(0));
        });
        RpcServerOptions options;
        options.workerThreads = 3;
        RpcServer server(registry, onTheWire(options));
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        // Whatever fails, the blocked calls end, so the server can stop.
        const auto unblock = qScopeGuard([&] { release.release(16); });
        const auto block = QStringLiteral("TServerMethods1.ReverseString");
        std::vector<std::unique_ptr<RawClient>> blocked;
        // Blocks workerThreads - 1 = 2 of the 3 threads, one per round, and checks that the last
        // free thread keeps serving.
        for (int i = 0; i < options.workerThreads - 1; ++i) {
            // A call just answered leaves a thread asleep, which takes the loop over.
            RawClient before(server.serverPort());
            QCOMPARE(before.echo(QStringLiteral("önce")), QStringLiteral("önce"));
            // While a short call holds the leader, the call that blocks and two more are
            // sent: the leader reads them in one batch and keeps them to run in turn, so
            // the two wait behind the blocked one until the watchdog gives them to other
            // threads.
            std::vector<std::unique_ptr<RawClient>> beside;
            for (int j = 0; j < 2; ++j)
                beside.push_back(std::make_unique<RawClient>(server.serverPort()));
            blocked.push_back(std::make_unique<RawClient>(server.serverPort()));
            RawClient gate(server.serverPort());
            gate.send(RawClient::callFrame(block, { WireValue(QStringLiteral("kapı")) }));
            // Once the gate is inside its handler, the blocking call and the two beside it are
            // sent while that thread is busy.
            QVERIFY(gateEntered.tryAcquire(1, 10000));
            blocked.back()->send(RawClient::callFrame(block, { WireValue(QString::number(i)) }));
            for (const auto &b : beside) {
                b->readTimeoutMs = 5000;
                b->send(RawClient::callFrame(QStringLiteral("TServerMethods1.EchoString"),
                    { WireValue(QStringLiteral("yanında")) }));
            }
            go.release();
            QCOMPARE(gate.receive().value().result.toString(), QStringLiteral("kapı"));
            // The blocking call has started, so a thread is now held. The calls beside it must
            // still be answered by others.
            QVERIFY(entered.tryAcquire(1, 10000));
            for (const auto &b : beside) {
                const auto answer = b->receive();
                QVERIFY(answer);
                QCOMPARE(answer->result.toString(), QStringLiteral("yanında"));
            }
            // Three fresh connections must each be accepted, opened and answered while blocked
            // calls hold threads.
            for (int j = 0; j < 3; ++j) {
                try {
                    RawClient other(server.serverPort());
                    other.readTimeoutMs = 5000;
                    QCOMPARE(other.echo(QStringLiteral("yanında")), QStringLiteral("yanında"));
                } catch (const std::exception &e) {
                    QFAIL(e.what()); // not accepted, not opened or not answered
                }
            }
        }
        // Releases exactly one permit per blocked call. Each is answered, then served again on the
        // same connection.
        release.release(int(blocked.size()));
        for (size_t i = 0; i < blocked.size(); ++i) {
            const auto answer = blocked[i]->receive();
            QVERIFY(answer);
            QCOMPARE(answer->result.toString(), QString::number(i));
            // Answered from the call's own thread, and served on afterwards.
            QCOMPARE(blocked[i]->echo(QStringLiteral("sonra")), QStringLiteral("sonra"));
        }
    }

#ifdef TELVIN_CALL_PATH
    // Built only when the path of the command-line client is defined. Each row runs it against the
    // shared server and looks for a piece of its output.
    void telvinCallPrintsTheAnswerAsJson_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("expected"); // a piece of the output
        QTest::newRow("string") << QStringList { "EchoString", "Merhaba Dünya" } << 0
                                << "\"result\": \"Merhaba Dünya\"";
        QTest::newRow("object result")
            << QStringList { "BuyukGetir", "WD-1" } << 0 << "\"type\": \"baglantiu.TSonucBilgisi\"";
        QTest::newRow("stream with out size")
            << QStringList { "ResimVer5", "3" } << 0 << "\"boy\": 3";
        QTest::newRow("data packet")
            << QStringList { "StokAraGetir", "2", "null" } << 0 << "\"Satır 2\"";
        // Arguments are typed by the catalogue, so "bir" for an Integer fails with exit code 1
        // before any call.
        QTest::newRow("typed by the catalogue")
            << QStringList { "YenilerVer2", "bir" } << 1 << "not a valid Integer";
        QTest::newRow("wrong argument count")
            << QStringList { "EchoString" } << 1 << "takes 1 arguments";
    }
    void telvinCallPrintsTheAnswerAsJson()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, expected);
        QProcess call;
        QStringList options { QStringLiteral("--port"), QString::number(m_server->serverPort()) };
        // With TLS on, the client is given the CA file so it trusts the test server.
        if (wireTls().server)
            options << QStringLiteral("--tls-ca") << wireTls().certs.caFile;
        call.start(QStringLiteral(TELVIN_CALL_PATH), options + args);
        QVERIFY(call.waitForFinished(20000));
        QCOMPARE(call.exitCode(), exitCode);
        const QString output
            = QString::fromUtf8(call.readAllStandardOutput() + call.readAllStandardError());
        QVERIFY2(output.contains(expected), qPrintable(output));
    }

    void telvinCallTellsThisMachinesIdentity()
    {
        // Operators register a machine with what it prints, so it must be the client's key.
        for (const char *option : {"--whoami", "--machine-id"}) {
            QProcess call;
            call.start(QStringLiteral(TELVIN_CALL_PATH), {QString::fromLatin1(option)});
            QVERIFY(call.waitForFinished(20000));
            QCOMPARE(call.exitCode(), 0);
            QCOMPARE(QString::fromUtf8(call.readAllStandardOutput()).trimmed(), GetComputerId());
        }
    }
#endif

    void unregisteredMethodsAnswerNotImplemented()
    {
        MethodRegistry registry;
        registry.add(QStringLiteral("EchoString"),
            [](CallContext &call) { call.setResult(call.argString(0)); });
        // add rejects a name missing from the catalogue with std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(
            std::invalid_argument, registry.add(QStringLiteral("Uydurma"), [](CallContext &) {}));
        // Only EchoString has a handler here. Every other catalogue method is answered with a "not
        // implemented" error naming the class and method.
        RpcServer partial(registry, onTheWire());
        QVERIFY(partial.listen(QHostAddress::LocalHost, 0));
        auto c = connection(partial.serverPort());
        c->Open();
        TServerMethods1Client proxy(c->DBXConnection());
        try {
            proxy.KayanYaziGetir();
            QFAIL("no error");
        } catch (const RemoteError &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                QStringLiteral("TServerMethods1.KayanYaziGetir is not implemented"));
        }
    }
};

// No GUI is needed. The .moc include supplies the meta-object code for the Q_OBJECT class declared
// in this file.
QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
