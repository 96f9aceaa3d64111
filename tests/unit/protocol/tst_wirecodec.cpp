/*
 * Tests the CBOR wire codec: message and value round trips, byte-level agreement with Qt's own
 * CBOR reader, acceptance of indefinite lengths and chunked strings, and table and packet
 * transport of ten column types. Many rows feed malformed frames or table bodies and expect
 * ProtocolError, either from decodeMessage or only later from loadInto. Further cases check the
 * decode limits a server passes in, entries of the method catalogue, and copyStreamResult.
 * sampleTable(), resultWith() and cbor() build the shared inputs; cbor() is also used for
 * unfinished prefixes that a test extends with raw bytes.
 */
#include "dataset.h"
#include "methodcatalogue.h"
#include "streamcopy.h"
#include "wirecodec.h"
#include "wireerror.h"
#include "wiretable.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QCborStreamWriter>
#include <QCborValue>
#include <QtTest>

#include <cstring>
#include <limits>

// Needed so WireValue can be a QTest data column in encoderOutputIsWhatQtDecodes_data.
Q_DECLARE_METATYPE(WireValue)

namespace {

// Builds one column of each of ten field types with the given row count; rows 2, 5, 8 and so on
// are null in every column, so any table of three or more rows holds nulls of every type.
std::shared_ptr<Dataset> sampleTable(int rows)
{
    auto d = std::make_shared<Dataset>();
    d->BeginLoad({ { QStringLiteral("STOK_STOKNO"), FieldType::Integer },
                     { QStringLiteral("BUYUK"), FieldType::LargeInt },
                     { QStringLiteral("FIYAT"), FieldType::Float },
                     { QStringLiteral("TUTAR"), FieldType::Currency },
                     { QStringLiteral("ADI"), FieldType::String, 60 },
                     { QStringLiteral("NOT"), FieldType::Memo },
                     { QStringLiteral("SEC"), FieldType::Boolean },
                     { QStringLiteral("TARIH"), FieldType::Date },
                     { QStringLiteral("ZAMAN"), FieldType::DateTime },
                     { QStringLiteral("RESIM"), FieldType::Blob } },
        rows);
    for (int r = 0; r < rows; ++r) {
        const bool blank = r % 3 == 2; // every third row is null throughout
        // put() sends a cell either to appendNull or to the given filler, so every column gets
        // exactly one cell per row.
        auto put = [&](int c, auto fill) {
            if (blank)
                d->Fields(c).appendNull();
            else
                fill(d->Fields(c));
        };
        put(0, [&](Field &f) { f.appendInt(r); });
        // Setting bit 40 puts every LargeInt value past 32 bits while keeping rows apart, e.g. row
        // 3 gives 1099511627779.
        put(1, [&](Field &f) { f.appendInt(qint64(1) << 40 | r); });
        put(2, [&](Field &f) { f.appendFloat(1.0 + r); });
        put(3, [&](Field &f) { f.appendFloat(r * 0.25); });
        // Turkish letters plus the row number make each text distinct and non-ASCII; the Memo
        // column holds an embedded newline.
        put(4, [&](Field &f) { f.appendString(QStringLiteral("Ürün ığüşöç %1").arg(r)); });
        put(5, [&](Field &f) { f.appendString(QStringLiteral("satır1\nsatır2")); });
        put(6, [&](Field &f) { f.appendInt(r % 2); });
        put(7, [&](Field &f) { f.appendFloat(45000 + r); });
        put(8, [&](Field &f) { f.appendFloat(45000.5 + r); });
        // Row r holds r bytes of value r, so row 0 is an empty blob that must stay distinct from
        // the null rows.
        put(9, [&](Field &f) { f.appendBytes(QByteArray(r, char(r))); });
    }
    d->EndLoad();
    return d;
}

// Wraps one value as the result of an answer, the frame every table round trip sends through the
// codec.
WireMessage resultWith(const WireValue &v)
{
    WireMessage m;
    m.op = WireMessage::Op::Result;
    m.hasResult = true;
    m.result = v;
    return m;
}

// Returns whatever the writer emitted, balanced or not, so a caller can build a frame prefix and
// append bytes of its own.
QByteArray cbor(const std::function<void(QCborStreamWriter &)> &write)
{
    QByteArray out;
    QCborStreamWriter w(&out);
    write(w);
    return out;
}

} // namespace

