#pragma once

#include "connectionsession.h"

#include <QByteArray>
#include <QString>

#include <atomic>

typedef struct ssl_st SSL;

// One client's connection as the event loop keeps it: a non-blocking socket, the frame
// being assembled and the answer being written. Only the loop's leader touches it, except
// while `Busy`, when exactly one worker owns it until it hands it back.
class RpcConnection
{
public:
    enum class State {
        Waiting, // accepted over a limit, waiting a moment for a slot
        Handshake, // admitted, waiting for the opening frame
        Idle, // between calls
        Reading, // inside a call frame
        Busy, // a worker runs the call
        Writing, // the answer waits for the peer to take it
        Closing, // an error frame is on its way, then the connection ends
        Draining, // our side is shut; what the peer still sends is dropped
    };

    // Outcome of reading what the socket holds.
    // NotTls: a TLS connection whose peer opened in clear.
    enum class Input { Partial, Frame, Closed, Empty, TooLarge, Failed, NotTls };

    // Bytes of requests and answers of a megabyte or more are counted in `bulkBytes`
    // while this connection holds them (null: not counted). With `ssl` (owned from here
    // on) everything goes through TLS, whose handshake runs inside the first read() or
    // send().
    RpcConnection(int fd, quint64 id, QString peer, QByteArray peerKey,
        std::atomic<qint64> *bulkBytes = nullptr, SSL *ssl = nullptr);
    ~RpcConnection();
    RpcConnection(const RpcConnection &) = delete;
    RpcConnection &operator=(const RpcConnection &) = delete;

    int fd() const { return m_fd; }
    quint64 id() const { return m_id; }
    const QString &peer() const { return m_peer; }
    const QByteArray &peerKey() const { return m_peerKey; }

    // Reads until the socket is empty, a frame is whole, the peer closed or `turn` bytes
    // came (then Partial, so a fast sender of a large frame takes turns with the others).
    // A frame over `maxPayload` is refused from its header, before anything is allocated.
    Input read(qint64 maxPayload, char *scratch, qsizetype scratchSize, qint64 turn);
    bool frameStarted() const { return m_headerGot > 0; }
    quint32 announcedLength() const { return m_length; }
    // The header read so far is a TLS record's (a TLS client on a port in clear).
    bool headerLooksLikeTls() const { return m_headerGot >= 2 && m_header[0] == 22 && m_header[1] == 3; }
    // After Input::Frame; the next frame starts empty. `counted`: the bytes of it still
    // counted as bulk, for the taker to release with releaseBulk() once done with it.
    QByteArray takeFrame(qint64 *counted);
    void releaseBulk(qint64 bytes);
    bool readingBulk() const; // inside a frame of a megabyte or more
    bool hasCarry() const { return !m_carry.isEmpty(); }
    // Feeds bytes read past the last frame as if they had just arrived.
    Input feedCarry(qint64 maxPayload);

    // Queues a whole frame and writes what the socket takes now; false on a write error.
    bool send(const QByteArray &payload);
    // Writes more of the queued output; false on a write error.
    bool flush();
    bool outputPending() const { return m_outSent < m_outTotal; }

    // Reads and drops input; false once the peer closed, failed or sent `limit` bytes.
    bool drain(char *scratch, qsizetype scratchSize, qint64 limit);

    bool encrypted() const { return m_ssl != nullptr; }
    bool tlsPending() const; // the TLS handshake has not finished
    bool tlsResumed() const; // the finished handshake resumed an earlier session
    QString tlsFailure() const { return m_tlsFailure; } // why TLS failed, for the log
    // The events to wait for next: TLS may need to write while reading (or read while
    // writing); otherwise `wanted`.
    quint32 watchFor(quint32 wanted) const { return m_tlsWants ? m_tlsWants : wanted; }
    // Says goodbye in TLS (close_notify) before our side is shut; no-op in clear.
    void closeNotify();
    // After Input::NotTls: goes on in clear, so the peer can be told why it is refused.
    void dropTls();

    // Atomic: a worker hands an answered connection straight back to epoll, while the
    // loop's deadline sweep may be looking at it.
    std::atomic<State> state { State::Handshake };
    // Who the connection signed in as; touched by whoever owns the connection at the time.
    ConnectionSession session;
    bool open = false; // handshake answered
    std::atomic<qint64> deadline { 0 }; // steady ms; 0 for none
    bool counted = false; // holds a slot of the connection limits
    bool handshakeAllowed = false; // its TLS handshake was within its address's budget
    bool watched = false; // in the loop's epoll set (by its owner of the moment)

private:
    Input feed(const char *data, qsizetype size, qint64 maxPayload);
    void growPayload(qsizetype size);
    // Bytes read, 0 when the peer closed, -1 to wait for the socket, -2 on failure.
    qsizetype receive(char *data, qsizetype size);
    qsizetype transmit(const char *data, qsizetype size); // the same for writing
    qsizetype tlsResult(int n); // an SSL_read or SSL_write result in receive()'s terms
    bool tlsHolds() const; // decrypted bytes wait inside TLS, unseen by epoll
    void keepTlsRest(); // moves them behind a whole frame, as the carry

    int m_fd;
    quint64 m_id;
    QString m_peer;
    QByteArray m_peerKey;
    char m_header[4] {};
    int m_headerGot = 0;
    quint32 m_length = 0;
    QByteArray m_payload;
    qsizetype m_have = 0;
    QByteArray m_carry; // bytes that came after a whole frame
    char m_outHead[4] {};
    QByteArray m_out; // the payload of the frame being written
    qsizetype m_outSent = 0; // counting the 4 header bytes
    qsizetype m_outTotal = 0;
    qint64 m_drained = 0;
    std::atomic<qint64> *m_bulkBytes;
    qint64 m_bulkIn = 0; // counted for the frame being read
    qint64 m_bulkOut = 0; // counted for the answer being written
    SSL *m_ssl = nullptr;
    quint32 m_tlsWants = 0; // EPOLLIN or EPOLLOUT when TLS waits for the other direction
    bool m_outJoined = false; // the header sits in m_out, in front of the payload
    bool m_firstByteSeen = false;
    QString m_tlsFailure;
};

// Requests from this size on are bulk: counted, and run on the bulk workers.
inline constexpr qsizetype kBulkBytes = 1024 * 1024;
