/*
 * Counts failed sign-ins per key in a hash guarded by one mutex and turns them into block times.
 * failed() records a failure, starts the record afresh after forgetAfter of quiet, makes room by
 * dropping the least recently failing key when the table is full, and moves blockedUntil.
 * secondsBlocked() and blockedCount() only compare the stored blockedUntil with the time they are
 * given. addressKey() is static and builds the key a peer address is counted under.
 */
#include "loginthrottle.h"

#include <QHostAddress>

#include <algorithm>

namespace {

// Rounds the time left up to whole seconds: 1 ms or 1000 ms left gives 1, 1001 ms gives 2, and a
// time now or past gives 0.
int secondsUntil(LoginThrottle::Clock::time_point then, LoginThrottle::Clock::time_point now)
{
    if (then <= now)
        return 0;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(then - now).count();
    return int((left + 999) / 1000);
}

}  // namespace

QString LoginThrottle::addressKey(const QString &peer)
{
    const QHostAddress address(peer);
    bool v4 = false;
    address.toIPv4Address(&v4);
    // IPv4 addresses, IPv4-mapped IPv6 addresses and strings that do not parse as an address are
    // returned unchanged.
    if (address.protocol() != QAbstractSocket::IPv6Protocol || v4)
        return peer;
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Zeroing the last 8 bytes keeps only the /64 prefix, so every address in that network maps to
    // the same key.
    std::fill(bytes.c + 8, bytes.c + 16, 0);
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

int LoginThrottle::secondsBlocked(const QString &peer, Clock::time_point now)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(peer);
    return it == m_entries.cend() ? 0 : secondsUntil(it->blockedUntil, now);
}

int LoginThrottle::blockedCount(Clock::time_point now)
{
    QMutexLocker lock(&m_mutex);
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [now](const Entry &e) { return e.blockedUntil > now; }));
}

int LoginThrottle::failed(const QString &peer, Clock::time_point now)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_entries.find(peer);
    if (it == m_entries.end()) {
        // Finding the oldest record is a scan of the whole table, done only when a new key arrives
        // at the limit.
        if (m_entries.size() >= m_policy.maxAddresses) {
            // Forget whatever has been quiet longest; a flood of addresses cannot grow this.
            auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                           [](const Entry &a, const Entry &b) {
                                               return a.last < b.last;
                                           });
            m_entries.erase(oldest);
        }
        it = m_entries.insert(peer, Entry{});
    } else if (now - it->last > m_policy.forgetAfter) {
        *it = Entry{};
    }
    Entry &e = *it;
    e.last = now;
    ++e.failures;
    // With the defaults (5 free, 2 s first block), the 6th failure blocks for 2 s, the 7th for 4 s
    // and the 8th for 8 s. The block reaches the 900 s cap at the 15th failure, and min(over - 1,
    // 20) bounds the shift.
    const int over = e.failures - m_policy.freeFailures;
    if (over > 0) {
        auto block = m_policy.firstBlock * (1LL << std::min(over - 1, 20));
        block = std::min<decltype(block)>(block, m_policy.longestBlock);
        e.blockedUntil = now + block;
    }
    // While failures stay within freeFailures, blockedUntil is left where it was.
    return secondsUntil(e.blockedUntil, now);
}
