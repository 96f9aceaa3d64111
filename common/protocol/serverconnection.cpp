/*
 * Holds the settings of one link to the application server and turns them into an open transport
 * that may be encrypted and signed in. Each instance starts from one shared set of defaults. Open
 * reads port, TLS, time-outs and token from those settings and opens the DbxConnection. Unless the
 * transport reports a resumed session or no user is set, it then runs a SCRAM sign-in. A
 * successful sign-in stores the server's token in the settings, where later Open calls and clones
 * made from them pass it to the transport.
 */
#include "serverconnection.h"

#include "dbxconnection.h"
#include "methodcatalogue.h"
#include "scram.h"
#include "sessionproof.h"
#include "tlsclient.h"
#include "wireerror.h"
#include "wiremessage.h"

namespace {

int intParam(const ConnectionParams &p, const QString &name, int fallback)
{
    bool ok = false;
    const int v = p.Value(name).toInt(&ok);
    // Non-numeric, zero or negative values fall back to the default: "0" or "abc" for
    // ConnectTimeout gives 5000.
    return ok && v > 0 ? v : fallback;
}

// Built once: every connection starts as a shared copy of these, and pays for its own list
// only when a setting is changed.
const ConnectionParams &defaultParams()
{
    // The lambda runs once, on first use. The time-outs are stored as text like every other
    // setting.
    static const ConnectionParams defaults = [] {
        ConnectionParams p;
        p.SetValue(QStringLiteral("ConnectionName"), QStringLiteral("DataSnapCONNECTION"));
        p.SetValue(QStringLiteral("DriverName"), QStringLiteral("DataSnap"));
        p.SetValue(QStringLiteral("CommunicationProtocol"), QStringLiteral("tcp/ip"));
        p.SetValue(QStringLiteral("HostName"), QStringLiteral("localhost"));
        p.SetValue(QStringLiteral("Port"), QStringLiteral("9090"));
        p.SetValue(QStringLiteral("DatasnapContext"), QLatin1String(MethodCatalogue::kContext));
        p.SetValue(QStringLiteral("DSProxyPort"), QStringLiteral("8090"));
        p.SetValue(QStringLiteral("Filters"), QStringLiteral("{}"));
        p.SetValue(QStringLiteral("LoginPrompt"), QStringLiteral("False"));
        p.SetValue(QStringLiteral("ConnectTimeout"),
            QString::number(ServerConnection::kDefaultConnectTimeoutMs));
        p.SetValue(QStringLiteral("CommunicationTimeout"),
            QString::number(ServerConnection::kDefaultCommunicationTimeoutMs));
        return p;
    }();
    return defaults;
}

} // namespace

