#pragma once

#include <QtGlobal>

class Storage;

// Dealers under load, as the client makes its calls (a connection per call): each signs
// in, searches the stock three times, adds three items to the basket and sends an order,
// again and again, for a fixed time. Shared by the load check and bench_cluster.
namespace DealerLoad {

constexpr int kMaxDealers = 500;

// Dealers DEALER1..kMaxDealers (password 1234) on machines BAYI-1.., each with an account
// of its own (1001..).
void addDealers(Storage &storage);

struct Result
{
    double callsPerSecond = 0, p50 = 0, p99 = 0, slowest = 0;  // milliseconds
    long calls = 0, failed = 0, orders = 0;
};

// `dealers` dealers against 127.0.0.1:port for `seconds`; a call that gets no answer within
// `timeoutMs` fails. Calls per second count the whole run, waits for late answers included.
Result drive(quint16 port, int dealers, int seconds, int timeoutMs = 60000);

}  // namespace DealerLoad
