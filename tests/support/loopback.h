#pragma once

#include <QtGlobal>

// Loopback sockets for tests and benchmarks.
namespace Loopback {

// A port nobody listens on at the moment of asking.
quint16 freePort();
// A blocking TCP connection to 127.0.0.1:port from the loopback address `from` (another
// peer address for the server's per-address limits), optionally with a small receive
// buffer (a reader that cannot take an answer quickly). -1 when it cannot connect.
int connectFrom(const char *from, quint16 port, int receiveBuffer = 0);

} // namespace Loopback
