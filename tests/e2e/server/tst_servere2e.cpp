/*
 * Runs the real server binary end to end. initTestCase seeds a small database, either in the
 * temporary directory or in a PostgreSQL cluster when TELVIN_TEST_STORAGE asks for one, registers
 * a machine, then starts serve on system-chosen ports and reads them from its output. Each test
 * opens its own RPC connections through anonymous() or connect() and calls TServerMethods1Client.
 * webRequest and webGet reach the web side over HTTP, or over HTTPS trusting the test CA when
 * certificates exist. login() stores the session record in m_record, and copy() hands each call
 * that takes a record a new heap copy of it, so tests using copy() rely on a login made earlier in
 * the same test. All tests share one server and database, so counters and mail counts are compared
 * against values read before.
 */
#include "baglantiu.h"
#include "dataset.h"
#include "datapacket.h"
#include "dbxreader.h"
#include "mobilstokunit.h"
#include "pgcluster.h"
#include "proxim.h"
#include "serverconnection.h"
#include "streamcopy.h"
#include "testcerts.h"
#include "updatesignature.h"
#include "wireerror.h"

#include <QDate>
#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

#include <cmath>

// telvin-server started as operators start it, on free loopback ports with a small seed,
// and called through the client's own proxy.
class TestServerEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginAndSearch();
    void searchAnswerKeepsColumnsWhenEmpty();
    void orderSubmittedTwiceMakesOneOrder();
    void refusalsAndBadArguments();
    void signedInConnectionsGuardTheAccounts();
    void concurrentBasketChanges();
    void streamsAndWebPictures();
    void reportsCoverOnlyTheCallersAccounts();
    void webFormTakesOnlySmallPosts();
    void operatorPagesCountTheCalls();
    void signedUpdateIsPublishedAnnouncedAndServed();

private:
    // Opens a connection signed in with password 1234. A refused sign-in surfaces as a RemoteError
    // thrown from Open.
    std::unique_ptr<ServerConnection>
    connect(const QString &machine = QStringLiteral("E2EMACHINE"),
            const QString &user = QStringLiteral("DEMO")) const
    {
        auto c = anonymous();
        c->SetCredentials(machine, user, QStringLiteral("1234"));
        c->Open();
        return c;
    }
    // Sets host, port and the test CA but no credentials, and does not open the connection.
    std::unique_ptr<ServerConnection> anonymous() const
    {
        auto c = std::make_unique<ServerConnection>();
        c->Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
        c->Params().SetValue(QStringLiteral("Port"), QString::number(m_rpcPort));
        c->Params().SetValue(QStringLiteral("TlsCa"), QString::fromUtf8(m_certs.caPem));
        return c;
    }
    // The returned copy is separate from m_record, so callers may delete it at once and keep using
    // m_record and copy().
    TSonucBilgisi *login(TServerMethods1Client &proxy, const QString &machine)
    {
        TSonucBilgisi *record = proxy.BuyukGetir(machine);
        m_record.Kopyala(*record);
        return copy();
    }
    TSonucBilgisi *copy() const
    {
        auto *c = new TSonucBilgisi;
        c->Kopyala(m_record);
        return c;
    }
    // Only standard output is captured, and standard error is left unread. Tests compare the exit
    // code, for example 0 for success and 2 for refused publish arguments.
    int runTool(const QStringList &args, QByteArray *output = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral(TELVIN_SERVER_PATH), args);
        p.waitForFinished(120000);
        if (output)
            *output = p.readAllStandardOutput();
        return p.exitCode();
    }
    // A request to the web side: HTTPS trusting the test CA when the server has a
    // certificate, as the client built with that CA does.
    QNetworkRequest webRequest(const QString &path) const
    {
        // The scheme follows m_certs.valid(): https with the test CA added to the default trust,
        // or plain http otherwise. The path has no leading slash, and an empty path asks for the
        // web root.
        QNetworkRequest request(QUrl(QStringLiteral("%1://127.0.0.1:%2/%3")
                                         .arg(m_certs.valid() ? "https" : "http")
                                         .arg(m_httpPort)
                                         .arg(path)));
        if (m_certs.valid()) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.addCaCertificates(QSslCertificate::fromData(m_certs.caPem));
            request.setSslConfiguration(tls);
        }
        return request;
    }
    QByteArray webGet(const QString &path)
    {
        QNetworkAccessManager web;
        // Any network or HTTP error gives an empty array, which the update test reads as nothing
        // being served. deleteLater only defers deletion, so the reply can still be read here.
        QNetworkReply *reply = web.get(webRequest(path));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(20000);
        reply->deleteLater();
        return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString m_db;
    std::unique_ptr<PgCluster> m_cluster;
    QProcess m_server;
    quint16 m_rpcPort = 0;
    quint16 m_httpPort = 0;
    TSonucBilgisi m_record;
    TestCerts m_certs; // TELVIN_TEST_TLS=1: the server speaks TLS
};

