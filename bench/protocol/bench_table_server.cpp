// The server side of bench_table_transfer, in a process of its own that allocates as
// telvin-server does: serves the stock table (StokAraGetir) and the same table as JSON text
// (ResimVer5, encoded per call) on a loopback port, which it prints, until its standard
// input closes.
// Arguments: [rows]

#include "methodregistry.h"
#include "rpcserver.h"
#include "transfertable.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 100000;
    const auto table = stockTable(rows);
    MethodRegistry registry;
    registry.add(
        QStringLiteral("StokAraGetir"), [&](CallContext &call) { call.setResultPacket(table); });
    registry.add(QStringLiteral("ResimVer5"),
        [&](CallContext &call) { call.setResultStream(jsonText(*table)); });
    RpcServer server(registry);
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("%u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    server.stop();
    return 0;
}
