/*
 * Holds one client's non-blocking socket: read() builds frames of a 4-byte big-endian length and a
 * payload, and send() with flush() writes each answer frame. Data goes through recv and sendmsg in
 * clear, or through an OpenSSL object whose handshake runs inside those same calls. receive() and
 * transmit() give both paths one result convention, and tlsResult records which epoll direction
 * TLS is waiting on. Bytes that arrive after a whole frame, including bytes TLS has already
 * decrypted, are kept as the carry for feedCarry(). Frames and answers of kBulkBytes or more are
 * added to the shared bulk counter while held, and releaseBulk() subtracts them.
 */
#include "rpcconnection.h"

#include "tlssocket.h"

#include <QtEndian>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstring>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Answers up to this size go out with their header in one TLS record; larger ones are
// not copied for it.
constexpr qsizetype kJoinedAnswer = 256 * 1024;

} // namespace

RpcConnection::RpcConnection(int fd, quint64 id, QString peer, QByteArray peerKey,
    std::atomic<qint64> *bulkBytes, SSL *ssl)
    : m_fd(fd)
    , m_id(id)
    , m_peer(std::move(peer))
    , m_peerKey(std::move(peerKey))
    , m_bulkBytes(bulkBytes)
    , m_ssl(ssl)
{
    session.peer = m_peer;
}

RpcConnection::~RpcConnection()
{
    // Subtracts whatever bulk the frame being read and the answer being written still hold, so the
    // shared counter does not keep a closed connection's bytes.
    releaseBulk(m_bulkIn + m_bulkOut);
    if (m_ssl) {
        SSL_free(m_ssl);
        ERR_clear_error();
    }
    ::close(m_fd);
}

bool RpcConnection::tlsPending() const
{
    return m_ssl && !SSL_is_init_finished(m_ssl);
}

bool RpcConnection::tlsResumed() const
{
    return m_ssl && SSL_is_init_finished(m_ssl) && SSL_session_reused(m_ssl) == 1;
}

void RpcConnection::closeNotify()
{
    // Only a finished handshake can send close_notify. The error queue is cleared on both sides of
    // the call, so a failing shutdown on a non-blocking socket leaves nothing for the next SSL
    // call on this thread to misread.
    if (m_ssl && SSL_is_init_finished(m_ssl)) {
        ERR_clear_error();
        SSL_shutdown(m_ssl);
        ERR_clear_error();
    }
}

void RpcConnection::dropTls()
{
    // With m_ssl null, receive() takes the clear path and flush() uses sendmsg. Zeroing m_tlsWants
    // makes watchFor() return the caller's own events again.
    SSL_free(m_ssl);
    m_ssl = nullptr;
    m_tlsWants = 0;
}

bool RpcConnection::tlsHolds() const
{
    return m_ssl && SSL_pending(m_ssl) > 0;
}

void RpcConnection::keepTlsRest()
{
    char rest[16384];
    // Runs once a frame is whole: epoll never signals bytes already decrypted inside OpenSSL, so
    // they are moved to the carry, where feedCarry() finds them.
    while (tlsHolds()) {
        const qsizetype n = receive(rest, sizeof rest);
        if (n <= 0)
            return;
        m_carry.append(rest, n);
    }
}

qsizetype RpcConnection::tlsResult(int n)
{
    if (n > 0) {
        m_tlsWants = 0;
        return n;
    }
    // SSL_get_error is only meaningful with a queue cleared before the call, which receive() and
    // transmit() both do.
    switch (SSL_get_error(m_ssl, n)) {
    case SSL_ERROR_WANT_READ:
        // A read that needs a write, or a write that needs a read, makes watchFor() wait on that
        // direction instead of the one the caller asked for.
        m_tlsWants = EPOLLIN;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        m_tlsWants = EPOLLOUT;
        return -1;
    // The peer's close_notify: a read reports it as a close.
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    default:
        // Kept for tlsFailure(). If the failure left no OpenSSL error text, a generic one is used
        // instead.
        m_tlsFailure = Tls::takeErrors();
        if (m_tlsFailure.isEmpty())
            m_tlsFailure = QStringLiteral("bağlantı kesildi");
        return -2;
    }
}

qsizetype RpcConnection::receive(char *data, qsizetype size)
{
    if (m_ssl) {
        ERR_clear_error();
        // SSL_read and SSL_write take an int, so a single call is capped at 2^30 bytes.
        return tlsResult(SSL_read(m_ssl, data, int(qMin<qsizetype>(size, 1 << 30))));
    }
    for (;;) {
        const ssize_t n = ::recv(m_fd, data, size_t(size), MSG_DONTWAIT);
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
    }
}

