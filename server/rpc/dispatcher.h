#pragma once

#include "wiremessage.h"

#include <QByteArray>

class MethodRegistry;
struct MethodInfo;

// Turns one request payload into one answer payload: decodes the call, checks the method,
// the argument count and kinds against the catalogue, runs the handler and encodes its
// out values and result. Every failure becomes an error answer; nothing escapes.
class Dispatcher
{
public:
    explicit Dispatcher(const MethodRegistry &registry)
        : m_registry(registry)
    {
    }

    // The request is decoded under a budget of a few times its size, and its parameters
    // only once the method and their count are known to fit.
    // The request's bytes are let go once decoded (tables in it keep their share).
    QByteArray handle(QByteArray payload) const;
    WireMessage dispatch(const WireMessage &call) const;

private:
    // Why a call of `method` with `count` parameters cannot run; empty when it can.
    QString refusal(const QString &method, qint64 count, const MethodInfo **found) const;

    const MethodRegistry &m_registry;
};