void TestServerEndToEnd::initTestCase()
{
    // TELVIN_TEST_STORAGE=postgresql runs the same server on a PostgreSQL cluster.
    QString db = m_dir.filePath(QStringLiteral("e2e.db"));
    if (qgetenv("TELVIN_TEST_STORAGE") == "postgresql") {
        m_cluster = std::make_unique<PgCluster>();
        QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
        // From here on db names the cluster database and is passed to every --db exactly as the
        // file path would be.
        db = m_cluster->createDatabase(QStringLiteral("e2e"));
    }
    m_db = db;
    // Seeding and registering must both exit with 0 before the server starts on the same database.
    QCOMPARE(runTool({QStringLiteral("seed"), QStringLiteral("--small"), QStringLiteral("--db"),
                      db}),
             0);
    QCOMPARE(runTool({QStringLiteral("register-machine"), QStringLiteral("e2e machine"),
                      QStringLiteral("DEMO"), QStringLiteral("--db"), db}),
             0);
    QStringList tlsArgs;
    if (TestCerts::wanted()) {
        QString error;
        m_certs = TestCerts::make(m_dir.filePath(QStringLiteral("tls")),
                                  {QStringLiteral("127.0.0.1")}, &error);
        QVERIFY2(m_certs.valid(), qPrintable(error));
        tlsArgs = m_certs.serveArguments();
    }
    // Port 0 lets the system choose free ports for both listeners. The outbox directory is where
    // the web-form test counts mails, and the updates directory is where publish-update puts what
    // is served under guncelleme/.
    m_server.start(QStringLiteral(TELVIN_SERVER_PATH),
                   QStringList{QStringLiteral("serve"), QStringLiteral("--db"), db,
                               QStringLiteral("--port"), QStringLiteral("0"),
                               QStringLiteral("--http-port"), QStringLiteral("0"),
                               QStringLiteral("--outbox"),
                               m_dir.filePath(QStringLiteral("outbox")),
                               QStringLiteral("--updates"),
                               m_dir.filePath(QStringLiteral("guncelleme"))}
                       + tlsArgs);
    QSignalSpy ready(&m_server, &QProcess::readyReadStandardOutput);
    const QRegularExpression ports(QStringLiteral("rpc=(\\d+) http=(\\d+)"));
    QByteArray output;
    // Output is gathered until the whole rpc= http= line has arrived, since it may come in pieces.
    // Each wait allows 30 s, and on failure the server's standard error becomes the message.
    while (!ports.match(QString::fromLatin1(output)).hasMatch()) {
        QVERIFY2(ready.wait(30000), m_server.readAllStandardError().constData());
        output += m_server.readAllStandardOutput();
    }
    const auto match = ports.match(QString::fromLatin1(output));
    m_rpcPort = quint16(match.captured(1).toUInt());
    m_httpPort = quint16(match.captured(2).toUInt());
}

void TestServerEndToEnd::cleanupTestCase()
{
    // terminate sends SIGTERM. NormalExit requires the server to exit by itself, because death by
    // the signal would count as a crash.
    m_server.terminate();
    QVERIFY(m_server.waitForFinished(30000));
    QCOMPARE(m_server.exitStatus(), QProcess::NormalExit);
}