qsizetype RpcConnection::transmit(const char *data, qsizetype size)
{
    // Once we write, the handshake is under way, so read() must skip its clear-text peek of the
    // first byte.
    m_firstByteSeen = true; // the handshake may read from here on
    ERR_clear_error();
    const qsizetype n = tlsResult(SSL_write(m_ssl, data, int(qMin<qsizetype>(size, 1 << 30))));
    // After close_notify nothing more can be sent, so 0 becomes a write failure for flush().
    return n == 0 ? -2 : n; // the peer's close_notify ends writing too
}

void RpcConnection::releaseBulk(qint64 bytes)
{
    if (m_bulkBytes && bytes > 0)
        *m_bulkBytes -= bytes;
}

bool RpcConnection::readingBulk() const
{
    // Decided from the announced length once all four header bytes are in, so a 2 MiB frame counts
    // as bulk from its first payload byte.
    return m_headerGot == 4 && qsizetype(m_length) >= kBulkBytes;
}

void RpcConnection::growPayload(qsizetype size)
{
    const qsizetype before = m_payload.size();
    m_payload.resize(size);
    // Only the growth is counted. m_bulkIn tracks it so takeFrame() can hand it to the caller.
    if (m_bulkBytes && readingBulk()) {
        *m_bulkBytes += size - before;
        m_bulkIn += size - before;
    }
}

RpcConnection::Input RpcConnection::read(
    qint64 maxPayload, char *scratch, qsizetype scratchSize, qint64 turn)
{
    if (m_ssl && !m_firstByteSeen) {
        // Every TLS connection starts with a handshake record (22); a frame of ours in
        // clear starts with its length's high byte, 0.
        // TLS reads nothing before that byte is seen, so the peek always sees the start.
        unsigned char first = 0;
        const ssize_t n = ::recv(m_fd, &first, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0)
            return Input::Closed;
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                m_tlsWants = EPOLLIN;
                return Input::Partial;
            }
            return Input::Failed;
        }
        m_firstByteSeen = true;
        if (first != 22)
            return Input::NotTls;
    }
    // Bytes TLS has already decrypted are taken before the turn ends: epoll cannot see them.
    for (qint64 taken = 0; taken < turn || tlsHolds();) {
        char *dest = scratch;
        qsizetype room = scratchSize;
        // Direct mode skips the scratch copy. Example with 64 KiB of scratch and a 1 MiB frame:
        // the payload grows to 64 KiB, then 128, 256 and 512 KiB, then stops at the 1 MiB cap,
        // each time the room left falls below the scratch size.
        const bool direct = m_headerGot == 4 && qsizetype(m_length) - m_have >= scratchSize;
        if (direct) {
            // A long remainder goes straight into the payload, which grows with what arrives.
            if (m_payload.size() - m_have < scratchSize)
                growPayload(qMin<qsizetype>(
                    qsizetype(m_length), qMax(m_have + scratchSize, 2 * m_payload.size())));
            dest = m_payload.data() + m_have;
            room = m_payload.size() - m_have;
        }
        const qsizetype n = receive(dest, room);
        if (n > 0) {
            taken += n;
            if (direct) {
                m_have += n;
                if (m_have == qsizetype(m_length)) {
                    keepTlsRest();
                    return Input::Frame;
                }
                continue;
            }
            // feed() parses the header and copies the bytes in. Bytes past a completed frame land
            // in the carry.
            const Input r = feed(scratch, n, maxPayload);
            if (r == Input::Frame)
                keepTlsRest();
            if (r != Input::Partial)
                return r;
            continue;
        }
        if (n == 0)
            return Input::Closed;
        // -1 means the socket or TLS must wait (Partial). -2 means a failure.
        return n == -1 ? Input::Partial : Input::Failed;
    }
    // The turn is used up and TLS holds nothing: Partial, so the loop re-arms this connection and
    // the others get their turn.
    return Input::Partial;
}

RpcConnection::Input RpcConnection::feed(const char *data, qsizetype size, qint64 maxPayload)
{
    while (size > 0) {
        if (m_headerGot < 4) {
            const qsizetype take = qMin<qsizetype>(4 - m_headerGot, size);
            std::memcpy(m_header + m_headerGot, data, size_t(take));
            m_headerGot += int(take);
            data += take;
            size -= take;
            if (m_headerGot < 4)
                continue;
            // Checked from the header alone. Zero gives Empty, and a length over maxPayload gives
            // TooLarge before any payload is allocated.
            m_length = qFromBigEndian<quint32>(m_header);
            if (m_length == 0)
                return Input::Empty;
            if (qint64(m_length) > maxPayload)
                return Input::TooLarge;
            m_have = 0;
            m_payload.clear();
            continue;
        }
        const qsizetype take = qMin<qsizetype>(qsizetype(m_length) - m_have, size);
        // Same doubling rule as in read(), capped at the announced length.
        if (m_payload.size() < m_have + take)
            growPayload(qMin<qsizetype>(
                qsizetype(m_length), qMax(m_have + take, 2 * m_payload.size())));
        std::memcpy(m_payload.data() + m_have, data, size_t(take));
        m_have += take;
        data += take;
        size -= take;
        if (m_have == qsizetype(m_length)) {
            // At most one frame per call. The remainder waits in the carry for feedCarry().
            if (size > 0)
                m_carry.append(data, size);
            return Input::Frame;
        }
    }
    return Input::Partial;
}

