/*
 * Resolves the command text to a catalogue method, then sends one call per ExecuteUpdate through
 * the connection. In-parameters are checked against the method's declared types before sending.
 * The answer's out values and result are checked the same way and written back into the parameter
 * vector. The vector holds one slot per declared parameter plus one for the result, and
 * ExecuteUpdate prepares by itself when Prepare has not been called.
 */
#include "dbxcommand.h"

#include "dbxconnection.h"
#include "wireerror.h"

DbxCommand::DbxCommand(DbxConnection *connection)
    : m_connection(connection)
{
}

DbxCommand::~DbxCommand() = default;

void DbxCommand::Prepare()
{
    const MethodInfo *method = MethodCatalogue::findCommand(m_text);
    if (!method)
        throw InvalidOperation(QStringLiteral("Unknown server method %1").arg(m_text));
    m_method = method;
    // One extra slot for the result: a method with 3 parameters gets 4 values, and the result
    // lands at index 3. Preparing replaces any values set before.
    m_params = QVector<WireValue>(m_method->params.size() + 1);
    m_preparedText = m_text;
}

void DbxCommand::ExecuteUpdate()
{
    if (!m_method)
        Prepare();
    // Releases what earlier runs handed to FreeOnExecute, so the raw pointers it returned are
    // invalid from here on.
    m_freeOnExecute.clear();
    const MethodInfo &m = *m_method;
    const int n = m.params.size();

    WireMessage call;
    call.op = WireMessage::Op::Call;
    call.method = m_preparedText;
    call.params.reserve(n);
    for (int i = 0; i < n; ++i) {
        const MethodParam &p = m.params[i];
        // Out slots are sent as empty values, whatever the caller left in them.
        if (p.out) {
            call.params.append(WireValue());
            continue;
        }
        const QString problem = checkWireValue(m_params[i], p.type, p.objectClass);
        if (!problem.isEmpty())
            throw ProtocolError(
                QStringLiteral("%1, parameter %2: %3").arg(call.method, p.name, problem));
        call.params.append(m_params[i]);
    }

    const WireMessage answer = m_connection->exchange(call);
    if (answer.op == WireMessage::Op::Error)
        throw RemoteError(answer.message);
    // The answer must carry exactly one value per declared parameter, out or not, or the positions
    // would not line up.
    if (answer.op != WireMessage::Op::Result || answer.params.size() != n)
        throw ProtocolError(QStringLiteral("%1: malformed answer").arg(call.method));
    for (int i = 0; i < n; ++i) {
        const MethodParam &p = m.params[i];
        if (!p.out)
            continue;
        const QString problem = checkWireValue(answer.params[i], p.type, p.objectClass);
        if (!problem.isEmpty())
            throw ProtocolError(
                QStringLiteral("%1, out parameter %2: %3").arg(call.method, p.name, problem));
        m_params[i] = answer.params[i];
    }
    if (m.result != WireType::None) {
        if (!answer.hasResult)
            throw ProtocolError(QStringLiteral("%1: the answer has no result").arg(call.method));
        const QString problem = checkWireValue(answer.result, m.result, m.resultClass);
        if (!problem.isEmpty())
            throw ProtocolError(QStringLiteral("%1, result: %2").arg(call.method, problem));
        m_params[n] = answer.result;
    }
}