void TestServerEndToEnd::loginAndSearch()
{
    auto c = connect();
    TServerMethods1Client proxy(c->DBXConnection());
    // The returned copy is not needed, since the checks read m_record.
    delete login(proxy, QStringLiteral("E2EMACHINE"));
    QVERIFY(m_record.Varmi());
    QCOMPARE(m_record.ADI(), QStringLiteral("DEMO"));
    QCOMPARE(m_record.MusteriTipi(), 0);

    Dataset stok;
    proxy.StokAraGetir(QStringLiteral(" FREN DISKI "), copy()).AssignTo(stok);
    QVERIFY(stok.RecordCount() > 0);
    for (stok.First(); !stok.Eof(); stok.Next())
        QVERIFY(stok.FieldByName(QStringLiteral("ADI")).AsString().contains(
            QStringLiteral("FREN DİSKİ")));
    // The column types are checked as well, so the stock number and the price must arrive as
    // numbers and not text.
    QCOMPARE(stok.FieldByName(QStringLiteral("STOK_STOKNO")).DataType(), FieldType::Integer);
    QCOMPARE(stok.FieldByName(QStringLiteral("FIYAT")).DataType(), FieldType::Float);

    // The code as typed without separators finds the item.
    const QString code = stok.FieldByName(QStringLiteral("BARKOD")).stringAt(0);
    Dataset byCode;
    // QString(code) copies the code first because remove works in place. A code 12-34 is searched
    // as 1234, and Locate must still find the row whose BARKOD reads 12-34.
    proxy.StokAraGetir(QString(code).remove(QLatin1Char('-')), copy()).AssignTo(byCode);
    QVERIFY(byCode.Locate(QStringLiteral("BARKOD"), code));

    std::unique_ptr<DbxReader> balloons;
    Dataset badges;
    // Fields(3) is the fourth column, counted from zero.
    proxy.BalonGetir(copy())->CopyTo(badges);
    QCOMPARE(badges.RecordCount(), 1);
    QCOMPARE(int(badges.Fields(3).intAt(0)), 4);  // announcements
    QCOMPARE(int(proxy.AcilisEkranlarVer2()->Ekranlar().size()), 4);
    QVERIFY(!proxy.KayanYaziGetir().isEmpty());
}

void TestServerEndToEnd::searchAnswerKeepsColumnsWhenEmpty()
{
    // A search that matches nothing must still carry its full column set. FindField gives null for
    // a missing column, and that fails the check.
    auto c = connect();
    TServerMethods1Client proxy(c->DBXConnection());
    delete login(proxy, QStringLiteral("E2EMACHINE"));
    Dataset none;
    proxy.StokAraGetir(QStringLiteral("QQQXXXZZZ"), copy()).AssignTo(none);
    QCOMPARE(none.RecordCount(), 0);
    QVERIFY(none.FindField(QStringLiteral("IND1")));
    QVERIFY(none.FindField(QStringLiteral("INDIRIMYAZI")));
}

void TestServerEndToEnd::orderSubmittedTwiceMakesOneOrder()
{
    auto c = connect();
    TServerMethods1Client proxy(c->DBXConnection());
    delete login(proxy, QStringLiteral("E2EMACHINE"));
    const int carino = m_record.CARINO();
    // 1 means the line was accepted. refusalsAndBadArguments shows 0 when this position holds -1.
    QCOMPARE(proxy.SepetEkle2(copy(), carino, 42, QString(), QString(), 2, 20, 10, 0,
                              m_record.Sirano(), 0, 0, 0, 0),
             1);
    Dataset before;
    proxy.OncekiSiparisler(carino)->CopyTo(before);
    QVERIFY(proxy.SiparisKaydet(copy(), carino, 2, 1, QStringLiteral("e2e"), m_record.Sirano(),
                                1));
    // The same order sent again returns false, and only one new row appears in OncekiSiparisler
    // below.
    QVERIFY(!proxy.SiparisKaydet(copy(), carino, 2, 1, QStringLiteral("e2e"),
                                 m_record.Sirano(), 1));
    Dataset after;
    proxy.OncekiSiparisler(carino)->CopyTo(after);
    QCOMPARE(after.RecordCount(), before.RecordCount() + 1);
    // Row 0 is taken as the new order, so OncekiSiparisler is expected to list the newest first.
    const int idno = int(after.FieldByName(QStringLiteral("IDNO")).intAt(0));
    QCOMPARE(proxy.SiparisAytintisiDip(0, idno)->SizinMesaj(), QStringLiteral("e2e"));
    Dataset basket;
    proxy.SepetVer2(carino).AssignTo(basket);
    // After the order the stock 42 line is no longer in the basket.
    QVERIFY(!basket.Locate(QStringLiteral("STOKNO"), 42));
}

