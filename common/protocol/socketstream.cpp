/*
 * Carries the framed protocol over one non-blocking TCP socket, either in clear or through
 * OpenSSL. connectTo resolves the host and connects to the first address that answers, and
 * startTls can then run the handshake on that socket. After that, writeAll and readSome move
 * bytes, each bounded by a deadline that is waited out with poll; TLS operations are retried
 * through tlsRetry. readSome serves small reads from an internal buffer, and m_answerDue makes the
 * first read after a request wait before trying. FrameIO on top writes and reads frames made of a
 * 4-byte big-endian length followed by the payload, enforcing the caller's size and time limits.
 */
#include "socketstream.h"

#include "largebuffer.h"
#include "tlsclient.h"
#include "wireerror.h"

#include <QDeadlineTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The causes a user meets when the server is away, in Turkish; the rest keep the system's
// own words so support can still read them.
QString connectCause(int code)
{
    // Turns the errno of a failed connect or transfer into text for the user; tlsCause also uses
    // it for SSL_ERROR_SYSCALL.
    switch (code) {
    case ECONNREFUSED: return QStringLiteral("bağlantı reddedildi");
    case ETIMEDOUT: return QStringLiteral("zaman aşımı");
    case EHOSTUNREACH: return QStringLiteral("sunucuya ulaşılamıyor");
    case ENETUNREACH: return QStringLiteral("ağa ulaşılamıyor");
    case ECONNRESET: return QStringLiteral("bağlantı sıfırlandı");
    case ENETDOWN: return QStringLiteral("ağ bağlantısı yok");
    default: return systemError(code);
    }
}

// Why the server's certificate was refused: the causes a user meets in Turkish, the rest
// in OpenSSL's words.
QString certificateCause(long verify)
{
    switch (verify) {
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        return QStringLiteral("güvenilen bir sertifika makamınca imzalanmamış");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("bu sunucu adına düzenlenmemiş");
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return QStringLiteral("süresi dolmuş");
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("henüz geçerli değil");
    default:
        // Any other verification code keeps OpenSSL's own description.
        return QString::fromLatin1(X509_verify_cert_error_string(verify));
    }
}

// Polls for `events`; returns false on time-out. Restarts after signals. `revents`, when
// given, receives what poll reported.
bool pollFor(int fd, short events, int timeoutMs, short *revents = nullptr)
{
    // A negative time-out waits without limit. Otherwise the deadline is fixed once, so a restart
    // after EINTR waits only for what is left, not for the full time again.
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    for (;;) {
        pollfd p { fd, events, 0 };
        const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
        const int n = ::poll(&p, 1, int(left));
        if (n > 0) {
            // A positive result may also mean POLLERR or POLLHUP; callers that care about those
            // read revents.
            if (revents)
                *revents = p.revents;
            return true;
        }
        if (n == 0)
            return false;
        // A poll failure other than a signal is thrown with the system's text.
        if (errno != EINTR)
            throw ProtocolError(systemError(errno));
    }
}

} // namespace

