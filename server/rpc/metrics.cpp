/*
 * Keeps per-method call counts, error counts and latency histograms, labelled event counters and
 * callback gauges, all behind one mutex, and renders them as Prometheus text. recordCall() and
 * increment() update state under the lock. render() copies that state under the lock, then formats
 * the copy.
 */
#include "metrics.h"

#include <QStringList>

#include <algorithm>

Metrics::Metrics()
{
    // Declared up front so their HELP and TYPE lines appear before any event has been counted.
    declareCounter(QStringLiteral("telvin_refusals_total"),
                   QStringLiteral("Connections refused or dropped, by reason."));
    declareCounter(QStringLiteral("telvin_tls_handshakes_total"),
                   QStringLiteral("TLS handshakes done, full or resumed."));
    declareCounter(QStringLiteral("telvin_sign_ins_total"),
                   QStringLiteral("Sign-ins by outcome (password or token)."));
}

void Metrics::recordCall(const QString &method, bool failed, double seconds)
{
    QMutexLocker lock(&m_mutex);
    Method &m = m_methods[method];
    ++m.calls;
    // The bool adds 1 for a failed call and 0 otherwise.
    m.errors += failed;
    m.seconds += seconds;
    // Buckets are cumulative: a 0.03 s call increments every bound from 0.05 to 10, which is eight
    // buckets. A call slower than 10 s only shows in the +Inf bucket, which is rendered from the
    // call count.
    for (size_t i = 0; i < kBuckets.size(); ++i)
        if (seconds <= kBuckets[i])
            ++m.buckets[i];
}

void Metrics::declareCounter(const QString &name, const QString &help)
{
    QMutexLocker lock(&m_mutex);
    m_counterHelp.emplace_back(name, help);
    // operator[] creates an empty series, so the counter is listed even with no labels yet.
    m_counters[name];
}

void Metrics::increment(const QString &name, const QString &labels)
{
    QMutexLocker lock(&m_mutex);
    // A name that was never declared is still counted, but render() only walks declared names, so
    // it never appears.
    ++m_counters[name][labels];
}

void Metrics::addGauge(const QString &name, const QString &help, std::function<double()> read)
{
    QMutexLocker lock(&m_mutex);
    m_gauges.push_back({name, help, std::move(read)});
}

QByteArray Metrics::render() const
{
    QHash<QString, Method> methods;
    std::vector<Gauge> gauges;
    std::vector<QPair<QString, QString>> counterHelp;
    QHash<QString, QHash<QString, quint64>> counters;
    {
        // The state is copied and the lock released before formatting, so gauge callbacks and
        // string building do not hold up recordCall() on the workers.
        QMutexLocker lock(&m_mutex);
        methods = m_methods;
        gauges = m_gauges;
        counterHelp = m_counterHelp;
        counters = m_counters;
    }
    QStringList names = methods.keys();
    // Sorted so that each scrape lists the methods in the same order.
    std::sort(names.begin(), names.end());
    QByteArray out;
    // Prints numbers with 12 significant digits.
    const auto number = [](double v) { return QByteArray::number(v, 'g', 12); };
    out += "# HELP telvin_calls_total Calls answered, per method.\n"
           "# TYPE telvin_calls_total counter\n";
    for (const QString &n : names)
        out += "telvin_calls_total{method=\"" + n.toUtf8() + "\"} "
               + QByteArray::number(methods[n].calls) + '\n';
    out += "# HELP telvin_call_errors_total Calls answered with an error, per method.\n"
           "# TYPE telvin_call_errors_total counter\n";
    for (const QString &n : names)
        out += "telvin_call_errors_total{method=\"" + n.toUtf8() + "\"} "
               + QByteArray::number(methods[n].errors) + '\n';
    out += "# HELP telvin_call_seconds Time from a complete request to its answer.\n"
           "# TYPE telvin_call_seconds histogram\n";
    for (const QString &n : names) {
        const Method &m = methods[n];
        const QByteArray label = "{method=\"" + n.toUtf8() + "\"";
        for (size_t i = 0; i < kBuckets.size(); ++i)
            out += "telvin_call_seconds_bucket" + label + ",le=\"" + number(kBuckets[i])
                   + "\"} " + QByteArray::number(m.buckets[i]) + '\n';
        out += "telvin_call_seconds_bucket" + label + ",le=\"+Inf\"} "
               + QByteArray::number(m.calls) + '\n';
        out += "telvin_call_seconds_sum" + label + "} " + number(m.seconds) + '\n';
        out += "telvin_call_seconds_count" + label + "} " + QByteArray::number(m.calls) + '\n';
    }
    for (const auto &[name, help] : counterHelp) {
        out += "# HELP " + name.toUtf8() + ' ' + help.toUtf8() + "\n# TYPE " + name.toUtf8()
               + " counter\n";
        const QHash<QString, quint64> &series = counters[name];
        QStringList labels = series.keys();
        std::sort(labels.begin(), labels.end());
        for (const QString &l : labels)
            out += name.toUtf8() + (l.isEmpty() ? QByteArray() : '{' + l.toUtf8() + '}') + ' '
                   + QByteArray::number(series[l]) + '\n';
    }
    for (const Gauge &g : gauges) {
        const QByteArray name = g.name.toUtf8();
        // Each gauge's callback runs once per render.
        out += "# HELP " + name + ' ' + g.help.toUtf8() + "\n# TYPE " + name + " gauge\n"
               + name + ' ' + number(g.read()) + '\n';
    }
    return out;
}