void TestServerEndToEnd::refusalsAndBadArguments()
{
    auto c = connect();
    TServerMethods1Client proxy(c->DBXConnection());
    delete login(proxy, QStringLiteral("E2EMACHINE"));
    // 4242 is not the dealer's account, so the call throws rather than answering empty.
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.SepetVer2(4242));
    // Account 2 belongs to someone else, as signedInConnectionsGuardTheAccounts also shows, so
    // adding to it throws.
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.SepetEkle2(copy(), 2, 42, {}, {}, 1, 20, 10, 0,
                                                           m_record.Sirano(), 0, 0, 0, 0));
    // The dealer's own account with -1 in the sixth argument is no error: the call returns 0.
    QCOMPARE(proxy.SepetEkle2(copy(), m_record.CARINO(), 42, {}, {}, -1, 20, 10, 0,
                              m_record.Sirano(), 0, 0, 0, 0),
             0);
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.FaturaAltGetir(987654));

    // Order 999999 does not exist for this account.
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.TumSiparislerVer(m_record.CARINO(), 999999));
    // An error leaves the connection usable.
    QCOMPARE(proxy.EchoString(QStringLiteral("hâlâ açık")), QStringLiteral("hâlâ açık"));
}

void TestServerEndToEnd::signedInConnectionsGuardTheAccounts()
{
    const auto open = [this](const QString &machine, const QString &user,
                             const QString &password) {
        // Credentials are set only when a user is given, so open({}, {}, {}) gives an anonymous
        // connection.
        auto c = anonymous();
        if (!user.isEmpty())
            c->SetCredentials(machine, user, password);
        c->Open();
        return c;
    };
    // Not signed in: the login's record, without a password, and nothing else.
    auto anonymous = open({}, {}, {});
    TServerMethods1Client plain(anonymous->DBXConnection());
    // The representative's record is kept so it can later be sent as a forged session record. Even
    // an anonymous lookup must leave SIFRE empty.
    std::unique_ptr<TSonucBilgisi> rep(new TSonucBilgisi);
    rep->Kopyala(*plain.BuyukGetir(QStringLiteral("DEMO-TEMSILCI1-PC")));
    QVERIFY(rep->Varmi());
    QVERIFY(rep->SIFRE().isEmpty());
    // Each call throws for the anonymous connection, KayanYaziGetir included, although it works
    // once signed in.
    for (const auto &call : std::vector<std::function<void()>>{
             [&] { plain.CariEkstreVer(1); }, [&] { plain.SepetVer2(1); },
             [&] { plain.KayanYaziGetir(); }, [&] { plain.SepetSecimGuncelle(1, 0); },
             [&] { plain.MobilCariBilgisiGetir(0, QStringLiteral("DEMO-BAYI-PC")); }})
        QVERIFY_THROWS_EXCEPTION(RemoteError, call());

    // A wrong password opens nothing; the message is the server's.
    try {
        // Open is expected to throw, so QFAIL is reached only if it returned.
        open(QStringLiteral("E2EMACHINE"), QStringLiteral("DEMO"), QStringLiteral("9999"));
        QFAIL("signed in with a wrong password");
    } catch (const RemoteError &e) {
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Kullanıcı adı veya şifre hatalı."));
    }

    // The dealer, signed in: his own account only, and only his own session record, even
    // one of a representative whose password leaked.
    auto dealer = open(QStringLiteral("E2EMACHINE"), QStringLiteral("DEMO"),
                       QStringLiteral("1234"));
    TServerMethods1Client proxy(dealer->DBXConnection());
    // Account 1 answers while 2 and 3 are refused, so account 1 is the DEMO dealer's.
    QVERIFY(!proxy.CariDurumVer(1).isEmpty());
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.CariEkstreVer(2));
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.OncekiSiparisler(3));
    // The anonymously fetched representative record is offered as the dealer's session, and
    // CariAra must refuse it.
    auto *forged = new TSonucBilgisi;
    forged->Kopyala(*rep);
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.CariAra(forged, QString()));
    // Even for the caller's own machine the record comes back with SIFRE empty.
    QVERIFY(proxy.MobilCariBilgisiGetir(0, QStringLiteral("E2EMACHINE"))->SIFRE().isEmpty());

    // The sign-in left a token that signs later connections in at their handshake; a
    // connection with only the token, and no password, is signed in by it.
    dealer->Close();
    // The token is read after Close from the connection's parameters, where the sign-in left it.
    const QString token = dealer->Params().Value(QStringLiteral("AuthToken"));
    QVERIFY(!token.isEmpty());
    // Opens and closes anonymously once, then sets only AuthToken and opens again with no user or
    // password, so any sign-in must come from the token.
    const auto byToken = [&](const QString &t) {
        auto c = open({}, {}, {});
        c->Close();
        c->Params().SetValue(QStringLiteral("AuthToken"), t);
        c->Open();
        return c;
    };
    auto resumed = byToken(token);
    QCOMPARE(resumed->SignInOutcome(), 1);
    TServerMethods1Client asDealer(resumed->DBXConnection());
    QVERIFY(!asDealer.CariDurumVer(1).isEmpty());
    // One appended character is enough to fail. Open still succeeds, but SignInOutcome is 0 and
    // guarded calls throw.
    auto forgedToken = byToken(token + QStringLiteral("0"));
    QCOMPARE(forgedToken->SignInOutcome(), 0);
    TServerMethods1Client refused(forgedToken->DBXConnection());
    QVERIFY_THROWS_EXCEPTION(RemoteError, refused.CariDurumVer(1));
}