class TestWireCodec : public QObject
{
    Q_OBJECT

private slots:
    void scalarsKeepTheirKinds()
    {
        WireMessage call;
        call.op = WireMessage::Op::Call;
        call.method = QStringLiteral("TServerMethods1.X");
        // 1.0 and -5 would both fit a CBOR integer, so kind() below shows the double is not
        // narrowed, while 1 << 40 checks an integer beyond 32 bits.
        call.params = { WireValue(1.0), WireValue(qint64(1) << 40), WireValue(-5), WireValue(true),
            WireValue(QStringLiteral("Şifre Değiştirme İsteği")),
            WireValue::bytes(QByteArray("\0\1\2", 3)), WireValue() };
        const WireMessage back = WireCodec::decodeMessage(WireCodec::encodeMessage(call));
        QCOMPARE(back.method, call.method);
        // All seven positions survive the round trip, including the trailing null.
        QCOMPARE(back.params.size(), 7);
        QCOMPARE(back.params[0].kind(), WireValue::Kind::Double); // 1.0 stays a double
        QCOMPARE(back.params[1].toInteger(), qint64(1) << 40);
        QCOMPARE(back.params[2].toInteger(), qint64(-5));
        QCOMPARE(back.params[3].toBool(), true);
        QCOMPARE(back.params[4].toString(), call.params[4].toString());
        QCOMPARE(back.params[5].toBytes(), QByteArray("\0\1\2", 3));
        QVERIFY(back.params[6].isNull());
    }

    void encoderOutputIsWhatQtDecodes_data()
    {
        QTest::addColumn<WireValue>("value");
        QTest::addColumn<QCborValue>("expected");
        QTest::addColumn<int>("firstByte"); // -1: not checked
        // The extremes of qint64 reach the widest integer heads at both ends of the signed range.
        const qint64 max = std::numeric_limits<qint64>::max();
        const qint64 min = std::numeric_limits<qint64>::min();
        // Every integer head width on both sides of its boundary.
        for (qint64 v : { qint64(0), qint64(23), qint64(24), qint64(255), qint64(256),
                 qint64(65535), qint64(65536), qint64(4294967295), qint64(4294967296), max,
                 qint64(-1), qint64(-24), qint64(-25), qint64(-256), qint64(-257), min })
            QTest::addRow("integer %lld", static_cast<long long>(v))
                << WireValue(v) << QCborValue(v) << -1;
        // A shorter float form of 1.0 would decode to an equal value, so firstByte pins the head
        // the row's name describes.
        QTest::newRow("1.0 as an 8-byte float") << WireValue(1.0) << QCborValue(1.0) << 0xfb;
        QTest::newRow("negative zero") << WireValue(-0.0) << QCborValue(-0.0) << 0xfb;
        QTest::newRow("ASCII text")
            << WireValue("FREN") << QCborValue(QStringLiteral("FREN")) << 0x64;
        // Ü, ş and İ need two UTF-8 bytes each and € three, so the text's byte length differs from
        // its character count.
        const QString turkish = QStringLiteral("Ürün ığüşöç İ €");
        QTest::newRow("non-ASCII text") << WireValue(turkish) << QCborValue(turkish) << -1;
        // 300 characters are more than a one-byte length can hold, so the length needs two bytes.
        const QString longText(300, QLatin1Char('x'));
        QTest::newRow("text with a 2-byte length")
            << WireValue(longText) << QCborValue(longText) << 0x79;
        QTest::newRow("bytes") << WireValue::bytes(QByteArray("\0\xff", 2))
                               << QCborValue(QByteArray("\0\xff", 2)) << 0x42;
        QTest::newRow("null and booleans")
            << WireValue::array({ WireValue(), WireValue(true), WireValue(false) })
            << QCborValue(QCborArray { QCborValue(nullptr), true, false }) << 0x83;
    }
    void encoderOutputIsWhatQtDecodes()
    {
        QFETCH(WireValue, value);
        QFETCH(QCborValue, expected);
        QFETCH(int, firstByte);
        // Qt must parse the bytes without error, consume all of them, and produce the expected
        // value.
        const QByteArray bytes = WireCodec::encodeValue(value);
        QCborParserError error;
        const QCborValue decoded = QCborValue::fromCbor(bytes, &error);
        QCOMPARE(error.error, QCborError::NoError);
        // An offset short of the end would mean trailing bytes that Qt left unread.
        QCOMPARE(error.offset, bytes.size());
        QCOMPARE(decoded, expected);
        if (firstByte >= 0)
            QCOMPARE(quint8(bytes[0]), quint8(firstByte));
        // And back through our own reader.
        QCOMPARE(WireCodec::encodeValue(WireCodec::decodeValue(bytes)), bytes);
    }

    void readerAcceptsIndefiniteLengthsAndChunks()
    {
        // {_ "op": "result", "params": [_ (_ "ab", "c"), h'01'], "result": 1.5 as a half}
        const QByteArray payload
            = QByteArray::fromHex("bf626f7066726573756c74" // {_ "op": "result",
                                  "66706172616d73" // "params":
                                  "9f7f6261626163ff4101ff" // [_ (_ ...), h'01'],
                                  "66726573756c74f93e00ff"); // "result": 1.5}
        // Decoding must join the two text chunks into one string and widen the half float to the
        // double 1.5.
        const WireMessage m = WireCodec::decodeMessage(payload);
        QCOMPARE(m.op, WireMessage::Op::Result);
        QCOMPARE(m.params.size(), 2);
        QCOMPARE(m.params[0].toString(), QStringLiteral("abc"));
        QCOMPARE(m.params[1].toBytes(), QByteArray("\x01", 1));
        QCOMPARE(m.result.toDouble(), 1.5);
        // Qt's writer produces indefinite-length maps and arrays.
        const QByteArray fromQt = cbor([](QCborStreamWriter &w) {
            w.startMap();
            w.append(QLatin1String("op"));
            w.append(QLatin1String("call"));
            w.append(QLatin1String("later"));
            w.append(QCborTag(1)); // tagged items are skipped under unknown keys
            w.append(0);
            w.append(QLatin1String("params"));
            w.startArray();
            // A single-precision 0.5 inside params must read back as a double of the same value.
            w.append(float(0.5));
            w.endArray();
            w.endMap();
        });
        const WireMessage call = WireCodec::decodeMessage(fromQt);
        QCOMPARE(call.op, WireMessage::Op::Call);
        QCOMPARE(call.params.value(0).toDouble(), 0.5);
    }

