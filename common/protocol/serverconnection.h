#pragma once

#include "connectionparams.h"

#include <QString>

#include <memory>

class DbxConnection;

// The connection to the application server that windows hold (`bagc`) and clone for
// background work. Settings live in Params(); HostName and Port say where the server is.
//
// Time-outs (milliseconds, in Params()): ConnectTimeout (default 5000) bounds the TCP
// connect and the handshake; CommunicationTimeout (default 60000) is the longest silence
// allowed while waiting for or reading an answer. A dead server therefore fails a call
// after at most a minute instead of hanging the worker.
//
// TLS: with TlsCa set in Params() (the trusted CA certificates as PEM text), every Open()
// speaks TLS and accepts only a server certificate signed by that CA and made out to
// TlsPeerName (or, when empty, HostName). Without TlsCa the connection is in clear.
//
// Signing in: with AuthUser set in Params() (and AuthPassword, AuthMachine), every Open()
// signs the connection in as that user (docs/protocol.md, "Signing in"); clones carry the
// same settings. Without them the connection stays anonymous and may only call what a
// login needs.
class ServerConnection
{
public:
    static constexpr int kDefaultConnectTimeoutMs = 5000;
    static constexpr int kDefaultCommunicationTimeoutMs = 60000;

    ServerConnection();
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    ConnectionParams &Params() { return m_params; }
    const ConnectionParams &Params() const { return m_params; }

    // Throws with the transport's error text when the server cannot be reached or
    // refuses the handshake, and with the server's text when it refuses the sign-in.
    void Open();
    // The credentials every Open() signs in with; an empty user leaves it anonymous.
    void SetCredentials(const QString &machine, const QString &user, const QString &password);
    // What the last sign-in answered (SessionProof::kSignedIn, kInactive); 0 when anonymous.
    int SignInOutcome() const { return m_signInOutcome; }
    void Close();
    bool Connected() const;
    void SetConnected(bool connected);

    // A new connection with the same settings; connected at once when this one is.
    std::unique_ptr<ServerConnection> CloneConnection() const;

    // The open transport, or nullptr while closed.
    DbxConnection *DBXConnection();

private:
    void SignIn();

    ConnectionParams m_params;
    std::unique_ptr<DbxConnection> m_connection;
    int m_signInOutcome = 0;
};