void TestServerEndToEnd::concurrentBasketChanges()
{
    {
        auto c = connect();
        TServerMethods1Client proxy(c->DBXConnection());
        delete login(proxy, QStringLiteral("E2EMACHINE"));
        // The basket is emptied and m_record set to the dealer first, so the count below depends
        // only on these adds.
        proxy.SepetHepsiniSil(copy());
    }
    // Two connections add the same stock and two others at once.
    const auto add = [this](int stock) {
        // Each add runs on a pool thread with its own connection. copy() only reads m_record.
        auto c = connect();
        TServerMethods1Client proxy(c->DBXConnection());
        return proxy.SepetEkle2(copy(), m_record.CARINO(), stock, {}, {}, 1, 20, 1, 0,
                                m_record.Sirano(), 0, 0, 0, 0);
    };
    QList<QFuture<int>> calls;
    // Five parallel adds, three of them for stock 50, must each return 1. The basket must then
    // hold 3 rows, one per distinct stock, so repeated adds merge instead of duplicating or
    // failing.
    for (int stock : {50, 50, 51, 52, 50})
        calls << QtConcurrent::run(add, stock);
    for (auto &f : calls)
        QCOMPARE(f.result(), 1);
    auto c = connect();
    TServerMethods1Client proxy(c->DBXConnection());
    Dataset basket;
    proxy.SepetVer2(m_record.CARINO()).AssignTo(basket);
    QCOMPARE(basket.RecordCount(), 3);
}

