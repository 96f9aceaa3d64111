#include "dispatcher.h"

#include "methodregistry.h"
#include "wirecodec.h"
#include "wireerror.h"

#include <exception>

namespace {

// Decoded values may take this many times the request's bytes (a string decodes to twice
// its UTF-8 size), plus a little for the smallest calls.
constexpr qint64 kBudgetFactor = 4;
constexpr qint64 kBudgetBase = 64 * 1024;

} // namespace

QByteArray Dispatcher::handle(QByteArray payload) const
{
    WireMessage answer;
    try {
        WireCodec::DecodeLimits limits;
        limits.budget = kBudgetFactor * payload.size() + kBudgetBase;
        limits.checkCall = [this](const QString &method, qint64 count) {
            const MethodInfo *found = nullptr;
            return refusal(method, count, &found);
        };
        WireMessage call = WireCodec::decodeMessage(payload, limits);
        payload = QByteArray();
        answer = dispatch(call);
    } catch (const std::exception &e) {
        answer = WireMessage::error(QString::fromUtf8(e.what()));
    }
    try {
        return WireCodec::encodeMessage(answer);
    } catch (const std::exception &e) {
        return WireCodec::encodeMessage(WireMessage::error(QString::fromUtf8(e.what())));
    }
}

WireMessage Dispatcher::dispatch(const WireMessage &call) const
{
    if (call.op != WireMessage::Op::Call)
        return WireMessage::error(QStringLiteral("Expected a call"));
    const MethodInfo *method = nullptr;
    const QString problem = refusal(call.method, call.params.size(), &method);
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
        CallContext context(*method, call.params);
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

QString Dispatcher::refusal(const QString &name, qint64 count, const MethodInfo **found) const
{
    const QString prefix = QLatin1String(MethodCatalogue::kServerClass) + QLatin1Char('.');
    const MethodInfo *method = name.startsWith(prefix) ? MethodCatalogue::find(name) : nullptr;
    *found = method;
    if (!method)
        return QStringLiteral("Unknown method %1").arg(name);
    if (!m_registry.find(method->name))
        return QStringLiteral("%1 is not implemented").arg(method->commandText());
    if (count != method->params.size())
        return QStringLiteral("%1 expects %2 parameters, got %3")
            .arg(method->commandText())
            .arg(method->params.size())
            .arg(count);
    return {};
}
