#pragma once

#include "httprequest.h"
#include "minuterate.h"
#include "proxyheader.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;

struct HttpLimits
{
    int maxConnections = 256; // open at once; more are closed at accept
    int headerTimeoutMs = 10000; // from accept to the whole head
    int bodyTimeoutMs = 10000; // from the head to the whole body
    int writeTimeoutMs = 60000; // for the client to take the whole response
    qint64 maxHeadBytes = 8192;
    int postsPerMinute = 5; // POST requests (the request form) per peer address; 0: no limit
    QSslConfiguration tls; // the certificate and key the server speaks HTTPS with; null: HTTP
    // PROXY protocol v2 from these balancers only (the header is read on accept, within a
    // second); other peers are refused.
    bool proxyProtocol = false;
    ProxyHeader::Subnets trustedProxies;
    std::function<void(const QString &)> log; // refusals and drops, one line each
};

struct HttpRequest
{
    QByteArray method;
    QUrl url;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // names lower-cased
    QString peer;  // the client's address (the balancer's word for it under PROXY)
    bool secure = false;  // came over HTTPS

    QByteArray header(QByteArrayView name) const;  // the first of that name, or empty
    QUrlQuery form() const;  // an application/x-www-form-urlencoded body
};

struct HttpResponse
{
    int status = 200;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;  // sent as they are, after the type

    void addHeader(const QByteArray &name, const QByteArray &value)
    {
        headers.append(qMakePair(name, value));
    }
};

// A small HTTP/1.1 server on the event loop of the thread that creates it: one request
// per connection, every route with the methods it serves and the body it may take. What
// it refuses it refuses before reading more: a head over its limit (431), a method the
// route does not serve (405 with Allow), a body over the route's limit (413), a body
// without a length (411), a peer too slow with its head or body (408), and a peer that
// has posted its share of the minute (429).
class HttpServer
{
public:
    using Handler = std::function<HttpResponse(const HttpRequest &)>;

    explicit HttpServer(HttpLimits limits = {});
    ~HttpServer();

    // `methods` e.g. {"GET", "POST"}; HEAD is served wherever GET is. `maxBody` bytes of
    // body are taken (0: none). Posts count against the peer's posts per minute unless the
    // route is `Posts::Unlimited` (pages whose posts need a session of their own).
    enum class Posts { PerMinute, Unlimited };
    void route(const QString &path, QList<QByteArray> methods, qint64 maxBody, Handler handler,
               Posts posts = Posts::PerMinute);
    // Every path under `prefix` (which ends in '/') not routed exactly.
    void routeUnder(const QString &prefix, QList<QByteArray> methods, qint64 maxBody,
                    Handler handler, Posts posts = Posts::PerMinute);
    // Port 0 picks a free port. Answers the bound port, 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);
    int openConnections() const;

    // The HTTPS configuration of a PEM certificate chain and its key (EC or RSA); null with
    // `error` set when a file cannot be read or the key is of another kind.
    static QSslConfiguration tlsFromFiles(const QString &certificateFile,
                                          const QString &keyFile, QString *error);

    struct Route
    {
        QString path;
        QList<QByteArray> methods;
        qint64 maxBody;
        Handler handler;
        Posts posts;
        bool prefix;
    };

private:
    class Listener;
    class Connection;
    friend class Listener;
    friend class Connection;
    void accept(qintptr descriptor);
    bool readProxyHeader(int fd, QString *client) const;
    const Route *find(const QString &path) const;
    void log(const QString &line) const;

    HttpLimits m_limits;
    MinuteRate m_posts;
    std::vector<Route> m_routes;
    std::unique_ptr<QTcpServer> m_listener;
    int m_open = 0;
};
