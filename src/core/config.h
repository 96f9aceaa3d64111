#pragma once

#include <QString>

// The client's fixed endpoints. Built in at compile time; tests and the demo replace them
// through this object before the main window is created.
struct ClientConfig
{
    QString serverHost;   // application server host
    QString serverPort;   // application server port ("9090")
    QString webAddress;   // the distributor's web site, without the trailing "/"
    QString downloadHost; // host[:port] serving the update package and its signature
    QString paymentPage;  // card payment page address
    QString contactBlock; // the distributor's contact lines on the login window
    // TLS to the application server: the CA certificates (PEM) trusted for it, and the
    // name its certificate must carry (empty: serverHost). No CA: the wire is in clear.
    QByteArray tlsCaPem;
    QString tlsPeerName;
    // The Ed25519 public key (PEM) an update package must be signed with. Empty: the
    // client refuses to update.
    QByteArray updatePublicKeyPem;

    QString webRoot() const { return webAddress + QLatin1Char('/'); }
    QString updatePackageUrl() const
    {
        return QStringLiteral("http://") + downloadHost
               + QStringLiteral("/guncelleme/telvin-b2b.deb");
    }
    QString updateSignatureUrl() const { return updatePackageUrl() + QStringLiteral(".sig"); }
};

ClientConfig &clientConfig();
