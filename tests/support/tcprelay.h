#pragma once

#include <QByteArray>

#include <atomic>
#include <mutex>
#include <thread>

// A TCP relay on a loopback port in front of a server, one connection after the other. It
// keeps a copy of every byte both ways (what someone on the line would see), and may put
// `prefix` before each connection's bytes to the server (a balancer's PROXY header). It
// connects to the server from the loopback address `from` (a client of another address).
class TcpRelay
{
public:
    explicit TcpRelay(quint16 target, QByteArray prefix = {}, QByteArray from = "127.0.0.1");
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    quint16 port() const { return m_port; }
    QByteArray seen();

private:
    void run();
    void pump(int client, int server);

    quint16 m_target;
    QByteArray m_prefix;
    QByteArray m_from;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    QByteArray m_seen;
    std::thread m_thread;
};
