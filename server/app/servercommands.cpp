/*
 * Runs the server program's commands: the options are parsed after a configuration file's options
 * were merged in, and the first positional argument picks the command. Backup, restore, check,
 * status and update-key work without opening storage, so they never create or migrate a database;
 * the rest open SQLite or PostgreSQL storage from the --db value and use it. serve builds the RPC
 * server, the web side, the optional operator pages, mail delivery and metrics from the options,
 * logs through a rate-limited writer thread, and runs the Qt event loop until SIGTERM or SIGINT.
 * Every command answers a process exit code: 0 done, 1 a failure while working, 2 wrong input.
 */
#include "servercommands.h"

#include "asynclog.h"
#include "demogenerator.h"
#include "distributormethods.h"
#include "distributorservice.h"
#include "mailmessage.h"
#include "httpserver.h"
#include "methodregistry.h"
#include "metrics.h"
#include "operatorcommands.h"
#include "pricing.h"
#include "processmemory.h"
#include "rpcserver.h"
#include "scram.h"
#include "sessionproof.h"
#include "smtpdelivery.h"
#include "pgstorage.h"
#include "sqlitestorage.h"
#include "tlsserver.h"
#include "webendpoints.h"

#include <QCommandLineParser>
#include <QScopeGuard>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

namespace {

// Descriptors kept back from the RPC connection limit besides the web side's: database,
// mail, logs.
constexpr int kReservedDescriptors = 512;

// Function-local statics: the streams are built on first use and shared by every command, so their
// buffered output stays in one order.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Printed when no command is given, or when a command or its argument count matches nothing.
const char *const kUsage =
    "Kullanım: telvin-server <komut> [seçenekler]\n"
    "  init                         boş veritabanı oluşturur\n"
    "  seed [--stock N] [--small]   demo verisini yükler (varsayılan 20000 stok)\n"
    "  serve [--port 9090] [--http-port 8080] [--bind ADRES] [--outbox KLASÖR]\n"
    "        [--updates KLASÖR] [--setup DOSYA] [--client-version N]\n"
    "        [--smtp-host HOST] [--smtp-port N]\n"
    "        [--smtp-retry SANIYE] [--max-connections N] [--max-per-address N]\n"
    "        [--handshake-timeout SANIYE] [--idle-timeout SANIYE] [--frame-timeout SANIYE]\n"
    "        [--write-timeout SANIYE] [--http-max-connections N] [--http-timeout SANIYE]\n"
    "        [--form-mails-per-minute N] [--proxy-protocol --trusted-proxy ADRES,...]\n"
    "        [--metrics-bind ADRES:PORT]\n"
    "                               sunucuyu çalıştırır (port 0: boş bir port seçer;\n"
    "                               --max-connections 0: dosya tanıtıcısı sınırından)\n"
    "  register-machine KIMLIK KULLANICI   bilgisayarı kullanıcıya bağlar\n"
    "  add-user AD SIFRE [--role N] [--account CARINO] [--rep NO] [--inactive]\n"
    "  web-access KULLANICI on|off  web mağazasına girişe izin verir veya kapatır\n"
    "  migrate-passwords            açık saklanan parolaları doğrulayıcıya çevirir\n"
    "  import-stock DOSYA.csv       stok ekler veya günceller\n"
    "  set ANAHTAR DEGER            ayar (search_limit, kayan_yazi, mail_to, mail_from,\n"
    "                               smtp_host, smtp_port, smtp_user, smtp_password,\n"
    "                               smtp_starttls, smtp_retry)\n"
    "  set-banner YER DOSYA         afiş (1 üst sağ, 2 üst şerit, 3 alt); boş dosya kaldırır\n"
    "  add-screen acilis|duyuru SIRA BASLIK ARAMA [DOSYA]\n"
    "                               açılış ekranı veya duyuru ekler\n"
    "  clear-screens acilis|duyuru  açılış ekranlarını veya duyuruları siler\n"
    "  backup DOSYA                 sunucu çalışırken tutarlı bir yedek alır\n"
    "  restore DOSYA                yedeği geri yükler (önce sunucuyu durdurun)\n"
    "  check                        veritabanının bütünlüğünü denetler\n"
    "  status                       sürüm, kayıt sayıları ve son siparişler\n"
    "  update-key DOSYA             güncellemeleri imzalayan anahtar çiftini oluşturur\n"
    "                               (DOSYA özel, DOSYA.pub açık anahtar)\n"
    "  publish-update PAKET.deb --key DOSYA [--version N] [--updates KLASÖR]\n"
    "                               paketi imzalayıp yayınlar; girişler sürüm N'yi duyurur\n"
    "                               (--client-version'dan önce gelir)\n"
    "Her komut --db DOSYA alır (varsayılan telvin-server.db); --config DOSYA seçenekleri\n"
    "\"ad = değer\" satırlarından okur (komut satırındakiler önce gelir).\n";

// Log lines come from the RPC loop and the main thread. At most 20 a second are
// written, so a flood of refusals cannot flood the log; the rest are counted.
// While the server serves, its log goes through a writer thread of its own.
AsyncLog *g_serveLog = nullptr;

// Rate limit per wall-clock second: the first 20 lines of a second are written and later ones only
// counted; the count is reported by the first line of a later second, before that line. For 25
// lines in one second, 20 are written, and the next line after that second first writes a notice
// of 5.
void logLine(const QString &line)
{
    // The counters are statics under one mutex because the RPC loop and the main thread both log.
    static QMutex mutex;
    static qint64 second = 0;
    static int lines = 0;
    static int suppressed = 0;
    QMutexLocker lock(&mutex);
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The notice is written outside the count of the new second, so it is never itself suppressed.
    if (now != second) {
        if (suppressed > 0) {
            const QString notice = QStringLiteral("... %1 satır daha yazılmadı").arg(suppressed);
            if (g_serveLog)
                g_serveLog->post(notice.toLocal8Bit());
            else
                err() << notice << Qt::endl;
        }
        second = now;
        lines = 0;
        suppressed = 0;
    }
    if (++lines > 20) {
        ++suppressed;
        return;
    }
    // While serve runs the line goes to the writer thread's queue; otherwise it is written
    // directly to err.
    if (g_serveLog)
        g_serveLog->post(line.toLocal8Bit());
    else
        err() << line << Qt::endl;
}

// A time-out option in seconds (fractions allowed) as milliseconds; 0 when invalid.
int timeoutMs(const QCommandLineParser &p, const char *option)
{
    // Fractions are allowed: "2.5" gives 2500 ms. Zero, negative, unreadable or over 86400 seconds
    // print an error and give 0, which every caller treats as failure; the bound keeps 86400 ×
    // 1000 within an int.
    bool ok = false;
    const double seconds = p.value(QLatin1String(option)).toDouble(&ok);
    if (!ok || seconds <= 0 || seconds > 86400) {
        err() << "Geçersiz süre (--" << option << "): " << p.value(QLatin1String(option))
              << Qt::endl;
        return 0;
    }
    return int(seconds * 1000);
}

// A count option; -1 when invalid.
int countOption(const QCommandLineParser &p, const char *option, int minimum)
{
    // Anything not an integer or below `minimum` prints an error and gives -1; --max-per-address 0
    // is refused since its minimum is 1.
    bool ok = false;
    const int n = p.value(QLatin1String(option)).toInt(&ok);
    if (!ok || n < minimum) {
        err() << "Geçersiz sayı (--" << option << "): " << p.value(QLatin1String(option))
              << Qt::endl;
        return -1;
    }
    return n;
}

// A folder of the server's (the mail outbox, the published updates): the option when
// given; else beside an SQLite file, or for a database on a server in the working folder
// (give every server of a cluster the same one).
QString besideDatabase(const QString &db, const QString &option, const QString &folder)
{
    // An option given names the folder as it stands; a database URI gives just `folder`, relative
    // to the working folder.
    if (!option.isEmpty())
        return option;
    if (db.contains(QLatin1String("://")))
        return folder;
    // For an SQLite file the folder sits beside it: "data/telvin.db" and "outbox" give the
    // absolute path of data followed by "/outbox".
    return QFileInfo(db).absolutePath() + QLatin1Char('/') + folder;
}

QString updatesFor(const QString &db, const QString &option)
{
    return besideDatabase(db, option, QStringLiteral("guncelleme"));
}

// What the operator watches besides the calls: connections, the sign-in's shut-out
// addresses and users, and the mail outbox (how many wait, and for how long the oldest).
void addServerGauges(Metrics &metrics, const RpcServer &rpc, DistributorService &service,
                     const QString &outbox)
{
    // The dropped-lines gauge exists only while serve's log writer is set.
    if (g_serveLog)
        metrics.addGauge(QStringLiteral("telvin_log_lines_dropped"),
                         QStringLiteral("Log lines dropped while the log's reader stalled"),
                         [] { return double(g_serveLog ? g_serveLog->dropped() : 0); });
    // Gauges are lambdas evaluated when the metrics are read, so rpc and service are held by
    // reference and must outlive any metrics answer.
    metrics.addGauge(QStringLiteral("telvin_rpc_connections"),
                     QStringLiteral("RPC connections open now."),
                     [&rpc] { return double(rpc.activeConnections()); });
    metrics.addGauge(QStringLiteral("telvin_storage_transaction_retries"),
                     QStringLiteral("Transactions run again after a deadlock or serialization "
                                    "failure, since the start."),
                     [&service] { return double(service.storage().transactionRetries()); });
    metrics.addGauge(QStringLiteral("telvin_signed_in_users"),
                     QStringLiteral("Users who signed in (password or token) in the last 15 "
                                    "minutes."),
                     [&service] { return double(service.recentlySignedIn()); });
    metrics.addGauge(QStringLiteral("telvin_throttled_addresses"),
                     QStringLiteral("Addresses shut out of the sign-in now."),
                     [&service] { return double(service.throttledAddresses()); });
    metrics.addGauge(QStringLiteral("telvin_throttled_users"),
                     QStringLiteral("Users shut out of the sign-in now."),
                     [&service] { return double(service.throttledUsers()); });
    // QDir::Time sorts newest first, so the oldest waiting mail is the last entry; the folder is
    // listed again on every read.
    const auto waiting = [outbox] {
        return QDir(outbox).entryInfoList({QStringLiteral("*.eml")}, QDir::Files, QDir::Time);
    };
    metrics.addGauge(QStringLiteral("telvin_mail_outbox_messages"),
                     QStringLiteral("Mails waiting in the outbox."),
                     [waiting] { return double(waiting().size()); });
    metrics.addGauge(QStringLiteral("telvin_mail_outbox_oldest_seconds"),
                     QStringLiteral("Age of the oldest mail waiting in the outbox."),
                     [waiting] {
                         const QFileInfoList files = waiting();
                         // An empty outbox reports 0 seconds rather than no value.
                         return files.isEmpty() ? 0.0
                                                : double(files.last().lastModified().secsTo(
                                                      QDateTime::currentDateTime()));
                     });
}

QString outboxFor(const QString &db, const QString &option)
{
    return besideDatabase(db, option, QStringLiteral("outbox"));
}

// SQLite by default; a postgresql:// (or postgres://) URI names a PostgreSQL database.
bool isPostgres(const QString &db)
{
    return db.startsWith(QLatin1String("postgresql://"))
           || db.startsWith(QLatin1String("postgres://"));
}

std::unique_ptr<Storage> openStorage(const QString &db)
{
    // Opening may throw; run's handler turns that into the message and code 1.
    if (isPostgres(db))
        return std::make_unique<PgStorage>(db);
    return std::make_unique<SqliteStorage>(db);
}

int serve(Storage &storage, const QString &db, const QCommandLineParser &p)
{
    // No serving thread writes to the log itself: a reader of the log that stalls (a pipe
    // nobody reads, a journal that falls behind) would hold every call that logs, and soon
    // every worker.
    err().flush();
    AsyncLog serveLog([](const QByteArray &line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
    });
    // qtMessages lives only as long as serve and is tied to serveLog.
    const AsyncLog::MessageHandler qtMessages(serveLog);
    g_serveLog = &serveLog;
    // The guard is declared after serveLog, so it runs first and g_serveLog is null before
    // serveLog is destroyed; logLine then falls back to err.
    const auto unset = qScopeGuard([] { g_serveLog = nullptr; });
    const int clientVersion = p.value("client-version").toInt();
    // toInt gives 0 for text that is no number, so a missing or unreadable version is refused
    // along with 0 and negatives.
    if (clientVersion < 1) {
        err() << "Geçersiz istemci sürümü: " << p.value("client-version") << Qt::endl;
        return 2;
    }
    RpcServerOptions rpcOptions;
    // The timeouts and counts are all read before one check below, so each bad option prints its
    // own message before code 2.
    rpcOptions.handshakeTimeoutMs = timeoutMs(p, "handshake-timeout");
    rpcOptions.idleTimeoutMs = timeoutMs(p, "idle-timeout");
    rpcOptions.frameTimeoutMs = timeoutMs(p, "frame-timeout");
    rpcOptions.writeTimeoutMs = timeoutMs(p, "write-timeout");
    rpcOptions.maxConnections = countOption(p, "max-connections", 0);
    rpcOptions.maxPerAddress = countOption(p, "max-per-address", 1);
    rpcOptions.tlsHandshakesPerSecond = countOption(p, "tls-handshake-rate", 0);
    if (rpcOptions.tlsHandshakesPerSecond < 0)
        return 2;
    // Behind a balancer that says who the client is: only the balancers named are believed.
    rpcOptions.proxyProtocol = p.isSet("proxy-protocol");
    // --proxy-protocol needs a list that parses and is not empty; without a trusted balancer no
    // PROXY header would be believed.
    if (rpcOptions.proxyProtocol
        && (!ProxyHeader::parseSubnets(p.value("trusted-proxy"), &rpcOptions.trustedProxies)
            || rpcOptions.trustedProxies.isEmpty())) {
        err() << "--proxy-protocol için --trusted-proxy ADRES[/ÖNEK],... gerekir: "
              << p.value("trusted-proxy") << Qt::endl;
        return 2;
    }
    if (rpcOptions.handshakeTimeoutMs == 0 || rpcOptions.idleTimeoutMs == 0
        || rpcOptions.frameTimeoutMs == 0 || rpcOptions.writeTimeoutMs == 0
        || rpcOptions.maxConnections < 0 || rpcOptions.maxPerAddress < 0)
        return 2;
    rpcOptions.log = logLine;
    // The certificate and key must come together: one without the other is refused.
    if (p.isSet("tls-cert") != p.isSet("tls-key")) {
        err() << "--tls-cert ve --tls-key birlikte verilmeli" << Qt::endl;
        return 2;
    }
    if (p.isSet("tls-cert")) {
        QString tlsError;
        rpcOptions.tls = TlsServerContext::load(p.value("tls-cert"), p.value("tls-key"), &tlsError);
        if (!rpcOptions.tls) {
            err() << tlsError << Qt::endl;
            return 1;
        }
    }
    HttpLimits httpLimits;
    httpLimits.maxConnections = countOption(p, "http-max-connections", 1);
    // One value bounds both the header and the body read: --http-timeout 10 gives 10000 ms for
    // each.
    httpLimits.headerTimeoutMs = httpLimits.bodyTimeoutMs = timeoutMs(p, "http-timeout");
    httpLimits.postsPerMinute = countOption(p, "form-mails-per-minute", 0);
    if (httpLimits.maxConnections < 0 || httpLimits.headerTimeoutMs == 0
        || httpLimits.postsPerMinute < 0)
        return 2;
    httpLimits.log = logLine;
    // --metrics-bind ADDRESS:PORT ([::1]:9100 for IPv6).
    std::optional<std::pair<QHostAddress, quint16>> metricsAt;
    if (p.isSet("metrics-bind")) {
        const QString where = p.value("metrics-bind");
        // The last colon separates the port, so the colons of an IPv6 address stay in the host:
        // "[::1]:9100" gives port 9100 and, brackets stripped, host "::1".
        const qsizetype colon = where.lastIndexOf(u':');
        bool portOk = false;
        // A missing colon, or one at the very start with no host before it, leaves portOk false
        // and is refused.
        const quint16 port = colon > 0 ? where.mid(colon + 1).toUShort(&portOk) : 0;
        QString host = where.left(colon);
        if (host.startsWith(u'[') && host.endsWith(u']'))
            host = host.mid(1, host.size() - 2);
        const QHostAddress metricsAddress(host);
        if (!portOk || metricsAddress.isNull()) {
            err() << "--metrics-bind: ADRES:PORT bekleniyor: " << where << Qt::endl;
            return 2;
        }
        metricsAt = std::make_pair(metricsAddress, port);
    }
    httpLimits.proxyProtocol = rpcOptions.proxyProtocol;
    httpLimits.trustedProxies = rpcOptions.trustedProxies;
    // With a certificate the web side speaks HTTPS too: the form, pictures and updates.
    if (p.isSet("tls-cert")) {
        QString tlsError;
        httpLimits.tls = HttpServer::tlsFromFiles(p.value("tls-cert"), p.value("tls-key"),
                                                  &tlsError);
        if (httpLimits.tls.isNull()) {
            err() << tlsError << Qt::endl;
            return 1;
        }
    }
    // Connections are limited by descriptors, so take all the system allows.
    const int descriptors = RpcServer::raiseFileLimit();
    // 0 means take what the descriptor limit leaves: a limit of 65536 with 256 HTTP connections
    // gives 65536 − 512 − 256 = 64768; a small limit still allows 16.
    if (rpcOptions.maxConnections == 0)
        rpcOptions.maxConnections
            = qMax(16, descriptors - kReservedDescriptors - httpLimits.maxConnections);

    KeepFreedMemoryForAnswers();
    DistributorService service(storage,
                               {outboxFor(db, p.value("outbox")), clientVersion});
    // Every server on this database seals TLS tickets with keys of the same secret, so a
    // session resumes on any of them.
    if (rpcOptions.tls)
        rpcOptions.tls->setTicketSecret(
            QByteArray::fromHex(storage.setting(QStringLiteral("session_secret")).toLatin1()));
    MethodRegistry registry;
    // EchoString answers its first argument unchanged; ReverseString answers it with its QChar
    // sequence reversed.
    registry.add(QStringLiteral("EchoString"),
                 [](CallContext &c) { c.setResult(c.argString(0)); });
    registry.add(QStringLiteral("ReverseString"), [](CallContext &c) {
        QString s = c.argString(0);
        std::reverse(s.begin(), s.end());
        c.setResult(s);
    });
    DistributorMethods::registerAll(registry, service);
    Metrics metrics;
    registry.setMetrics(&metrics);

    // Options of the command line win over the stored settings.
    SmtpSettings smtp = SmtpSettings::fromStorage(storage);
    if (p.isSet("smtp-host"))
        smtp.host = p.value("smtp-host");
    if (p.isSet("smtp-port"))
        smtp.port = p.value("smtp-port").toInt();
    // The retry delay is at least 1 second; a value that is no number reads as 0 and becomes 1.
    if (p.isSet("smtp-retry"))
        smtp.retrySeconds = std::max(1, p.value("smtp-retry").toInt());
    MailDelivery delivery(storage, smtp);

    const QHostAddress address(p.value("bind"));
    RpcServer rpc(registry, rpcOptions);
    // The RPC port is bound before the web side is built; failing here ends serve with code 1
    // before any web port opens.
    if (!rpc.listen(address, quint16(p.value("port").toUInt()))) {
        err() << "RPC portu açılamadı: " << rpc.errorString() << Qt::endl;
        return 1;
    }
    const QString published = storage.setting(DistributorService::kUpdateVersionSetting);
    // The stored version is logged, and when --client-version was set as well the line names the
    // value it replaces.
    if (!published.isEmpty())
        logLine(QStringLiteral("Yayınlanan güncelleme: sürüm %1%2")
                    .arg(published,
                         p.isSet("client-version")
                             ? QStringLiteral(" (--client-version %1 yerine)")
                                   .arg(p.value("client-version"))
                             : QString()));
    WebEndpoints web(service, p.value("setup"), updatesFor(db, p.value("updates")), httpLimits);
    addServerGauges(metrics, rpc, service, outboxFor(db, p.value("outbox")));
    // Health is judged by reading session_secret: the query must answer and the value must not be
    // empty.
    const auto healthy = [&storage] {
        // The database answers, its schema brought up to date when it was opened.
        return !storage.setting(QStringLiteral("session_secret")).isEmpty();
    };
    // With an address of their own the metrics stay off the web side the dealers reach;
    // the balancer's /health stays there.
    std::unique_ptr<HttpServer> operatorPages;
    quint16 metricsPort = 0;
    // With --metrics-bind the metrics are served only on their own server and the web side gets no
    // metrics, only health; without it the web side serves both.
    if (metricsAt) {
        HttpLimits operatorLimits;
        operatorLimits.log = logLine;
        operatorPages = std::make_unique<HttpServer>(operatorLimits);
        WebEndpoints::addOperatorPages(*operatorPages, &metrics, healthy);
        metricsPort = operatorPages->listen(metricsAt->first, metricsAt->second);
        if (metricsPort == 0) {
            err() << "Metrik portu açılamadı: " << p.value("metrics-bind") << Qt::endl;
            return 1;
        }
        web.addOperatorPages(nullptr, healthy);
    } else {
        web.addOperatorPages(&metrics, healthy);
    }
    // listen answers the bound port, so 0 means failure; asking for port 0 answers the port
    // chosen.
    const quint16 httpPort = web.listen(address, quint16(p.value("http-port").toUInt()));
    if (httpPort == 0) {
        err() << "HTTP portu açılamadı" << Qt::endl;
        return 1;
    }
    // Tests and scripts read the bound ports from this line.
    out() << "telvin-server listening rpc=" << rpc.serverPort() << " http=" << httpPort;
    if (metricsPort != 0)
        out() << " metrics=" << metricsPort;
    out() << Qt::endl;
    logLine(QStringLiteral("Bağlantı sınırları: en çok %1 bağlantı, adres başına %2")
                .arg(rpcOptions.maxConnections)
                .arg(rpcOptions.maxPerAddress));
    if (!rpcOptions.tls)
        logLine(QStringLiteral("RPC bağlantıları şifresiz (TLS için --tls-cert ve --tls-key)"));
    else
        logLine(QStringLiteral("RPC bağlantıları TLS ile şifreli (%1); el sıkışma sınırı: %2")
                    .arg(p.value("tls-cert"),
                         rpcOptions.tlsHandshakesPerSecond > 0
                             ? QStringLiteral("adres başına saniyede %1")
                                   .arg(rpcOptions.tlsHandshakesPerSecond)
                             : QStringLiteral("yok")));

    // Ending on SIGTERM/SIGINT through the event loop lets the workers finish cleanly.
    static int pipeFds[2];
    // pipeFds is static because the handler must be a captureless lambda to serve as a signal
    // handler; it only writes one byte, and the notifier on the read end calls quit from the event
    // loop.
    if (::pipe(pipeFds) == 0) {
        auto *notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read,
                                             QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated,
                         [] { QCoreApplication::quit(); });
        auto handler = [](int) {
            const char c = 1;
            [[maybe_unused]] auto n = ::write(pipeFds[1], &c, 1);
        };
        std::signal(SIGTERM, handler);
        std::signal(SIGINT, handler);
    }
    // Mail delivery runs only while the event loop does; after exec returns it stops before the
    // RPC server.
    delivery.start();
    const int code = QCoreApplication::exec();
    delivery.stop();
    rpc.stop();
    return code;
}

