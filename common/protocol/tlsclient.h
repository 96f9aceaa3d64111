#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include "tlssocket.h"

#include <memory>

typedef struct ssl_session_st SSL_SESSION;

// What a client trusts: the CA certificates (PEM) that must have signed the server's
// certificate. Only TLS 1.3 is spoken. Sessions are kept per server name, so the next
// connection to that server resumes instead of checking the certificate again; the
// client opens a connection for every call, so this is most of the handshakes.
class TlsClientContext
{
public:
    // One context per CA text for the whole process; throws ProtocolError when the text
    // holds no certificate.
    static std::shared_ptr<TlsClientContext> shared(const QByteArray &caPem);

    explicit TlsClientContext(const QByteArray &caPem);
    ~TlsClientContext();
    TlsClientContext(const TlsClientContext &) = delete;
    TlsClientContext &operator=(const TlsClientContext &) = delete;

    // A client session on `fd` that accepts only a certificate for `peerName`, resuming
    // the last session kept under `sessionKey` when there is one. The tickets the server
    // sends are kept under that key as they arrive, so `sessionKey` must outlive the SSL.
    SSL *newConnection(int fd, const QString &peerName, const QString &sessionKey);

private:
    static int onNewSession(SSL *ssl, SSL_SESSION *session);

    SSL_CTX *m_ctx = nullptr;
    QMutex m_mutex;
    QHash<QString, SSL_SESSION *> m_sessions;
};