    void tableRoundTripsEveryColumnType()
    {
        // Seven rows give nulls at rows 2 and 5 and a six-byte blob in row 6.
        auto rows = sampleTable(7);
        // The same rows go once as a packet and once as a table value, and each must keep its kind
        // through the frame.
        for (bool packet : { false, true }) {
            auto t = std::make_shared<WireTable>(rows);
            const WireValue v = packet ? WireValue::packet(t) : WireValue::table(t);
            const WireMessage back
                = WireCodec::decodeMessage(WireCodec::encodeMessage(resultWith(v)));
            QCOMPARE(back.result.kind(), packet ? WireValue::Kind::Packet : WireValue::Kind::Table);
            // Name, type, declared size and every cell's null flag and value are compared with the
            // source column.
            Dataset loaded;
            back.result.toTable()->loadInto(loaded);
            QCOMPARE(loaded.RecordCount(), 7);
            QCOMPARE(loaded.FieldCount(), rows->FieldCount());
            for (int c = 0; c < rows->FieldCount(); ++c) {
                QCOMPARE(loaded.Fields(c).FieldName(), rows->Fields(c).FieldName());
                QCOMPARE(loaded.Fields(c).DataType(), rows->Fields(c).DataType());
                QCOMPARE(loaded.Fields(c).Size(), rows->Fields(c).Size());
                for (int r = 0; r < 7; ++r) {
                    QCOMPARE(loaded.Fields(c).isNullAt(r), rows->Fields(c).isNullAt(r));
                    QCOMPARE(loaded.Fields(c).valueAt(r), rows->Fields(c).valueAt(r));
                }
            }
        }
    }

    // A table this large is encoded and decoded by two threads, a share of the columns each.
    // Text runs past 16 ASCII characters into Turkish ones, so the bulk ASCII paths hand
    // over mid-cell; empty texts stay apart from nulls. Nulls come alone, in long runs and
    // as whole columns.
    void largeTableRoundTripsOnTwoThreads()
    {
        // Columns cycle Integer, Float, String by c % 3, e.g. K0 Integer, K1 Float, K2 String, all
        // declared 40 wide.
        constexpr int kRows = 20000;
        constexpr int kColumns = 30;
        QVector<FieldDef> defs;
        for (int c = 0; c < kColumns; ++c) {
            const FieldType type = c % 3 == 0 ? FieldType::Integer
                : c % 3 == 1                  ? FieldType::Float
                                              : FieldType::String;
            defs.append({ QStringLiteral("K%1").arg(c), type, 40 });
        }
        auto rows = std::make_shared<Dataset>();
        rows->BeginLoad(defs, kRows);
        for (int c = 0; c < kColumns; ++c) {
            Field &f = rows->Fields(c);
            for (int r = 0; r < kRows; ++r) {
                // Column 3 is null throughout, column 4 in its second half and column 5 in its
                // first; elsewhere a cell is null when r + c is a multiple of 7, and a String cell
                // not null with r a multiple of 5 is empty text, e.g. row 10 of K2.
                const bool longRun = (c == 4 && r >= kRows / 2) || (c == 5 && r < kRows / 2);
                if ((r + c) % 7 == 0 || c == 3 || longRun)
                    f.appendNull();
                else if (defs[c].type == FieldType::Integer)
                    f.appendInt(r % 2 ? -r * 1000 : r);
                else if (defs[c].type == FieldType::Float)
                    f.appendFloat(r * 0.37);
                else if (r % 5 == 0)
                    f.appendString(QString());
                else
                    f.appendString(QStringLiteral("FREN BALATASI %1 ÖN ÇİFT ğüş").arg(r));
            }
        }
        rows->EndLoad();
        // Only the packet kind is sent here; the table kind is covered by the small round trip
        // above.
        const WireMessage back = WireCodec::decodeMessage(WireCodec::encodeMessage(
            resultWith(WireValue::packet(std::make_shared<WireTable>(rows)))));
        // The answer's rows were decoded with the frame; the first load takes them, a
        // second decodes the kept frame again.
        for (int load = 0; load < 2; ++load) {
            // Each pass loads into a fresh Dataset, so the second pass shows that taking the rows
            // the first time left the kept frame decodable.
            Dataset loaded;
            back.result.toTable()->loadInto(loaded);
            QCOMPARE(loaded.RecordCount(), kRows);
            for (int c = 0; c < kColumns; ++c) {
                const Field &want = rows->Fields(c);
                const Field &got = loaded.Fields(c);
                for (int r = 0; r < kRows; ++r) {
                    // One QFAIL naming load, column and row replaces 600000 separate comparisons
                    // per load, and stops at the first mismatch.
                    if (got.isNullAt(r) != want.isNullAt(r) || got.valueAt(r) != want.valueAt(r))
                        QFAIL(qPrintable(
                            QStringLiteral("load %1, column %2, row %3").arg(load).arg(c).arg(r)));
                }
            }
        }
    }

