/*
 * Turns one request payload into one answer payload. handle() decodes the request under a byte
 * budget, and the codec calls its checkCall hook to refuse a call by method name and parameter
 * count before any parameter is decoded. dispatch() then sends the two session methods to
 * sessionCall() and runs every other call through refusal(), a per-parameter kind check, the
 * registered handler inside a CallContext, and the metrics. The session's clientFirst and
 * challenge are written by the challenge call and read, then cleared, by the sign-in call that
 * follows it. Every std::exception becomes an error answer.
 */
#include "dispatcher.h"

#include "methodregistry.h"
#include "metrics.h"
#include "wirecodec.h"
#include "wireerror.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <exception>

namespace {

// Decoded values may take this many times the request's bytes (a string decodes to twice
// its UTF-8 size), plus a little for the smallest calls.
constexpr qint64 kBudgetFactor = 4;
constexpr qint64 kBudgetBase = 64 * 1024;

} // namespace

QByteArray Dispatcher::handle(QByteArray payload, ConnectionSession &session) const
{
    WireMessage answer;
    try {
        WireCodec::DecodeLimits limits;
        // The budget grows with the request; for example, a 1000-byte payload may decode to 4 *
        // 1000 + 65536 = 69536 bytes of values.
        limits.budget = kBudgetFactor * payload.size() + kBudgetBase;
        // An empty string accepts the call and any other text stops decoding with that text. The
        // session methods only get a cap of five parameters here, because sessionCall() checks the
        // exact count for each of them. Every other method goes through refusal(), so the
        // anonymous check runs before the parameters are decoded.
        limits.checkCall = [this, &session](const QString &method, qint64 count) {
            if (isSessionMethod(method))
                return count <= 5 ? QString() : QStringLiteral("%1 expects 5 parameters").arg(method);
            // The MethodInfo found here is thrown away; dispatch() looks the method up again after
            // decoding.
            const MethodInfo *found = nullptr;
            return refusal(method, count, &found, session);
        };
        WireMessage call = WireCodec::decodeMessage(payload, limits);
        // Drops this function's hold on the request bytes before the handler runs, so they are not
        // kept alive for the length of the call.
        payload = QByteArray();
        answer = dispatch(call, session);
    } catch (const std::exception &e) {
        answer = WireMessage::error(QString::fromUtf8(e.what()));
    }
    // If the answer itself cannot be encoded, the exception's text is sent back as a fresh error
    // answer.
    try {
        return WireCodec::encodeMessage(answer);
    } catch (const std::exception &e) {
        return WireCodec::encodeMessage(WireMessage::error(QString::fromUtf8(e.what())));
    }
}

bool Dispatcher::isSessionMethod(const QString &method) const
{
    // The two session methods only exist while a sign-in handler is set; without one, their names
    // go through the catalogue like any other name.
    return m_registry.signIn()
           && (method == QLatin1String(SessionProof::kChallengeMethod)
               || method == QLatin1String(SessionProof::kSignInMethod));
}

WireMessage Dispatcher::sessionCall(const WireMessage &call, ConnectionSession &session) const
{
    WireMessage answer;
    answer.op = WireMessage::Op::Result;
    // Sized like the call's parameters, so the sign-in answer can fill its out positions 3 and 4.
    answer.params = QVector<WireValue>(call.params.size());
    answer.hasResult = true;
    // True when the call has at least `count` parameters and the first `count` of them are all
    // strings.
    const auto texts = [&](int count) {
        if (call.params.size() < count)
            return false;
        for (int i = 0; i < count; ++i)
            if (call.params[i].kind() != WireValue::Kind::String)
                return false;
        return true;
    };
    // The challenge needs exactly two strings and a challenge handler. It keeps the client's first
    // message and the server's challenge on the session, where the sign-in call later reads them.
    if (call.method == QLatin1String(SessionProof::kChallengeMethod)) {
        // machine, the client's first message.
        if (call.params.size() != 2 || !texts(2) || !m_registry.challenge())
            return WireMessage::error(
                QStringLiteral("%1 takes two texts: machine and the client's first message")
                    .arg(call.method));
        try {
            session.clientFirst = call.params[1].toString().toUtf8();
            session.challenge = m_registry.challenge()(session, call.params[0].toString(),
                                                       session.clientFirst);
        } catch (const std::exception &e) {
            // A failed challenge leaves no half-made exchange behind for a later sign-in to use.
            session.clientFirst.clear();
            session.challenge.clear();
            return WireMessage::error(QString::fromUtf8(e.what()));
        }
        answer.result = WireValue(QString::fromUtf8(session.challenge));
        return answer;
    }
    // machine, user, the client's final message, and the out positions of the token and
    // of the server's final message.
    if (call.params.size() != 5 || !texts(3))
        return WireMessage::error(QStringLiteral("%1 expects 5 parameters: machine, user, the "
                                                 "client's final message and two out values")
                                      .arg(call.method));
    // The guard clears the exchange on every way out (the answer, the error return or the
    // exception), so each challenge is good for one sign-in attempt.
    const auto forget = qScopeGuard([&session] {
        // One sign-in per exchange.
        session.clientFirst.clear();
        session.challenge.clear();
    });
    try {
        const SignInAnswer signedIn = m_registry.signIn()(session, call.params[0].toString(),
                                                          call.params[1].toString(),
                                                          call.params[2].toString().toUtf8());
        // An outcome of 1 is counted as signed_in and any other returned outcome as inactive; a
        // thrown refusal is counted below as refused.
        answer.result = WireValue(signedIn.outcome);
        if (Metrics *metrics = m_registry.metrics())
            metrics->increment(QStringLiteral("telvin_sign_ins_total"),
                               signedIn.outcome == 1 ? QStringLiteral("outcome=\"signed_in\"")
                                                     : QStringLiteral("outcome=\"inactive\""));
        // The token and the server's final message are only filled in when the handler produced
        // them; otherwise those positions keep their default values.
        if (!signedIn.token.isEmpty())
            answer.params[3] = WireValue(signedIn.token);
        if (!signedIn.serverFinal.isEmpty())
            answer.params[4] = WireValue(QString::fromUtf8(signedIn.serverFinal));
    } catch (const std::exception &e) {
        if (Metrics *metrics = m_registry.metrics())
            metrics->increment(QStringLiteral("telvin_sign_ins_total"),
                               QStringLiteral("outcome=\"refused\""));
        return WireMessage::error(QString::fromUtf8(e.what()));
    }
    return answer;
}