int importStock(Storage &storage, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        err() << "Dosya açılamadı: " << path << Qt::endl;
        return 1;
    }
    // Columns: id;code;name;make;model;group;list price;vat;disc1;on hand;oem numbers...
    std::vector<StockRecord> items;
    QTextStream in(&file);
    int lineNo = 0;
    // Nothing is saved until every line parsed, so one bad line leaves the stock unchanged.
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        // A first line starting with "id" is a header and skipped, as are blank lines anywhere.
        if (line.trimmed().isEmpty() || (lineNo == 1 && line.startsWith(QLatin1String("id"))))
            continue;
        // Fields split on ';' with no quoting, so a name that holds a semicolon shifts every later
        // column.
        const QStringList f = line.split(QLatin1Char(';'));
        if (f.size() < 10) {
            err() << "Satır " << lineNo << ": en az 10 alan gerekli" << Qt::endl;
            return 1;
        }
        StockRecord s;
        bool ok = true, part = false;
        s.id = f[0].toInt(&part);
        ok &= part && s.id > 0;
        s.code = f[1].trimmed();
        s.name = f[2].trimmed();
        s.make = f[3].trimmed();
        s.model = f[4].trimmed();
        s.mainGroup = f[5].trimmed();
        s.listPrice = f[6].toDouble(&part);
        ok &= part;
        s.vat = f[7].toDouble(&part);
        ok &= part;
        s.discounts[0] = f[8].toDouble(&part);
        ok &= part;
        s.onHand = f[9].toDouble(&part);
        ok &= part;
        // Fields 10 to 13 fill up to four OEM numbers; later fields are ignored, and the first
        // becomes oemNo.
        for (int i = 10; i < f.size() && i < 14; ++i)
            s.oem[size_t(i - 10)] = f[i].trimmed();
        s.oemNo = s.oem[0];
        if (!ok || s.code.isEmpty()) {
            err() << "Satır " << lineNo << ": geçersiz değer" << Qt::endl;
            return 1;
        }
        // An existing item keeps its picture, since the file has no picture column.
        if (const auto old = storage.stock(s.id))
            s.pictureId = old->pictureId;
        // Prices are worked out from the list price and discount before the record is kept.
        Pricing::priceStock(s);
        items.push_back(s);
    }
    storage.saveStock(items);
    out() << items.size() << " stok kaydedildi" << Qt::endl;
    return 0;
}

