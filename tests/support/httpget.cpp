/*
 * Runs one GET in a local event loop that ends on the reply's finished signal or after timeoutMs,
 * whichever comes first. A reply that has not finished leaves status 0 and an empty body.
 */
#include "httpget.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

HttpAnswer httpGet(const QNetworkRequest &request, int timeoutMs)
{
    QNetworkAccessManager net;
    QNetworkReply *reply = net.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    if (reply->isFinished()) {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
    }
    // Stops a request still running before the reply is deleted.
    reply->abort();
    delete reply;
    return answer;
}
