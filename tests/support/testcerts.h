#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A private CA and a server certificate for TLS tests, made by scripts/tls-certs in a
// folder of the caller's (the same script an operator runs).
struct TestCerts
{
    QString caFile; // ca.pem
    QString certificateFile; // server.pem
    QString keyFile; // server.key
    QByteArray caPem;

    // The server certificate names `names` (IP addresses or DNS names). An error text
    // instead when the script failed.
    static TestCerts make(const QString &folder,
        const QStringList &names = { QStringLiteral("127.0.0.1"), QStringLiteral("localhost") },
        QString *error = nullptr);
    bool valid() const { return !caPem.isEmpty(); }
    // What `telvin-server serve` is given to speak TLS with these.
    QStringList serveArguments() const
    {
        return { QStringLiteral("--tls-cert"), certificateFile, QStringLiteral("--tls-key"),
            keyFile };
    }

    // TELVIN_TEST_TLS=1: the test runs its wire over TLS (the same test without it, in
    // clear), so both ways are covered by one source.
    static bool wanted();
};
