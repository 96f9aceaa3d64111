#include "sessionproof.h"

namespace SessionProof {

QString loginCase(const QString &text)
{
    // The locale-independent Unicode mapping, as the login fields apply it.
    return text.toUpper();
}

bool matches(const QString &expected, const QString &given)
{
    const QByteArray a = expected.toLatin1(), b = given.toLatin1();
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    return diff == 0;
}

}  // namespace SessionProof
