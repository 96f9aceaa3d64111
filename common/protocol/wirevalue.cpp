/*
 * Builds WireValues and reads them back by kind. Objects and arrays are wrapped in shared pointers
 * to const, so copies of a value share one payload. Each accessor checks the stored kind and
 * throws a ProtocolError through wrongKind, naming both the wanted kind and the actual one.
 * WireObject::field finds a field by name.
 */
#include "wirevalue.h"

#include "wireerror.h"

WireValue WireValue::bytes(const QByteArray &v)
{
    return WireValue(Kind::Bytes, v);
}

WireValue WireValue::object(WireObject v)
{
    return WireValue(Kind::Object, std::make_shared<const WireObject>(std::move(v)));
}

WireValue WireValue::array(QVector<WireValue> items)
{
    return WireValue(Kind::Array, std::make_shared<const QVector<WireValue>>(std::move(items)));
}

// A null table pointer gives a null value rather than a Table holding null, so each Table or
// Packet built here carries a table.
WireValue WireValue::table(std::shared_ptr<const WireTable> t)
{
    if (!t)
        return {};
    return WireValue(Kind::Table, std::move(t));
}

WireValue WireValue::packet(std::shared_ptr<const WireTable> t)
{
    if (!t)
        return {};
    return WireValue(Kind::Packet, std::move(t));
}

qint64 WireValue::toInteger() const
{
    if (m_kind != Kind::Integer)
        wrongKind(Kind::Integer);
    return std::get<qint64>(m_data);
}

double WireValue::toDouble() const
{
    // Integers are widened, and above 2^53 they lose precision: 2^53 + 1 comes back as 2^53.
    if (m_kind == Kind::Integer)
        return double(std::get<qint64>(m_data));
    if (m_kind != Kind::Double)
        wrongKind(Kind::Double);
    return std::get<double>(m_data);
}

bool WireValue::toBool() const
{
    if (m_kind != Kind::Boolean)
        wrongKind(Kind::Boolean);
    return std::get<bool>(m_data);
}

QString WireValue::toString() const
{
    if (m_kind != Kind::String)
        wrongKind(Kind::String);
    return std::get<QString>(m_data);
}

QByteArray WireValue::toBytes() const
{
    if (m_kind != Kind::Bytes)
        wrongKind(Kind::Bytes);
    return std::get<QByteArray>(m_data);
}

const WireObject &WireValue::toObject() const
{
    if (m_kind != Kind::Object)
        wrongKind(Kind::Object);
    return *std::get<std::shared_ptr<const WireObject>>(m_data);
}

const QVector<WireValue> &WireValue::toArray() const
{
    if (m_kind != Kind::Array)
        wrongKind(Kind::Array);
    return *std::get<std::shared_ptr<const QVector<WireValue>>>(m_data);
}

std::shared_ptr<const WireTable> WireValue::toTable() const
{
    // Table and Packet share one variant alternative, so either is accepted; the error message
    // names only "table".
    if (m_kind != Kind::Table && m_kind != Kind::Packet)
        wrongKind(Kind::Table);
    return std::get<std::shared_ptr<const WireTable>>(m_data);
}

QString WireValue::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Null:
        return QStringLiteral("null");
    case Kind::Integer:
        return QStringLiteral("integer");
    case Kind::Double:
        return QStringLiteral("double");
    case Kind::Boolean:
        return QStringLiteral("boolean");
    case Kind::String:
        return QStringLiteral("string");
    case Kind::Bytes:
        // Bytes values are reported as "stream" in error messages.
        return QStringLiteral("stream");
    case Kind::Object:
        return QStringLiteral("object");
    case Kind::Array:
        return QStringLiteral("array");
    case Kind::Table:
        return QStringLiteral("table");
    case Kind::Packet:
        return QStringLiteral("data packet");
    }
    // Reached only for a value outside the enum, which gets an empty name.
    return {};
}

void WireValue::wrongKind(Kind wanted) const
{
    // For example, toBool on an integer throws "Expected boolean value, got integer".
    throw ProtocolError(
        QStringLiteral("Expected %1 value, got %2").arg(kindName(wanted), kindName(m_kind)));
}

// Scans the fields in declaration order, so with a duplicate name the first one wins; returns
// nullptr when no field matches.
const WireValue *WireObject::field(QAnyStringView name) const
{
    for (const auto &f : fields) {
        if (QAnyStringView::compare(f.first, name) == 0)
            return &f.second;
    }
    return nullptr;
}
