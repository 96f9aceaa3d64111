#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

// A loopback HTTP server for client tests: answers every request with one canned response
// (status, body, with or without Content-Length), or a path with a response of its own,
// and records the requests it saw.
class CannedHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    explicit CannedHttpServer(QObject *parent = nullptr);

    void setResponse(int status, const QByteArray &body, bool withLength = true,
                     const QByteArray &contentType = "application/octet-stream");
    // For requests of `path` only ("/guncelleme/telvin-b2b.deb"); `headers` are extra
    // header lines, each ending in "\r\n" (a redirect's Location).
    void setResponseFor(const QByteArray &path, int status, const QByteArray &body,
                        const QByteArray &headers = {}, bool withLength = true);
    QString baseAddress() const;  // "127.0.0.1:port"
    QList<QByteArray> requests;   // raw request heads

private:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray type = "application/octet-stream";
        bool withLength = true;
        QByteArray headers;
    };
    void serve(QTcpSocket *socket);

    Response m_default;
    QHash<QByteArray, Response> m_byPath;
};
