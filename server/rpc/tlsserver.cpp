#include "tlsserver.h"

#include "tlssocket.h"

#include <QFile>
#include <QFileInfo>

#include <QDateTime>
#include <QMessageAuthenticationCode>

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstring>

std::shared_ptr<TlsServerContext> TlsServerContext::load(
    const QString &certificateFile, const QString &keyFile, QString *error)
{
    const auto failed = [error](const QString &what) {
        *error = what;
        return std::shared_ptr<TlsServerContext>();
    };
    for (const QString &file : { certificateFile, keyFile }) {
        if (!QFileInfo(file).isReadable())
            return failed(QStringLiteral("TLS dosyası okunamadı: %1").arg(file));
    }
    ERR_clear_error();
    std::shared_ptr<TlsServerContext> context(new TlsServerContext);
    context->m_ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX *ctx = context->m_ctx;
    if (!ctx)
        return failed(QStringLiteral("TLS başlatılamadı: %1").arg(Tls::takeErrors()));
    SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
    // Idle connections give their buffers back; answers are written in parts as the
    // peer takes them.
    SSL_CTX_set_mode(ctx,
        SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER
            | SSL_MODE_RELEASE_BUFFERS);
    // Clients resume with the latest ticket; one per handshake is enough.
    SSL_CTX_set_num_tickets(ctx, 1);
    const QByteArray cert = QFile::encodeName(certificateFile);
    const QByteArray key = QFile::encodeName(keyFile);
    if (SSL_CTX_use_certificate_chain_file(ctx, cert.constData()) != 1)
        return failed(QStringLiteral("TLS sertifikası yüklenemedi (%1): %2")
                          .arg(certificateFile, Tls::takeErrors()));
    if (SSL_CTX_use_PrivateKey_file(ctx, key.constData(), SSL_FILETYPE_PEM) != 1) {
        const bool mismatch = ERR_GET_REASON(ERR_peek_last_error()) == X509_R_KEY_VALUES_MISMATCH;
        const QString why = Tls::takeErrors();
        if (mismatch)
            return failed(QStringLiteral("TLS anahtarı sertifikayla eşleşmiyor (%1, %2)")
                              .arg(certificateFile, keyFile));
        return failed(QStringLiteral("TLS anahtarı yüklenemedi (%1): %2").arg(keyFile, why));
    }
    if (SSL_CTX_check_private_key(ctx) != 1)
        return failed(QStringLiteral("TLS anahtarı sertifikayla eşleşmiyor (%1, %2): %3")
                          .arg(certificateFile, keyFile, Tls::takeErrors()));
    return context;
}

namespace {

// The keys of one period: a name the ticket carries, an AES-256 key and an HMAC key, each
// derived from the shared secret with a label of its own.
struct TicketKey
{
    QByteArray name, aes, hmac;
};

TicketKey ticketKey(const QByteArray &secret, qint64 period)
{
    const auto derive = [&](const char *label) {
        return QMessageAuthenticationCode::hash(QByteArray(label) + ':' + QByteArray::number(period),
                                                secret, QCryptographicHash::Sha256);
    };
    return {derive("ticket-name").left(16), derive("ticket-aes"), derive("ticket-hmac")};
}

qint64 currentPeriod()
{
    return QDateTime::currentSecsSinceEpoch() / (qint64(TlsServerContext::kTicketKeyHours) * 3600);
}

bool setMacKey(EVP_MAC_CTX *hctx, const QByteArray &key)
{
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_KEY,
                                          const_cast<char *>(key.constData()), size_t(key.size())),
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end()};
    return EVP_MAC_CTX_set_params(hctx, params) == 1;
}

int ticketCallback(SSL *ssl, unsigned char *name, unsigned char *iv, EVP_CIPHER_CTX *cipher,
                   EVP_MAC_CTX *hctx, int encrypt)
{
    const auto *secret = static_cast<const QByteArray *>(
        SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    const qint64 period = currentPeriod();
    if (encrypt) {
        const TicketKey key = ticketKey(*secret, period);
        std::memcpy(name, key.name.constData(), 16);
        if (RAND_bytes(iv, EVP_CIPHER_get_iv_length(EVP_aes_256_cbc())) != 1
            || EVP_EncryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr,
                                  reinterpret_cast<const unsigned char *>(key.aes.constData()), iv)
                   != 1
            || !setMacKey(hctx, key.hmac))
            return -1;
        return 1;
    }
    // This period's key, or the one before. Either way the client gets a new ticket (sealed
    // with this period's key): without one OpenSSL's next resumption with the old ticket
    // fails, and a ticket is best used once.
    for (const qint64 p : {period, period - 1}) {
        const TicketKey key = ticketKey(*secret, p);
        if (std::memcmp(name, key.name.constData(), 16) != 0)
            continue;
        if (EVP_DecryptInit_ex(cipher, EVP_aes_256_cbc(), nullptr,
                               reinterpret_cast<const unsigned char *>(key.aes.constData()), iv)
                != 1
            || !setMacKey(hctx, key.hmac))
            return -1;
        return 2;  // resumed, and renew the ticket
    }
    return 0;  // unknown key: a full handshake
}

}  // namespace

void TlsServerContext::setTicketSecret(const QByteArray &secret)
{
    m_ticketSecret = secret;
    SSL_CTX_set_app_data(m_ctx, &m_ticketSecret);
    SSL_CTX_set_tlsext_ticket_key_evp_cb(m_ctx, ticketCallback);
}

TlsServerContext::~TlsServerContext()
{
    SSL_CTX_free(m_ctx);
}

SSL *TlsServerContext::newConnection(int fd) const
{
    SSL *ssl = SSL_new(m_ctx);
    if (ssl) {
        Tls::attach(ssl, fd);
        SSL_set_accept_state(ssl);
    }
    return ssl;
}
