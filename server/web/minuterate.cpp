/*
 * Keeps each key's accepted event times from the last minute. A call drops times at least a minute
 * old, then refuses once the remaining count has reached the limit.
 */
#include "minuterate.h"

bool MinuteRate::take(const QString &key, Clock::time_point now)
{
    if (m_perMinute <= 0)
        return true;
    const auto minuteAgo = now - std::chrono::minutes(1);
    auto it = m_events.find(key);
    if (it == m_events.end()) {
        if (m_events.size() >= m_maxKeys) {
            // Drop the keys whose last event is a minute old; if none, the key waits.
            for (auto i = m_events.begin(); i != m_events.end();)
                i = i->back() <= minuteAgo ? m_events.erase(i) : std::next(i);
            if (m_events.size() >= m_maxKeys)
                return false;
        }
        it = m_events.insert(key, {});
    }
    std::deque<Clock::time_point> &times = *it;
    // Example: with a limit of 2 and events at 0s and 30s, a call at 59s is refused; at 61s the 0s
    // entry is dropped and the call is accepted.
    while (!times.empty() && times.front() <= minuteAgo)
        times.pop_front();
    if (int(times.size()) >= m_perMinute)
        return false;
    times.push_back(now);
    return true;
}
