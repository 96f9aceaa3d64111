#pragma once

#include "testcerts.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class ServerConnection;

// The distributor's real server for a test: a temporary database with the small demo seed,
// listening on free loopback ports. Demo logins: DEMO/1234 on machine "DEMO-BAYI-PC",
// SATICI1/1234 on "DEMO-TEMSILCI1-PC", SATICI2/1234 on "DEMO-TEMSILCI2-PC".
// With TELVIN_TEST_TLS=1 it speaks TLS with a certificate of its own, and the client
// configuration and connections it sets up trust that certificate's CA.
class TestServer
{
public:
    TestServer();
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // Seeds the database (once) and starts serving; calling it again restarts the server
    // over the same data. False with error() set when it could not.
    bool start(const QStringList &extraServeArgs = {});
    void stop();
    // Runs an operator command against the same database (e.g. "register-machine").
    bool command(const QStringList &args, QString *output = nullptr);

    quint16 rpcPort() const { return m_rpcPort; }
    quint16 httpPort() const { return m_httpPort; }
    QString webAddress() const;  // "http://127.0.0.1:port", https with TLS
    QString databasePath() const;
    QString folder() const { return m_dir.path(); }
    QString error() const { return m_error; }
    // Whether the next start() speaks TLS (by default as TELVIN_TEST_TLS says).
    void setTls(bool on) { m_wantTls = on; }
    bool tls() const { return m_wantTls && m_certs.valid(); }
    const TestCerts &certs() const { return m_certs; }

    // Makes the update signing key with `update-key` (once) and publishes `package` with
    // `publish-update`: logins then announce `version`. The client trusts that key after
    // configureClient().
    bool publishUpdate(const QByteArray &package, int version = 2);
    // Where the server keeps the published package and its signature.
    QString updatesFolder() const { return m_dir.filePath(QStringLiteral("guncelleme")); }
    QByteArray updatePublicKey() const { return m_updateKeyPem; }
    // Bytes that pass for a Debian package where only the start is looked at.
    static QByteArray samplePackage(qsizetype bytes);

    // Points the client's configuration at this server.
    void configureClient() const;
    // Points a connection at this server, signed in as the demo user of `machine`.
    void connect(ServerConnection &connection, const QString &machine) const;
    // The demo user of a demo machine ("DEMO-BAYI-PC" -> DEMO), and the demo password.
    static QString demoUser(const QString &machine);
    static QString demoPassword() { return QStringLiteral("1234"); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_rpcPort = 0;
    quint16 m_httpPort = 0;
    QString m_error;
    bool m_seeded = false;
    QByteArray m_updateKeyPem;
    TestCerts m_certs;
    bool m_wantTls = TestCerts::wanted();
};