std::optional<QByteArray> readFile(const QString &path)
{
    QFile file(path);
    // The error is printed here, so callers only return code 1 on nullopt.
    if (!file.open(QIODevice::ReadOnly)) {
        err() << "Dosya açılamadı: " << path << Qt::endl;
        return std::nullopt;
    }
    return file.readAll();
}

std::optional<int> screenKind(const QString &name)
{
    // Only the two words acilis and duyuru name a kind; anything else prints an error and gives
    // nullopt.
    if (name == QLatin1String("acilis"))
        return ScreenRecord::Opening;
    if (name == QLatin1String("duyuru"))
        return ScreenRecord::Announcement;
    err() << "Ekran türü acilis veya duyuru olmalı: " << name << Qt::endl;
    return std::nullopt;
}

// Banners and screens as the distributor's staff publish them.
int publishCommand(Storage &storage, const QStringList &args)
{
    // The caller has already checked the argument count for each command, so args[1] to args[4]
    // exist where they are read.
    const QString &command = args.first();
    if (command == QLatin1String("set-banner")) {
        bool ok = false;
        const int slot = args[1].toInt(&ok);
        // Banner slots run from 1 to 3; any other number or text answers 2.
        if (!ok || slot < 1 || slot > 3) {
            err() << "Afiş yeri 1, 2 veya 3 olmalı: " << args[1] << Qt::endl;
            return 2;
        }
        const auto bytes = readFile(args[2]);
        if (!bytes)
            return 1;
        storage.setBanner(slot, *bytes);
        return 0;
    }
    // Both screen commands name the kind in args[1], so it is checked once for both.
    const auto kind = screenKind(args[1]);
    if (!kind)
        return 2;
    if (command == QLatin1String("clear-screens")) {
        storage.deleteScreens(*kind);
        return 0;
    }
    ScreenRecord s;
    s.kind = *kind;
    bool ok = false;
    s.order = args[2].toInt(&ok);
    if (!ok) {
        err() << "Geçersiz sıra: " << args[2] << Qt::endl;
        return 2;
    }
    s.title = args[3];
    s.search = args[4];  // kept as typed: blanks are part of a search text
    // The picture file is optional: six arguments mean a screen with a picture.
    if (args.size() == 6) {
        const auto bytes = readFile(args[5]);
        if (!bytes)
            return 1;
        s.picture = *bytes;
    }
    out() << "Ekran " << storage.insertScreen(s) << ": " << s.title << Qt::endl;
    return 0;
}

}  // namespace

