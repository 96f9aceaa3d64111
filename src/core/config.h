#pragma once

#include <QNetworkRequest>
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
    // A client that trusts a CA speaks HTTPS with the web side as well.
    QString webScheme() const
    {
        return tlsCaPem.isEmpty() ? QStringLiteral("http") : QStringLiteral("https");
    }
    QString updatePackageUrl() const
    {
        return webScheme() + QStringLiteral("://") + downloadHost
               + QStringLiteral("/guncelleme/telvin-b2b.deb");
    }
    // A request to the web side that trusts the wire's CA besides the system's.
    QNetworkRequest webRequest(const QUrl &url) const;
    // Whether a web page's certificate chain (leaf first, DER or PEM) was issued by the
    // wire's CA for `host`; the embedded browser accepts such a page.
    bool trustsWebCertificate(const QList<QByteArray> &chain, const QString &host) const;
    QString updateSignatureUrl() const { return updatePackageUrl() + QStringLiteral(".sig"); }
};

ClientConfig &clientConfig();
