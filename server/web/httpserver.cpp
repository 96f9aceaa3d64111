/*
 * Serves HTTP/1.1 on Qt sockets, one request per connection, closing after the answer. The
 * listener passes each raw descriptor to accept, which refuses connections over the limit with a
 * bare 503, reads a PROXY header when configured, and creates a Connection parented to the
 * listener. Each Connection steps through Head, Body, Writing and Done. It reads the head against
 * the header timeout, checks it against the matched route, reads exactly Content-Length body bytes
 * against the body timeout, calls the handler and writes the answer against the write timeout.
 * Connections count themselves in m_open, and m_posts limits POSTs per peer string.
 */
#include "httpserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <exception>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

namespace {

// Every response states its length and Connection: close, because no second request is read. For
// HEAD (withBody false) Content-Length still gives the body's size, but no body follows.
QByteArray responseBytes(const HttpResponse &r, bool withBody, const QByteArray &allow = {})
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + ' '
        + HttpText::reason(r.status) + "\r\nContent-Type: " + r.contentType
        + "\r\nContent-Length: " + QByteArray::number(r.body.size()) + "\r\n";
    for (const auto &h : r.headers)
        out += h.first + ": " + h.second + "\r\n";
    if (!allow.isEmpty())
        out += "Allow: " + allow + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (withBody)
        out += r.body;
    return out;
}

HttpResponse plain(int status)
{
    HttpResponse r;
    r.status = status;
    // For example, 404 gives the text body "404 Not Found" plus a newline.
    r.body = QByteArray::number(status) + ' ' + HttpText::reason(status) + '\n';
    return r;
}

} // namespace

class HttpServer::Listener : public QTcpServer
{
public:
    explicit Listener(HttpServer &server)
        : m_server(server)
    {
    }

protected:
    // Taking the descriptor before Qt wraps it in a socket lets accept refuse the connection or
    // read a PROXY header first.
    void incomingConnection(qintptr descriptor) override { m_server.accept(descriptor); }

private:
    HttpServer &m_server;
};

// One request on one connection, read against the clock and the route's limits.
class HttpServer::Connection : public QObject
{
public:
    Connection(HttpServer &server, qintptr descriptor, QObject *parent, const QString &client)
        : QObject(parent)
        , m_server(server)
        , m_socket(server.m_limits.tls.isNull() ? new QTcpSocket(this) : new QSslSocket(this))
    {
        // Balanced by the destructor, so m_open counts Connection objects until they are deleted,
        // including those whose deleteLater is still pending.
        ++m_server.m_open;
        m_socket->setSocketDescriptor(descriptor);
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket)) {
            // The same certificate as the RPC wire; the head's clock runs from the accept,
            // so a peer that never finishes its handshake is dropped like a slow one.
            ssl->setSslConfiguration(m_server.m_limits.tls);
            ssl->startServerEncryption();
        }
        // Qt reads ahead into this buffer; a body we will not take must not fill memory.
        m_socket->setReadBufferSize(64 * 1024);
        // This string is the peer in logs, in HttpRequest and as the key of the per-minute post
        // limit.
        m_peer = client.isEmpty() ? m_socket->peerAddress().toString() : client;
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { expired(); });
        QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
        QObject::connect(m_socket, &QTcpSocket::bytesWritten, this, [this] {
            // bytesWritten can fire several times for a large response; the graceful close starts
            // only once nothing is left to write.
            if (m_state == State::Writing && m_socket->bytesToWrite() == 0)
                m_socket->disconnectFromHost();
        });
        QObject::connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, this, [this] {
            // An error after the answer is fully flushed, such as the peer closing, is ignored so
            // the graceful close completes; any other error aborts.
            if (m_state != State::Writing || m_socket->bytesToWrite() > 0)
                finish();
        });
        m_timer.start(m_server.m_limits.headerTimeoutMs);
        // Takes any bytes already waiting instead of waiting for the next readyRead.
        readMore();
    }
    ~Connection() override { --m_server.m_open; }

