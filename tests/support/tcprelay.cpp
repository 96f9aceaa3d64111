/*
 * Forwards TCP connections from a loopback listening port to a target port on a background thread,
 * one connection at a time, and records every byte that passes either way. The constructor binds
 * to port 0, reads back the port the kernel picked, and starts run(); run() accepts a client,
 * connects to the target from m_from, sends the prefix and hands both sockets to pump(). Both
 * loops poll in 50 ms steps and check m_stop, so the destructor's join returns soon after it sets
 * the flag. seen() returns a copy of the shared buffer taken under m_mutex, while pump() appends
 * to it.
 */
#include "tcprelay.h"

#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

TcpRelay::TcpRelay(quint16 target, QByteArray prefix, QByteArray from)
    : m_target(target), m_prefix(std::move(prefix)), m_from(std::move(from))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    ::bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::listen(m_listen, 16);
    ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &length);
    // getsockname gives the port the kernel assigned to the port-0 bind; it is kept in host order
    // for port().
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

QByteArray TcpRelay::seen()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

void TcpRelay::run()
{
    while (!m_stop) {
        pollfd p {m_listen, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int client = ::accept(m_listen, nullptr, nullptr);
        const int server = Loopback::connectFrom(m_from.constData(), m_target);
        // A connection is relayed only when both sockets opened and the whole prefix was sent; an
        // empty prefix sends zero bytes and so passes, and a refused connection is dropped and the
        // next client accepted.
        if (client >= 0 && server >= 0
            && ::send(server, m_prefix.constData(), size_t(m_prefix.size()), MSG_NOSIGNAL)
                   == m_prefix.size())
            pump(client, server);
        ::close(client);
        ::close(server);
    }
}

void TcpRelay::pump(int client, int server)
{
    char buffer[65536];
    while (!m_stop) {
        pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(p, 2, 50) <= 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (!p[i].revents)
                continue;
            const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
            // Either side closing or failing ends this connection; run() then closes both sockets
            // and goes back to accepting.
            if (n <= 0)
                return;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_seen.append(buffer, int(n));
            }
            // Bytes from the client (index 0) go to the server and bytes from the server back to
            // the client; they are recorded before sending, so a failed send still leaves them in
            // m_seen.
            if (::send(i == 0 ? server : client, buffer, size_t(n), MSG_NOSIGNAL) != n)
                return;
        }
    }
}
