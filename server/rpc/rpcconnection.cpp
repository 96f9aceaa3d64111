#include "rpcconnection.h"

#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

RpcConnection::RpcConnection(
    int fd, quint64 id, QString peer, QByteArray peerKey, std::atomic<qint64> *bulkBytes)
    : m_fd(fd)
    , m_id(id)
    , m_peer(std::move(peer))
    , m_peerKey(std::move(peerKey))
    , m_bulkBytes(bulkBytes)
{
    session.peer = m_peer;
}

RpcConnection::~RpcConnection()
{
    releaseBulk(m_bulkIn + m_bulkOut);
    ::close(m_fd);
}

void RpcConnection::releaseBulk(qint64 bytes)
{
    if (m_bulkBytes && bytes > 0)
        *m_bulkBytes -= bytes;
}

bool RpcConnection::readingBulk() const
{
    return m_headerGot == 4 && qsizetype(m_length) >= kBulkBytes;
}

void RpcConnection::growPayload(qsizetype size)
{
    const qsizetype before = m_payload.size();
    m_payload.resize(size);
    if (m_bulkBytes && readingBulk()) {
        *m_bulkBytes += size - before;
        m_bulkIn += size - before;
    }
}

RpcConnection::Input RpcConnection::read(
    qint64 maxPayload, char *scratch, qsizetype scratchSize, qint64 turn)
{
    for (qint64 taken = 0; taken < turn;) {
        char *dest = scratch;
        qsizetype room = scratchSize;
        const bool direct = m_headerGot == 4 && qsizetype(m_length) - m_have >= scratchSize;
        if (direct) {
            // A long remainder goes straight into the payload, which grows with what arrives.
            if (m_payload.size() - m_have < scratchSize)
                growPayload(qMin<qsizetype>(
                    qsizetype(m_length), qMax(m_have + scratchSize, 2 * m_payload.size())));
            dest = m_payload.data() + m_have;
            room = m_payload.size() - m_have;
        }
        const ssize_t n = ::recv(m_fd, dest, size_t(room), MSG_DONTWAIT);
        if (n > 0) {
            taken += n;
            if (direct) {
                m_have += n;
                if (m_have == qsizetype(m_length))
                    return Input::Frame;
                continue;
            }
            const Input r = feed(scratch, n, maxPayload);
            if (r != Input::Partial)
                return r;
            continue;
        }
        if (n == 0)
            return Input::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Input::Partial;
        return Input::Failed;
    }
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
        if (m_payload.size() < m_have + take)
            growPayload(qMin<qsizetype>(
                qsizetype(m_length), qMax(m_have + take, 2 * m_payload.size())));
        std::memcpy(m_payload.data() + m_have, data, size_t(take));
        m_have += take;
        data += take;
        size -= take;
        if (m_have == qsizetype(m_length)) {
            if (size > 0)
                m_carry.append(data, size);
            return Input::Frame;
        }
    }
    return Input::Partial;
}

RpcConnection::Input RpcConnection::feedCarry(qint64 maxPayload)
{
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
    releaseBulk(m_bulkOut);
    m_bulkOut = 0;
    if (m_bulkBytes && payload.size() >= kBulkBytes) {
        m_bulkOut = payload.size();
        *m_bulkBytes += m_bulkOut;
    }
    m_out = payload;
    m_outSent = 0;
    m_outTotal = 4 + payload.size();
    return flush();
}

bool RpcConnection::flush()
{
    while (m_outSent < m_outTotal) {
        iovec iov[2];
        int count = 0;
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