ServerConnection::ServerConnection()
    : m_params(defaultParams())
    , m_connection(std::make_unique<DbxConnection>())
{
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::Open()
{
    // Open on an open connection does nothing, so SetConnected(true) can be repeated.
    if (Connected())
        return;
    bool ok = false;
    const uint port = m_params.Value(QStringLiteral("Port")).toUInt(&ok);
    // The port is checked here, so a bad setting fails with its own text before any network work.
    if (!ok || port == 0 || port > 65535)
        throw ProtocolError(QStringLiteral("Geçersiz sunucu portu \"%1\"")
                                .arg(m_params.Value(QStringLiteral("Port"))));
    const QByteArray ca = m_params.Value(QStringLiteral("TlsCa")).toUtf8();
    // An empty TlsCa gives no TLS context, and the transport stays in clear.
    m_connection->setTls(ca.isEmpty() ? nullptr : TlsClientContext::shared(ca),
        m_params.Value(QStringLiteral("TlsPeerName")));
    const bool resumed = m_connection->open(m_params.Value(QStringLiteral("HostName")),
        quint16(port), m_params.Value(QStringLiteral("DatasnapContext")),
        intParam(m_params, QStringLiteral("ConnectTimeout"), kDefaultConnectTimeoutMs),
        intParam(m_params, QStringLiteral("CommunicationTimeout"), kDefaultCommunicationTimeoutMs),
        m_params.Value(QStringLiteral("AuthToken")));
    // A resumed transport counts as signed in without a new exchange. Otherwise the outcome stays
    // 0 until SignIn sets it.
    m_signInOutcome = resumed ? SessionProof::kSignedIn : 0;
    if (resumed || m_params.Value(QStringLiteral("AuthUser")).isEmpty())
        return;
    try {
        SignIn();
    } catch (...) {
        // A failed sign-in closes the transport before rethrowing, so it does not leave the
        // connection open.
        m_connection->close();
        throw;
    }
}

void ServerConnection::SetCredentials(const QString &machine, const QString &user,
                                      const QString &password)
{
    m_params.SetValue(QStringLiteral("AuthMachine"), machine);
    m_params.SetValue(QStringLiteral("AuthUser"), SessionProof::loginCase(user));
    m_params.SetValue(QStringLiteral("AuthPassword"), SessionProof::loginCase(password));
    // Clearing the token makes the next Open sign in with these credentials instead of presenting
    // the previous token.
    m_params.SetValue(QStringLiteral("AuthToken"), QString());
}

void ServerConnection::SignIn()
{
    // Sends one call and returns its Result. An Error answer is rethrown with the server's text,
    // and any other kind of answer becomes a protocol error.
    const auto ask = [this](const char *method, QVector<WireValue> params) {
        WireMessage call;
        call.op = WireMessage::Op::Call;
        call.method = QLatin1String(method);
        call.params = std::move(params);
        const WireMessage answer = m_connection->exchange(call);
        if (answer.op == WireMessage::Op::Error)
            throw RemoteError(answer.message);
        if (answer.op != WireMessage::Op::Result)
            throw ProtocolError(QStringLiteral("Sunucu oturum açma isteğine yanıt vermedi"));
        return answer;
    };
    // SCRAM-SHA-256: the password proves itself without travelling, and the server proves
    // that it holds the verifier made from it.
    const QString machine = m_params.Value(QStringLiteral("AuthMachine"));
    const QString user = m_params.Value(QStringLiteral("AuthUser"));
    Scram::ClientExchange exchange(user);
    // The challenge carries the machine and the client's first message; its result string is the
    // server's first message.
    const QByteArray serverFirst =
        ask(SessionProof::kChallengeMethod,
            {machine, QString::fromUtf8(exchange.clientFirstBare())})
            .result.toString()
            .toUtf8();
    const QByteArray clientFinal =
        exchange.clientFinal(serverFirst, m_params.Value(QStringLiteral("AuthPassword")));
    // clientFinal is empty when the server's first message is malformed or does not extend this
    // client's nonce.
    if (clientFinal.isEmpty())
        throw ProtocolError(QStringLiteral("Sunucunun oturum açma yanıtı geçersiz"));
    // The last two parameters are sent empty. In the answer, params[3] may hold a token and
    // params[4] must hold the server's final message.
    const WireMessage answer = ask(SessionProof::kSignInMethod,
                                   {machine, user, QString::fromUtf8(clientFinal), WireValue(),
                                    WireValue()});
    // The outcome is read only after the server has shown it holds the verifier, so a server
    // without it cannot report a successful sign-in.
    const bool proven = answer.params.size() == 5
                        && answer.params[4].kind() == WireValue::Kind::String
                        && exchange.serverVerified(answer.params[4].toString().toUtf8());
    if (!proven)
        throw ProtocolError(QStringLiteral("Sunucu kimliğini kanıtlayamadı"));
    m_signInOutcome = int(answer.result.toInteger());
    // The token the server gave signs the next connections in as they open, with no
    // round trip of their own; clones made from now on carry it too.
    if (answer.params[3].kind() == WireValue::Kind::String)
        m_params.SetValue(QStringLiteral("AuthToken"), answer.params[3].toString());
}

void ServerConnection::Close()
{
    m_connection->close();
}

bool ServerConnection::Connected() const
{
    return m_connection->isOpen();
}

void ServerConnection::SetConnected(bool connected)
{
    if (connected)
        Open();
    else
        Close();
}

std::unique_ptr<ServerConnection> ServerConnection::CloneConnection() const
{
    // Built with the defaults, then given a full copy of this connection's settings, including any
    // AuthToken from an earlier sign-in.
    auto clone = std::make_unique<ServerConnection>();
    clone->m_params = m_params;
    // If Open throws, the clone is released by its unique_ptr as the exception leaves.
    if (Connected())
        clone->Open();
    return clone;
}

DbxConnection *ServerConnection::DBXConnection()
{
    // Returns nullptr while closed, even though the DbxConnection object lives as long as this
    // one.
    return m_connection->isOpen() ? m_connection.get() : nullptr;
}
