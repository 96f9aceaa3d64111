/*
 * Opens a stream to the server, in TLS when a context was set, and checks with an Open/Opened
 * exchange that both ends speak the same protocol. After that, each exchange call carries one
 * framed request and one framed answer. The stream is stored only after the handshake succeeds, so
 * a failed open leaves the connection closed. A failure during an exchange also drops the stream,
 * because the next call would otherwise read the rest of an earlier answer.
 */
#include "dbxconnection.h"

#include "dbxcommand.h"
#include "methodcatalogue.h"
#include "socketstream.h"
#include "tlsclient.h"
#include "wirecodec.h"
#include "wireerror.h"

#include <QDeadlineTimer>

DbxConnection::DbxConnection() = default;
DbxConnection::~DbxConnection() = default;

bool DbxConnection::open(const QString &host, quint16 port, const QString &context,
    int connectTimeoutMs, int readTimeoutMs, const QString &sessionToken)
{
    close();
    // One deadline spans both connecting and TLS: with a 5000 ms budget and 4200 ms spent
    // connecting, TLS gets 800 ms, and never less than 1.
    QDeadlineTimer deadline(connectTimeoutMs);
    auto stream = SocketStream::connectTo(host, port, connectTimeoutMs);
    if (m_tls)
        stream->startTls(m_tls, m_tlsPeerName.isEmpty() ? host : m_tlsPeerName,
            QStringLiteral("%1:%2").arg(host).arg(port),
            int(qMax<qint64>(1, deadline.remainingTime())));
    WireMessage hello;
    hello.op = WireMessage::Op::Open;
    hello.context = context;
    hello.serverClass = QLatin1String(MethodCatalogue::kServerClass);
    hello.protocol = WireCodec::kProtocolVersion;
    hello.session = sessionToken;
    FrameIO::writeFrame(*stream, WireCodec::encodeMessage(hello), readTimeoutMs);

    FrameIO::ReadLimits limits;
    // The handshake answer is small, so its frame is capped at 64 KiB rather than kMaxAnswerBytes,
    // and the connect timeout bounds the wait for it.
    limits.maxPayload = 64 * 1024;
    limits.firstByteTimeoutMs = connectTimeoutMs;
    limits.byteTimeoutMs = connectTimeoutMs;
    const auto frame = FrameIO::readFrame(*stream, limits);
    if (!frame)
        throw ProtocolError(QStringLiteral("Sunucu bağlantıyı kapattı"));
    const WireMessage answer = WireCodec::decodeMessage(*frame);
    if (answer.op == WireMessage::Op::Error)
        throw RemoteError(answer.message);
    // Every echoed field must match, so a server of another context, class or protocol version is
    // refused.
    if (answer.op != WireMessage::Op::Opened || answer.context != context
        || answer.serverClass != hello.serverClass || answer.protocol != hello.protocol)
        throw ProtocolError(
            QStringLiteral("Karşıdaki program bir %1 sunucusu değil (%2)")
                .arg(hello.serverClass, context));
    m_stream = std::move(stream);
    m_readTimeoutMs = readTimeoutMs;
    // True only when a token was sent and echoed unchanged; without a token this is always false.
    return !sessionToken.isEmpty() && answer.session == sessionToken;
}

void DbxConnection::setTls(std::shared_ptr<TlsClientContext> context, const QString &peerName)
{
    m_tls = std::move(context);
    m_tlsPeerName = peerName;
}

bool DbxConnection::encrypted() const
{
    return m_stream && m_stream->encrypted();
}

bool DbxConnection::tlsResumed() const
{
    return m_stream && m_stream->resumed();
}

void DbxConnection::close()
{
    m_stream.reset();
}

std::unique_ptr<DbxCommand> DbxConnection::CreateCommand()
{
    return std::make_unique<DbxCommand>(this);
}

WireMessage DbxConnection::exchange(const WireMessage &call)
{
    if (!m_stream)
        throw ProtocolError(QStringLiteral("Sunucu bağlantısı kapalı"));
    // Any failure, including a closed stream or a decode error, closes the connection before
    // rethrowing. An Error answer is returned, not thrown.
    try {
        FrameIO::writeFrame(*m_stream, WireCodec::encodeMessage(call), m_readTimeoutMs);
        FrameIO::ReadLimits limits;
        limits.maxPayload = kMaxAnswerBytes;
        limits.firstByteTimeoutMs = m_readTimeoutMs;
        limits.byteTimeoutMs = m_readTimeoutMs;
        const auto frame = FrameIO::readFrame(*m_stream, limits);
        if (!frame)
            throw ProtocolError(QStringLiteral("Sunucu bağlantıyı kapattı"));
        return WireCodec::decodeMessage(*frame);
    } catch (...) {
        close();
        throw;
    }
}
