#pragma once

// Rounds of calls from concurrent client threads, for the wire benchmarks.

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <time.h>
#include <vector>

struct CallRound
{
    double perSecond;
    double p50Ms;
    double p99Ms;
    // Processor seconds the process spent beside the client threads: the server's share.
    double serverCpuSeconds;
    int calls;
    double clientCpuSeconds; // the client threads' own
    // Calls per second one core of the server's would carry.
    double perServerCore() const { return serverCpuSeconds > 0 ? calls / serverCpuSeconds : 0; }
};

inline double cpuSeconds(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// `calls` calls of `call` shared among `clients` threads.
inline CallRound runCalls(int clients, int calls, const std::function<void()> &call)
{
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::vector<double> clientCpu(static_cast<size_t>(clients));
    std::atomic<int> left { calls };
    const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer total;
    total.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            const double own = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
            while (left.fetch_sub(1) > 0) {
                QElapsedTimer t;
                t.start();
                call();
                latencies[size_t(i)].push_back(t.nsecsElapsed() / 1e6);
            }
            clientCpu[size_t(i)] = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - own;
        });
    }
    for (auto &t : threads)
        t.join();
    const double seconds = total.nsecsElapsed() / 1e9;
    double serverCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processCpu;
    double clientCpuTotal = 0;
    for (double c : clientCpu)
        clientCpuTotal += c;
    serverCpu -= clientCpuTotal;
    std::vector<double> all;
    for (auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    return { all.size() / seconds, all[all.size() / 2], all[all.size() * 99 / 100], serverCpu,
        int(all.size()), clientCpuTotal };
}
