#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// The server's side of TLS: its certificate chain and private key, TLS 1.3 only.
// Sessions resume through tickets sealed with this process's key, or, once a shared secret
// is set, with keys every server of a cluster derives from it: a dealer's session then
// resumes on whichever server the balancer picks.
class TlsServerContext
{
public:
    // Null with `error` set when a file cannot be read or the key does not match the
    // certificate.
    static std::shared_ptr<TlsServerContext> load(
        const QString &certificateFile, const QString &keyFile, QString *error);
    ~TlsServerContext();
    TlsServerContext(const TlsServerContext &) = delete;
    TlsServerContext &operator=(const TlsServerContext &) = delete;

    // A server session on the accepted socket `fd`; the handshake runs within its first
    // reads and writes.
    SSL *newConnection(int fd) const;

    // Ticket keys from `secret` (the database's session secret), a new one every
    // kTicketKeyHours; tickets of the key before are still taken (and renewed).
    static constexpr int kTicketKeyHours = 12;
    void setTicketSecret(const QByteArray &secret);

private:
    TlsServerContext() = default;
    SSL_CTX *m_ctx = nullptr;
    QByteArray m_ticketSecret;
};
