/*
 * Builds the client's configuration once from compile-time definitions and answers TLS questions
 * for the web side with the same CA the application server is trusted with. clientConfig hands out
 * one mutable static built on the first call, so a change made through it is seen by every later
 * caller. webRequest adds the CA to Qt's default trust for network requests. trustsWebCertificate
 * checks a certificate chain directly with OpenSSL against that CA alone.
 */
#include "config.h"

#include "servertls.h"
#include "updatekey.h"

#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

namespace {

ClientConfig builtIn()
{
    ClientConfig config{
        QStringLiteral(TELVIN_SERVER_HOST), QStringLiteral(TELVIN_SERVER_PORT),
        QStringLiteral(TELVIN_WEB_ADDRESS), QStringLiteral(TELVIN_DOWNLOAD_HOST),
        QStringLiteral(TELVIN_PAYMENT_PAGE),
        QStringLiteral("TELVİN OTOMOTİV YEDEK PARÇA SAN. TİC. LTD. ŞTİ.\n"
                       "Sanayi Mah. Oto Sanayi Sitesi 12. Blok No: 4 Bursa\n"
                       "V.D.: Nilüfer  V.No: 8350012345\n"
                       "GSM: 0 532 000 00 00  e-posta: siparis@telvinotomotiv.com.tr"),
        QByteArray(TELVIN_SERVER_TLS_CA_PEM), QStringLiteral(TELVIN_SERVER_TLS_NAME),
        QByteArray(TELVIN_UPDATE_PUBLIC_KEY_PEM)};
    // Built to trust a CA: the web side is reached over HTTPS with the same certificate.
    if (!config.tlsCaPem.isEmpty() && config.webAddress.startsWith(QLatin1String("http://")))
        config.webAddress.insert(4, QLatin1Char('s'));
    return config;
}

}  // namespace

ClientConfig &clientConfig()
{
    static ClientConfig config = builtIn();
    return config;
}

QNetworkRequest ClientConfig::webRequest(const QUrl &url) const
{
    QNetworkRequest request(url);
    if (!tlsCaPem.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // The CA is appended to the default configuration's CAs, so sites the system trusts still
        // open. With no CA configured, the request keeps Qt's defaults.
        tls.addCaCertificates(QSslCertificate::fromData(tlsCaPem, QSsl::Pem));
        request.setSslConfiguration(tls);
    }
    return request;
}

bool ClientConfig::trustsWebCertificate(const QList<QByteArray> &chain, const QString &host) const
{
    if (tlsCaPem.isEmpty() || chain.isEmpty())
        return false;
    // The leaf and its intermediates against the CA alone, for the page's host name or
    // address, as the wire's TLS checks the application server.
    X509_STORE *store = X509_STORE_new();
    BIO *bio = BIO_new_mem_buf(tlsCaPem.constData(), int(tlsCaPem.size()));
    // Reads every PEM certificate in the bundle until none is left. The store takes its own
    // reference, so each certificate is freed here.
    while (X509 *ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, ca);
        X509_free(ca);
    }
    BIO_free(bio);
    // Each chain entry is parsed with d2i_X509. A leaf that does not parse leaves trusted false,
    // and an intermediate that does not parse is skipped.
    const auto read = [](const QByteArray &der) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
        return d2i_X509(nullptr, &bytes, long(der.size()));
    };
    X509 *leaf = read(chain.first());
    STACK_OF(X509) *intermediates = sk_X509_new_null();
    for (qsizetype i = 1; i < chain.size(); ++i)
        if (X509 *cert = read(chain[i]))
            sk_X509_push(intermediates, cert);
    X509_STORE_CTX *ctx = X509_STORE_CTX_new();
    bool trusted = false;
    if (leaf && ctx && X509_STORE_CTX_init(ctx, store, leaf, intermediates) == 1) {
        X509_VERIFY_PARAM *param = X509_STORE_CTX_get0_param(ctx);
        const QByteArray name = host.toUtf8();
        // QHostAddress is null for a host name, so a name is matched against the certificate's DNS
        // names and an address against its IP entries. A failure to set either means no trust.
        const bool named = QHostAddress(host).isNull()
                               ? X509_VERIFY_PARAM_set1_host(param, name.constData(), 0) == 1
                               : X509_VERIFY_PARAM_set1_ip_asc(param, name.constData()) == 1;
        trusted = named && X509_verify_cert(ctx) == 1;
    }
    X509_STORE_CTX_free(ctx);
    sk_X509_pop_free(intermediates, X509_free);
    X509_free(leaf);
    X509_STORE_free(store);
    // OpenSSL queues errors per thread; clearing them keeps a failed check from leaving stale
    // errors for later OpenSSL calls.
    ERR_clear_error();
    return trusted;
}
