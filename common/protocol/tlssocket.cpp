/*
 * Adapts a plain socket descriptor into an OpenSSL BIO: a BIO method built once sends and receives
 * without blocking and marks would-block results as retries, so SSL calls report want-read or
 * want-write and the caller does its own waiting with its own time-outs. The Tls helpers gather
 * queued OpenSSL errors, tell addresses from names and attach the BIO to an SSL.
 */
#include "tlssocket.h"

#include <QHostAddress>
#include <QStringList>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cerrno>
#include <cstdint>
#include <sys/socket.h>

namespace {

int socketOf(BIO *bio)
{
    // The descriptor is kept in the BIO's data pointer itself, not in memory it points to, so
    // there is nothing to free when the BIO goes.
    return int(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

bool retryable(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int bioWrite(BIO *bio, const char *data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::send(socketOf(bio), data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && retryable(errno))
        BIO_set_retry_write(bio);
    return int(n);
}

int bioRead(BIO *bio, char *data, int size)
{
    BIO_clear_retry_flags(bio);
    const ssize_t n = ::recv(socketOf(bio), data, size_t(size), MSG_DONTWAIT);
    if (n < 0 && retryable(errno))
        BIO_set_retry_read(bio);
    // A zero-byte result for a non-empty buffer is the peer's orderly close; the flag lets
    // BIO_CTRL_EOF answer true afterwards.
    if (n == 0 && size > 0)
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF); // an end, not an error
    return int(n);
}

long bioControl(BIO *bio, int command, long, void *)
{
    switch (command) {
    case BIO_CTRL_FLUSH:
        return 1;
    case BIO_CTRL_EOF:
        return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0;
    default:
        // Every other control reports 0, which OpenSSL takes as unsupported.
        return 0;
    }
}

int bioCreate(BIO *)
{
    return 1;
}

BIO_METHOD *socketMethod()
{
    static BIO_METHOD *method = [] {
        BIO_METHOD *m = BIO_meth_new(
            BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "telvin socket");
        BIO_meth_set_write(m, bioWrite);
        BIO_meth_set_read(m, bioRead);
        BIO_meth_set_ctrl(m, bioControl);
        BIO_meth_set_create(m, bioCreate);
        return m;
    }();
    return method;
}

} // namespace

namespace Tls {

QString takeErrors()
{
    QStringList reasons;
    while (const unsigned long e = ERR_get_error()) {
        char text[256];
        ERR_error_string_n(e, text, sizeof text);
        const char *reason = ERR_reason_error_string(e);
        reasons << QString::fromLatin1(reason ? reason : text);
    }
    // One failure often queues the same reason several times; repeats are collapsed.
    reasons.removeDuplicates();
    return reasons.join(QStringLiteral("; "));
}

bool isAddress(const QString &name)
{
    QHostAddress address;
    return address.setAddress(name);
}

void attach(SSL *ssl, int fd)
{
    BIO *bio = BIO_new(socketMethod());
    // Stored the same way socketOf reads it back: the integer inside the pointer.
    BIO_set_data(bio, reinterpret_cast<void *>(intptr_t(fd)));
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl, bio, bio);
}

} // namespace Tls
