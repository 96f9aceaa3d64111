/*
 * Encodes and decodes the CBOR wire form: values (null, numbers, booleans, text, bytes, arrays,
 * objects, tables and packets), the messages that carry them, and a JSON mapping of values.
 * Decoding refuses oversized or malformed input: nesting is bounded by kMaxDepth, repeated map
 * keys and unknown object keys throw, and when DecodeLimits supplies a budget every allocation is
 * charged before it is made. decodeMessage reads the top-level keys first, remembering only where
 * the params array sits, lets checkCall judge the parameter count, and only then decodes the
 * parameters. Tables in requests are only measured; in answers they are decoded at once.
 */
#include "wirecodec.h"

#include "cborreader.h"
#include "cborwriter.h"
#include "dataset.h"
#include "methodcatalogue.h"
#include "wireerror.h"
#include "wiretable.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QVarLengthArray>

#include <string_view>
#include <vector>

#include <cmath>

namespace {

const char *opName(WireMessage::Op op)
{
    switch (op) {
    case WireMessage::Op::Open:
        return "open";
    case WireMessage::Op::Opened:
        return "opened";
    case WireMessage::Op::Call:
        return "call";
    case WireMessage::Op::Result:
        return "result";
    case WireMessage::Op::Error:
        return "error";
    }
    // Reached only for a value outside the enumeration; all five ops are handled above.
    return "";
}

WireMessage::Op parseOp(QByteArrayView name)
{
    // A linear match over the five names against the bytes as read; an unknown name throws.
    for (auto op : { WireMessage::Op::Open, WireMessage::Op::Opened, WireMessage::Op::Call,
             WireMessage::Op::Result, WireMessage::Op::Error }) {
        if (name == opName(op))
            return op;
    }
    throw ProtocolError(
        QStringLiteral("Unknown message op \"%1\"").arg(QString::fromUtf8(name)));
}

// The keys of one map, so a repeated key is refused. Small maps (messages, objects) are
// scanned; a large one switches to a hash.
class KeySet
{
public:
    void add(const QString &key)
    {
        // Up to 64 keys a linear scan of the inline array is cheaper than hashing; the 65th key
        // copies the list into the hash, and from then on only the hash is used.
        if (m_hash.isEmpty() && m_list.size() < 64) {
            if (m_list.contains(key))
                duplicate(key);
            m_list.append(key);
            return;
        }
        // An empty hash marks list mode; after the switch the hash holds at least 64 keys, so it
        // never looks empty again.
        if (m_hash.isEmpty())
            m_hash = QSet<QString>(m_list.begin(), m_list.end());
        if (m_hash.contains(key))
            duplicate(key);
        m_hash.insert(key);
    }

