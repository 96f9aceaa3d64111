#pragma once

#include "methodregistry.h"

// A registry that serves EchoString alone, for front-end tests and benchmarks (the caller
// links telvin_rpc).
inline MethodRegistry &echoRegistry()
{
    static MethodRegistry registry = [] {
        MethodRegistry r;
        r.add(QStringLiteral("EchoString"),
            [](CallContext &call) { call.setResult(call.argString(0)); });
        return r;
    }();
    return registry;
}
