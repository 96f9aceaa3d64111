#pragma once

// Rounds of calls from concurrent client threads, for the wire benchmarks.

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

struct CallRound
{
    double perSecond;
    double p50Ms;
    double p99Ms;
};

// `calls` calls of `call` shared among `clients` threads.
inline CallRound runCalls(int clients, int calls, const std::function<void()> &call)
{
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<int> left { calls };
    QElapsedTimer total;
    total.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            while (left.fetch_sub(1) > 0) {
                QElapsedTimer t;
                t.start();
                call();
                latencies[size_t(i)].push_back(t.nsecsElapsed() / 1e6);
            }
        });
    }
    for (auto &t : threads)
        t.join();
    const double seconds = total.nsecsElapsed() / 1e9;
    std::vector<double> all;
    for (auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    return { all.size() / seconds, all[all.size() / 2], all[all.size() * 99 / 100] };
}
