/*
 * Drives the server binary as child processes over one temporary folder. command() runs one-off
 * operator commands against test.db, and start() seeds that database once and launches serve,
 * learning both listening ports from its standard output. Certificates and the update signing key
 * are made on first need and kept in members, so restarts reuse them. configureClient() and
 * connect() copy the ports, web address, CA and update key into client state, so they need a
 * successful start() first for the ports to be set.
 */
#include "testserver.h"

#include "config.h"
#include "serverconnection.h"

#include <QFile>
#include <QRegularExpression>

TestServer::TestServer() = default;

TestServer::~TestServer()
{
    stop();
}

QString TestServer::databasePath() const
{
    return m_dir.filePath(QStringLiteral("test.db"));
}

QString TestServer::webAddress() const
{
    // With a certificate the web side speaks HTTPS, as the RPC wire does.
    return QStringLiteral("%1://127.0.0.1:%2").arg(tls() ? "https" : "http").arg(m_httpPort);
}

bool TestServer::command(const QStringList &args, QString *output)
{
    QProcess p;
    p.start(QStringLiteral(TELVIN_SERVER_BINARY),
            QStringList{QStringLiteral("--db"), databasePath()} + args);
    // A timeout, a crash and a nonzero exit all fail alike, with the command line and stderr in
    // m_error; output is written only on success.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit
        || p.exitCode() != 0) {
        m_error = QStringLiteral("telvin-server %1: %2").arg(args.join(u' '),
                                                           QString::fromUtf8(p.readAllStandardError()));
        return false;
    }
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

bool TestServer::start(const QStringList &extraServeArgs)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // Seeding runs only until it first succeeds; later starts serve the data left by earlier runs
    // and commands.
    if (!m_seeded && !command({QStringLiteral("seed"), QStringLiteral("--small")}))
        return false;
    m_seeded = true;
    if (m_wantTls && !m_certs.valid()) {
        m_certs = TestCerts::make(m_dir.filePath(QStringLiteral("tls")), {QStringLiteral("127.0.0.1")}, &m_error);
        if (!m_certs.valid())
            return false;
    }
    const QStringList tlsArgs = tls() ? m_certs.serveArguments() : QStringList();
    // The old server is stopped only after seeding and certificates succeed, so a failing restart
    // leaves the previous process running.
    stop();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 for both sides lets the server pick free ports; the loop below learns them from its
    // "listening rpc=… http=…" line.
    m_process->start(QStringLiteral(TELVIN_SERVER_BINARY),
                     QStringList{QStringLiteral("--db"), databasePath(), QStringLiteral("serve"),
                                 QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--http-port"), QStringLiteral("0")}
                         + tlsArgs + extraServeArgs);
    static const QRegularExpression ready(QStringLiteral("listening rpc=(\\d+) http=(\\d+)"));
    QString seen;
    // Output is accumulated so a line split over reads still matches; 30 s without output, or an
    // exit, fails with all output seen plus stderr.
    while (m_process->waitForReadyRead(30000)) {
        seen += QString::fromUtf8(m_process->readAllStandardOutput());
        const QRegularExpressionMatch m = ready.match(seen);
        if (m.hasMatch()) {
            m_rpcPort = quint16(m.captured(1).toUInt());
            m_httpPort = quint16(m.captured(2).toUInt());
            return true;
        }
    }
    m_error = QStringLiteral("server did not start: ") + seen
        + QString::fromUtf8(m_process->readAllStandardError());
    return false;
}

void TestServer::stop()
{
    // kill comes only when terminate did not end the process within 10 s; the second wait then
    // reaps it.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(10000))
            m_process->kill();
        m_process->waitForFinished(5000);
    }
    m_process.reset();
}

bool TestServer::publishUpdate(const QByteArray &package, int version)
{
    const QString key = m_dir.filePath(QStringLiteral("update.key"));
    // The key pair is made once per object; later publishes reuse update.key and the public key
    // read from update.key.pub.
    if (m_updateKeyPem.isEmpty()) {
        if (!command({QStringLiteral("update-key"), key}))
            return false;
        QFile pub(key + QStringLiteral(".pub"));
        if (!pub.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("update-key wrote no public key");
            return false;
        }
        m_updateKeyPem = pub.readAll();
    }
    QFile file(m_dir.filePath(QStringLiteral("paket.deb")));
    // Failing to open and a short write both fail, so a partly written package is never published.
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size()) {
        m_error = QStringLiteral("cannot write the package");
        return false;
    }
    file.close();
    return command({QStringLiteral("publish-update"), file.fileName(), QStringLiteral("--key"),
                    key, QStringLiteral("--version"), QString::number(version)});
}

QByteArray TestServer::samplePackage(qsizetype bytes)
{
    QByteArray package = "!<arch>\ndebian-binary   ";
    package.reserve(bytes);
    // Fills up to bytes with a sequence fixed by the index, so two packages of the same size are
    // identical; a bytes value below the header's length leaves the header whole.
    for (qsizetype i = package.size(); i < bytes; ++i)
        package.append(char(i * 7919 % 251));
    return package;
}

void TestServer::configureClient() const
{
    ClientConfig &c = clientConfig();
    c.serverHost = QStringLiteral("127.0.0.1");
    c.serverPort = QString::number(m_rpcPort);
    c.webAddress = webAddress();
    c.downloadHost = QStringLiteral("127.0.0.1:%1").arg(m_httpPort);
    c.paymentPage = webAddress() + QStringLiteral("/ordakart.html");
    // The CA is set only while TLS is in use, and the peer name cleared, so values left by an
    // earlier test do not carry over into this configuration.
    c.tlsCaPem = tls() ? m_certs.caPem : QByteArray();
    c.tlsPeerName.clear();
    c.updatePublicKeyPem = m_updateKeyPem;
}

void TestServer::connect(ServerConnection &connection, const QString &machine) const
{
    connection.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    connection.Params().SetValue(QStringLiteral("Port"), QString::number(m_rpcPort));
    connection.Params().SetValue(QStringLiteral("TlsCa"),
                                 tls() ? QString::fromUtf8(m_certs.caPem) : QString());
    // Credentials follow demoUser(), so any machine name other than the two representatives signs
    // in as DEMO with the shared demo password.
    connection.SetCredentials(machine, demoUser(machine), demoPassword());
}

QString TestServer::demoUser(const QString &machine)
{
    if (machine == QLatin1String("DEMO-TEMSILCI1-PC"))
        return QStringLiteral("SATICI1");
    if (machine == QLatin1String("DEMO-TEMSILCI2-PC"))
        return QStringLiteral("SATICI2");
    return QStringLiteral("DEMO");
}
