/*
 * Builds and shares the client-side OpenSSL context: one per CA text, created on first use under a
 * static mutex, loading the CA certificates into its store and allowing only TLS 1.3 with peer
 * verification. newConnection makes an SSL for a socket, pins the expected host name or IP and
 * offers the session last kept under the caller's key. onNewSession, which OpenSSL calls as
 * tickets arrive, replaces that kept session. m_mutex guards the session table because connections
 * on several threads share one context.
 */
#include "tlsclient.h"

#include "wireerror.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

std::shared_ptr<TlsClientContext> TlsClientContext::shared(const QByteArray &caPem)
{
    static QMutex mutex;
    static QHash<QByteArray, std::shared_ptr<TlsClientContext>> contexts;
    QMutexLocker lock(&mutex);
    // operator[] inserts an empty pointer for a new CA text, so the first caller constructs the
    // context while holding the lock and every later caller gets that same one.
    auto &context = contexts[caPem];
    if (!context)
        context = std::make_shared<TlsClientContext>(caPem);
    return context;
}

TlsClientContext::TlsClientContext(const QByteArray &caPem)
{
    ERR_clear_error();
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx)
        throw ProtocolError(QStringLiteral("TLS başlatılamadı: %1").arg(Tls::takeErrors()));
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_3_VERSION);
    // Frames carry their lengths, so a cut stream is found without close_notify.
    SSL_CTX_set_options(m_ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    SSL_CTX_set_mode(m_ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_session_cache_mode(m_ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL);
    SSL_CTX_set_app_data(m_ctx, this);
    SSL_CTX_sess_set_new_cb(m_ctx, &TlsClientContext::onNewSession);

    X509_STORE *store = SSL_CTX_get_cert_store(m_ctx);
    BIO *bio = BIO_new_mem_buf(caPem.constData(), int(caPem.size()));
    int loaded = 0;
    // Each PEM certificate in the text is offered to the store; one the store refuses is skipped,
    // and the text is rejected only when none was loaded.
    while (X509 *cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1)
            ++loaded;
        X509_free(cert);
    }
    BIO_free(bio);
    ERR_clear_error(); // the end of the PEM text reads as an error
    if (loaded == 0) {
        // The context is freed here because a destructor does not run for an object whose
        // constructor throws.
        SSL_CTX_free(m_ctx);
        m_ctx = nullptr;
        throw ProtocolError(QStringLiteral("Güvenilen sertifika okunamadı"));
    }
}

TlsClientContext::~TlsClientContext()
{
    for (SSL_SESSION *s : std::as_const(m_sessions))
        SSL_SESSION_free(s);
    SSL_CTX_free(m_ctx);
}

SSL *TlsClientContext::newConnection(int fd, const QString &peerName, const QString &sessionKey)
{
    SSL *ssl = SSL_new(m_ctx);
    if (!ssl)
        throw ProtocolError(QStringLiteral("TLS başlatılamadı: %1").arg(Tls::takeErrors()));
    Tls::attach(ssl, fd);
    const QByteArray name = peerName.toUtf8();
    bool named;
    if (Tls::isAddress(peerName)) {
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.constData()) == 1;
    } else {
        named = SSL_set_tlsext_host_name(ssl, name.constData()) == 1
            && SSL_set1_host(ssl, name.constData()) == 1;
    }
    // An empty name is refused even if OpenSSL accepted it, so no connection goes out without a
    // name to check the certificate against.
    if (!named || peerName.isEmpty()) {
        SSL_free(ssl);
        throw ProtocolError(QStringLiteral("Geçersiz sunucu adı \"%1\"").arg(peerName));
    }
    SSL_set_app_data(ssl, const_cast<QString *>(&sessionKey));
    QMutexLocker lock(&m_mutex);
    // value() yields nullptr for a key not seen yet, so the first connection to a server makes a
    // full handshake.
    if (SSL_SESSION *kept = m_sessions.value(sessionKey))
        SSL_set_session(ssl, kept);
    return ssl;
}

int TlsClientContext::onNewSession(SSL *ssl, SSL_SESSION *session)
{
    // Each ticket replaces the last at once, so connections opened meanwhile (a clone, a
    // worker) resume too; a ticket is best used once.
    auto *self = static_cast<TlsClientContext *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    const auto *key = static_cast<const QString *>(SSL_get_app_data(ssl));
    if (!self || !key || !SSL_SESSION_is_resumable(session))
        return 0;
    QMutexLocker lock(&self->m_mutex);
    SSL_SESSION *&slot = self->m_sessions[*key];
    if (slot)
        SSL_SESSION_free(slot);
    slot = session;
    return 1; // the reference is ours now
}