    // A bad cell in either share of a large table fails the load, naming the first bad
    // column as one thread would.
    void largeTableBadCellFailsOnLoad_data()
    {
        QTest::addColumn<bool>("firstShare");
        QTest::addColumn<bool>("secondShare");
        QTest::addColumn<QString>("named");
        // A bad cell only in the last column names SON; bad cells in both the first and last
        // columns must name ILK, the leftmost.
        QTest::newRow("in the second share") << false << true << QStringLiteral("SON");
        QTest::newRow("in both shares") << true << true << QStringLiteral("ILK");
    }
    void largeTableBadCellFailsOnLoad()
    {
        QFETCH(bool, firstShare);
        QFETCH(bool, secondShare);
        QFETCH(QString, named);
        // 30000 rows and 20 columns, ILK, K1 to K18 and SON, so the two Integer columns lie in the
        // first and the second share, as the row names put it.
        constexpr int kRows = 30000;
        QVector<FieldDef> defs { { QStringLiteral("ILK"), FieldType::Integer } };
        for (int c = 1; c < 19; ++c)
            defs.append({ QStringLiteral("K%1").arg(c), FieldType::Float });
        defs.append({ QStringLiteral("SON"), FieldType::Integer });
        auto rows = std::make_shared<Dataset>();
        rows->BeginLoad(defs, kRows);
        for (int c = 0; c < defs.size(); ++c) {
            for (int r = 0; r < kRows; ++r) {
                if (defs[c].type == FieldType::Float)
                    rows->Fields(c).appendFloat(r);
                else // one marked cell per Integer column, 5 bytes on the wire
                    rows->Fields(c).appendInt(r != 100 ? r % 20 : c == 0 ? 0x7eadbee1 : 0x7eadbee2);
            }
        }
        rows->EndLoad();
        QByteArray payload = WireCodec::encodeMessage(
            resultWith(WireValue::packet(std::make_shared<WireTable>(rows))));
        // The marked cells become 4-letter texts of the same length.
        const auto spoil = [&](const char *cell) {
            // indexOf takes the first occurrence of the five bytes; a QVERIFY failure inside the
            // lambda returns only from the lambda, so the test is marked failed while the caller
            // goes on.
            const qsizetype at = payload.indexOf(QByteArray(cell, 5));
            QVERIFY(at > 0);
            // Five bytes are swapped for five, so every length and offset in the frame stays valid
            // and decodeMessage still succeeds; only loading meets a text in an Integer column.
            payload.replace(at, 5, QByteArray("\x64" "abcd", 5));
        };
        if (firstShare)
            spoil("\x1a\x7e\xad\xbe\xe1");
        if (secondShare)
            spoil("\x1a\x7e\xad\xbe\xe2");
        // Decoding succeeds here because cells are not checked until loadInto.
        const WireMessage m = WireCodec::decodeMessage(payload);
        Dataset target;
        try {
            m.result.toTable()->loadInto(target);
            QFAIL("a bad cell was loaded");
        } catch (const ProtocolError &e) {
            // The message must begin with "Column", the expected column name and a comma; e.what()
            // is shown when it does not.
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Column %1,").arg(named)),
                e.what());
        }
        // A failed load leaves the target inactive rather than half filled.
        QVERIFY(!target.Active());
    }

    void truncatedAnswerSaysSo()
    {
        // Both flag values are sent, each loaded into a Dataset whose flag starts opposite, so the
        // load must set the flag either way.
        for (bool truncated : {false, true}) {
            auto rows = std::make_shared<Dataset>();
            rows->Assign(*sampleTable(3));
            rows->setTruncated(truncated);
            const QByteArray frame = WireCodec::encodeMessage(
                resultWith(WireValue::table(std::make_shared<WireTable>(rows))));
            // An answer that holds every row keeps the body of three keys.
            QCOMPARE(frame.contains("truncated"), truncated);
            Dataset loaded;
            loaded.setTruncated(!truncated);
            WireCodec::decodeMessage(frame).result.toTable()->loadInto(loaded);
            QCOMPARE(loaded.RecordCount(), 3);
            QCOMPARE(loaded.truncated(), truncated);
        }
    }

    // Texts are narrowed and widened in blocks, the last block overlapping the one before:
    // every length up to three blocks, plain and with a Turkish letter at every place.
    // Two-byte letters are converted in line, longer sequences by the general way, also
    // after letters of the first kind.
    void textsOfEveryLengthRoundTrip()
    {
        QStringList texts;
        // For each length from 0 to 40 there is one plain text and one per position with Ş, 41 +
        // 820 = 861 texts, and five mixed texts make 866.
        for (int length = 0; length <= 40; ++length) {
            QString plain;
            for (int i = 0; i < length; ++i)
                plain += QChar(u'A' + i % 26);
            texts << plain;
            for (int at = 0; at < length; ++at)
                texts << QString(plain).replace(at, 1, QStringLiteral("Ş"));
        }
        // These add three-byte € and a four-byte emoji, also after two-byte Turkish letters, and a
        // run of 30 dotless i.
        texts << QStringLiteral("ĞÜŞİÖÇ ğüşıöç") << QString(30, u'ı')
              << QStringLiteral("DİSK € 120") << QStringLiteral("şç😀ab") << QStringLiteral("€");
        auto rows = std::make_shared<Dataset>();
        // The column is declared 40 wide, the length of the longest generated text.
        rows->BeginLoad({ { QStringLiteral("METIN"), FieldType::String, 40 } }, int(texts.size()));
        for (const QString &t : texts)
            rows->Fields(0).appendString(t);
        rows->EndLoad();
        Dataset loaded;
        WireCodec::decodeMessage(WireCodec::encodeMessage(
                                     resultWith(WireValue::table(std::make_shared<WireTable>(rows)))))
            .result.toTable()
            ->loadInto(loaded);
        // Every text, including the empty one of length 0, must come back unchanged and in its
        // row.
        QCOMPARE(loaded.RecordCount(), int(texts.size()));
        for (int r = 0; r < texts.size(); ++r)
            QCOMPARE(loaded.Fields(0).stringAt(r), texts[r]);
    }

    void emptyTableKeepsItsColumns()
    {
        // sampleTable(0) holds all ten columns and no rows.
        const WireMessage back = WireCodec::decodeMessage(WireCodec::encodeMessage(
            resultWith(WireValue::table(std::make_shared<WireTable>(sampleTable(0))))));
        Dataset loaded;
        back.result.toTable()->loadInto(loaded);
        QCOMPARE(loaded.RecordCount(), 0);
        QCOMPARE(loaded.FieldCount(), 10);
        // The load adds no IND1 column of its own, while the source columns such as ADI stay
        // findable.
        QVERIFY(loaded.FindField(QStringLiteral("IND1")) == nullptr);
        QVERIFY(loaded.FindField(QStringLiteral("ADI")) != nullptr);
    }

    void malformedPayloadsThrow_data()
    {
        QTest::addColumn<QByteArray>("payload");
        // good is a valid table answer; the following rows cut it short or add to it.
        const QByteArray good = WireCodec::encodeMessage(
            resultWith(WireValue::table(std::make_shared<WireTable>(sampleTable(3)))));
        QTest::newRow("garbage") << QByteArray("\xff\xfe\x00garbage", 10);
        // Dropping the last 5 bytes ends the frame inside the table.
        QTest::newRow("truncated") << good.left(good.size() - 5);
        // A single zero byte after a complete message must be refused, not ignored.
        QTest::newRow("trailing bytes") << good + QByteArray(1, '\0');
        QTest::newRow("not a map") << cbor([](QCborStreamWriter &w) { w.append(5); });
        QTest::newRow("unknown op") << cbor([](QCborStreamWriter &w) {
            w.startMap(1);
            w.append(QLatin1String("op"));
            w.append(QLatin1String("dance"));
            w.endMap();
        });
        // The op value announces a text far longer than the nine bytes that follow it, so the
        // frame ends long before that text would.
        QTest::newRow("text length beyond the payload") << cbor([](QCborStreamWriter &w) {
            w.startMap(1);
            w.append(QLatin1String("op"));
        }) + QByteArray("\x7b\x00\x00\x00\x00\x7f\xff\xff\xff", 9);
        auto result = [](const char *hex) {
            return QByteArray::fromHex("a2626f7066726573756c7466726573756c74") // {"op": "result",
                + QByteArray::fromHex(hex); // "result": <hex>}
        };
        // Each row from here places one malformed item as the result value; the row name says
        // which rule it breaks.
        QTest::newRow("reserved additional information") << result("1c");
        QTest::newRow("indefinite-length integer") << result("1f");
        QTest::newRow("break outside a container") << result("ff");
        QTest::newRow("truncated double") << result("fb3ff0");
        QTest::newRow("tag as a value") << result("c100");
        QTest::newRow("undefined") << result("f7");
        QTest::newRow("two-byte simple value below 32") << result("f810");
        QTest::newRow("invalid UTF-8 text") << result("62c328");
        QTest::newRow("UTF-16 surrogate in UTF-8") << result("63eda080");
        QTest::newRow("byte chunk inside a text string") << result("7f4161ff");
        QTest::newRow("unterminated indefinite array") << result("9f01");
        QTest::newRow("array count beyond the payload") << result("9b7fffffffffffffff");
        QTest::newRow("map count beyond the payload") << result("bb7fffffffffffffff");
        QTest::newRow("integer beyond 64 bits") << result("1bffffffffffffffff");
        QTest::newRow("empty payload") << QByteArray();
        // 100 nested one-element arrays around a single integer, well formed apart from their
        // depth.
        QByteArray deep;
        {
            QCborStreamWriter w(&deep);
            w.startMap(2);
            w.append(QLatin1String("op"));
            w.append(QLatin1String("result"));
            w.append(QLatin1String("result"));
            for (int i = 0; i < 100; ++i)
                w.startArray(1);
            w.append(1);
            for (int i = 0; i < 100; ++i)
                w.endArray();
            w.endMap();
        }
        QTest::newRow("nested too deeply") << deep;
        // twice() wraps a value as "result" in an otherwise well-formed message, for the
        // object-level duplicate rows below.
        auto twice = [](const std::function<void(QCborStreamWriter &)> &value) {
            return cbor([&](QCborStreamWriter &w) {
                w.startMap(2);
                w.append(QLatin1String("op"));
                w.append(QLatin1String("result"));
                w.append(QLatin1String("result"));
                value(w);
                w.endMap();
            });
        };
        // Duplicates are refused both for a known key and, in the next row, for an unknown key
        // that would otherwise be skipped.
        QTest::newRow("message key twice") << cbor([](QCborStreamWriter &w) {
            w.startMap(2);
            w.append(QLatin1String("op"));
            w.append(QLatin1String("result"));
            w.append(QLatin1String("op"));
            w.append(QLatin1String("error"));
            w.endMap();
        });
        QTest::newRow("unknown message key twice") << cbor([](QCborStreamWriter &w) {
            w.startMap(3);
            w.append(QLatin1String("op"));
            w.append(QLatin1String("result"));
            w.append(QLatin1String("sonra"));
            w.append(1);
            w.append(QLatin1String("sonra"));
            w.append(2);
            w.endMap();
        });
        QTest::newRow("message key not text") << cbor([](QCborStreamWriter &w) {
            w.startMap(2);
            w.append(QLatin1String("op"));
            w.append(QLatin1String("result"));
            w.append(7);
            w.append(1);
            w.endMap();
        });
        QTest::newRow("op not text") << cbor([](QCborStreamWriter &w) {
            w.startMap(1);
            w.append(QLatin1String("op"));
            w.append(3);
            w.endMap();
        });
        // The object repeats "type" with two different class names beside an empty fields map.
        QTest::newRow("object key twice") << twice([](QCborStreamWriter &w) {
            w.startMap(3);
            w.append(QLatin1String("type"));
            w.append(QLatin1String("baglantiu.TTusSonuclari"));
            w.append(QLatin1String("type"));
            w.append(QLatin1String("baglantiu.TSonucBilgisi"));
            w.append(QLatin1String("fields"));
            w.startMap(0);
            w.endMap();
            w.endMap();
        });
        // A field name repeated inside an object's fields map.
        QTest::newRow("field twice") << twice([](QCborStreamWriter &w) {
            w.startMap(2);
            w.append(QLatin1String("type"));
            w.append(QLatin1String("baglantiu.TTusSonuclari"));
            w.append(QLatin1String("fields"));
            w.startMap(2);
            w.append(QLatin1String("FAlindi"));
            w.append(1);
            w.append(QLatin1String("FAlindi"));
            w.append(2);
            w.endMap();
            w.endMap();
        });
        // A result map holding only a "ref" entry must be refused.
        QTest::newRow("object reference") << cbor([](QCborStreamWriter &w) {
            w.startMap(2);
            w.append(QLatin1String("op"));
            w.append(QLatin1String("result"));
            w.append(QLatin1String("result"));
            w.startMap(1);
            w.append(QLatin1String("ref"));
            w.append(1);
            w.endMap();
            w.endMap();
        });
    }
    // A server decodes a call's parameters only after the method and their count passed,
    // and charges what it materialises against a budget: arrays by their heads.
    void requestsAreJudgedBeforeTheirParametersExist()
    {
        // Builds a call to EchoString whose params array holds items one-character strings, with
        // its count in the head when definite and ended by a break otherwise.
        const auto callWith = [](qint64 items, bool definite) {
            QByteArray payload = QByteArray::fromHex("a3626f706463616c6c") // {"op": "call",
                + QByteArray::fromHex("666d6574686f64") // "method":
                + cbor([](QCborStreamWriter &w) { w.append(QLatin1String("TServerMethods1.EchoString")); })
                + QByteArray::fromHex("66706172616d73"); // "params":
            payload += cbor([&](QCborStreamWriter &w) {
                if (definite)
                    w.startArray(quint64(items));
                else
                    w.startArray();
                for (qint64 i = 0; i < items; ++i)
                    w.append(QLatin1String("a"));
                w.endArray();
            });
            return payload;
        };
        QStringList seen;
        WireCodec::DecodeLimits limits;
        // checkCall records each method and count it is asked about and refuses any count but one,
        // with the text the test expects verbatim.
        limits.checkCall = [&](const QString &method, qint64 count) {
            seen << QStringLiteral("%1/%2").arg(method).arg(count);
            return count == 1 ? QString() : QStringLiteral("expects 1 parameters, got %1").arg(count);
        };
        // A million one-character strings: refused by their count, never decoded.
        for (bool definite : { true, false }) {
            // Both array forms must be refused with the same count, which puts two identical
            // entries in seen.
            try {
                WireCodec::decodeMessage(callWith(1000000, definite), limits);
                QFAIL("decoded");
            } catch (const ProtocolError &e) {
                QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("expects 1 parameters, got 1000000"));
            }
        }
        QCOMPARE(seen, QStringList(2, QStringLiteral("TServerMethods1.EchoString/1000000")));
        // A single parameter passes and decodes; seen reaching three shows checkCall ran once for
        // this call.
        QCOMPARE(WireCodec::decodeMessage(callWith(1, true), limits).params.size(), 1);
        QCOMPARE(seen.size(), 3); // judged once, at the head
        // Without a judge, the budget alone stops a large array at its head.
        limits.checkCall = nullptr;
        // A 1 MiB budget against 200000 one-character strings must fail with the fixed message.
        limits.budget = 1024 * 1024;
        try {
            WireCodec::decodeMessage(
                WireCodec::encodeMessage(resultWith(WireValue::array(
                    QVector<WireValue>(200000, WireValue(QStringLiteral("a")))))),
                limits);
            QFAIL("decoded");
        } catch (const ProtocolError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Request too large to decode"));
        }
    }

    void malformedPayloadsThrow()
    {
        QFETCH(QByteArray, payload);
        // Every row must throw ProtocolError from decodeMessage with the default limits.
        QVERIFY_THROWS_EXCEPTION(ProtocolError, WireCodec::decodeMessage(payload));
    }

    void malformedTablesFailOnLoad_data()
    {
        QTest::addColumn<QByteArray>("body");
        using Writer = std::function<void(QCborStreamWriter &)>;
        // table() writes a table body with one column A of the given type, a row count, the data
        // value and, when after is given, extra entries; the map head counts four entries then,
        // three otherwise.
        auto table = [](int rows, const Writer &data, const char *type = "Integer",
                        const Writer &after = {}) {
            return cbor([&](QCborStreamWriter &w) {
                w.startMap(after ? 4 : 3);
                w.append(QLatin1String("columns"));
                w.startArray(1);
                w.startMap(2);
                w.append(QLatin1String("name"));
                w.append(QLatin1String("A"));
                w.append(QLatin1String("type"));
                w.append(QLatin1String(type));
                w.endMap();
                w.endArray();
                w.append(QLatin1String("rows"));
                w.append(rows);
                w.append(QLatin1String("data"));
                data(w);
                if (after)
                    after(w);
                w.endMap();
            });
        };
        // One column's data array holding no cells, valid data for zero rows.
        const Writer noRows = [](QCborStreamWriter &w) {
            w.startArray(1);
            w.startArray(0);
            w.endArray();
            w.endArray();
        };
        // Entries after the data are still checked on load: a truncated flag that is not a boolean
        // and an unknown key both fail.
        QTest::newRow("truncated flag that is not a boolean")
            << table(0, noRows, "Integer", [](QCborStreamWriter &w) {
                   w.append(QLatin1String("truncated"));
                   w.append(1);
               });
        QTest::newRow("unknown key after the data")
            << table(0, noRows, "Integer", [](QCborStreamWriter &w) {
                   w.append(QLatin1String("more"));
                   w.append(true);
               });
        // A billion rows declared against an empty cell array.
        QTest::newRow("row count beyond the bytes") << table(1000000000, [](QCborStreamWriter &w) {
            w.startArray(1);
            w.startArray(0);
            w.endArray();
            w.endArray();
        });
        // Two cells for three declared rows.
        QTest::newRow("too few cells") << table(3, [](QCborStreamWriter &w) {
            w.startArray(1);
            w.startArray(2);
            w.append(1);
            w.append(2);
            w.endArray();
            w.endArray();
        });
        QTest::newRow("text in an Integer column") << table(1, [](QCborStreamWriter &w) {
            w.startArray(1);
            w.startArray(1);
            w.append(QLatin1String("x"));
            w.endArray();
            w.endArray();
        });
        // An Integer column takes only 32-bit values, so 2 to the power 33 must fail on load.
        QTest::newRow("Integer beyond 32 bits") << table(1, [](QCborStreamWriter &w) {
            w.startArray(1);
            w.startArray(1);
            w.append(qint64(1) << 33);
            w.endArray();
            w.endArray();
        });
        // badText writes the raw bytes as a text string in a String column, so the bad UTF-8
        // reaches the loader unchanged.
        const auto badText = [&](const char *text) {
            return table(
                1,
                [text](QCborStreamWriter &w) {
                    w.startArray(1);
                    w.startArray(1);
                    w.appendTextString(text, qsizetype(std::strlen(text)));
                    w.endArray();
                    w.endArray();
                },
                "String");
        };
        QTest::newRow("invalid UTF-8 after an ASCII prefix") << badText("ab\xc3\x28");
        QTest::newRow("invalid UTF-8 after a Turkish letter") << badText("a\xc5\x9e\xc3\x28");
        QTest::newRow("overlong two-byte sequence") << badText("ab\xc0\x80");
        QTest::newRow("text ending inside a letter") << badText("\xc5\x9e\xc5");
        QTest::newRow("unknown column type") << table(
            0,
            [](QCborStreamWriter &w) {
                w.startArray(1);
                w.startArray(0);
                w.endArray();
                w.endArray();
            },
            "Decimal");
        // A data array with no cell array for the one declared column.
        QTest::newRow("missing data arrays") << table(0, [](QCborStreamWriter &w) {
            w.startArray(0);
            w.endArray();
        });
    }
    void malformedTablesFailOnLoad()
    {
        QFETCH(QByteArray, body);
        // Wrap the body as a result so the frame decoder sees a well-formed message.
        QByteArray payload = cbor([](QCborStreamWriter &w) {
            w.startMap(2);
            w.append(QLatin1String("op"));
            w.append(QLatin1String("result"));
            w.append(QLatin1String("result"));
            w.startMap(1);
            w.append(QLatin1String("table"));
        });
        payload += body;
        // Decoding the frame succeeds; only loadInto checks the table.
        const WireMessage m = WireCodec::decodeMessage(payload);
        Dataset target;
        QVERIFY_THROWS_EXCEPTION(ProtocolError, m.result.toTable()->loadInto(target));
        // A refused table leaves the target inactive.
        QVERIFY(!target.Active());
    }

    void catalogueHoldsTheClientMethods()
    {
        const auto &all = MethodCatalogue::methods();
        QCOMPARE(all.size(), 52); // the 50 the client calls and the two echo methods
        const MethodInfo *resim = MethodCatalogue::find(u"TServerMethods1.ResimVer5");
        QVERIFY(resim);
        QCOMPARE(resim->resultPosition(), 2);
        QVERIFY(resim->params[1].out);
        QCOMPARE(resim->params[1].type, WireType::Int64);
        // find() also takes a name without the TServerMethods1. prefix, while the bare prefix
        // alone finds nothing.
        const MethodInfo *rapor = MethodCatalogue::find(u"RaporGetir");
        QCOMPARE(rapor->params[7].name, QStringLiteral("size"));
        QCOMPARE(rapor->resultPosition(), 8);
        QCOMPARE(MethodCatalogue::find(u"SepetSecimGuncelle")->result, WireType::None);
        QCOMPARE(MethodCatalogue::find(u"StokAraGetir")->params[1].objectClass,
            QStringLiteral("baglantiu.TSonucBilgisi"));
        QCOMPARE(MethodCatalogue::find(u"MailGonserCariNormal")->params.size(), 17);
        // signature() renders each parameter's name and type and the result type in the exact form
        // compared here.
        QCOMPARE(MethodCatalogue::find(u"KampanyaliVer2")->signature(),
            QStringLiteral("KampanyaliVer2(cario: Integer; satici: Integer): OleVariant"));
        QVERIFY(!MethodCatalogue::find(u"Yok"));
        QVERIFY(!MethodCatalogue::find(u"TServerMethods1."));
    }

    void streamCopy_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<bool>("used");
        // A copy is returned only when the stream's length equals a non-zero announced size;
        // shorter, longer and zero all give nothing.
        QTest::newRow("size 0 uses nothing, even with bytes")
            << QByteArray(10, 'x') << qint64(0) << false;
        QTest::newRow("shorter than announced") << QByteArray(1500, 'x') << qint64(1600) << false;
        QTest::newRow("longer than announced") << QByteArray(1500, 'x') << qint64(1400) << false;
        // Lengths on and just past multiples of 1024, and a single byte, must all be copied in
        // full.
        QTest::newRow("exactly 1024 x 3") << QByteArray(3072, 'y') << qint64(3072) << true;
        QTest::newRow("one byte") << QByteArray(1, 'z') << qint64(1) << true;
        QTest::newRow("1024 x 2 + 1") << QByteArray(2049, 'q') << qint64(2049) << true;
    }
    void streamCopy()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, announced);
        QFETCH(bool, used);
        QBuffer stream;
        stream.setData(bytes);
        stream.open(QIODevice::ReadOnly);
        stream.seek(bytes.size() / 2); // the copy starts from the beginning regardless
        const auto copy = copyStreamResult(&stream, announced);
        QCOMPARE(copy.has_value(), used);
        if (used)
            QCOMPARE(*copy, bytes);
        // A null stream gives no copy even with a size announced.
        QVERIFY(!copyStreamResult(nullptr, 5).has_value());
    }
};

QTEST_GUILESS_MAIN(TestWireCodec)
#include "tst_wirecodec.moc"
