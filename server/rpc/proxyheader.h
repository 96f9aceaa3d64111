#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>

// The PROXY protocol v2 header a TCP balancer (HAProxy's "send-proxy-v2") puts before a
// client's bytes: the client's own address. Taken only from the balancers the operator
// trusts, so every limit, throttle and log line sees the dealer, not the balancer.
namespace ProxyHeader {

inline constexpr int kFixedBytes = 16;  // signature, version/command, family, length

struct Parsed
{
    enum class Status { Incomplete, Invalid, Done } status = Status::Incomplete;
    int length = 0;          // bytes of the whole header, once known
    QHostAddress source;     // the client; null for a LOCAL header (the balancer's own check)
    quint16 sourcePort = 0;
};

// Reads the header at the start of `data`; Incomplete with `length` set once the fixed part
// is in and tells how long the whole header is.
Parsed parse(const QByteArray &data);

// A header for `source` (tests and tools), PROXY command over TCP.
QByteArray make(const QHostAddress &source, quint16 sourcePort, const QHostAddress &destination,
                quint16 destinationPort);

using Subnets = QList<QPair<QHostAddress, int>>;
// "10.0.0.5,10.1.0.0/16,2001:db8::/32"; false for a part that is no address or subnet.
bool parseSubnets(const QString &text, Subnets *out);
bool trusted(const Subnets &subnets, const QHostAddress &peer);

}  // namespace ProxyHeader