SocketStream::SocketStream(int fd)
    : m_fd(fd)
{
    // TCP_NODELAY sends small frames at once instead of holding them to merge with later data. The
    // setsockopt result is not checked.
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

SocketStream::~SocketStream()
{
    if (m_ssl) {
        // After a time-out or failure the TLS state is unusable, so no close_notify is attempted
        // then.
        if (!m_tlsBroken) {
            // close_notify also marks the session as cleanly ended, so its ticket stays
            // resumable.
            ERR_clear_error();
            SSL_shutdown(m_ssl);
        }
        SSL_free(m_ssl);
        // Clears whatever the teardown left on the thread's OpenSSL error queue.
        ERR_clear_error();
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// Why a TLS operation failed: OpenSSL's reasons, else the system's, else `closedText`.
QString tlsCause(int sslError, int savedErrno, const QString &closedText)
{
    // Prefers OpenSSL's queued reasons. Failing those, a SYSCALL error with a saved errno is
    // translated, and a close with neither gives closedText.
    QString why = Tls::takeErrors();
    if (why.isEmpty())
        why = sslError == SSL_ERROR_SYSCALL && savedErrno != 0 ? connectCause(savedErrno)
                                                               : closedText;
    return why;
}

} // namespace

template <typename Op, typename Failed>
int SocketStream::tlsRetry(Op op, int timeoutMs, const QString &timeoutText, Failed failed)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    for (;;) {
        // The queue is cleared before each call because SSL_get_error also consults it, and a
        // stale entry would change the verdict.
        ERR_clear_error();
        const int n = op();
        if (n > 0)
            return n;
        const int error = SSL_get_error(m_ssl, n);
        // A clean TLS close returns 0, the same end-of-stream value that a plain recv gives.
        if (error == SSL_ERROR_ZERO_RETURN)
            return 0;
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
            // OpenSSL says which direction it is waiting for, and for a write that can be reading.
            // The same deadline covers every retry, and left == 0 means it has already passed.
            if (left != 0
                && pollFor(m_fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, int(left)))
                continue;
            // Any time-out or failure marks the session broken, so the destructor skips
            // close_notify.
            m_tlsBroken = true;
            throw ProtocolError(timeoutText);
        }
        // errno is saved before `failed` runs, since the calls it makes may overwrite it.
        const int saved = errno;
        m_tlsBroken = true;
        throw failed(error, saved);
    }
}

ProtocolError SocketStream::transferFailure(int sslError, int savedErrno) const
{
    return ProtocolError(QStringLiteral("Güvenli bağlantı hatası: %1")
                             .arg(tlsCause(sslError, savedErrno,
                                      QStringLiteral("bağlantı kapandı"))));
}

void SocketStream::startTls(std::shared_ptr<TlsClientContext> context, const QString &peerName,
    const QString &sessionKey, int timeoutMs)
{
    // The handshake and all later TLS transfers are driven through poll, so the socket has to be
    // non-blocking.
    const int flags = ::fcntl(m_fd, F_GETFL);
    ::fcntl(m_fd, F_SETFL, flags | O_NONBLOCK);
    m_sessionKey = sessionKey;
    // The session key goes to the context along with the new connection; resumed() later reports
    // whether a stored session was reused.
    m_ssl = context->newConnection(m_fd, peerName, m_sessionKey);
    m_tls = std::move(context);
    const auto failed = [&](int error, int saved) {
        const long verify = SSL_get_verify_result(m_ssl);
        // A failed certificate check is reported ahead of the handshake error that follows from
        // it.
        if (verify != X509_V_OK) {
            ERR_clear_error();
            return ProtocolError(QStringLiteral("Sunucunun sertifikası doğrulanamadı (%1): %2")
                                     .arg(peerName, certificateCause(verify)));
        }
        // This reason on the handshake is reported as a peer that does not speak TLS.
        const bool clearPeer = ERR_GET_REASON(ERR_peek_error()) == SSL_R_WRONG_VERSION_NUMBER;
        const QString why = clearPeer
            ? (ERR_clear_error(), QStringLiteral("sunucu şifreli bağlantı (TLS) kullanmıyor"))
            : tlsCause(error, saved, QStringLiteral("sunucu bağlantıyı kapattı"));
        return ProtocolError(
            QStringLiteral("Güvenli bağlantı kurulamadı (%1): %2").arg(peerName, why));
    };
    const QString timedOut
        = QStringLiteral("Güvenli bağlantı kurulamadı (%1): zaman aşımı").arg(peerName);
    // A handshake closed by the peer returns 0 from tlsRetry and is reported as a failure too.
    if (tlsRetry([&] { return SSL_connect(m_ssl); }, timeoutMs, timedOut, failed) == 0) {
        m_tlsBroken = true;
        throw failed(SSL_ERROR_ZERO_RETURN, 0);
    }
}

bool SocketStream::resumed() const
{
    return m_ssl && SSL_session_reused(m_ssl) == 1;
}

