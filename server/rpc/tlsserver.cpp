#include "tlsserver.h"

#include "tlssocket.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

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