int ServerCommands::run(const QStringList &arguments)
{
    // The options list is kept in a variable so its names can be handed to the configuration file
    // too.
    QCommandLineParser p;
    p.addPositionalArgument("command", "init, seed, serve, register-machine, add-user, "
                                       "migrate-passwords, "
                                       "import-stock, set, set-banner, add-screen, "
                                       "clear-screens, backup, restore, check, status, "
                                       "update-key, publish-update");
    const QList<QCommandLineOption> options{
        {"config", "options file (name = value lines)", "file"},
        {"db", "database file", "file", "telvin-server.db"},
        {"port", "RPC port", "port", "9090"},
        {"http-port", "HTTP port", "port", "8080"},
        {"bind", "listen address", "address", "127.0.0.1"},
        {"metrics-bind", "serve /metrics only here, not on the web side", "address:port"},
        {"outbox", "mail outbox folder", "dir"},
        {"setup", "setup program to offer for download", "file"},
        {"updates", "folder of the published client update", "dir"},
        {"key", "update signing key (private, PEM)", "file"},
        {"version", "client version an update publishes", "n"},
        {{"stock", "items"}, "stock items to generate", "n", "20000"},
        {"small", "a small data set"},
        {"role", "role (MusteriTipi)", "n", "0"},
        {"account", "customer account", "carino", "0"},
        {"rep", "sales representative number", "n", "0"},
        {"inactive", "the new user may not log in yet"},
        {"client-version", "client version announced at login", "n", "1"},
        {"smtp-host", "SMTP relay the outbox is delivered to", "host"},
        {"smtp-port", "SMTP relay port", "port"},
        {"smtp-retry", "seconds before the first retry of a failed mail", "s"},
        {"max-connections", "RPC connections at once (0: from the descriptor limit)", "n",
         "0"},
        {"max-per-address", "RPC connections at once from one address", "n", "256"},
        {"handshake-timeout", "seconds for a new connection's opening frame", "s", "5"},
        {"idle-timeout", "seconds of silence between calls", "s", "120"},
        {"frame-timeout", "seconds for a whole request frame", "s", "30"},
        {"write-timeout", "seconds for the client to take a whole answer", "s", "60"},
        {"http-max-connections", "HTTP connections at once", "n", "256"},
        {"http-timeout", "seconds for an HTTP request's head, and for its body", "s", "10"},
        {"form-mails-per-minute",
         "request form mails one address may send a minute (0: no limit)", "n", "5"},
        {"tls-cert", "RPC over TLS: the server's certificate chain (PEM)", "file"},
        {"tls-key", "RPC over TLS: the certificate's private key (PEM)", "file"},
        {"proxy-protocol", "connections start with a PROXY v2 header naming the client"},
        {"trusted-proxy", "balancers whose PROXY headers are believed (addresses or subnets, "
                          "comma-separated)", "list"},
        {"tls-handshake-rate", "TLS handshakes per second from one address (0: no limit)", "n",
         "64"}};
    p.addOptions(options);
    p.addHelpOption();
    QStringList valueOptions, flagOptions;
    // An option without a value name is a flag; all its names count, so both "stock" and "items"
    // are accepted in a file.
    for (const QCommandLineOption &o : options)
        (o.valueName().isEmpty() ? flagOptions : valueOptions) << o.names();
    QStringList withConfig = arguments;
    QString configError;
    // The file's options are merged before parsing, so they are parsed like typed options and the
    // typed ones win.
    if (!OperatorCommands::applyConfigFile(withConfig, valueOptions, flagOptions, &configError)) {
        err() << configError << Qt::endl;
        return 2;
    }
    // QCommandLineParser::process ends the program itself on --help or on an option it does not
    // know.
    p.process(withConfig);
    const QStringList args = p.positionalArguments();
    if (args.isEmpty()) {
        err() << kUsage;
        return 2;
    }
    const QString command = args.first();
    // The care commands work on an SQLite file as it is: they never create or migrate it. A
    // PostgreSQL database is cared for with PostgreSQL's own tools.
    if (isPostgres(p.value("db"))
        && (command == QLatin1String("backup") || command == QLatin1String("restore")
            || command == QLatin1String("check") || command == QLatin1String("status"))) {
        err() << "PostgreSQL veritabanı için PostgreSQL'in araçlarını kullanın: yedek "
                 "\"pg_dump -Fc -f yedek.dump URI\" (sunucular çalışırken tutarlıdır), geri "
                 "yükleme \"pg_restore --clean -d URI yedek.dump\", denetim \"pg_amcheck URI\"."
              << Qt::endl;
        return 2;
    }
    // These commands run before any storage is opened, so a missing database is reported, never
    // created.
    if (command == QLatin1String("backup") && args.size() == 2)
        return OperatorCommands::backup(p.value("db"), args[1], out(), err());
    if (command == QLatin1String("check") && args.size() == 1)
        return OperatorCommands::check(p.value("db"), out(), err());
    if (command == QLatin1String("status") && args.size() == 1)
        return OperatorCommands::status(p.value("db"), out(), err());
    if (command == QLatin1String("update-key") && args.size() == 2)
        return OperatorCommands::updateKey(args[1], out(), err());
    if (command == QLatin1String("restore") && args.size() == 2) {
        const int code = OperatorCommands::restore(args[1], p.value("db"), out(), err());
        if (code != 0)
            return code;
        // Opening the restored file as SqliteStorage brings an older copy's schema up to date; a
        // failure there answers 1 after the restore itself succeeded.
        try {
            SqliteStorage migrated(p.value("db"));  // an older copy is brought up to date
        } catch (const std::exception &e) {
            err() << QString::fromUtf8(e.what()) << Qt::endl;
            return 1;
        }
        return 0;
    }
    try {
        const QString db = p.value("db");
        // Opening storage creates and migrates the database, which is all init needs before it
        // reports.
        const std::unique_ptr<Storage> opened = openStorage(db);
        Storage &storage = *opened;
        if (command == QLatin1String("init")) {
            out() << "Veritabanı hazır: " << db << Qt::endl;
            return 0;
        }
        if (command == QLatin1String("seed")) {
            // A stock item with id 1 counts as existing data, and seed refuses to add to it.
            if (storage.stock(1)) {
                err() << "Veritabanında zaten veri var: " << db << Qt::endl;
                return 1;
            }
            DemoGenerator::Options options;
            options.small = p.isSet("small");
            // An explicit --stock wins; otherwise --small gives 300 items and the default 20000.
            options.stockItems = p.isSet("stock") ? p.value("stock").toInt()
                                                  : (options.small ? 300 : 20000);
            QElapsedTimer timer;
            timer.start();
            DemoGenerator(storage, options).run();
            out() << "Demo verisi yüklendi: " << options.stockItems << " stok, "
                  << timer.elapsed() << " ms" << Qt::endl;
            return 0;
        }
        if (command == QLatin1String("serve"))
            return serve(storage, db, p);
        if (command == QLatin1String("register-machine") && args.size() == 3) {
            const auto user = storage.userByName(args[2]);
            if (!user) {
                err() << "Kullanıcı bulunamadı: " << args[2] << Qt::endl;
                return 1;
            }
            const QString id = DistributorService::normalizeMachineId(args[1]);
            storage.bindMachine(id, user->id);
            out() << id << " -> " << user->name << Qt::endl;
            return 0;
        }
        if (command == QLatin1String("migrate-passwords") && args.size() == 1) {
            // The service is built with client version 1 only to reach migratePasswords, which
            // answers the count of users converted.
            DistributorService service(storage, {outboxFor(db, p.value("outbox")), 1});
            out() << "Parolası doğrulayıcıya çevrilen kullanıcı: " << service.migratePasswords()
                  << Qt::endl;
            return 0;
        }
        if (command == QLatin1String("add-user") && args.size() == 3) {
            UserRecord u;
            // The name is stored in its login case and the password only as SCRAM verifier text.
            u.name = SessionProof::loginCase(args[1]);
            u.password = Scram::Verifier::make(args[2]).toText();
            u.role = p.value("role").toInt();
            u.accountId = p.value("account").toInt();
            u.repId = p.value("rep").toInt();
            // --inactive stores active as 0; the user exists but may not log in yet.
            u.active = p.isSet("inactive") ? 0 : 1;
            out() << "Kullanıcı " << storage.insertUser(u) << ": " << u.name << Qt::endl;
            return 0;
        }
        if (command == QLatin1String("publish-update") && args.size() == 2) {
            int version = 0;
            // An explicit version must be a positive integer; left out, 0 tells publishUpdate to
            // count one past the stored version.
            if (p.isSet("version")) {
                bool ok = false;
                version = p.value("version").toInt(&ok);
                if (!ok || version < 1) {
                    err() << "Geçersiz sürüm (--version): " << p.value("version") << Qt::endl;
                    return 2;
                }
            }
            return OperatorCommands::publishUpdate(storage, updatesFor(db, p.value("updates")),
                                                   args[1], p.value("key"), version, out(),
                                                   err());
        }
        if (command == QLatin1String("web-access") && args.size() == 3)
            return OperatorCommands::webAccess(storage, args[1], args[2], out(), err());
        if (command == QLatin1String("import-stock") && args.size() == 2)
            return importStock(storage, args[1]);
        // Each of these commands has its own argument count; a wrong count falls through to the
        // usage text.
        if ((command == QLatin1String("set-banner") && args.size() == 3)
            || (command == QLatin1String("clear-screens") && args.size() == 2)
            || (command == QLatin1String("add-screen") && (args.size() == 5 || args.size() == 6)))
            return publishCommand(storage, args);
        if (command == QLatin1String("set") && args.size() == 3) {
            // A version without its signed package would send every dealer to a download
            // that is not there.
            if (args[1] == DistributorService::kUpdateVersionSetting) {
                err() << "Sürüm publish-update ile yayınlanır" << Qt::endl;
                return 2;
            }
            // The mails' addresses become headers: only a single plain address is taken.
            if ((args[1] == QLatin1String("mail_to") || args[1] == QLatin1String("mail_from"))
                && !Mime::isPlainAddress(args[2])) {
                err() << "Geçersiz mail adresi: " << args[2] << Qt::endl;
                return 2;
            }
            // Any other key is stored as given, with no check that it names a setting in use.
            storage.setSetting(args[1], args[2]);
            return 0;
        }
    } catch (const std::exception &e) {
        // Any exception from opening or using storage ends the command with its message and code
        // 1.
        err() << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
    // Reached when the command is unknown or its argument count fits none of the branches above.
    err() << kUsage;
    return 2;
}