    [[noreturn]] static void duplicate(const QString &key)
    {
        throw ProtocolError(QStringLiteral("Duplicate map key \"%1\"").arg(key));
    }

private:
    QVarLengthArray<QString, 16> m_list;
    QSet<QString> m_hash;
};

// What decoded values cost beyond their slot, roughly as the heap sees it.
constexpr qint64 kHeapOverhead = 32;

// A null budget means no limit; otherwise the charge is subtracted first and a negative remainder
// throws, e.g. 100 left minus a 5-byte text (2*5+32 = 42) leaves 58.
void charge(qint64 *budget, qint64 bytes)
{
    if (budget && (*budget -= bytes) < 0)
        throw ProtocolError(QStringLiteral("Request too large to decode"));
}

// A text string's UTF-8, checked; `scratch` holds it when it came in chunks.
QByteArrayView readUtf8Text(CborReader &r, QByteArray &scratch)
{
    if (!r.isText())
        throw ProtocolError(QStringLiteral("Expected a text string"));
    return r.readUtf8(scratch);
}

QString readTextCharged(CborReader &r, qint64 *budget)
{
    QByteArray scratch;
    const QByteArrayView utf8 = readUtf8Text(r, scratch);
    // Two bytes per UTF-8 byte is an upper bound on the UTF-16 size of the QString made from it,
    // since each UTF-8 byte yields at most one UTF-16 unit.
    charge(budget, 2 * utf8.size() + kHeapOverhead);
    return QString::fromUtf8(utf8);
}

// The texts nearly every message carries: the context, the server class and the methods'
// command texts. Each decoded to a string of its own cost an allocation per message; these
// share one made once.
QString readCommonTextCharged(CborReader &r, qint64 *budget)
{
    struct Table
    {
        std::vector<QByteArray> utf8; // what the keys view
        QHash<QByteArrayView, QString> texts;
    };
    // The hash keys are views into the arrays held in utf8, so both live together in this one
    // static table for the whole process.
    static const Table table = [] {
        QStringList all { QLatin1String(MethodCatalogue::kContext),
            QLatin1String(MethodCatalogue::kServerClass) };
        for (const MethodInfo &m : MethodCatalogue::methods())
            all << m.commandText();
        Table t;
        t.utf8.reserve(size_t(all.size()));
        for (const QString &text : all) {
            t.utf8.push_back(text.toUtf8());
            t.texts.insert(QByteArrayView(t.utf8.back()), text);
        }
        return t;
    }();
    QByteArray scratch;
    const QByteArrayView utf8 = readUtf8Text(r, scratch);
    charge(budget, 2 * utf8.size() + kHeapOverhead);
    const auto known = table.texts.constFind(utf8);
    // A known text returns the shared QString, an implicitly shared copy with no new allocation;
    // any other text is decoded afresh. The charge is the same either way.
    return known != table.texts.constEnd() ? known.value() : QString::fromUtf8(utf8);
}

void writeObject(CborWriter &w, const WireObject &o)
{
    // Always three keys, in the order type, id, fields; readObjectRest accepts them in any order.
    w.startMap(3);
    w.append(QLatin1String("type"));
    w.append(o.type);
    w.append(QLatin1String("id"));
    w.append(o.id);
    w.append(QLatin1String("fields"));
    w.startMap(quint64(o.fields.size()));
    for (const auto &f : o.fields) {
        w.append(f.first);
        WireCodec::writeValue(w, f.second);
    }
}

// Reads the rest of an object map whose first key has been read.
WireObject readObjectRest(CborReader &r, CborReader::Container &map, QString key,
    const QByteArray &payload, int depth, qint64 *budget)
{
    WireObject o;
    bool haveType = false;
    bool haveFields = false;
    KeySet keys;
    for (;;) {
        // The first key was read by readValue, so it is checked here before use; each later key is
        // read at the bottom of the loop.
        keys.add(key);
        if (key == QLatin1String("type")) {
            o.type = readTextCharged(r, budget);
            haveType = true;
        } else if (key == QLatin1String("id")) {
            o.id = WireCodec::readInteger(r);
        } else if (key == QLatin1String("fields")) {
            if (r.type() != CborReader::Type::Map)
                throw ProtocolError(QStringLiteral("Object: \"fields\" must be a map"));
            auto fields = r.enterMap();
            // A definite-length map is charged for all its entries up front; an indefinite one
            // reports left < 0 and is charged nothing here, only its names and values as they are
            // read.
            charge(budget, qMax<qint64>(fields.left, 0) * qint64(sizeof(o.fields[0])));
            KeySet names;
            while (r.hasNext(fields)) {
                QString name = readTextCharged(r, budget);
                names.add(name);
                // Field values go one level deeper, so kMaxDepth also bounds objects nested inside
                // objects.
                WireValue value = WireCodec::readValue(r, payload, depth + 1, budget);
                o.fields.append({ std::move(name), std::move(value) });
            }
            haveFields = true;
        } else if (key == QLatin1String("ref")) {
            throw ProtocolError(QStringLiteral("Object references are not supported"));
        } else {
            throw ProtocolError(QStringLiteral("Object: unknown key \"%1\"").arg(key));
        }
        if (!r.hasNext(map))
            break;
        key = WireCodec::readText(r);
    }
    // "id" is optional; without it the object keeps the id a WireObject starts with.
    if (!haveType || !haveFields)
        throw ProtocolError(QStringLiteral("Object: \"type\" and \"fields\" are required"));
    return o;
}

QJsonValue cellJson(const Field &f, int row)
{
    // Cells become JSON by the column's declared type; integers go out as doubles because JSON has
    // one number type, and blobs as base64 under "stream", the shape toJson uses for bytes.
    if (f.isNullAt(row))
        return QJsonValue::Null;
    switch (f.DataType()) {
    case FieldType::Integer:
    case FieldType::LargeInt:
        return double(f.intAt(row));
    case FieldType::Boolean:
        return f.intAt(row) != 0;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::DateTime:
        // Dates and date-times go out as their floating-point value, not as text.
        return f.floatAt(row);
    case FieldType::String:
    case FieldType::Memo:
        return f.stringAt(row);
    case FieldType::Blob:
        return QJsonObject { { QStringLiteral("stream"),
            QString::fromLatin1(f.valueAt(row).toByteArray().toBase64()) } };
    }
    return QJsonValue::Null;
}

QJsonObject tableJson(const WireTable &t)
{
    Dataset rows;
    t.loadInto(rows);
    QJsonArray columns;
    QJsonArray data;
    // data is column-major: one array per column, each holding a cell for every row, with the row
    // count given separately.
    for (int c = 0; c < rows.FieldCount(); ++c) {
        const Field &f = rows.Fields(c);
        columns.append(QJsonObject { { QStringLiteral("name"), f.FieldName() },
            { QStringLiteral("type"), fieldTypeName(f.DataType()) },
            { QStringLiteral("size"), f.Size() } });
        QJsonArray cells;
        for (int r = 0; r < rows.RecordCount(); ++r)
            cells.append(cellJson(f, r));
        data.append(cells);
    }
    return QJsonObject { { QStringLiteral("columns"), columns },
        { QStringLiteral("rows"), rows.RecordCount() }, { QStringLiteral("data"), data } };
}

} // namespace

