#pragma once

#include "connectionsession.h"
#include "sessionproof.h"
#include "wiremessage.h"

#include <QByteArray>

class MethodRegistry;
struct MethodInfo;

// Turns one request payload into one answer payload: decodes the call, checks the method,
// the argument count and kinds against the catalogue, runs the handler and encodes its
// out values and result. Every failure becomes an error answer; nothing escapes. The
// session methods ("Session.Challenge", "Session.SignIn") are answered here; every other
// call of a connection that has not signed in is refused unless the registry lets it through.
class Dispatcher
{
public:
    explicit Dispatcher(const MethodRegistry &registry)
        : m_registry(registry)
    {
    }

    // The request is decoded under a budget of a few times its size, and its parameters
    // only once the method and their count are known to fit (and the caller may call it).
    // The request's bytes are let go once decoded (tables in it keep their share).
    QByteArray handle(QByteArray payload, ConnectionSession &session) const;
    WireMessage dispatch(const WireMessage &call, ConnectionSession &session) const;

private:
    bool isSessionMethod(const QString &method) const;
    WireMessage sessionCall(const WireMessage &call, ConnectionSession &session) const;
    // Why a call of `method` with `count` parameters cannot run; empty when it can.
    QString refusal(const QString &method, qint64 count, const MethodInfo **found,
                    const ConnectionSession &session) const;

    const MethodRegistry &m_registry;
};