void TestServerEndToEnd::streamsAndWebPictures()
{
    auto c = connect();
    TServerMethods1Client proxy(c->DBXConnection());
    int withPicture = 0;
    QByteArray jpeg;
    // Tries ids 1 to 39 and stops at the first one with a picture, and withPicture keeps that id
    // for the web request. If none has a picture, jpeg stays empty and the image check fails.
    for (int id = 1; id < 40 && jpeg.isEmpty(); ++id) {
        qint64 size = 0;
        QIODevice *stream = proxy.ResimVer5(id, size);
        if (size > 0) {
            // value_or leaves jpeg empty when copying fails, so the loop moves on to the next id.
            jpeg = copyStreamResult(stream, size).value_or(QByteArray());
            withPicture = id;
        }
    }
    QVERIFY(!QImage::fromData(jpeg, "JPEG").isNull());
    qint64 size = 0;
    // An unknown id answers with size 0 and does not throw.
    proxy.ResimVer5(999999, size);
    QCOMPARE(size, 0);
    proxy.BannerResimVer(size);
    QVERIFY(size > 0);

    QNetworkAccessManager web;
    // Waits up to 20 s for each reply. Each reply is read before the next request is made.
    const auto get = [&](const QString &path) {
        QNetworkReply *reply = web.get(webRequest(path));
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(20000);
        reply->deleteLater();
        return reply;
    };
    QNetworkReply *picture = get(QStringLiteral("resimgoster.ashx?id=%1").arg(withPicture));
    QCOMPARE(picture->header(QNetworkRequest::ContentTypeHeader).toString(),
             QStringLiteral("image/jpeg"));
    // The web page must serve exactly the bytes that the RPC stream gave.
    QCOMPARE(picture->readAll(), jpeg);
    QCOMPARE(get(QStringLiteral("resimgoster.ashx?id=999999"))
                 ->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
             404);
    // The ampersand in firmasi, sent as %26, must come back HTML-escaped.
    QVERIFY(get(QStringLiteral("ordakart.html?carino=1&sube=MERKEZ&firmasi=A%26B&bakiye=12.50"))
                ->readAll().contains("A&amp;B"));
    // The web root the client's menu opens: the distributor and its two pages.
    QNetworkReply *root = get(QString());
    QCOMPARE(root->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const QString start = QString::fromUtf8(root->readAll());
    QVERIFY2(start.contains(QStringLiteral("<title>Telvin Otomotiv</title>"))
                 && start.contains(QStringLiteral("href=\"guncelleme/telvin-b2b.deb\""))
                 && start.contains(QStringLiteral("href=\"formmailgonder.aspx\"")),
             qPrintable(start));
}

void TestServerEndToEnd::reportsCoverOnlyTheCallersAccounts()
{
    // from is 400 days before today in the same day units the reports take.
    const double today = dateToDayNumber(QDate::currentDate());
    const double from = today - 400;
    QSet<int> seen;
    // Two representatives sign in one after the other. seen gathers the first one's accounts, so
    // none of the second one's orders may belong to them.
    for (const char *machine : {"DEMO-TEMSILCI1-PC", "DEMO-TEMSILCI2-PC"}) {
        const bool first = QLatin1String(machine).contains(QLatin1String("TEMSILCI1"));
        auto c = connect(QLatin1String(machine),
                         first ? QStringLiteral("SATICI1") : QStringLiteral("SATICI2"));
        TServerMethods1Client proxy(c->DBXConnection());
        delete login(proxy, QLatin1String(machine));
        QSet<int> served;
        Dataset accounts;
        proxy.CariAra(copy(), QString())->CopyTo(accounts);
        for (int r = 0; r < accounts.RecordCount(); ++r)
            served.insert(int(accounts.FieldByName(QStringLiteral("CARINO")).intAt(r)));
        QVERIFY(!served.isEmpty());

        Dataset orders, stocks;
        proxy.RaporAlinanSiparisler(copy(), from, today)->CopyTo(orders);
        proxy.RaporEnCokSatilanStoklar(copy(), from, today)->CopyTo(stocks);
        QVERIFY(orders.RecordCount() > 0);
        double ordersTotal = 0;
        for (int r = 0; r < orders.RecordCount(); ++r) {
            const int account = int(orders.FieldByName(QStringLiteral("CARINO")).intAt(r));
            // Every order's account must be one that CariAra served to this caller.
            QVERIFY2(served.contains(account), machine);
            QVERIFY(!seen.contains(account));
            // The seller name must match the one in m_record, which login refreshed for this
            // machine.
            QCOMPARE(orders.FieldByName(QStringLiteral("SATICIADI")).stringAt(r),
                     m_record.SaticiAdi());
            ordersTotal += orders.FieldByName(QStringLiteral("TUTAR")).floatAt(r);
        }
        // The stocks sold are the lines of the same orders.
        double stocksTotal = 0;
        for (int r = 0; r < stocks.RecordCount(); ++r)
            stocksTotal += stocks.FieldByName(QStringLiteral("TUTAR")).floatAt(r);
        // The tolerance is 0.01 per stock row plus one, to absorb rounding of summed lines. For
        // example, 3 stock rows allow a difference under 0.04.
        QVERIFY(std::abs(stocksTotal - ordersTotal) < 0.01 * (stocks.RecordCount() + 1));
        seen += served;

        // A start after the end is no range: empty answers with their columns.
        Dataset reversedOrders, reversedStocks;
        // Reversed dates must not raise an error, and the checks below pin the empty column counts
        // at 17 and 8.
        proxy.RaporAlinanSiparisler(copy(), today, from)->CopyTo(reversedOrders);
        proxy.RaporEnCokSatilanStoklar(copy(), today, from)->CopyTo(reversedStocks);
        QCOMPARE(reversedOrders.RecordCount(), 0);
        QCOMPARE(reversedOrders.FieldCount(), 17);
        QCOMPARE(reversedStocks.RecordCount(), 0);
        QCOMPARE(reversedStocks.FieldCount(), 8);
    }
    // A dealer gets no report at all.
    auto c = connect();
    TServerMethods1Client proxy(c->DBXConnection());
    delete login(proxy, QStringLiteral("E2EMACHINE"));
    // The dealer's record, from the login just above, is refused by both reports.
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.RaporAlinanSiparisler(copy(), from, today));
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.RaporEnCokSatilanStoklar(copy(), from, today));
}

