// The server side of bench_client, in a process of its own that allocates as telvin-server
// does: the embedded server over a seeded catalogue. Prints "rpc-port http-port" once it
// listens and serves until its standard input closes.
// Arguments: folder items

#include "embeddedserver.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    // The demo data draws pictures, so a GUI application, but never a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const int items = QByteArray(argv[2]).toInt();
    EmbeddedServer server;
    if (!server.start(QString::fromLocal8Bit(argv[1]), items, items * 2)) {
        std::fprintf(stderr, "%s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("%u %u\n", unsigned(server.rpcPort()), unsigned(server.httpPort()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