namespace WireCodec {

// Not charged; used for map keys, whose text is only compared.
QString readText(CborReader &r)
{
    QByteArray scratch;
    return QString::fromUtf8(readUtf8Text(r, scratch));
}

qint64 readInteger(CborReader &r)
{
    if (!r.isInteger())
        throw ProtocolError(QStringLiteral("Expected an integer"));
    return r.readInteger();
}

void writeValue(CborWriter &w, const WireValue &v)
{
    switch (v.kind()) {
    case WireValue::Kind::Null:
        w.appendNull();
        return;
    case WireValue::Kind::Integer:
        w.append(v.toInteger());
        return;
    case WireValue::Kind::Double:
        w.append(v.toDouble());
        return;
    case WireValue::Kind::Boolean:
        w.append(v.toBool());
        return;
    case WireValue::Kind::String:
        w.append(v.toString());
        return;
    case WireValue::Kind::Bytes:
        w.appendBytes(v.toBytes());
        return;
    case WireValue::Kind::Object:
        writeObject(w, v.toObject());
        return;
    case WireValue::Kind::Array: {
        const auto &items = v.toArray();
        w.startArray(quint64(items.size()));
        for (const WireValue &item : items)
            writeValue(w, item);
        return;
    }
    // Tables and packets are one-key maps whose key names the kind and whose value is the body;
    // readValue tells them from objects by that first key, and writeObject always starts with
    // "type".
    case WireValue::Kind::Table:
    case WireValue::Kind::Packet:
        w.startMap(1);
        w.append(QLatin1String(v.kind() == WireValue::Kind::Table ? "table" : "packet"));
        v.toTable()->writeBody(w);
        return;
    }
}

WireValue readValue(CborReader &r, const QByteArray &payload, int depth, qint64 *budget)
{
    // depth counts enclosing containers; message parameters and results start at 1.
    if (depth > kMaxDepth)
        throw ProtocolError(QStringLiteral("Values nested too deeply"));
    switch (r.type()) {
    case CborReader::Type::UnsignedInteger:
    case CborReader::Type::NegativeInteger:
        return WireValue(r.readInteger());
    case CborReader::Type::Float:
        return WireValue(r.readFloat());
    case CborReader::Type::Boolean:
        return WireValue(r.readBool());
    case CborReader::Type::Null:
        r.readNull();
        return {};
    case CborReader::Type::TextString:
        return WireValue(readTextCharged(r, budget));
    case CborReader::Type::ByteString: {
        QByteArray bytes = r.readBytes();
        charge(budget, bytes.size() + kHeapOverhead);
        return WireValue::bytes(bytes);
    }
    case CborReader::Type::Array: {
        QVector<WireValue> items;
        auto array = r.enterArray();
        // The head is charged before any item exists; an indefinite array pays per item.
        charge(budget, qMax<qint64>(array.left, 0) * qint64(sizeof(WireValue)) + kHeapOverhead);
        // E.g. a definite array of 1000 items is charged 1000 * sizeof(WireValue) + 32 at once, so
        // a head claiming more than the budget fails before any item is read.
        while (r.hasNext(array)) {
            if (array.left < 0)
                charge(budget, qint64(sizeof(WireValue)));
            items.append(readValue(r, payload, depth + 1, budget));
        }
        return WireValue::array(std::move(items));
    }
    case CborReader::Type::Map: {
        auto map = r.enterMap();
        // An empty map is neither an object, which needs "type" and "fields", nor a table.
        if (!r.hasNext(map))
            throw ProtocolError(QStringLiteral("Empty map is not a value"));
        charge(budget, qint64(sizeof(WireObject)) + kHeapOverhead);
        const QString key = readText(r);
        if (key == QLatin1String("table") || key == QLatin1String("packet")) {
            // The offset before the body is kept so the request path can hold a reference to the
            // table's exact byte range.
            const qsizetype start = r.offset();
            if (r.type() != CborReader::Type::Map)
                throw ProtocolError(QStringLiteral("Table: the body must be a map"));
            std::shared_ptr<WireTable> table;
            if (!budget) {
                // An answer: its rows are wanted, and decoding them is the one pass over them.
                table = WireTable::decode(r, payload);
            } else {
                // A request: only the extent is checked here; the cells are decoded once,
                // into the target, within the method's own limits.
                WireTable::Layout layout = WireTable::skipBody(r);
                table = std::make_shared<WireTable>(
                    payload, start, r.offset() - start, std::move(layout));
            }
            r.leave(map);
            return key == QLatin1String("table") ? WireValue::table(std::move(table))
                                                 : WireValue::packet(std::move(table));
        }
        // Any other first key starts an object; readObjectRest continues from it at this depth,
        // and its fields go one deeper.
        return WireValue::object(readObjectRest(r, map, key, payload, depth, budget));
    }
    default:
        break;
    }
    throw ProtocolError(QStringLiteral("Unsupported CBOR item"));
}

QByteArray encodeValue(const WireValue &value)
{
    QByteArray out;
    CborWriter w(out);
    writeValue(w, value);
    return out;
}

WireValue decodeValue(const QByteArray &bytes)
{
    CborReader r(bytes);
    WireValue value = readValue(r, bytes);
    // The buffer must hold exactly one value.
    if (!r.atEnd())
        throw ProtocolError(QStringLiteral("Trailing bytes after the value"));
    return value;
}

QByteArray encodeMessage(const WireMessage &m)
{
    QByteArray out;
    CborWriter w(out);
    switch (m.op) {
    case WireMessage::Op::Open:
    case WireMessage::Op::Opened:
        // The map size must match the keys written below: Open and Opened write op, context, class
        // and protocol, plus session only when it is non-empty (4 or 5); Result writes op and
        // params, plus result only when hasResult.
        w.startMap(m.session.isEmpty() ? 4 : 5);
        break;
    case WireMessage::Op::Call:
        w.startMap(3);
        break;
    case WireMessage::Op::Result:
        w.startMap(m.hasResult ? 3 : 2);
        break;
    case WireMessage::Op::Error:
        w.startMap(2);
        break;
    }
    w.append(QLatin1String("op"));
    w.append(QLatin1String(opName(m.op)));
    switch (m.op) {
    case WireMessage::Op::Open:
    case WireMessage::Op::Opened:
        w.append(QLatin1String("context"));
        w.append(m.context);
        w.append(QLatin1String("class"));
        w.append(m.serverClass);
        w.append(QLatin1String("protocol"));
        w.append(m.protocol);
        if (!m.session.isEmpty()) {
            w.append(QLatin1String("session"));
            w.append(m.session);
        }
        break;
    case WireMessage::Op::Call:
    case WireMessage::Op::Result:
        // Call and Result share the params array; Call writes method before it and Result writes
        // result after it.
        if (m.op == WireMessage::Op::Call) {
            w.append(QLatin1String("method"));
            w.append(m.method);
        }
        w.append(QLatin1String("params"));
        w.startArray(quint64(m.params.size()));
        for (const WireValue &p : m.params)
            writeValue(w, p);
        if (m.op == WireMessage::Op::Result && m.hasResult) {
            w.append(QLatin1String("result"));
            writeValue(w, m.result);
        }
        break;
    case WireMessage::Op::Error:
        w.append(QLatin1String("message"));
        w.append(m.message);
        break;
    }
    return out;
}

WireMessage decodeMessage(const QByteArray &payload)
{
    return decodeMessage(payload, DecodeLimits());
}

WireMessage decodeMessage(const QByteArray &payload, const DecodeLimits &limits)
{
    CborReader r(payload);
    if (r.type() != CborReader::Type::Map)
        throw ProtocolError(QStringLiteral("A message must be a CBOR map"));
    qint64 budgetLeft = limits.budget;
    // A negative budget in the limits means unlimited and is handled as a null budget everywhere
    // below.
    qint64 *budget = limits.budget >= 0 ? &budgetLeft : nullptr;
    WireMessage m;
    bool haveOp = false;
    qsizetype paramsAt = -1;
    qint64 checkedCount = -1; // the parameter count checkCall passed at the array's head
    // A message's own keys are told apart by their bytes and a repeat by a bit of each; only
    // a key this version does not know becomes text, for its own repeat check.
    static constexpr std::string_view kKeys[] = { "op", "context", "class", "protocol",
        "method", "message", "session", "params", "result" };
    enum Key { Op, Context, Class, Protocol, Method, Message, Session, Params, Result, Other };
    unsigned seen = 0;
    KeySet others;
    QByteArray scratch;
    auto map = r.enterMap();
    while (r.hasNext(map)) {
        const QByteArrayView utf8 = readUtf8Text(r, scratch);
        const std::string_view bytes(utf8.data(), size_t(utf8.size()));
        int key = 0;
        // The raw bytes are matched against the nine known keys in turn; key ends at Other when
        // none match. E.g. "method" stops at 4, setting bit 16 in seen.
        while (key < Other && kKeys[key] != bytes)
            ++key;
        if (key == Other)
            others.add(QString::fromUtf8(utf8));
        else if (seen & (1u << key))
            KeySet::duplicate(QString::fromUtf8(utf8));
        else
            seen |= 1u << key;
        if (key == Op) {
            // op is compared as bytes, without building a QString.
            m.op = parseOp(readUtf8Text(r, scratch));
            haveOp = true;
        } else if (key == Context) {
            m.context = readCommonTextCharged(r, budget);
        } else if (key == Class) {
            m.serverClass = readCommonTextCharged(r, budget);
        } else if (key == Protocol) {
            m.protocol = readInteger(r);
        } else if (key == Method) {
            m.method = readCommonTextCharged(r, budget);
        } else if (key == Message) {
            m.message = readTextCharged(r, budget);
        } else if (key == Session) {
            m.session = readTextCharged(r, budget);
        } else if (key == Params) {
            if (r.type() != CborReader::Type::Array)
                throw ProtocolError(QStringLiteral("\"params\" must be an array"));
            // Decoded once the whole message is checked, when the method is known. A
            // call that names its method first is judged by the array's head alone.
            paramsAt = r.offset();
            // This early check runs only when op and method came before params; an indefinite
            // array gives count -1, which is left for the second pass. checkedCount records a
            // passed count so that pass need not repeat it.
            if (limits.checkCall && haveOp && m.op == WireMessage::Op::Call
                && !m.method.isNull()) {
                // A copy of the reader peeks at the head, leaving r at the array's start for the
                // skip.
                CborReader head = r;
                const qint64 count = head.enterArray().left;
                const QString problem = count >= 0 ? limits.checkCall(m.method, count) : QString();
                if (!problem.isEmpty())
                    throw ProtocolError(problem);
                checkedCount = count;
            }
            // The array is stepped over now, to at most kMaxDepth levels; its items are read in
            // the second pass.
            r.skip(kMaxDepth);
        } else if (key == Result) {
            // The result is decoded at once, at depth 1 and under the same budget.
            m.result = readValue(r, payload, 1, budget);
            m.hasResult = true;
        } else {
            // Unknown keys, already checked for repeats, have their values skipped, so a newer
            // peer may add keys.
            r.skip(kMaxDepth); // room for later additions
        }
    }
    if (!r.atEnd())
        throw ProtocolError(QStringLiteral("Trailing bytes after the message"));
    if (!haveOp)
        throw ProtocolError(QStringLiteral("Message without \"op\""));
    if (paramsAt >= 0) {
        // Second pass: back to the params array now that op and method are final.
        r.seek(paramsAt);
        auto params = r.enterArray();
        qint64 count = params.left;
        // An indefinite array has no count in its head, so a copied reader steps through its items
        // to count them while r stays at the first item.
        if (count < 0) {
            CborReader counter = r;
            auto items = params;
            count = 0;
            for (; counter.hasNext(items); ++count)
                counter.skip(kMaxDepth);
        }
        // Again only where the head could not tell, or the method came after the array.
        if (limits.checkCall && m.op == WireMessage::Op::Call && count != checkedCount) {
            const QString problem = limits.checkCall(m.method, count);
            if (!problem.isEmpty())
                throw ProtocolError(problem);
        }
        // The whole array is charged at sizeof(WireValue) per item before any item is decoded.
        charge(budget, count * qint64(sizeof(WireValue)));
        // Without a budget the reservation is capped at 64, so a large count in a head does not by
        // itself allocate more; with one, the charge above has already bounded count.
        m.params.reserve(qsizetype(budget ? count : qMin<qint64>(count, 64)));
        while (r.hasNext(params))
            m.params.append(readValue(r, payload, 1, budget));
    }
    return m;
}

QJsonValue toJson(const WireValue &v)
{
    switch (v.kind()) {
    case WireValue::Kind::Null:
        return QJsonValue::Null;
    case WireValue::Kind::Integer:
        // JSON numbers are doubles, so integers beyond 2^53 in magnitude lose precision here.
        return double(v.toInteger());
    case WireValue::Kind::Double:
        return v.toDouble();
    case WireValue::Kind::Boolean:
        return v.toBool();
    case WireValue::Kind::String:
        return v.toString();
    case WireValue::Kind::Bytes:
        return QJsonObject { { QStringLiteral("stream"),
            QString::fromLatin1(v.toBytes().toBase64()) } };
    case WireValue::Kind::Object: {
        const WireObject &o = v.toObject();
        QJsonObject fields;
        for (const auto &f : o.fields)
            fields.insert(f.first, toJson(f.second));
        return QJsonObject { { QStringLiteral("type"), o.type },
            { QStringLiteral("id"), double(o.id) }, { QStringLiteral("fields"), fields } };
    }
    case WireValue::Kind::Array: {
        QJsonArray items;
        for (const WireValue &item : v.toArray())
            items.append(toJson(item));
        return items;
    }
    case WireValue::Kind::Table:
    case WireValue::Kind::Packet:
        return QJsonObject { { QLatin1String(
                                   v.kind() == WireValue::Kind::Table ? "table" : "packet"),
            tableJson(*v.toTable()) } };
    }
    return QJsonValue::Null;
}

WireValue fromJson(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return WireValue(json.toBool());
    case QJsonValue::Double: {
        const double d = json.toDouble();
        // Whole doubles below 9.0e15 in magnitude come back as integers, e.g. 42.0 becomes Integer
        // 42 while 42.5 stays Double; the bound stays under 2^53, below which a double holds every
        // integer exactly.
        if (std::floor(d) == d && std::fabs(d) < 9.0e15)
            return WireValue(qint64(d));
        return WireValue(d);
    }
    case QJsonValue::String:
        return WireValue(json.toString());
    case QJsonValue::Array: {
        QVector<WireValue> items;
        for (const QJsonValue &item : json.toArray())
            items.append(fromJson(item));
        return WireValue::array(std::move(items));
    }
    case QJsonValue::Object: {
        const QJsonObject obj = json.toObject();
        if (!obj.contains(QStringLiteral("type"))
            || !obj.value(QStringLiteral("fields")).isObject())
            throw ConversionError(QStringLiteral("An object needs \"type\" and \"fields\""));
        WireObject o;
        o.type = obj.value(QStringLiteral("type")).toString();
        // toInteger(1) yields 1 for a missing or non-integer id.
        o.id = obj.value(QStringLiteral("id")).toInteger(1);
        // QJsonObject sorts its keys; the receiver matches fields by name.
        const QJsonObject fields = obj.value(QStringLiteral("fields")).toObject();
        for (auto it = fields.begin(); it != fields.end(); ++it)
            o.fields.append({ it.key(), fromJson(it.value()) });
        return WireValue::object(std::move(o));
    }
    }
    return {};
}

} // namespace WireCodec
