#pragma once

#include "httpserver.h"
#include "webshop.h"

#include <QHostAddress>
#include <QString>

#include <functional>

class DistributorService;
class Metrics;

// The distributor's web server: stock pictures, the request page, the signed client update
// (and an old setup program), the payment page, and the dealers' shop under /m/. Runs on the
// thread that creates it (it needs that thread's event loop).
class WebEndpoints
{
public:
    // The request form takes a body of at most this many bytes; nothing else takes one.
    static constexpr qint64 kMaxFormBytes = 4096;

    // The published client package in the updates folder, served under /guncelleme/ with
    // its detached signature (the same name and ".sig").
    static inline const QString kUpdatePackage = QStringLiteral("telvin-b2b.deb");

    WebEndpoints(DistributorService &service, QString setupFile, QString updatesFolder,
                 HttpLimits limits = {});
    ~WebEndpoints();

    // The operator's pages: /metrics (the Prometheus text of `metrics`; none when null)
    // and /health (200 while `healthy` answers true, 503 otherwise), for the balancer's
    // check and the monitoring. Call before listen().
    void addOperatorPages(const Metrics *metrics, std::function<bool()> healthy);
    // The same pages on a server of their own (an address only the monitoring reaches).
    static void addOperatorPages(HttpServer &server, const Metrics *metrics,
                                 std::function<bool()> healthy);

    // Port 0 picks a free port. Answers the bound port, 0 on failure.
    quint16 listen(const QHostAddress &address, quint16 port);

private:
    DistributorService &m_service;
    QString m_setupFile;
    QString m_updatesFolder;
    HttpServer m_server;
    WebShop m_shop;
};
