/*
 * Keeps the connection's settings as named text values, filled with defaults on construction, and
 * turns them into a call to DbxConnection::open when Open() runs. The parameters are read only
 * there, so a change takes effect at the next Open() after a Close(). Connected() and
 * DBXConnection() follow the open state of the underlying connection.
 */
#include "serverconnection.h"

#include "dbxconnection.h"
#include "methodcatalogue.h"
#include "wireerror.h"

namespace {

int intParam(const ConnectionParams &p, const char *name, int fallback)
{
    bool ok = false;
    const int v = p.Value(QLatin1String(name)).toInt(&ok);
    // A value that is not a number, or is not positive, gives the fallback, e.g. for "0" or "abc".
    return ok && v > 0 ? v : fallback;
}

} // namespace

ServerConnection::ServerConnection()
    : m_connection(std::make_unique<DbxConnection>())
{
    m_params.SetValue(QStringLiteral("ConnectionName"), QStringLiteral("DataSnapCONNECTION"));
    m_params.SetValue(QStringLiteral("DriverName"), QStringLiteral("DataSnap"));
    m_params.SetValue(QStringLiteral("CommunicationProtocol"), QStringLiteral("tcp/ip"));
    m_params.SetValue(QStringLiteral("HostName"), QStringLiteral("localhost"));
    m_params.SetValue(QStringLiteral("Port"), QStringLiteral("9090"));
    m_params.SetValue(QStringLiteral("DatasnapContext"), QLatin1String(MethodCatalogue::kContext));
    m_params.SetValue(QStringLiteral("DSProxyPort"), QStringLiteral("8090"));
    m_params.SetValue(QStringLiteral("Filters"), QStringLiteral("{}"));
    m_params.SetValue(QStringLiteral("LoginPrompt"), QStringLiteral("False"));
    m_params.SetValue(QStringLiteral("ConnectTimeout"), QString::number(kDefaultConnectTimeoutMs));
    m_params.SetValue(
        QStringLiteral("CommunicationTimeout"), QString::number(kDefaultCommunicationTimeoutMs));
}

ServerConnection::~ServerConnection() = default;

void ServerConnection::Open()
{
    // Opening a connection that is already open does nothing, even if the parameters have changed.
    if (Connected())
        return;
    bool ok = false;
    const uint port = m_params.Value(QStringLiteral("Port")).toUInt(&ok);
    // E.g. "70000", "0" or an empty port throws before any connection is tried.
    if (!ok || port == 0 || port > 65535)
        throw ProtocolError(QStringLiteral("Geçersiz sunucu portu \"%1\"")
                                .arg(m_params.Value(QStringLiteral("Port"))));
    m_connection->open(m_params.Value(QStringLiteral("HostName")), quint16(port),
        m_params.Value(QStringLiteral("DatasnapContext")),
        intParam(m_params, "ConnectTimeout", kDefaultConnectTimeoutMs),
        intParam(m_params, "CommunicationTimeout", kDefaultCommunicationTimeoutMs));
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
    auto clone = std::make_unique<ServerConnection>();
    clone->m_params = m_params;
    // The clone copies the settings, not the link: it opens its own connection only when this one
    // is open, and that Open() may throw.
    if (Connected())
        clone->Open();
    return clone;
}

DbxConnection *ServerConnection::DBXConnection()
{
    // Returns null while the connection is closed, so callers cannot reach a closed connection
    // through it.
    return m_connection->isOpen() ? m_connection.get() : nullptr;
}