private:
    enum class State { Head, Body, Writing, Done };

    void readMore()
    {
        if (m_state == State::Writing || m_state == State::Done) {
            // Incoming bytes are still drained, so the 64 KiB read buffer never fills while the
            // answer goes out.
            m_socket->skip(m_socket->bytesAvailable()); // the rest of a refused request
            return;
        }
        if (m_state == State::Head) {
            // Reads at most one byte past the limit: with 8192, a buffer of 8193 bytes without
            // CRLF CRLF is known to be too long and gets 431.
            const qint64 room = m_server.m_limits.maxHeadBytes + 1 - m_buffer.size();
            m_buffer += m_socket->read(room);
            const qsizetype end = HttpText::headEnd(m_buffer);
            if (end < 0) {
                if (m_buffer.size() > m_server.m_limits.maxHeadBytes) {
                    m_server.log(QStringLiteral("HTTP isteği reddedildi (%1): başlık %2 baytı aşıyor")
                                     .arg(m_peer)
                                     .arg(m_server.m_limits.maxHeadBytes));
                    answer(plain(431));
                }
                // An incomplete head within the limit waits for more data; the header timer bounds
                // how long.
                return;
            }
            headDone(end);
        }
        if (m_state == State::Body) {
            // Never reads past the remaining length. With contentLength 0, handle runs right here,
            // in the same call that finished the head.
            m_body += m_socket->read(m_head.contentLength - m_body.size());
            if (m_body.size() == m_head.contentLength)
                handle();
        }
    }

    void headDone(qsizetype end)
    {
        int status = 0;
        // Only the head's bytes are parsed; anything after `end` is the start of the body.
        const auto head = HttpRequestHead::parse(QByteArrayView(m_buffer).first(end), &status);
        if (!head) {
            answer(plain(status));
            return;
        }
        m_head = *head;
        // Routing uses the path alone, so the query has no effect on which route is chosen.
        m_route = m_server.find(m_head.url.path());
        if (!m_route) {
            answer(plain(404));
            return;
        }
        const bool get = m_head.method == "GET" || m_head.method == "HEAD";
        if (!m_route->methods.contains(get ? QByteArray("GET") : m_head.method)) {
            QByteArrayList allowed = m_route->methods;
            // HEAD is served wherever GET is, so methods {"GET", "POST"} give "Allow: GET, POST,
            // HEAD".
            if (allowed.contains("GET"))
                allowed.append("HEAD");
            answer(plain(405), allowed.join(", "));
            return;
        }
        // Every post sends a mail: a few a minute from one address.
        if (m_head.method == "POST" && m_route->posts == Posts::PerMinute
            && !m_server.m_posts.take(m_peer)) {
            m_server.log(QStringLiteral("HTTP isteği reddedildi (%1): dakikada %2 gönderim sınırı")
                             .arg(m_peer)
                             .arg(m_server.m_limits.postsPerMinute));
            HttpResponse busy = plain(429);
            busy.body = QStringLiteral("Çok fazla istek gönderildi; lütfen bir dakika sonra "
                                       "tekrar deneyin.\n").toUtf8();
            answer(busy);
            return;
        }
        // The declared length is checked before any body is read; a route with maxBody 0 refuses
        // every non-empty body.
        if (m_head.contentLength > m_route->maxBody) {
            m_server.log(QStringLiteral("HTTP isteği reddedildi (%1): %2 baytlık gövde, sınır %3")
                             .arg(m_peer)
                             .arg(m_head.contentLength)
                             .arg(m_route->maxBody));
            answer(plain(413));
            return;
        }
        // Body bytes that arrived with the head are kept up to contentLength; the body timer
        // replaces the header timer.
        m_body = m_buffer.mid(end, m_head.contentLength);
        m_buffer.clear();
        m_state = State::Body;
        m_timer.start(m_server.m_limits.bodyTimeoutMs);
    }

    void handle()
    {
        HttpRequest request { m_head.method, m_head.url, m_body, m_head.headers, m_peer,
                              qobject_cast<QSslSocket *>(m_socket) != nullptr };
        HttpResponse response;
        // Only std::exception is caught; a handler that throws one produces a plain 500.
        try {
            response = m_route->handler(request);
        } catch (const std::exception &) {
            response = plain(500);
        }
        answer(response);
    }

    void answer(const HttpResponse &response, const QByteArray &allow = {})
    {
        // Every answer passes through here: Writing makes later reads be discarded, and the write
        // timer replaces whichever timer was running.
        m_state = State::Writing;
        m_timer.start(m_server.m_limits.writeTimeoutMs);
        // Before a head parses, m_head.method is empty, so early error answers still carry their
        // body.
        m_socket->write(responseBytes(response, m_head.method != "HEAD", allow));
    }

    void expired()
    {
        // A client that does not take the response in time is aborted rather than answered again.
        if (m_state == State::Writing) {
            m_server.log(QStringLiteral("HTTP bağlantısı kapatıldı (%1): yanıt %2 ms içinde alınmadı")
                             .arg(m_peer)
                             .arg(m_server.m_limits.writeTimeoutMs));
            finish();
            return;
        }
        m_server.log(QStringLiteral("HTTP bağlantısı kapatıldı (%1): istek %2 ms içinde gelmedi")
                         .arg(m_peer)
                         .arg(m_state == State::Head ? m_server.m_limits.headerTimeoutMs
                                                     : m_server.m_limits.bodyTimeoutMs));
        // The 408 moves the state to Writing, so a second expiry aborts the connection.
        answer(plain(408));
    }

    void finish()
    {
        // The Done check turns a second call, whether from the timer or a socket signal, into a
        // no-op.
        if (m_state == State::Done)
            return;
        m_state = State::Done;
        m_timer.stop();
        m_socket->abort();
        deleteLater();
    }

    HttpServer &m_server;
    QTcpSocket *m_socket;
    QTimer m_timer;
    QString m_peer;
    State m_state = State::Head;
    QByteArray m_buffer;
    HttpRequestHead m_head;
    const Route *m_route = nullptr;
    QByteArray m_body;
};

