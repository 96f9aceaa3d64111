#pragma once

#include <QByteArray>
#include <QString>

// What the server knows about one connection beyond its bytes: the peer's address, for
// limits and logs, and the user it signed in as. Lives as long as the connection; only the
// worker serving the connection touches it.
struct ConnectionSession
{
    QString peer;          // "address" of the other end; empty when unknown
    int userId = 0;        // 0 until the connection signed in
    QString machine;       // the machine identity it signed in from
    QByteArray clientFirst;  // the client's first sign-in message (SCRAM)
    QByteArray challenge;    // the server's first message answered to it; good for one sign-in
};
