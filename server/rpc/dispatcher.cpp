#include "dispatcher.h"

#include "methodregistry.h"
#include "wirecodec.h"
#include "wireerror.h"

#include <QRandomGenerator>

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
        limits.budget = kBudgetFactor * payload.size() + kBudgetBase;
        limits.checkCall = [this, &session](const QString &method, qint64 count) {
            if (isSessionMethod(method))
                return count <= 4 ? QString() : QStringLiteral("%1 expects 4 parameters").arg(method);
            const MethodInfo *found = nullptr;
            return refusal(method, count, &found, session);
        };
        WireMessage call = WireCodec::decodeMessage(payload, limits);
        payload = QByteArray();
        answer = dispatch(call, session);
    } catch (const std::exception &e) {
        answer = WireMessage::error(QString::fromUtf8(e.what()));
    }
    try {
        return WireCodec::encodeMessage(answer);
    } catch (const std::exception &e) {
        return WireCodec::encodeMessage(WireMessage::error(QString::fromUtf8(e.what())));
    }
}

bool Dispatcher::isSessionMethod(const QString &method) const
{
    return m_registry.signIn()
           && (method == QLatin1String(SessionProof::kChallengeMethod)
               || method == QLatin1String(SessionProof::kSignInMethod));
}

WireMessage Dispatcher::sessionCall(const WireMessage &call, ConnectionSession &session) const
{
    WireMessage answer;
    answer.op = WireMessage::Op::Result;
    answer.params = QVector<WireValue>(call.params.size());
    answer.hasResult = true;
    if (call.method == QLatin1String(SessionProof::kChallengeMethod)) {
        if (!call.params.isEmpty())
            return WireMessage::error(QStringLiteral("%1 expects no parameters").arg(call.method));
        QByteArray nonce(16, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), 4);
        session.challenge = nonce.toHex();
        answer.result = WireValue(QString::fromLatin1(session.challenge));
        return answer;
    }
    // machine, user, proof, and the out position of the token.
    if (call.params.size() != 3 && call.params.size() != 4)
        return WireMessage::error(QStringLiteral("%1 expects 4 parameters, got %2")
                                      .arg(call.method)
                                      .arg(call.params.size()));
    for (int i = 0; i < 3; ++i)
        if (call.params[i].kind() != WireValue::Kind::String)
            return WireMessage::error(QStringLiteral("%1 takes three texts").arg(call.method));
    try {
        const SignInAnswer signedIn = m_registry.signIn()(session, call.params[0].toString(),
                                                          call.params[1].toString(),
                                                          call.params[2].toString());
        answer.result = WireValue(signedIn.outcome);
        if (call.params.size() == 4 && !signedIn.token.isEmpty())
            answer.params[3] = WireValue(signedIn.token);
    } catch (const std::exception &e) {
        session.challenge.clear();
        return WireMessage::error(QString::fromUtf8(e.what()));
    }
    session.challenge.clear();  // one sign-in per challenge
    return answer;
}

WireMessage Dispatcher::dispatch(const WireMessage &call, ConnectionSession &session) const
{
    if (call.op != WireMessage::Op::Call)
        return WireMessage::error(QStringLiteral("Expected a call"));
    if (isSessionMethod(call.method))
        return sessionCall(call, session);
    const MethodInfo *method = nullptr;
    const QString problem = refusal(call.method, call.params.size(), &method, session);
    if (!problem.isEmpty())
        return WireMessage::error(problem);
    const MethodHandler *handler = m_registry.find(method->name);
    for (int i = 0; i < method->params.size(); ++i) {
        const MethodParam &p = method->params[i];
        const WireValue &v = call.params[i];
        if (p.out)
            continue; // whatever the caller put at an out position is ignored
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
    try {
        CallContext context(*method, call.params, &session);
        (*handler)(context);
        context.checkComplete();
        answer.params = context.outValues();
        answer.hasResult = method->result != WireType::None;
        answer.result = context.result();
    } catch (const std::exception &e) {
        return WireMessage::error(QString::fromUtf8(e.what()));
    } catch (...) {
        return WireMessage::error(QStringLiteral("Internal server error"));
    }
    return answer;
}

QString Dispatcher::refusal(const QString &name, qint64 count, const MethodInfo **found,
                            const ConnectionSession &session) const
{
    const QString prefix = QLatin1String(MethodCatalogue::kServerClass) + QLatin1Char('.');
    const MethodInfo *method = name.startsWith(prefix) ? MethodCatalogue::find(name) : nullptr;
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
