#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QMutex>
#include <QString>

#include <array>
#include <functional>
#include <vector>

// What the server counts for its operator, rendered in the Prometheus text format at
// /metrics: calls, errors and latency per method (recorded by the dispatcher on the worker
// threads), and gauges read when the page is asked for (open connections, throttled
// addresses, the mail outbox). Safe to use from several threads.
class Metrics
{
public:
    // The server's own counters: refused connections by reason, TLS handshakes by kind,
    // sign-ins by outcome.
    Metrics();

    static constexpr std::array<double, 11> kBuckets{0.005, 0.01, 0.025, 0.05, 0.1, 0.25,
                                                     0.5,   1,    2.5,   5,    10};

    void recordCall(const QString &method, bool failed, double seconds);
    // A counter of events by label, e.g. increment("telvin_tls_handshakes_total",
    // "kind=\"full\""); declared once with its one-line description.
    void declareCounter(const QString &name, const QString &help);
    void increment(const QString &name, const QString &labels = {});
    // A value read at every rendering; `help` is its one-line description.
    void addGauge(const QString &name, const QString &help, std::function<double()> read);

    QByteArray render() const;

private:
    struct Method
    {
        quint64 calls = 0, errors = 0;
        std::array<quint64, kBuckets.size()> buckets{};
        double seconds = 0;
    };
    struct Gauge
    {
        QString name, help;
        std::function<double()> read;
    };

    mutable QMutex m_mutex;
    QHash<QString, Method> m_methods;
    std::vector<QPair<QString, QString>> m_counterHelp;  // name, help
    QHash<QString, QHash<QString, quint64>> m_counters;  // name -> labels -> count
    std::vector<Gauge> m_gauges;
};
