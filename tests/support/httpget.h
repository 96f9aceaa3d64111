#pragma once

#include <QByteArray>
#include <QNetworkRequest>

// A plain blocking GET for tests and benchmarks (the operator's pages, HAProxy's stats):
// the status code (0 when nothing answered within `timeoutMs`) and the body.
struct HttpAnswer
{
    int status = 0;
    QByteArray body;
};

HttpAnswer httpGet(const QNetworkRequest &request, int timeoutMs = 20000);
