/*
 * Builds a sign-in proof as a password-keyed HMAC-SHA256 in lower-case hex over the challenge,
 * machine and user joined by newlines. Two proofs are compared without stopping at the first
 * difference.
 */
#include "sessionproof.h"

#include <QMessageAuthenticationCode>

namespace SessionProof {

QString loginCase(const QString &text)
{
    // The locale-independent Unicode mapping, as the login fields apply it.
    return text.toUpper();
}

QString make(const QString &challenge, const QString &machine, const QString &user,
             const QString &password)
{
    const QByteArray message = challenge.toUtf8() + '\n' + machine.toUtf8() + '\n' + user.toUtf8();
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(message, password.toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

bool matches(const QString &expected, const QString &given)
{
    const QByteArray a = expected.toLatin1(), b = given.toLatin1();
    // A length mismatch starts diff at 1, and the loop still covers all of expected, reading 0
    // past the end of given.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

}  // namespace SessionProof