HttpServer::HttpServer(HttpLimits limits)
    : m_limits(std::move(limits)), m_posts(m_limits.postsPerMinute)
{
}

HttpServer::~HttpServer()
{
    // Resetting first deletes the connections, which refer back to this server, while the server
    // still exists.
    m_listener.reset(); // its connections go with it
}

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &h : headers) {
        if (h.first == name)
            return h.second;
    }
    return {};
}

QUrlQuery HttpRequest::form() const
{
    // Form bodies encode blanks as '+', which QUrlQuery leaves alone.
    QByteArray text = body;
    // A literal plus arrives as %2B and is untouched, so only encoded blanks change: "a=b+c" reads
    // b as "b c".
    text.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(text));
}

void HttpServer::route(const QString &path, QList<QByteArray> methods, qint64 maxBody,
                       Handler handler, Posts posts)
{
    // Routes keep their registration order, which find relies on among prefix routes.
    m_routes.push_back({ path, std::move(methods), maxBody, std::move(handler), posts, false });
}

void HttpServer::routeUnder(const QString &prefix, QList<QByteArray> methods, qint64 maxBody,
                            Handler handler, Posts posts)
{
    m_routes.push_back({ prefix, std::move(methods), maxBody, std::move(handler), posts, true });
}

quint16 HttpServer::listen(const QHostAddress &address, quint16 port)
{
    m_listener = std::make_unique<Listener>(*this);
    if (!m_listener->listen(address, port))
        return 0;
    return m_listener->serverPort();
}

int HttpServer::openConnections() const
{
    return m_open;
}

QSslConfiguration HttpServer::tlsFromFiles(const QString &certificateFile,
                                           const QString &keyFile, QString *error)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile);
    QFile file(keyFile);
    QSslKey key;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray pem = file.readAll();
        // The key is tried as EC, then as RSA; the first that loads is used.
        for (const QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
            key = QSslKey(pem, algorithm);
            if (!key.isNull())
                break;
        }
    }
    if (chain.isEmpty() || key.isNull()) {
        if (error)
            *error = QStringLiteral("Web tarafı için sertifika veya anahtar okunamadı: %1, %2")
                         .arg(certificateFile, keyFile);
        return QSslConfiguration();
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // dealers bring no certificate
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    return tls;
}

