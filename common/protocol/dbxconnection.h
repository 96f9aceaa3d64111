#pragma once

#include "wiremessage.h"

#include <QString>

#include <memory>

class DbxCommand;
class SocketStream;
class TlsClientContext;

// An open transport to the application server: the TCP stream after a successful
// handshake. Calls are strictly one request, one answer; a transport failure in the
// middle of a call leaves the connection closed, since the stream is out of step.
class DbxConnection
{
public:
    static constexpr qint64 kMaxAnswerBytes = qint64(1) << 30;

    DbxConnection();
    ~DbxConnection();
    DbxConnection(const DbxConnection &) = delete;
    DbxConnection &operator=(const DbxConnection &) = delete;

    // Connects and shakes hands; throws ProtocolError or RemoteError with the reason.
    // With a session token, asks the server to sign the connection in by it; answers
    // whether it did.
    bool open(const QString &host, quint16 port, const QString &context, int connectTimeoutMs,
        int readTimeoutMs, const QString &sessionToken = QString());
    void close();
    bool isOpen() const { return m_stream != nullptr; }
    // Later opens speak TLS, trusting `context`'s CA for a certificate made out to
    // `peerName`; a null context opens in clear.
    void setTls(std::shared_ptr<TlsClientContext> context, const QString &peerName);
    bool encrypted() const;
    bool tlsResumed() const; // the last open resumed an earlier TLS session

    std::unique_ptr<DbxCommand> CreateCommand();

    // Sends one call and returns the answer (a result or an error message).
    WireMessage exchange(const WireMessage &call);

private:
    std::unique_ptr<SocketStream> m_stream;
    std::shared_ptr<TlsClientContext> m_tls;
    QString m_tlsPeerName;
    int m_readTimeoutMs = 60000;
};