void TestServerEndToEnd::webFormTakesOnlySmallPosts()
{
    QNetworkAccessManager web;
    // Every request goes to the form page with a form content type and returns only the HTTP
    // status, which is 0 if no answer arrived.
    const auto send = [&](const QByteArray &method, const QByteArray &body) {
        QNetworkRequest request = webRequest(QStringLiteral("formmailgonder.aspx?carino=1&id=E2E"));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QStringLiteral("application/x-www-form-urlencoded"));
        QNetworkReply *reply = web.sendCustomRequest(request, method, body);
        QSignalSpy done(reply, &QNetworkReply::finished);
        done.wait(20000);
        reply->deleteLater();
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    // This runs only with TLS: plain http to the same port must end in a network error.
    if (m_certs.valid()) {
        // With a certificate the web side speaks HTTPS only: a request in clear gets no page.
        QNetworkReply *plain = web.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_httpPort))));
        QSignalSpy done(plain, &QNetworkReply::finished);
        QVERIFY(done.wait(20000));
        QVERIFY(plain->error() != QNetworkReply::NoError);
        plain->deleteLater();
    }
    const QDir outbox(m_dir.filePath(QStringLiteral("outbox")));
    // Mails are counted as files in the outbox directory that serve was given.
    const auto mails = [&] { return outbox.entryList(QDir::Files).size(); };
    const int before = mails();
    for (const char *method : {"PUT", "DELETE", "OPTIONS"})
        QCOMPARE(send(method, {}), 405);
    // A 5000-character message is refused with 413 before any mail is written.
    QCOMPARE(send("POST", "adsoyad=A&telefon=1&mesaj=" + QByteArray(5000, 'x')), 413);
    QCOMPARE(mails(), before);
    const QByteArray form = "adsoyad=Ay%C5%9Fe+Y%C4%B1lmaz&telefon=555&mesaj=merhaba";
    // A few mails a minute from one address (five by default; the refused posts above
    // counted too), then a polite refusal and no mail.
    QCOMPARE(send("POST", form), 200);
    QCOMPARE(mails(), before + 1);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(send("POST", form), 200);
    // The 413 post and the four accepted ones make the five allowed, so this sixth post from the
    // address gets 429.
    QCOMPARE(send("POST", form), 429);
    QCOMPARE(mails(), before + 4);
}

