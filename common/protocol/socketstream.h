#pragma once

#include <QByteArray>
#include <QString>

#include "wireerror.h"

#include <memory>
#include <optional>

class TlsClientContext;
typedef struct ssl_st SSL;

// A blocking TCP stream with time-outs on every wait, in clear or, after startTls(), in
// TLS. It has no thread affinity, so a connection opened on one thread may be used and
// closed on another (clones are opened on the UI thread and used by workers), one thread
// at a time. Every failure throws ProtocolError.
class SocketStream
{
public:
    explicit SocketStream(int fd);
    ~SocketStream();
    SocketStream(const SocketStream &) = delete;
    SocketStream &operator=(const SocketStream &) = delete;

    static std::unique_ptr<SocketStream> connectTo(
        const QString &host, quint16 port, int timeoutMs);

    int descriptor() const { return m_fd; }
    // Shakes hands as a TLS client; everything after goes encrypted. Throws when the
    // server's certificate is not signed by the context's CA or not made out to
    // `peerName`. `sessionKey` names the server for session resumption.
    void startTls(std::shared_ptr<TlsClientContext> context, const QString &peerName,
        const QString &sessionKey, int timeoutMs);
    bool encrypted() const { return m_ssl != nullptr; }
    // Whether the TLS handshake resumed an earlier session.
    bool resumed() const;
    // `more`: further data follows at once, so the kernel may hold this back (MSG_MORE).
    void writeAll(const char *data, qsizetype size, int timeoutMs, bool more = false);
    // Reads up to `size` bytes once readable; 0 means the peer closed. Throws on time-out.
    qsizetype readSome(char *data, qsizetype size, int timeoutMs);
    // Waits until readable (buffered data, data or end of stream); false on time-out.
    bool waitReadable(int timeoutMs);
    // Wakes a thread blocked on this stream (server shutdown).
    void shutdown();
    // Ends our side, then reads and drops what the peer still sends (bounded by time and
    // bytes), so a last error answer is not lost to a reset.
    void lingeringClose(int timeoutMs, qsizetype maxBytes);

private:
    qsizetype receive(char *data, qsizetype size, int timeoutMs);
    // One TLS operation until it succeeds (> 0) or meets close_notify (0); waits as OpenSSL
    // asks, within the deadline. Throws `timeoutText` on time-out, and what
    // `failed(sslError, savedErrno)` makes of any other failure.
    template <typename Op, typename Failed>
    int tlsRetry(Op op, int timeoutMs, const QString &timeoutText, Failed failed);
    // The error of a failed read or write after the handshake.
    ProtocolError transferFailure(int sslError, int savedErrno) const;

    int m_fd;
    SSL *m_ssl = nullptr;
    std::shared_ptr<TlsClientContext> m_tls;
    QString m_sessionKey;
    bool m_tlsBroken = false; // no close_notify and no session kept after a failure
    bool m_answerDue = false; // a request just went out in clear: its answer is not here yet
    // Small reads go through this buffer, so a frame's header and a short payload arrive
    // with one system call instead of two polls and two receives.
    static constexpr qsizetype kBufferSize = 8192;
    std::unique_ptr<char[]> m_buffer;
    qsizetype m_bufferBegin = 0;
    qsizetype m_bufferEnd = 0;
};

// Frames: a 4-byte big-endian payload length, then the payload.
namespace FrameIO {

struct ReadLimits
{
    qint64 maxPayload = 16 * 1024 * 1024;
    int firstByteTimeoutMs = 60000; // waiting for a frame to start
    int byteTimeoutMs = 60000; // longest silence inside a frame
    int frameTimeoutMs = -1; // whole frame once started; -1 for none
};

void writeFrame(SocketStream &stream, const QByteArray &payload, int timeoutMs);
// std::nullopt when the peer closed cleanly before a new frame. Throws FrameTooLarge
// before reading any of an oversized payload, ProtocolError otherwise.
std::optional<QByteArray> readFrame(SocketStream &stream, const ReadLimits &limits);

} // namespace FrameIO
