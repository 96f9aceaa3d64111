#include "connectionparams.h"

namespace {

// Case-insensitive comparison folds every character; names of another length can never
// match, and most names differ in length, so that is looked at first.
bool sameName(const QString &a, const QString &b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

QString ConnectionParams::Value(const QString &name) const
{
    for (const auto &v : m_values) {
        if (sameName(v.first, name))
            return v.second;
    }
    return {};
}

void ConnectionParams::SetValue(const QString &name, const QString &value)
{
    for (auto &v : m_values) {
        if (sameName(v.first, name)) {
            v.second = value;
            return;
        }
    }
    m_values.append({ name, value });
}

QStringList ConnectionParams::Names() const
{
    QStringList names;
    for (const auto &v : m_values)
        names << v.first;
    return names;
}