RpcConnection::Input RpcConnection::feedCarry(qint64 maxPayload)
{
    // Moved into a local because feed() may append new leftovers to m_carry. The member is cleared
    // so it is known to be empty first.
    const QByteArray carry = std::move(m_carry);
    m_carry.clear();
    return feed(carry.constData(), carry.size(), maxPayload);
}

QByteArray RpcConnection::takeFrame(qint64 *counted)
{
    *counted = m_bulkIn;
    m_bulkIn = 0;
    QByteArray frame = std::move(m_payload);
    frame.resize(qsizetype(m_length));
    m_payload = QByteArray();
    m_headerGot = 0;
    m_length = 0;
    m_have = 0;
    return frame;
}

bool RpcConnection::send(const QByteArray &payload)
{
    qToBigEndian(quint32(payload.size()), m_outHead);
    // Any count still held for an earlier, unfinished answer is released before the new one is
    // counted.
    releaseBulk(m_bulkOut);
    m_bulkOut = 0;
    if (m_bulkBytes && payload.size() >= kBulkBytes) {
        m_bulkOut = payload.size();
        *m_bulkBytes += m_bulkOut;
    }
    // For example, a 100 KiB answer under TLS becomes one 4-plus-payload buffer, while a 1 MiB
    // answer sends its header and payload separately.
    m_outJoined = m_ssl && payload.size() <= kJoinedAnswer;
    if (m_outJoined) {
        // One record instead of a 4-byte one and another: fewer packets, one encryption.
        m_out = QByteArray(m_outHead, 4) + payload;
    } else {
        m_out = payload;
    }
    m_outSent = 0;
    // The total counts the header in both layouts, so m_outSent means the same in each.
    m_outTotal = 4 + payload.size();
    return flush();
}

bool RpcConnection::flush()
{
    while (m_ssl && m_outSent < m_outTotal) {
        const char *data;
        qsizetype size;
        if (m_outJoined) {
            data = m_out.constData() + m_outSent;
            size = m_outTotal - m_outSent;
        } else if (m_outSent < 4) {
            data = m_outHead + m_outSent;
            size = 4 - m_outSent;
        } else {
            data = m_out.constData() + (m_outSent - 4);
            size = m_outTotal - m_outSent;
        }
        const qsizetype n = transmit(data, size);
        // TLS must wait: the output stays pending and the caller arms epoll.
        if (n == -1)
            return true;
        if (n < 0)
            return false;
        m_outSent += n;
    }
    // In clear, sendmsg with two iovecs sends the header and body in one call without joining
    // them. MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE.
    while (m_outSent < m_outTotal) {
        iovec iov[2];
        int count = 0;
        // Example: with 6 bytes sent, the header is done and the body resumes at offset 2.
        const qsizetype bodySent = qMax<qsizetype>(0, m_outSent - 4);
        if (m_outSent < 4) {
            iov[count++] = { m_outHead + m_outSent, size_t(4 - m_outSent) };
        }
        if (m_out.size() > bodySent)
            iov[count++] = { const_cast<char *>(m_out.constData()) + bodySent,
                size_t(m_out.size() - bodySent) };
        msghdr message {};
        message.msg_iov = iov;
        message.msg_iovlen = size_t(count);
        const ssize_t n = ::sendmsg(m_fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            m_outSent += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
    // Whole: the answer's memory goes at once, not when the next one replaces it.
    releaseBulk(m_bulkOut);
    m_bulkOut = 0;
    m_out = QByteArray();
    m_outSent = 0;
    m_outTotal = 0;
    return true;
}

bool RpcConnection::drain(char *scratch, qsizetype scratchSize, qint64 limit)
{
    for (;;) {
        // Reads the raw socket, not TLS. m_drained adds up across calls, so the limit covers the
        // whole linger. The method returns true only when the socket is merely empty for now.
        const ssize_t n = ::recv(m_fd, scratch, size_t(scratchSize), MSG_DONTWAIT);
        if (n > 0) {
            m_drained += n;
            if (m_drained >= limit)
                return false;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}
