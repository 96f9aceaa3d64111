// Bytes as they reach the server: the event loop's frame reader cuts them (small scratch
// buffer and short read turns, so every path of it runs), and each whole frame goes
// through the dispatcher as a call. A frame must come out exactly as announced.

#include "connectionsession.h"
#include "dispatcher.h"
#include "methodregistry.h"
#include "rpcconnection.h"

#include <QtEndian>

#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const MethodRegistry &registry()
{
    static const MethodRegistry r = [] {
        MethodRegistry m;
        m.add(QStringLiteral("EchoString"), [](CallContext &c) { c.setResult(c.argString(0)); });
        m.add(QStringLiteral("SepetSayisi"), [](CallContext &c) { c.setResult(1); });
        return m;
    }();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    [[maybe_unused]] const auto sent = ::send(fds[1], data, size, MSG_NOSIGNAL);
    ::close(fds[1]);
    std::atomic<qint64> bulk { 0 };
    {
        RpcConnection c(fds[0], 1, QStringLiteral("fuzz"), QByteArray("k"), &bulk);
        char scratch[97];
        const qint64 limit = 8192;
        const Dispatcher dispatcher(registry());
        ConnectionSession session;
        session.peer = QStringLiteral("fuzz");
        auto frame = [&] {
            qint64 counted = 0;
            const quint32 announced = c.announcedLength();
            const QByteArray payload = c.takeFrame(&counted);
            if (payload.size() != qsizetype(announced) || payload.isEmpty() || payload.size() > limit)
                __builtin_trap();
            c.releaseBulk(counted);
            dispatcher.handle(payload, session);
        };
        for (int round = 0; round < 100000; ++round) {
            RpcConnection::Input in = c.read(limit, scratch, sizeof scratch, 300);
            while (in == RpcConnection::Input::Frame) {
                frame();
                in = c.hasCarry() ? c.feedCarry(limit) : RpcConnection::Input::Partial;
            }
            if (in != RpcConnection::Input::Partial)
                break;
        }
    }
    if (bulk.load() != 0)
        __builtin_trap(); // what was counted was not given back
    return 0;
}
