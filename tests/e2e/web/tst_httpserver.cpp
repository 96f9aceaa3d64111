/*
 * Drives an HTTP server end to end from raw sockets. exchange runs a blocking peer on a pool
 * thread that sends bytes and gathers the answer until the server closes or a deadline passes,
 * while await pumps this thread's event loop so the server, which needs it, can serve meanwhile.
 * server() builds an instance with two routes: /resim answers with its query, and /form records
 * each body in m_bodies; log lines gather in m_log. One data-driven test checks status lines for
 * good and malformed requests; the other checks time-outs and the connection cap.
 */
#include "httpserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QtConcurrent>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A peer on a blocking socket in another thread (the server needs this thread's event
// loop): sends `request`, then reads until the server closes or `readMs` pass.
QFuture<QByteArray> exchange(quint16 port, const QByteArray &request, int readMs = 5000)
{
    // The lambda runs after exchange returns, so it captures port, request and readMs by value.
    return QtConcurrent::run([=] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QByteArray got;
        if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            QDeadlineTimer deadline(readMs);
            char buffer[4096];
            for (;;) {
                pollfd p { fd, POLLIN, 0 };
                // poll gets only what is left of one overall deadline, so a trickling server
                // cannot stretch the wait past readMs; 0 (time-out) or an error ends the read with
                // whatever arrived.
                if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                    break;
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                // 0 is the server's orderly close and a negative value an error such as a reset;
                // either way the bytes gathered so far are the answer.
                if (n <= 0)
                    break;
                got.append(buffer, n);
            }
        }
        ::close(fd);
        return got;
    });
}

// Runs this thread's events until the peer is done.
QByteArray await(QFuture<QByteArray> future)
{
    // 20 s outlasts the peer's 5 s default read, so the peer normally finishes first; otherwise
    // "(no end)" is returned, which fails every status check.
    QDeadlineTimer deadline(20000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return future.isFinished() ? future.result() : QByteArray("(no end)");
}

} // namespace

class TestHttpServer : public QObject
{
    Q_OBJECT

private:
    QStringList m_log;
    // Cleared per row, since the member outlives each test function.
    QList<QByteArray> m_bodies; // what the form route received

    std::unique_ptr<HttpServer> server(HttpLimits limits = {})
    {
        limits.log = [this](const QString &line) { m_log << line; };
        auto s = std::make_unique<HttpServer>(limits);
        s->route(QStringLiteral("/resim"), { "GET" }, 0, [](const HttpRequest &r) {
            HttpResponse answer;
            // "resim " is 6 bytes, so /resim?id=7 gives "resim id=7" and a bare /resim gives the
            // Content-Length of 6 the HEAD row expects.
            answer.body = "resim " + r.url.query().toUtf8();
            return answer;
        });
        s->route(QStringLiteral("/form"), { "GET", "POST" }, 16, [this](const HttpRequest &r) {
            m_bodies << r.body;
            HttpResponse answer;
            answer.body = "alındı";
            return answer;
        });
        return s;
    }

private slots:
    // Peers block in their threads; several must be able to wait at once.
    void initTestCase() { QThreadPool::globalInstance()->setMaxThreadCount(8); }