std::unique_ptr<SocketStream> SocketStream::connectTo(
    const QString &host, quint16 port, int timeoutMs)
{
    addrinfo hints {};
    // AF_UNSPEC lets the resolver return both IPv6 and IPv4 addresses; they are tried in the order
    // returned.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int rc = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
    if (rc != 0)
        throw ProtocolError(QStringLiteral("Sunucu adı çözülemedi (%1): %2")
                                .arg(host, QString::fromLocal8Bit(::gai_strerror(rc))));
    QString lastError; // formatted only for an address that failed
    std::unique_ptr<SocketStream> result;
    // The loop stops at the first address that connects. Each address gets the full timeoutMs, so
    // n silent addresses can take up to n times that.
    for (addrinfo *a = found; a && !result; a = a->ai_next) {
        // Non-blocking for good: every read and write waits through poll with its deadline.
        const int fd = ::socket(
            a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            lastError = QStringLiteral("Bağlantı açılamadı: %1").arg(systemError(errno));
            continue;
        }
        int err = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            // A non-blocking connect reports EINPROGRESS. Writability within the time-out then
            // decides the result, and a time-out counts as ETIMEDOUT.
            if (err == EINPROGRESS) {
                short revents = 0;
                if (!pollFor(fd, POLLOUT, timeoutMs, &revents)) {
                    err = ETIMEDOUT;
                } else if (!(revents & (POLLERR | POLLHUP))) {
                    err = 0;
                } else {
                    // Only a failed connect needs its error asked for.
                    socklen_t len = sizeof err;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
        }
        if (err != 0) {
            // The failing socket is closed and its text kept; when all addresses fail, only the
            // last address's error is thrown.
            lastError = QStringLiteral("Sunucuya bağlanılamadı (%1:%2): %3")
                            .arg(host)
                            .arg(port)
                            .arg(connectCause(err));
            ::close(fd);
            continue;
        }
        result = std::make_unique<SocketStream>(fd);
    }
    ::freeaddrinfo(found);
    // An empty lastError means no address was tried at all.
    if (!result)
        throw ProtocolError(lastError.isEmpty()
                ? QStringLiteral("Sunucu adı çözülemedi (%1): adres yok").arg(host)
                : lastError);
    return result;
}

void SocketStream::writeAll(const char *data, qsizetype size, int timeoutMs, bool more)
{
    if (m_ssl) {
        // The deadline covers the whole write, as in clear.
        QDeadlineTimer deadline(
            timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
        while (size > 0) {
            // At least 1 ms is passed, so a deadline that has just run out still allows one short
            // wait and is never taken as 0 or as the -1 of no limit.
            const qint64 left = deadline.isForever() ? -1 : qMax<qint64>(1, deadline.remainingTime());
            // SSL_write takes an int length, so at most 2^30 bytes go per call.
            const int chunk = int(qMin<qsizetype>(size, 1 << 30));
            const int n = tlsRetry([&] { return SSL_write(m_ssl, data, chunk); }, int(left),
                QStringLiteral("Sunucuya yazılamadı: zaman aşımı"),
                [this](int error, int saved) { return transferFailure(error, saved); });
            // A clean TLS close in the middle of a write leaves bytes unsent and is thrown.
            if (n == 0) {
                m_tlsBroken = true;
                throw ProtocolError(QStringLiteral("Sunucu bağlantıyı kapattı"));
            }
            data += n;
            size -= n;
        }
        return;
    }
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. MSG_MORE, when another piece follows,
    // lets the kernel join this data with the next send.
    const int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    while (size > 0) {
        const ssize_t n = ::send(m_fd, data, size_t(size), flags);
        if (n > 0) {
            data += n;
            size -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
            // Only the remainder of the one deadline is waited, so many partial sends cannot add
            // up beyond timeoutMs.
            if (left == 0 || !pollFor(m_fd, POLLOUT, int(left)))
                throw ProtocolError(QStringLiteral("Sunucuya yazılamadı: zaman aşımı"));
            continue;
        }
        throw ProtocolError(systemError(errno));
    }
    // After the last piece of a request, the next receive waits before reading. The TLS path
    // returns earlier and leaves this flag unchanged.
    m_answerDue = !more;
}

qsizetype SocketStream::receive(char *data, qsizetype size, int timeoutMs)
{
    // SSL_read returns decrypted bytes that OpenSSL already holds before it touches the socket.
    if (m_ssl)
        return tlsRetry(
            [&] { return SSL_read(m_ssl, data, int(qMin<qsizetype>(size, 1 << 30))); },
            timeoutMs, QStringLiteral("Sunucudan yanıt alınamadı: zaman aşımı"),
            [this](int error, int saved) { return transferFailure(error, saved); });
    // Right after a request the answer cannot be there yet: wait first. Otherwise try
    // first: on a busy connection the data is usually there, and a poll costs a call.
    if (m_answerDue) {
        m_answerDue = false;
        if (!pollFor(m_fd, POLLIN, timeoutMs))
            throw ProtocolError(QStringLiteral("Sunucudan yanıt alınamadı: zaman aşımı"));
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, size_t(size), MSG_DONTWAIT);
        // recv returns 0 when the peer has closed, and that 0 is passed up as end of stream.
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw ProtocolError(systemError(errno));
        // Each retry waits the full timeoutMs again, so the limit bounds silence rather than the
        // whole read.
        if (!pollFor(m_fd, POLLIN, timeoutMs))
            throw ProtocolError(QStringLiteral("Sunucudan yanıt alınamadı: zaman aşımı"));
    }
}

qsizetype SocketStream::readSome(char *data, qsizetype size, int timeoutMs)
{
    if (size <= 0)
        return 0;
    if (m_bufferBegin == m_bufferEnd) {
        // Reads at least as large as the buffer go straight into the caller's memory, which saves
        // a copy.
        if (size >= kBufferSize)
            return receive(data, size, timeoutMs);
        // The buffer is allocated on the first buffered read and reused after that.
        if (!m_buffer)
            m_buffer = std::make_unique<char[]>(size_t(kBufferSize));
        m_bufferBegin = 0;
        m_bufferEnd = receive(m_buffer.get(), kBufferSize, timeoutMs);
        // At end of stream nothing is buffered, and 0 is returned.
        if (m_bufferEnd == 0)
            return 0;
    }
    // Hands out at most what the buffer holds and leaves the rest of the request for later calls,
    // so callers must loop.
    const qsizetype n = qMin(size, m_bufferEnd - m_bufferBegin);
    std::memcpy(data, m_buffer.get() + m_bufferBegin, size_t(n));
    m_bufferBegin += n;
    return n;
}

bool SocketStream::waitReadable(int timeoutMs)
{
    // Bytes in the internal buffer or decrypted inside OpenSSL are invisible to poll on the
    // socket, so both are checked first.
    return m_bufferBegin != m_bufferEnd || (m_ssl && SSL_pending(m_ssl) > 0)
        || pollFor(m_fd, POLLIN, timeoutMs);
}

// Ends both directions without closing the descriptor, which the destructor still closes.
void SocketStream::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

void SocketStream::lingeringClose(int timeoutMs, qsizetype maxBytes)
{
    // close_notify is sent once, and the session is then marked broken so the destructor does not
    // send another.
    if (m_ssl && !m_tlsBroken) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
        m_tlsBroken = true; // the rest is read in clear and dropped
    }
    ::shutdown(m_fd, SHUT_WR);
    // Shutting only the write side tells the peer no more is coming while its data can still be
    // read. Draining up to maxBytes or the time-out before the descriptor is closed avoids closing
    // with unread data, which TCP answers with a reset.
    QDeadlineTimer deadline(timeoutMs);
    char sink[16384];
    qsizetype dropped = 0;
    while (dropped < maxBytes && !deadline.hasExpired()) {
        if (!pollFor(m_fd, POLLIN, int(deadline.remainingTime())))
            break;
        const ssize_t n = ::recv(m_fd, sink, sizeof sink, MSG_DONTWAIT);
        // Stops at end of stream (0) or a real error; EINTR and EAGAIN only wait again.
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN)))
            break;
        dropped += qMax<ssize_t>(n, 0);
    }
}

