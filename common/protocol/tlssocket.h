#pragma once

#include <QString>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

// What the client's and the server's TLS share.
namespace Tls {

// The reasons OpenSSL queued on this thread, in one line; empties the queue.
QString takeErrors();
// "127.0.0.1" and "::1" are checked against a certificate's IP addresses, names against
// its DNS names.
bool isAddress(const QString &name);
// Lets `ssl` read and write the socket `fd` (which it does not own). Writes never raise
// SIGPIPE, so a peer that went away is an error, not the end of the process.
void attach(SSL *ssl, int fd);

} // namespace Tls
