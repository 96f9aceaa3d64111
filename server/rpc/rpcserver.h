#pragma once

#include "callpool.h"
#include "proxyheader.h"

#include <QHostAddress>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <pthread.h>
#include <thread>

class MethodRegistry;
class RpcLoop;
class TlsServerContext;

struct RpcServerOptions
{
    // Open connections at once; 0: from the process's file-descriptor limit.
    int maxConnections = 0;
    // Open connections of one peer address, so one address cannot take everyone's slots.
    int maxPerAddress = 256;
    int handshakeTimeoutMs = 5000; // from accept to a whole opening frame
    int idleTimeoutMs = 120000; // silence between calls
    int frameTimeoutMs = 30000; // to receive one whole frame once started
    int writeTimeoutMs = 60000; // for the client to take one whole answer
    qint64 maxRequestBytes = 16 * 1024 * 1024; // larger requests close the connection
    // Calls that run at once; frames are read and written by the event loop, so a call
    // never waits on a peer. 0: twice the cores, at least 4. The pool holds one thread more,
    // which runs the loop. Calls with a request of a megabyte or more run on half as many
    // threads of their own, at a lower priority.
    int workerThreads = 0;
    // With a context every connection speaks TLS (the handshake counts against the
    // handshake time-out); without one the wire is in clear.
    std::shared_ptr<TlsServerContext> tls;
    // Full TLS handshakes one peer address may start per second, and at once after a quiet
    // spell (a resumed one is given back). A full handshake costs the server far more than
    // the peer, so past this the address's new connections wait unread for their turn (or
    // the handshake time-out). 0: no limit.
    int tlsHandshakesPerSecond = 64;
    // PROXY protocol v2: every connection starts with a balancer's header naming the client,
    // accepted only from `trustedProxies`; connections from other addresses are refused.
    bool proxyProtocol = false;
    ProxyHeader::Subnets trustedProxies;
    // Count the processor time spent running the loop (loopCpuSeconds()). It costs two
    // reads of a thread's clock, system calls, each time the loop changes threads, which
    // is about once per call: for benchmarks.
    bool measureLoopCpu = false;
    // Refusals and dropped peers, one line each (already in the server's words); called
    // by the thread that runs the loop at the time, never by two at once.
    std::function<void(const QString &)> log;
};

// The RPC service: an event loop accepts, reads whole frames into per-connection buffers
// and writes answers as peers take them; calls run only once their request is complete.
// The loop runs on one thread of the call pool at a time: the thread that reads a call
// runs it and leaves the loop to a sleeping one (RpcLoop). Usable in-process (tests) and
// by telvin-server.
class RpcServer
{
public:
    explicit RpcServer(const MethodRegistry &registry, RpcServerOptions options = {});
    ~RpcServer();
    RpcServer(const RpcServer &) = delete;
    RpcServer &operator=(const RpcServer &) = delete;

    // Port 0 picks a free port; serverPort() tells which.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 serverPort() const { return m_port; }
    QString errorString() const { return m_error; }
    // Stops accepting, ends every open connection and waits for the workers.
    void stop();

    int activeConnections() const;
    // Processor time spent running the event loop so far, on whichever threads ran it, in
    // seconds (0 when stopped or not measured: RpcServerOptions::measureLoopCpu).
    double loopCpuSeconds() const;
    const RpcServerOptions &options() const { return m_options; }

    // Raises the soft descriptor limit to the hard one; answers the limit now in force.
    static int raiseFileLimit();

private:
    const MethodRegistry &m_registry;
    RpcServerOptions m_options;
    CallPool m_pool;
    QThreadPool m_bulkPool;
    QThreadPool m_tlsPool; // TLS handshakes, a thread per core
    std::unique_ptr<RpcLoop> m_loop; // led by one of m_pool's threads at a time
    quint16 m_port = 0;
    QString m_error;
};
