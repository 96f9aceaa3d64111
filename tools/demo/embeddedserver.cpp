/*
 * Runs the distributor's storage, service, RPC and web servers and mail delivery inside the
 * calling process, all held in one Parts object that start() creates. start() opens or seeds the
 * SQLite database in the folder and registers this machine for the DEMO dealer. It then builds the
 * service, registers its methods, listens on loopback, starts mail delivery and points the client
 * configuration at the ports it got. The destructor stops delivery and RPC. addDealer uses the
 * same storage, so start() must run first.
 */
#include "embeddedserver.h"

#include "config.h"
#include "demogenerator.h"
#include "distributormethods.h"
#include "distributorservice.h"
#include "methodregistry.h"
#include "processmemory.h"
#include "scram.h"
#include "rpcserver.h"
#include "smtpdelivery.h"
#include "sqlitestorage.h"
#include "utils.h"
#include "webendpoints.h"

#include <QDir>

#include <cstdio>

// Members are destroyed in reverse order of declaration, so delivery, web and RPC go before the
// registry, service and storage they were given.
struct EmbeddedServer::Parts
{
    explicit Parts(const QString &folder)
        : storage(folder + QStringLiteral("/demo.db"))
    {
    }
    SqliteStorage storage;
    std::unique_ptr<DistributorService> service;
    MethodRegistry registry;
    std::unique_ptr<RpcServer> rpc;
    std::unique_ptr<WebEndpoints> web;
    std::unique_ptr<MailDelivery> delivery;
};

EmbeddedServer::EmbeddedServer() = default;

EmbeddedServer::~EmbeddedServer()
{
    if (m_parts && m_parts->delivery)
        m_parts->delivery->stop();
    if (m_parts && m_parts->rpc)
        m_parts->rpc->stop();
}

quint16 EmbeddedServer::rpcPort() const
{
    return m_parts && m_parts->rpc ? m_parts->rpc->serverPort() : 0;
}

bool EmbeddedServer::start(const QString &folder, int stockItems, int searchLimit,
                           quint16 httpPort)
{
    QDir().mkpath(folder);
    m_parts = std::make_unique<Parts>(folder);
    Storage &storage = m_parts->storage;
    // A database with no stock record 1 counts as unseeded, so the generator runs only on first
    // use of a folder.
    if (!storage.stock(1)) {
        std::fprintf(stderr, "Demo verisi hazırlanıyor: %s\n", qPrintable(folder));
        DemoGenerator::Options options;
        options.stockItems = stockItems;
        DemoGenerator(storage, options).run();
    }
    if (searchLimit > 0)
        storage.setSetting(QStringLiteral("search_limit"), QString::number(searchLimit));
    // If DEMO exists, this computer's normalized ID is bound to that dealer, and the dealer is
    // given web access.
    if (const auto dealer = storage.userByName(QStringLiteral("DEMO"))) {
        storage.bindMachine(DistributorService::normalizeMachineId(GetComputerId()), dealer->id);
        storage.setUserWebAccess(dealer->id, true);
    }

    KeepFreedMemoryForAnswers();
    m_parts->service = std::make_unique<DistributorService>(
        storage, DistributorService::Options{folder + QStringLiteral("/outbox"), 1});
    DistributorMethods::registerAll(m_parts->registry, *m_parts->service);
    m_parts->rpc = std::make_unique<RpcServer>(m_parts->registry);
    // Port 0 lets the system choose a free loopback port; rpcPort() later reads the port it chose.
    if (!m_parts->rpc->listen(QHostAddress::LocalHost, 0)) {
        m_error = QStringLiteral("RPC portu açılamadı");
        return false;
    }
    m_parts->web = std::make_unique<WebEndpoints>(*m_parts->service, QString(), QString());
    // listen returns 0 on failure. A requested port that is taken is retried once with 0 (any free
    // port). A failed request for 0 is not retried.
    m_httpPort = m_parts->web->listen(QHostAddress::LocalHost, httpPort);
    if (m_httpPort == 0 && httpPort != 0)
        m_httpPort = m_parts->web->listen(QHostAddress::LocalHost, 0);
    if (m_httpPort == 0) {
        m_error = QStringLiteral("HTTP portu açılamadı");
        return false;
    }

    // The demo's mails reach a relay once one is set in its database (smtp_host, ...).
    m_parts->delivery =
        std::make_unique<MailDelivery>(storage, SmtpSettings::fromStorage(storage));
    m_parts->delivery->start();

    pointClientAt(rpcPort(), m_httpPort);
    return true;
}

void EmbeddedServer::pointClientAt(quint16 rpcPort, quint16 httpPort)
{
    ClientConfig &config = clientConfig();
    config.serverHost = QStringLiteral("127.0.0.1");
    config.serverPort = QString::number(rpcPort);
    config.webAddress = QStringLiteral("http://127.0.0.1:%1").arg(httpPort);
    config.downloadHost = QStringLiteral("127.0.0.1:%1").arg(httpPort);
    config.paymentPage = config.webAddress + QStringLiteral("/ordakart.html");
    // The embedded server answers on loopback only, in clear, whatever CA the build trusts.
    config.tlsCaPem.clear();
}

void EmbeddedServer::addDealer(const QString &user, const QString &password, int type,
                               const QString &machine)
{
    Storage &storage = m_parts->storage;
    // An existing name makes the call do nothing, including the machine binding, so a second run
    // over the same database inserts no duplicate.
    if (storage.userByName(user))
        return;
    UserRecord dealer;
    dealer.name = user;
    // Only the SCRAM verifier's text is stored, not the password itself.
    dealer.password = Scram::Verifier::make(password).toText();
    dealer.role = type;
    dealer.accountId = 1;
    storage.bindMachine(DistributorService::normalizeMachineId(machine),
                        storage.insertUser(dealer));
}
