#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <chrono>

// Failures per key (a peer address, a user): the first few are free, then each further
// failure shuts the key out for twice as long as the one before, up to a cap. Failures are
// forgotten after a quiet spell. Safe to use from several threads.
class LoginThrottle
{
public:
    using Clock = std::chrono::steady_clock;

    struct Policy
    {
        int freeFailures = 5;
        std::chrono::seconds firstBlock{2};
        std::chrono::seconds longestBlock{15 * 60};
        std::chrono::seconds forgetAfter{30 * 60};
        int maxAddresses = 100000;  // keys kept; beyond this the oldest records are dropped
    };

    LoginThrottle() = default;
    explicit LoginThrottle(Policy policy) : m_policy(policy) {}

    // The key a peer address counts under: an IPv4 address whole, an IPv6 address by its
    // /64 (one subscriber's whole network), "2001:db8:1:2::/64".
    static QString addressKey(const QString &peer);

    // Seconds the address must still wait; 0 when it may try now.
    int secondsBlocked(const QString &peer, Clock::time_point now = Clock::now());
    // How many keys are shut out now.
    int blockedCount(Clock::time_point now = Clock::now());
    // Counts a failure; returns the seconds the address is now shut out for.
    int failed(const QString &peer, Clock::time_point now = Clock::now());

private:
    struct Entry
    {
        int failures = 0;
        Clock::time_point last;
        Clock::time_point blockedUntil;
    };

    Policy m_policy;
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};
