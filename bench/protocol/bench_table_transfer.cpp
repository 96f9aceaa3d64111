// A 100,000-row x 40-column stock table from the server into a client Dataset:
// CBOR data packet (server encode, loopback, decode straight into the columns) against a
// bare loopback TCP transfer of the same payload bytes (the limit) and against the same
// table as JSON text (encode, loopback, QJsonDocument parse, fill the same Dataset). The
// server is bench_table_server, a process of its own that allocates as telvin-server does;
// this process allocates as the desktop client does and calls from a pool thread, as the
// client's searches do.
// Arguments: [rows] [cbor] ("cbor" leaves the JSON path out, for profilers).

#include "clientheap.h"
#include "dataset.h"
#include "proxim.h"
#include "serverconnection.h"
#include "streamcopy.h"
#include "transfertable.h"
#include "wirecodec.h"
#include "wiretable.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThreadPool>

#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int kRows = 100000;

// One loopback TCP connection with nothing on it but send() and recv(): a sender thread
// writes a frame (4-byte length, payload) and the caller reads it into a buffer of the
// payload's size, allocated once.
class BareLoopback
{
public:
    BareLoopback()
    {
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0
            || ::listen(listener, 1) != 0
            || ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            std::abort();
        m_receiver = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_receiver, reinterpret_cast<sockaddr *>(&address), length) != 0)
            std::abort();
        m_sender = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        if (m_sender < 0)
            std::abort();
    }
    ~BareLoopback()
    {
        ::close(m_sender);
        ::close(m_receiver);
    }

    void transfer(const QByteArray &payload, QByteArray &into)
    {
        std::thread sender([&] {
            char header[4];
            qToBigEndian(quint32(payload.size()), header);
            sendAll(header, 4);
            sendAll(payload.constData(), payload.size());
        });
        char header[4];
        receiveAll(header, 4);
        const qsizetype size = qFromBigEndian<quint32>(header);
        if (into.size() != size)
            into.resize(size);
        receiveAll(into.data(), size);
        sender.join();
    }

private:
    void sendAll(const char *data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = ::send(m_sender, data, size_t(size), MSG_NOSIGNAL);
            if (n <= 0)
                std::abort();
            data += n;
            size -= n;
        }
    }
    void receiveAll(char *data, qsizetype size)
    {
        while (size > 0) {
            const ssize_t n = ::recv(m_receiver, data, size_t(size), 0);
            if (n <= 0)
                std::abort();
            data += n;
            size -= n;
        }
    }

    int m_sender = -1;
    int m_receiver = -1;
};

void loadJson(const QByteArray &text, Dataset &target)
{
    const QJsonObject doc = QJsonDocument::fromJson(text).object();
    const QJsonArray columns = doc.value(QStringLiteral("columns")).toArray();
    const QJsonArray rows = doc.value(QStringLiteral("rows")).toArray();
    QVector<FieldDef> defs;
    for (const QJsonValue &c : columns) {
        const QString type = c[QStringLiteral("type")].toString();
        defs.append({ c[QStringLiteral("name")].toString(),
            type == QLatin1String("Integer")     ? FieldType::Integer
                : type == QLatin1String("Float") ? FieldType::Float
                                                 : FieldType::String });
    }
    target.BeginLoad(defs, rows.size());
    for (const QJsonValue &rowValue : rows) {
        const QJsonArray row = rowValue.toArray();
        for (int c = 0; c < defs.size(); ++c) {
            Field &f = target.Fields(c);
            const QJsonValue v = row[c];
            if (defs[c].type == FieldType::Integer)
                f.appendInt(qint64(v.toDouble()));
            else if (defs[c].type == FieldType::Float)
                f.appendFloat(v.toDouble());
            else
                f.appendString(v.toString());
        }
    }
    target.EndLoad();
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename F> double timed(F &&f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

template <typename F> double medianOf(int runs, F &&f)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(timed(f));
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    // The client's allocator settings.
    ConfigureClientHeap();
    QCoreApplication app(argc, argv);
    if (argc > 1)
        kRows = qMax(1, QByteArray(argv[1]).toInt());
    const bool withJson = !(argc > 2 && QByteArray(argv[2]) == "cbor");
    const auto table = stockTable(kRows);
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_table_server"),
        { QString::number(kRows) });
    while (server.state() != QProcess::NotRunning && !server.canReadLine())
        server.waitForReadyRead(1000);
    const quint16 port = server.readLine().trimmed().toUShort();
    if (port == 0) {
        std::fprintf(stderr, "bench_table_server did not start\n");
        return 1;
    }
    ServerConnection c;
    c.Params().SetValue(QStringLiteral("HostName"), QStringLiteral("127.0.0.1"));
    c.Params().SetValue(QStringLiteral("Port"), QString::number(port));
    c.Open();

    WireMessage m;
    m.op = WireMessage::Op::Result;
    m.hasResult = true;
    m.result = WireValue::packet(std::make_shared<WireTable>(table));
    const QByteArray payload = WireCodec::encodeMessage(m);
    BareLoopback bare;
    QByteArray received;
    QThreadPool calls;
    calls.setMaxThreadCount(1);

    // The two alternate, so a busy moment of the machine falls on both alike. The first
    // round of each is not counted: it maps the memory that later calls reuse, on both
    // sides, as a client that has fetched a list before does.
    const int runs = 5;
    std::vector<double> cborTimes;
    std::vector<double> bareTimes;
    for (int i = 0; i <= runs; ++i) {
        const double bareMs = timed([&] { bare.transfer(payload, received); });
        const double cborMs = timed([&] {
            calls.start([&] {
                TServerMethods1Client proxy(c.DBXConnection());
                Dataset stok;
                proxy.StokAraGetir(QStringLiteral("x"), nullptr).AssignTo(stok);
                if (stok.RecordCount() != kRows)
                    std::abort();
            });
            calls.waitForDone();
        });
        if (i == 0)
            continue;
        bareTimes.push_back(bareMs);
        cborTimes.push_back(cborMs);
    }
    if (received != payload)
        std::abort();
    const double cborMs = median(cborTimes);
    const double bareMs = median(bareTimes);
    const double jsonMs = !withJson ? 0 : medianOf(runs, [&] {
        TServerMethods1Client proxy(c.DBXConnection());
        qint64 size = 0;
        QIODevice *stream = proxy.ResimVer5(1, size);
        Dataset stok;
        loadJson(*copyStreamResult(stream, size), stok);
        if (stok.RecordCount() != kRows)
            std::abort();
    });

    std::printf("table %d rows x 40 columns, CBOR payload %.1f MiB", kRows,
        payload.size() / 1048576.0);
    if (withJson)
        std::printf(", JSON %.1f MiB", jsonText(*table).size() / 1048576.0);
    std::printf("\n");
    std::printf("CBOR packet (encode+loopback+decode into Dataset): %8.1f ms\n", cborMs);
    std::printf("bare loopback TCP transfer of the CBOR payload:    %8.1f ms\n", bareMs);
    const double ratio = cborMs / bareMs;
    std::printf("ratio CBOR/bare loopback: %.1fx (target <= 3x, %s)\n", ratio,
        ratio <= 3 ? "under" : "OVER");
    if (withJson) {
        std::printf("JSON text   (encode+loopback+QJsonDocument+fill):  %8.1f ms\n", jsonMs);
        std::printf("ratio JSON/CBOR: %.2fx (target >= 4x, %s)\n", jsonMs / cborMs,
            jsonMs / cborMs >= 4 ? "met" : "MISSED");
    }
    server.closeWriteChannel();
    server.waitForFinished();
    return 0;
}
