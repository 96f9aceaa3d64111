/*
 * Moves TransferObject subclasses to and from their WireObject form. Marshal numbers the object
 * and every nested object depth-first from one shared counter, while FieldWriter turns each field
 * into a named WireValue. Unmarshal hands a FieldReader to the subclass, which checks the kind of
 * each present field and throws ProtocolError on a mismatch. A fixed list of factories maps the
 * "type" text to a constructor and serves create, isKnownType, knownTypes and fromWire.
 */
#include "transferobject.h"

#include "baglantiu.h"
#include "mobilstokunit.h"
#include "wireerror.h"

#include <functional>
#include <limits>

namespace {

using Factory = std::function<std::unique_ptr<TransferObject>()>;

template <typename T> std::pair<QString, Factory> entry()
{
    // The name comes from a default-constructed instance, so each registered class must be
    // default-constructible; the factory then makes a fresh object on every call.
    return { T().typeName(), [] { return std::make_unique<T>(); } };
}

// Every class that may travel; both ends create objects by the name in "type".
const QVector<std::pair<QString, Factory>> &factories()
{
    // Built once on first use; initialisation of a function-local static is thread-safe.
    static const QVector<std::pair<QString, Factory>> all = {
        entry<TSonucBilgisi>(),
        entry<TSiparisDipAyrinti>(),
        entry<TTusSonuclari>(),
        entry<TMobilCariBilgisi>(),
        entry<TAcilisEkran>(),
        entry<TAcilisEkranlariki>(),
        entry<TMobilStok>(),
        entry<TMobilSepet>(),
        entry<TMobilStoklar>(),
        entry<TMobilSepetler>(),
        entry<TAcilisEkranlar>(),
    };
    return all;
}

[[noreturn]] void badField(const char *name, const QString &wanted, const WireValue &got)
{
    throw ProtocolError(QStringLiteral("Field %1: expected %2, got %3")
                            .arg(QLatin1String(name), wanted, WireValue::kindName(got.kind())));
}

} // namespace

void FieldWriter::add(const char *name, WireValue v)
{
    m_target.fields.append({ QString::fromLatin1(name), std::move(v) });
}

WireValue FieldWriter::marshalNested(const TransferObject *object)
{
    // A null element travels as a null value; the reader then puts a default-constructed item in
    // its place.
    if (!object)
        return {};
    WireObject nested;
    // nextId is the caller's counter, held by reference, so ids stay unique across the whole tree:
    // for a root holding two nested items, the root gets 1 and the items 2 and 3.
    object->marshalInto(nested, m_nextId);
    return WireValue::object(std::move(nested));
}

const WireValue *FieldReader::find(const char *name) const
{
    return m_source.field(QLatin1String(name));
}

void FieldReader::operator()(const char *name, QString &v) const
{
    if (const WireValue *value = find(name)) {
        // Only strings accept null, which clears them; for the other field kinds a null is refused
        // as the wrong kind.
        if (value->isNull())
            v.clear();
        else if (value->kind() == WireValue::Kind::String)
            v = value->toString();
        else
            badField(name, QStringLiteral("string"), *value);
    }
}

void FieldReader::operator()(const char *name, int &v) const
{
    if (const WireValue *value = find(name)) {
        if (value->kind() != WireValue::Kind::Integer)
            badField(name, QStringLiteral("integer"), *value);
        const qint64 n = value->toInteger();
        // Wire integers are 64-bit; e.g. 3000000000 exceeds 2147483647 and throws instead of
        // wrapping.
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            throw ProtocolError(QStringLiteral("Field %1: %2 is out of the 32-bit range")
                                    .arg(QLatin1String(name))
                                    .arg(n));
        v = int(n);
    }
}

void FieldReader::operator()(const char *name, double &v) const
{
    if (const WireValue *value = find(name)) {
        // An integer is accepted for a double, since a whole number may arrive in integer form, as
        // fromJson produces for 2.0.
        if (value->kind() != WireValue::Kind::Double && value->kind() != WireValue::Kind::Integer)
            badField(name, QStringLiteral("number"), *value);
        v = value->toDouble();
    }
}

void FieldReader::operator()(const char *name, bool &v) const
{
    if (const WireValue *value = find(name)) {
        if (value->kind() != WireValue::Kind::Boolean)
            badField(name, QStringLiteral("boolean"), *value);
        v = value->toBool();
    }
}

const QVector<WireValue> &FieldReader::checkedArray(const char *name, const WireValue &value) const
{
    if (value.kind() != WireValue::Kind::Array)
        badField(name, QStringLiteral("array"), value);
    return value.toArray();
}

void FieldReader::readNested(
    const char *name, const WireValue &element, TransferObject &target) const
{
    if (element.kind() != WireValue::Kind::Object)
        badField(name, QStringLiteral("object"), element);
    const WireObject &source = element.toObject();
    // The nested object's type must equal the element class's own name exactly.
    if (source.type != target.typeName())
        throw ProtocolError(QStringLiteral("Field %1: expected %2, got class %3")
                                .arg(QLatin1String(name), target.typeName(), source.type));
    target.Unmarshal(source);
}

WireObject TransferObject::Marshal() const
{
    WireObject out;
    qint64 nextId = 1;
    marshalInto(out, nextId);
    return out;
}

void TransferObject::marshalInto(WireObject &target, qint64 &nextId) const
{
    target.type = typeName();
    // The id is taken before the fields are written, so a parent's id is smaller than those of its
    // children.
    target.id = nextId++;
    FieldWriter writer(target, nextId);
    writeFields(writer);
}

void TransferObject::Unmarshal(const WireObject &source)
{
    readFields(FieldReader(source));
}

std::unique_ptr<TransferObject> TransferObject::create(const QString &typeName)
{
    for (const auto &f : factories()) {
        if (f.first == typeName)
            return f.second();
    }
    return nullptr;
}

bool TransferObject::isKnownType(const QString &typeName)
{
    for (const auto &f : factories()) {
        if (f.first == typeName)
            return true;
    }
    return false;
}

QStringList TransferObject::knownTypes()
{
    QStringList names;
    for (const auto &f : factories())
        names << f.first;
    return names;
}

std::unique_ptr<TransferObject> TransferObject::fromWire(const WireObject &source)
{
    auto object = create(source.type);
    if (!object)
        throw ProtocolError(QStringLiteral("Unknown class %1").arg(source.type));
    object->Unmarshal(source);
    return object;
}