WireMessage Dispatcher::dispatch(const WireMessage &call, ConnectionSession &session) const
{
    // Only Call messages are dispatched; any other op gets an error answer.
    if (call.op != WireMessage::Op::Call)
        return WireMessage::error(QStringLiteral("Expected a call"));
    if (isSessionMethod(call.method))
        return sessionCall(call, session);
    const MethodInfo *method = nullptr;
    // The checks are run again because dispatch() is public and can be reached without handle().
    const QString problem = refusal(call.method, call.params.size(), &method, session);
    if (!problem.isEmpty())
        return WireMessage::error(problem);
    // Never null here, because refusal() has already rejected a method without a registered
    // handler.
    const MethodHandler *handler = m_registry.find(method->name);
    // The count check guarantees that call.params has one entry per catalogue parameter, so
    // indexing by i stays in range.
    for (int i = 0; i < method->params.size(); ++i) {
        const MethodParam &p = method->params[i];
        const WireValue &v = call.params[i];
        if (p.out)
            continue; // whatever the caller put at an out position is ignored
        // An object whose class is unknown is rejected before the kind check, and the message
        // names the class it claimed.
        if (v.kind() == WireValue::Kind::Object && !TransferObject::isKnownType(v.toObject().type))
            return WireMessage::error(QStringLiteral("%1, parameter %2: unknown class %3")
                                          .arg(method->commandText(), p.name, v.toObject().type));
        const QString problem = checkWireValue(v, p.type, p.objectClass);
        if (!problem.isEmpty())
            return WireMessage::error(
                QStringLiteral("%1, parameter %2: %3").arg(method->commandText(), p.name, problem));
    }

    WireMessage answer;
    answer.op = WireMessage::Op::Result;
    // The clock starts after every check, so refused calls are never timed or recorded.
    QElapsedTimer clock;
    clock.start();
    try {
        // Object arguments are decoded in the constructor, so a failure to decode them also lands
        // in the catch below.
        CallContext context(*method, call.params, &session);
        (*handler)(context);
        // Runs before the values are read, so a scalar result the handler left unset becomes an
        // error answer.
        context.checkComplete();
        answer.params = context.outValues();
        // Whether a result travels depends on the catalogue, not on the handler; an object, table
        // or stream left unset goes as null.
        answer.hasResult = method->result != WireType::None;
        answer.result = context.result();
    } catch (const std::exception &e) {
        answer = WireMessage::error(QString::fromUtf8(e.what()));
    } catch (...) {
        // Exceptions that are not std::exception get a fixed text instead of what().
        answer = WireMessage::error(QStringLiteral("Internal server error"));
    }
    // Both a handler's exception and a failed completion check count as errors for the method.
    if (Metrics *metrics = m_registry.metrics())
        metrics->recordCall(method->name, answer.op == WireMessage::Op::Error,
                            double(clock.nsecsElapsed()) / 1e9);
    return answer;
}

// The checks run in a fixed order (unknown name, no handler, anonymous caller, wrong count), and
// the first one that fails supplies the message.
QString Dispatcher::refusal(const QString &name, qint64 count, const MethodInfo **found,
                            const ConnectionSession &session) const
{
    const MethodInfo *method = MethodCatalogue::findCommand(name);
    *found = method;
    if (!method)
        return QStringLiteral("Unknown method %1").arg(name);
    if (!m_registry.find(method->name))
        return QStringLiteral("%1 is not implemented").arg(method->commandText());
    // Before anything of its parameters is decoded: an anonymous caller gets no further.
    if (session.userId == 0 && !m_registry.anonymousAllowed(method->name))
        return QStringLiteral("Bu işlem için oturum açılmamış: bağlantı kullanıcı adı ve "
                              "şifreyle doğrulanmalı (%1).")
            .arg(method->name);
    if (count != method->params.size())
        return QStringLiteral("%1 expects %2 parameters, got %3")
            .arg(method->commandText())
            .arg(method->params.size())
            .arg(count);
    return {};
}
