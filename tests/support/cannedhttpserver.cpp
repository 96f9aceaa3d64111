/*
 * Answers HTTP requests with canned replies on a local port, for tests. The constructor starts
 * listening and hands each new connection to serve(), which collects bytes until the blank line,
 * records the request head in requests, picks the reply for the request path or the default,
 * writes it with the body in 256 KiB pieces and closes. setResponse and setResponseFor set the
 * replies before a client connects.
 */
#include "cannedhttpserver.h"

#include <QTcpSocket>

CannedHttpServer::CannedHttpServer(QObject *parent) : QTcpServer(parent)
{
    // Port 0 lets the system choose a free port; baseAddress reports it.
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = nextPendingConnection())
            serve(s);
    });
}

void CannedHttpServer::setResponse(int status, const QByteArray &body, bool withLength,
                                   const QByteArray &contentType)
{
    m_default = {status, body, contentType, withLength, {}};
}

void CannedHttpServer::setResponseFor(const QByteArray &path, int status, const QByteArray &body,
                                      const QByteArray &headers, bool withLength)
{
    // Per-path replies are always sent as application/octet-stream; headers are raw lines, each
    // ending in CRLF, placed before Content-Length.
    m_byPath.insert(path, {status, body, "application/octet-stream", withLength, headers});
}

QString CannedHttpServer::baseAddress() const
{
    return QStringLiteral("127.0.0.1:%1").arg(serverPort());
}

void CannedHttpServer::serve(QTcpSocket *socket)
{
    // Shared by the lambda, so the bytes gathered persist from one readyRead to the next on this
    // socket.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        if (!buffer->contains("\r\n\r\n"))
            return;
        const QByteArray head = buffer->left(buffer->indexOf("\r\n\r\n"));
        requests << head;
        // The path is the second space-separated token of the request line: "GET /a HTTP/1.1"
        // gives "/a".
        const QByteArray path = head.left(head.indexOf("\r\n")).split(' ').value(1);
        // An unregistered path gets the default reply.
        const Response r = m_byPath.value(path, m_default);
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n"
                            "Content-Type: " + r.type + "\r\nConnection: close\r\n" + r.headers;
        // Without Content-Length the body ends when the connection closes.
        if (r.withLength)
            answer += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        socket->write(answer + "\r\n");
        // In pieces, so that the client sees progress.
        for (qsizetype at = 0; at < r.body.size(); at += 256 * 1024)
            socket->write(r.body.mid(at, 256 * 1024));
        socket->disconnectFromHost();
    });
    // The socket deletes itself once the client side is gone.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}