namespace FrameIO {

void writeFrame(SocketStream &stream, const QByteArray &payload, int timeoutMs)
{
    char header[4];
    // The length counts payload bytes only: a 100-byte payload gives the header 00 00 00 64 and a
    // 104-byte frame.
    qToBigEndian(quint32(payload.size()), header);
    // Above 64 KiB, the header is sent with MSG_MORE and the payload in a second call, both under
    // one shared deadline.
    if (payload.size() > 64 * 1024) {
        // Copying a large answer behind its header would cost more than a second send.
        QDeadlineTimer deadline(
            timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
        stream.writeAll(header, 4, timeoutMs, true);
        const qint64 left = deadline.isForever() ? -1 : qMax<qint64>(1, deadline.remainingTime());
        stream.writeAll(payload.constData(), payload.size(), int(left));
        return;
    }
    QByteArray frame;
    frame.reserve(4 + payload.size());
    frame.append(header, 4);
    frame.append(payload);
    stream.writeAll(frame.constData(), frame.size(), timeoutMs);
}

std::optional<QByteArray> readFrame(SocketStream &stream, const ReadLimits &limits)
{
    char header[4];
    qsizetype got = 0;
    QDeadlineTimer frameDeadline(QDeadlineTimer::Forever);
    // Before the first header byte the wait is firstByteTimeoutMs, the idle time between frames.
    // After that it is byteTimeoutMs, cut down to what is left of the frame deadline.
    auto wait = [&](bool started) {
        int t = started ? limits.byteTimeoutMs : limits.firstByteTimeoutMs;
        if (started && !frameDeadline.isForever()) {
            const qint64 left = frameDeadline.remainingTime();
            if (t < 0 || left < t)
                t = int(left);
        }
        return t;
    };
    while (got < 4) {
        const qsizetype n = stream.readSome(header + got, 4 - got, wait(got > 0));
        if (n == 0) {
            // A close before any header byte is a normal end and gives nothing; a close after some
            // bytes is a broken frame.
            if (got == 0)
                return std::nullopt;
            throw ProtocolError(QStringLiteral("Bağlantı bir ileti ortasında kapandı"));
        }
        // The frame deadline starts with the first bytes received, so the idle wait before a frame
        // does not count against it.
        if (got == 0 && limits.frameTimeoutMs >= 0)
            frameDeadline = QDeadlineTimer(limits.frameTimeoutMs);
        got += n;
    }
    const quint32 length = qFromBigEndian<quint32>(header);
    // Zero lengths are refused, and the announced length is checked against maxPayload before any
    // memory is allocated.
    if (length == 0)
        throw ProtocolError(QStringLiteral("Empty frame"));
    if (qint64(length) > limits.maxPayload)
        throw FrameTooLarge(QStringLiteral("Frame of %1 bytes exceeds the limit of %2 bytes")
                                .arg(length)
                                .arg(limits.maxPayload));
    // Grow with what actually arrives, never by the announced size alone: by doubling, and
    // to the whole frame once an eighth of it is here, so a large answer is not copied
    // from buffer to buffer all the way up.
    QByteArray payload;
    qsizetype have = 0;
    while (have < qsizetype(length)) {
        // For a 1,000,000-byte frame the steps are 65,536 and 65,536. At 131,072 bytes, past the
        // eighth of 125,000, the remaining 868,928 come in one step.
        const qsizetype step = have >= qsizetype(length) / 8
            ? qsizetype(length) - have
            : qMin<qsizetype>(qsizetype(length) - have, qMax<qsizetype>(64 * 1024, have));
        // The array is enlarged only when the next step does not fit, so short reads fill the
        // current size without reallocating.
        if (payload.size() < have + step) {
            payload.resize(have + step);
            LargeBuffer::adviseHugePages(payload.data(), payload.size());
        }
        const qsizetype n = stream.readSome(payload.data() + have, step, wait(true));
        if (n == 0)
            throw ProtocolError(QStringLiteral("Bağlantı bir ileti ortasında kapandı"));
        have += n;
    }
    // Each step ends at most at the announced length, so here have equals it and the size stays
    // exactly the payload's.
    payload.resize(have);
    return payload;
}

} // namespace FrameIO
