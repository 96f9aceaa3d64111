/*
 * Reads and writes PROXY protocol version 2 headers, and matches peers against a list of subnets.
 * parse() can be called again as bytes arrive. It marks the header Invalid as soon as the bytes
 * disagree, returns without a status while more bytes are needed, and marks it Done with the total
 * length and, for a PROXY command, the TCP source address and port. make() builds a PROXY header
 * for TCP over IPv4 or IPv6. parseSubnets() and trusted() read a comma-separated subnet list and
 * test an address against it.
 */
#include "proxyheader.h"

#include <QStringList>

#include <cstring>

namespace ProxyHeader {

namespace {

const char kSignature[12] = {'\r', '\n', '\r', '\n', '\0', '\r', '\n', 'Q', 'U', 'I', 'T', '\n'};

quint16 bigEndian16(const char *p)
{
    return quint16((quint8(p[0]) << 8) | quint8(p[1]));
}

}  // namespace

Parsed parse(const QByteArray &data)
{
    Parsed out;
    // Compares only as many signature bytes as have arrived, so a short prefix that is already
    // wrong is refused at once.
    const int known = int(qMin<qsizetype>(data.size(), 12));
    if (std::memcmp(data.constData(), kSignature, size_t(known)) != 0) {
        out.status = Parsed::Status::Invalid;
        return out;
    }
    // Too short for the fixed part: the status is left unset so the caller can try again with more
    // bytes.
    if (data.size() < kFixedBytes)
        return out;
    const quint8 versionCommand = quint8(data[12]);
    const quint8 family = quint8(data[13]);
    const int blockLength = bigEndian16(data.constData() + 14);
    // The length is set before the checks below, so the caller knows how many bytes the header
    // spans; an IPv4 block of 12 bytes gives kFixedBytes + 12.
    out.length = kFixedBytes + blockLength;
    // The high nibble must be version 2, and the low nibble must be command 0 (LOCAL) or 1
    // (PROXY).
    if ((versionCommand >> 4) != 2 || (versionCommand & 0x0F) > 1) {
        out.status = Parsed::Status::Invalid;
        return out;
    }
    if (data.size() < out.length)
        return out;
    const char *block = data.constData() + kFixedBytes;
    // A LOCAL header leaves the source unset.
    if ((versionCommand & 0x0F) == 0) {  // LOCAL: the balancer speaking for itself
        out.status = Parsed::Status::Done;
        return out;
    }
    // A longer block is allowed; bytes past the addresses and ports are skipped because out.length
    // covers them. The source port sits at offset 8, after the two 4-byte addresses.
    if (family == 0x11 && blockLength >= 12) {  // TCP over IPv4
        quint32 address = 0;
        for (int i = 0; i < 4; ++i)
            address = (address << 8) | quint8(block[i]);
        out.source = QHostAddress(address);
        out.sourcePort = bigEndian16(block + 8);
    } else if (family == 0x21 && blockLength >= 36) {  // TCP over IPv6
        // The first 16 bytes are the source address, and the source port follows both 16-byte
        // addresses at offset 32.
        out.source = QHostAddress(reinterpret_cast<const quint8 *>(block));
        out.sourcePort = bigEndian16(block + 32);
    } else {
        out.status = Parsed::Status::Invalid;  // UNSPEC, UDP and UNIX are no dealers
        return out;
    }
    out.status = Parsed::Status::Done;
    return out;
}

QByteArray make(const QHostAddress &source, quint16 sourcePort, const QHostAddress &destination,
                quint16 destinationPort)
{
    QByteArray out(kSignature, 12);
    const bool v4 = source.protocol() == QAbstractSocket::IPv4Protocol;
    // 0x21 is version 2 with the PROXY command.
    out.append(char(0x21));
    // The destination is written in the source's family.
    out.append(char(v4 ? 0x11 : 0x21));
    const int length = v4 ? 12 : 36;
    // The block length is written big-endian: 12 for IPv4 and 36 for IPv6.
    out.append(char(length >> 8)).append(char(length & 0xFF));
    const auto addressBytes = [v4](const QHostAddress &a) {
        if (v4) {
            const quint32 n = a.toIPv4Address();
            const char bytes[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
            return QByteArray(bytes, 4);
        }
        const Q_IPV6ADDR n = a.toIPv6Address();
        return QByteArray(reinterpret_cast<const char *>(n.c), 16);
    };
    out += addressBytes(source) + addressBytes(destination);
    // Both ports go big-endian, source first, after both addresses.
    for (const quint16 port : {sourcePort, destinationPort})
        out.append(char(port >> 8)).append(char(port & 0xFF));
    return out;
}

bool parseSubnets(const QString &text, Subnets *out)
{
    // On a false return, out still holds the subnets parsed before the bad entry; empty text
    // yields an empty list and true.
    out->clear();
    for (QString part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        if (!part.contains(QLatin1Char('/'))) {
            const QHostAddress address(part);
            if (address.isNull())
                return false;
            part += address.protocol() == QAbstractSocket::IPv4Protocol ? QStringLiteral("/32")
                                                                        : QStringLiteral("/128");
        }
        const auto subnet = QHostAddress::parseSubnet(part);
        if (subnet.first.isNull())
            return false;
        out->append(subnet);
    }
    return true;
}

bool trusted(const Subnets &subnets, const QHostAddress &peer)
{
    bool v4 = false;
    const quint32 mapped = peer.toIPv4Address(&v4);
    const QHostAddress plain = v4 ? QHostAddress(mapped) : peer;
    for (const auto &subnet : subnets)
        if (plain.isInSubnet(subnet))
            return true;
    return false;
}

}  // namespace ProxyHeader
