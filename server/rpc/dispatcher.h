#pragma once

#include "connectionsession.h"
#include "sessionproof.h"
#include "wiremessage.h"

#include <QByteArray>

class MethodRegistry;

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

    QByteArray handle(const QByteArray &payload, ConnectionSession &session) const;
    WireMessage dispatch(const WireMessage &call, ConnectionSession &session) const;

private:
    WireMessage sessionCall(const WireMessage &call, ConnectionSession &session) const;

    const MethodRegistry &m_registry;
};