    void requestsAndRefusals_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArray>("inAnswer"); // a piece of the whole answer
        QTest::addColumn<QByteArray>("formBody"); // what the form route got, if called
        const QByteArray host = "Host: x\r\n";
        QTest::newRow("get") << "GET /resim?id=7 HTTP/1.1\r\n" + host + "\r\n"
                             << QByteArray("HTTP/1.1 200 OK") << QByteArray("resim id=7")
                             << QByteArray();
        QTest::newRow("head has no body")
            << "HEAD /resim HTTP/1.1\r\n" + host + "\r\n" << QByteArray("HTTP/1.1 200 OK")
            << QByteArray("Content-Length: 6\r\n") << QByteArray();
        QTest::newRow("post within the limit")
            << "POST /form HTTP/1.1\r\n" + host + "Content-Length: 9\r\n\r\nadsoyad=a"
            << QByteArray("HTTP/1.1 200 OK") << QByteArray("alındı") << QByteArray("adsoyad=a");
        // The expected Allow header lists HEAD along with the route's GET and POST.
        for (const char *method : { "PUT", "DELETE", "OPTIONS", "PATCH" })
            QTest::newRow(method) << QByteArray(method) + " /form HTTP/1.1\r\n" + host + "\r\n"
                                  << QByteArray("HTTP/1.1 405 Method Not Allowed")
                                  << QByteArray("Allow: GET, POST, HEAD\r\n") << QByteArray();
        QTest::newRow("post where no body is taken")
            << "POST /resim HTTP/1.1\r\n" + host + "Content-Length: 1\r\n\r\nx"
            << QByteArray("HTTP/1.1 405") << QByteArray("Allow: GET, HEAD\r\n") << QByteArray();
        // Declares 52428800 bytes (50 MiB) but sends only 100, so the 413 must come from the
        // header alone.
        QTest::newRow("body over the limit")
            << "POST /form HTTP/1.1\r\n" + host + "Content-Length: 52428800\r\n\r\n" + QByteArray(100, 'a')
            << QByteArray("HTTP/1.1 413") << QByteArray() << QByteArray();
        // A chunked body gets 411, so only Content-Length bodies are taken.
        QTest::newRow("chunked body")
            << "POST /form HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n1\r\na\r\n0\r\n\r\n"
            << QByteArray("HTTP/1.1 411") << QByteArray() << QByteArray();
        // Two differing Content-Length headers are refused with 400 rather than one being chosen.
        QTest::newRow("two lengths")
            << "POST /form HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab"
            << QByteArray("HTTP/1.1 400") << QByteArray() << QByteArray();
        // A 9000-byte header line draws 431 before any missing Host header matters.
        QTest::newRow("head over the limit")
            << "GET /resim HTTP/1.1\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n"
            << QByteArray("HTTP/1.1 431") << QByteArray() << QByteArray();
        QTest::newRow("bare line feeds") << QByteArray("GET /resim HTTP/1.1\nHost: x\n\r\n\r\n")
                                         << QByteArray("HTTP/1.1 400") << QByteArray()
                                         << QByteArray();
        QTest::newRow("folded header")
            << "GET /resim HTTP/1.1\r\n" + host + " more\r\n\r\n" << QByteArray("HTTP/1.1 400")
            << QByteArray() << QByteArray();
        QTest::newRow("other version") << "GET /resim HTTP/2.0\r\n" + host + "\r\n"
                                       << QByteArray("HTTP/1.1 505") << QByteArray()
                                       << QByteArray();
        QTest::newRow("unknown path") << "GET /yok HTTP/1.1\r\n" + host + "\r\n"
                                      << QByteArray("HTTP/1.1 404") << QByteArray()
                                      << QByteArray();
    }
    void requestsAndRefusals()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArray, inAnswer);
        QFETCH(QByteArray, formBody);
        m_bodies.clear();
        auto s = server();
        const quint16 port = s->listen(QHostAddress::LocalHost, 0);
        QVERIFY(port);
        const QByteArray answer = await(exchange(port, request));
        // Accepts the status with or without a reason phrase, e.g. "HTTP/1.1 405" matches
        // "HTTP/1.1 405 Method Not Allowed".
        QVERIFY2(answer.startsWith(statusLine + "\r\n") || answer.startsWith(statusLine + ' '),
            answer.left(200).constData());
        QVERIFY2(answer.contains(inAnswer), answer.left(400).constData());
        // The form route must have run exactly once with that body when one is given, and never
        // otherwise.
        QCOMPARE(m_bodies, formBody.isEmpty() ? QList<QByteArray>() : QList<QByteArray> { formBody });
        // A HEAD answer must stop right after the blank line ending its headers.
        if (request.startsWith("HEAD"))
            QVERIFY(answer.endsWith("\r\n\r\n"));
        QTRY_COMPARE(s->openConnections(), 0);
    }

    // Half-finished requests are answered 408 and closed after their time-out; with the
    // connection limit reached, the next peer is turned away at once.
    void slowAndSurplusPeersAreDropped()
    {
        m_log.clear();
        HttpLimits limits;
        limits.maxConnections = 2;
        limits.headerTimeoutMs = 300;
        limits.bodyTimeoutMs = 300;
        auto s = server(limits);
        const quint16 port = s->listen(QHostAddress::LocalHost, 0);
        // The header block never ends, so the 300 ms header time-out applies.
        auto halfHead = exchange(port, "GET /resim HTTP/1.1\r\nHost:");
        // Declares 10 body bytes but sends 2, so the body time-out applies.
        auto halfBody = exchange(port, "POST /form HTTP/1.1\r\nContent-Length: 10\r\n\r\nab");
        // Both slots must be taken before the third peer arrives, or it would be served instead of
        // refused.
        QTRY_COMPARE(s->openConnections(), 2);
        // The surplus peer gets 503 at once while the two slow ones are still waiting.
        const QByteArray surplus = await(exchange(port, "GET /resim HTTP/1.1\r\n\r\n"));
        QVERIFY2(surplus.startsWith("HTTP/1.1 503"), surplus.constData());
        QVERIFY(await(halfHead).startsWith("HTTP/1.1 408"));
        QVERIFY(await(halfBody).startsWith("HTTP/1.1 408"));
        QTRY_COMPARE(s->openConnections(), 0);
        QVERIFY(m_bodies.isEmpty());
        // Exactly three log lines carry the peer address, matching the three peers turned away
        // above.
        QVERIFY2(m_log.filter(QStringLiteral("(127.0.0.1)")).size() == 3,
            qPrintable(m_log.join(u'\n')));
        // Once the slow peers are gone their slots are free again, and a plain request is served.
        QVERIFY(await(exchange(port, "GET /resim HTTP/1.1\r\n\r\n")).startsWith("HTTP/1.1 200"));
    }
};

QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
