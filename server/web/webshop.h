#pragma once

#include "httpserver.h"

#include <QString>

#include <memory>
#include <optional>

class DistributorService;
class TSonucBilgisi;

namespace ctemplate {
class TemplateDictionary;
}

// The dealers' shop for the phone under /m/: server-rendered pages over the same service
// methods the desktop calls, so a line added here is in the desktop's basket and an order
// sent from either shows in both. Sessions live in the database (every server behind a
// balancer sees them, and a sign-out ends one everywhere); the cookie carries a random token
// whose hash is stored. Every form carries the session's CSRF token; every answer carries a
// Content-Security-Policy that allows only our own files.
class WebShop
{
public:
    static constexpr int kIdleSeconds = 30 * 60;
    // A request writes its session's time only when the stored one is this old: a write per
    // page was half a search page's time. A session so ends 30 to 31 minutes after the last
    // request, never sooner.
    static constexpr int kTouchSeconds = 60;
    static constexpr qint64 kMaxFormBytes = 16384;  // an order's note of 1,000 letters, encoded
    static constexpr int kSearchRows = 50;  // a phone's page; the rest by a narrower search
    static constexpr int kListRows = 100;   // orders, statement rows, back orders per page

    explicit WebShop(DistributorService &service);
    ~WebShop();

    void addRoutes(HttpServer &server);
    HttpResponse handle(const HttpRequest &request);

private:
    struct Session
    {
        QString tokenHash;
        QString csrf;
        int userId = 0;
        std::unique_ptr<TSonucBilgisi> record;
    };
    class Page;

    HttpResponse dispatch(const HttpRequest &request);
    std::optional<Session> session(const HttpRequest &request);
    HttpResponse loginPage(const HttpRequest &request, const QString &message, int status);
    HttpResponse signIn(const HttpRequest &request);
    HttpResponse signOut(const HttpRequest &request, const Session &session);

    HttpResponse searchPage(const HttpRequest &request, const Session &session);
    HttpResponse stockPage(int stokno, const Session &session);
    // `sent`: the send form a refusal answers, shown again as the dealer filled it.
    HttpResponse basketPage(const Session &session, const QString &message, bool error,
                            int status = 200, const QUrlQuery *sent = nullptr);
    HttpResponse basketAction(const QString &action, const HttpRequest &request,
                              const Session &session);
    HttpResponse ordersPage(const Session &session, const QString &message);
    HttpResponse orderPage(int idno, const Session &session);
    HttpResponse statementPage(const Session &session);
    HttpResponse backOrdersPage(const Session &session);
    HttpResponse errorPage(const Session *session, const QString &message, int status);

    DistributorService &m_service;
};