void TestServerEndToEnd::signedUpdateIsPublishedAnnouncedAndServed()
{
    const QString key = m_dir.filePath(QStringLiteral("update.key"));
    QByteArray printed;
    // update-key writes the private key to key and the public one to key.pub, and prints the
    // public PEM last.
    QCOMPARE(runTool({QStringLiteral("update-key"), key}, &printed), 0);
    QFile pub(key + QStringLiteral(".pub"));
    QVERIFY(pub.open(QIODevice::ReadOnly));
    const QByteArray publicPem = pub.readAll();
    QVERIFY(printed.endsWith(publicPem));
    // The User bits are masked off because on Unix they mirror the owner's bits for the file's
    // owner. What remains must be owner read and write alone, with nothing for group or others.
    QCOMPARE(QFile::permissions(key) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile privateKey(key);
    QVERIFY(privateKey.open(QIODevice::ReadOnly));
    const QByteArray privatePem = privateKey.readAll();
    // A second run would lose the key the built clients trust.
    QCOMPARE(runTool({QStringLiteral("update-key"), key}), 1);
    // The key is read again to show the refused second run left it unchanged.
    privateKey.seek(0);
    QCOMPARE(privateKey.readAll(), privatePem);

    // The package starts with the ar archive magic and a debian-binary member name and is padded
    // to about 200 KB. setup.exe does not start that way.
    QByteArray package = "!<arch>\ndebian-binary   ";
    package += QByteArray(200000, 'p');
    const QString packageFile = m_dir.filePath(QStringLiteral("telvin-b2b_2.0_amd64.deb"));
    QFile out(packageFile);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(package);
    out.close();
    QFile notDeb(m_dir.filePath(QStringLiteral("setup.exe")));
    QVERIFY(notDeb.open(QIODevice::WriteOnly));
    notDeb.write("MZ not a package");
    notDeb.close();

    const QStringList base{QStringLiteral("--db"), m_db, QStringLiteral("--updates"),
                           m_dir.filePath(QStringLiteral("guncelleme"))};
    const QString publish = QStringLiteral("publish-update");
    const QString k = QStringLiteral("--key");
    // Bad input: nothing is published and logins still announce version 1.
    const QList<QStringList> refused{
        {publish, notDeb.fileName(), k, key},
        {publish, packageFile},
        {publish, packageFile, k, key + QStringLiteral(".pub")},
        {publish, packageFile, k, key, QStringLiteral("--version"), QStringLiteral("0")},
        {QStringLiteral("set"), QStringLiteral("update_version"), QStringLiteral("5")}};
    // Each must exit with 2: a file without the package header, no --key, the public key given as
    // --key, version 0, and setting update_version directly.
    for (const QStringList &args : refused)
        QVERIFY2(runTool(base + args) == 2, qPrintable(args.join(u' ')));
    auto c = connect();
    TServerMethods1Client proxy(c->DBXConnection());
    QCOMPARE(proxy.BuyukGetir(QStringLiteral("E2EMACHINE"))->Version(), 1);
    // Nothing is served before the first successful publication.
    QVERIFY(webGet(QStringLiteral("guncelleme/telvin-b2b.deb")).isEmpty());

    // Publishing with --version 3 changes the announced version on the already open connection.
    QCOMPARE(runTool(base + QStringList{publish, packageFile, k, key, QStringLiteral("--version"),
                                        QStringLiteral("3")}),
             0);
    QCOMPARE(proxy.BuyukGetir(QStringLiteral("E2EMACHINE"))->Version(), 3);
    const QByteArray served = webGet(QStringLiteral("guncelleme/telvin-b2b.deb"));
    const QByteArray signature = webGet(QStringLiteral("guncelleme/telvin-b2b.deb.sig"));
    QCOMPARE(served, package);
    // verify returns an empty string on success, so any text here is the reason it failed.
    QCOMPARE(UpdateSignature::verify(served, signature, publicPem), QString());
    // Without --version the next publication counts on.
    QCOMPARE(runTool(base + QStringList{publish, packageFile, k, key}), 0);
    QCOMPARE(proxy.BuyukGetir(QStringLiteral("E2EMACHINE"))->Version(), 4);
}

// What the operator watches: the calls, their errors and time per method, and the gauges,
// in the Prometheus text format; the health page the balancer checks.
void TestServerEndToEnd::operatorPagesCountTheCalls()
{
    // Returns the number after the line that starts with the series and a space, or -1 when no
    // such line exists. For example, a line with series CariDurumVer followed by "7" gives 7.
    const auto count = [](const QByteArray &page, const QByteArray &series) {
        for (const QByteArray &line : page.split('\n'))
            if (line.startsWith(series + ' '))
                return line.mid(series.size() + 1).toDouble();
        return -1.0;
    };
    const QByteArray calls = "telvin_calls_total{method=\"CariDurumVer\"}";
    const QByteArray errors = "telvin_call_errors_total{method=\"CariDurumVer\"}";
    const QByteArray before = webGet(QStringLiteral("metrics"));
    // A counter may be missing before its method is first called, so -1 is raised to 0.
    const double callsBefore = std::max(0.0, count(before, calls));
    const double errorsBefore = std::max(0.0, count(before, errors));
    auto dealer = connect();
    TServerMethods1Client proxy(dealer->DBXConnection());
    QVERIFY(!proxy.CariDurumVer(1).isEmpty());
    QVERIFY_THROWS_EXCEPTION(RemoteError, proxy.CariDurumVer(2));  // another's account
    dealer->Close();

    const QByteArray page = webGet(QStringLiteral("metrics"));
    // Both calls count, and the refused one counts as an error too: calls rise by 2 and errors by
    // 1.
    QCOMPARE(count(page, calls), callsBefore + 2);
    QCOMPARE(count(page, errors), errorsBefore + 1);
    // The duration histogram must have a count of at least 2 and a +Inf bucket for the method.
    QVERIFY(count(page, "telvin_call_seconds_count{method=\"CariDurumVer\"}") >= 2);
    QVERIFY(page.contains("telvin_call_seconds_bucket{method=\"CariDurumVer\",le=\"+Inf\"}"));
    // Each gauge must be present, since -1 means missing and any value from 0 up passes.
    for (const QByteArray gauge : {"telvin_rpc_connections", "telvin_throttled_addresses",
                                   "telvin_throttled_users", "telvin_mail_outbox_messages",
                                   "telvin_storage_transaction_retries",
                                   "telvin_mail_outbox_oldest_seconds"})
        QVERIFY2(count(page, gauge) >= 0, gauge.constData());
    // Sign-ins and, over TLS, the handshakes are counted too.
    QVERIFY(count(page, "telvin_sign_ins_total{outcome=\"signed_in\"}") >= 1);
    QVERIFY(count(page, "telvin_signed_in_users") >= 1);
    if (m_certs.valid())
        QVERIFY(count(page, "telvin_tls_handshakes_total{kind=\"full\"}") >= 1);
    // Only the TYPE line is required, as the refusals counter may have no samples yet.
    QVERIFY(page.contains("# TYPE telvin_refusals_total counter"));
    // /health must answer exactly ok followed by a newline.
    QCOMPARE(webGet(QStringLiteral("health")), QByteArray("ok\n"));
}

QTEST_MAIN(TestServerEndToEnd)
#include "tst_servere2e.moc"
