#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <deque>

// At most `perMinute` events per key in any sliding minute (0: no limit). Keys quiet for a
// minute are forgotten, and no more than `maxKeys` are kept, so a flood of addresses cannot
// grow it. Not thread-safe: the web server uses it on its own thread.
class MinuteRate
{
public:
    using Clock = std::chrono::steady_clock;

    explicit MinuteRate(int perMinute, int maxKeys = 100000)
        : m_perMinute(perMinute), m_maxKeys(maxKeys) {}

    // Counts the event; false (and not counted) when the key has had its share.
    bool take(const QString &key, Clock::time_point now = Clock::now());

private:
    int m_perMinute;
    int m_maxKeys;
    QHash<QString, std::deque<Clock::time_point>> m_events;
};