void HttpServer::accept(qintptr descriptor)
{
    // Over the limit the descriptor is never wrapped in a socket. The prebuilt 503 goes out
    // without blocking and the descriptor is closed, so the refusal costs no Connection.
    if (m_open >= m_limits.maxConnections) {
        static const QByteArray busy = responseBytes(plain(503), true);
        [[maybe_unused]] const auto n
            = ::send(int(descriptor), busy.constData(), size_t(busy.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        // The peer address is fetched only for the log line.
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        ::getpeername(int(descriptor), reinterpret_cast<sockaddr *>(&peer), &length);
        ::close(int(descriptor));
        log(QStringLiteral("HTTP bağlantısı reddedildi (%1): bağlantı sınırı (%2)")
                .arg(QHostAddress(reinterpret_cast<const sockaddr *>(&peer)).toString())
                .arg(m_limits.maxConnections));
        return;
    }
    QString client;
    // A connection failing the PROXY check is closed without any HTTP answer.
    if (m_limits.proxyProtocol && !readProxyHeader(int(descriptor), &client)) {
        ::close(int(descriptor));
        return;
    }
    // The listener owns it through parenting; it deletes itself once the exchange ends.
    new Connection(*this, descriptor, m_listener.get(), client);
}

bool HttpServer::readProxyHeader(int fd, QString *client) const
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    ::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length);
    const QHostAddress balancer(reinterpret_cast<const sockaddr *>(&peer));
    // Only a balancer inside trustedProxies may send the header; any other peer is refused.
    if (!ProxyHeader::trusted(m_limits.trustedProxies, balancer)) {
        log(QStringLiteral("HTTP bağlantısı reddedildi (%1): PROXY başlığı güvenilmeyen adresten")
                .arg(balancer.toString()));
        return false;
    }
    // The balancer sends the header with the connection; read exactly it, nothing of the
    // request behind it.
    QByteArray header;
    QElapsedTimer clock;
    clock.start();
    // The whole header must arrive within one second of accept. It is read with poll and recv on
    // the descriptor, blocking this thread for at most that long.
    while (clock.elapsed() < 1000) {
        const ProxyHeader::Parsed parsed = ProxyHeader::parse(header);
        // A declared length beyond 16 + 4096 bytes ends the attempt, as does an invalid header.
        if (parsed.status == ProxyHeader::Parsed::Status::Invalid || parsed.length > 16 + 4096)
            break;
        if (parsed.status == ProxyHeader::Parsed::Status::Done) {
            *client = parsed.source.isNull() ? balancer.toString() : parsed.source.toString();
            return true;
        }
        // Until the fixed part is in, only its missing bytes are requested; afterwards only the
        // rest of the declared length, so no request bytes are taken from the socket.
        const int wanted = header.size() < ProxyHeader::kFixedBytes
            ? ProxyHeader::kFixedBytes - int(header.size())
            : parsed.length - int(header.size());
        pollfd p {fd, POLLIN, 0};
        // Waits for the time left in the second, and at least 1 ms.
        if (::poll(&p, 1, int(qMax<qint64>(1, 1000 - clock.elapsed()))) <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, size_t(qMin(wanted, int(sizeof buffer))), 0);
        // Zero means the peer closed; a negative value is a read error. Either one ends the
        // attempt.
        if (n <= 0)
            break;
        header.append(buffer, int(n));
    }
    log(QStringLiteral("HTTP bağlantısı kapatıldı (%1): geçersiz veya eksik PROXY başlığı")
            .arg(balancer.toString()));
    return false;
}

const HttpServer::Route *HttpServer::find(const QString &path) const
{
    // Exact routes win over prefixes. Among prefixes the first registered wins, so with "/a/"
    // before "/a/b/", "/a/b/c" goes to "/a/".
    for (const Route &r : m_routes) {
        if (!r.prefix && r.path == path)
            return &r;
    }
    for (const Route &r : m_routes) {
        if (r.prefix && path.startsWith(r.path))
            return &r;
    }
    return nullptr;
}

void HttpServer::log(const QString &line) const
{
    // Logging is optional; with no callback set, refusals and drops go unrecorded.
    if (m_limits.log)
        m_limits.log(line);
}
