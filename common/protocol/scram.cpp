/*
 * Implements both sides of a SCRAM-SHA-256 sign-in and the text form of the stored verifier. The
 * verifier keeps only StoredKey and ServerKey, both derived by PBKDF2 from the upper-cased
 * password, so what the server stores is never the password or the salted password. A client
 * builds a ClientExchange, sends clientFirstBare(), passes the server's first message to
 * clientFinal(), then checks the server's final message with serverVerified(). The server answers
 * with serverFirst() and checks the proof with verifyClientFinal(). Both sides rebuild the same
 * AuthMessage from the three messages, so any byte changed in transit makes the proof or the
 * signature fail.
 */
#include "scram.h"

#include "sessionproof.h"

#include <QByteArrayList>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <openssl/evp.h>

namespace Scram {

namespace {

// Leading tag of every stored verifier text; fromText rejects any text that does not begin with
// it.
const QByteArray kPrefix = "SCRAM-SHA-256$";
// Size of a SHA-256 output: the PBKDF2 output length, and the size fromText requires of the
// decoded StoredKey and ServerKey.
constexpr int kKeyBytes = 32;

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QByteArray xorBytes(const QByteArray &a, const QByteArray &b)
{
    // The result always has the length of `a`. Bytes of `b` past that are ignored, and a shorter
    // `b` counts as zero bytes, so in verifyClientFinal a proof of the wrong length yields a key
    // of the wrong length, which the size check then rejects.
    QByteArray out(a.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < a.size(); ++i)
        out[i] = char(a[i] ^ (i < b.size() ? b[i] : 0));
    return out;
}

// "a=x,b=y,..." into the value of `key`; nothing when it is missing. Values may hold '='.
std::optional<QByteArray> attribute(const QByteArray &message, char key)
{
    // Splitting on ',' means a value can never contain a comma, which is why saslName escapes it.
    // The first matching attribute wins: for "r=ab,r=cd", key 'r' yields "ab".
    for (const QByteArray &part : message.split(',')) {
        if (part.size() >= 2 && part[0] == key && part[1] == '=')
            return part.mid(2);
    }
    return std::nullopt;
}

QByteArray fromBase64(const QByteArray &text)
{
    // Any invalid character or padding aborts decoding and gives an empty array, which callers
    // treat as failure (an empty salt, or a key of the wrong size).
    const auto decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? decoded.decoded : QByteArray();
}

QByteArray clientKeyOf(const QByteArray &salted)
{
    // ClientKey is HMAC(salted password, "Client Key"); its SHA-256 is the StoredKey.
    return hmac(salted, "Client Key");
}

// "c=biws" is the base64 of "n,,": no channel binding, no authorisation identity.
QByteArray finalWithoutProof(const QByteArray &nonce)
{
    return "c=biws,r=" + nonce;
}

}  // namespace

QString Verifier::toText() const
{
    // Base64 never uses '$' or ':', so fromText can split on them without ambiguity.
    return QString::fromLatin1(kPrefix + QByteArray::number(iterations) + ':' + salt.toBase64()
                               + '$' + storedKey.toBase64() + ':' + serverKey.toBase64());
}

std::optional<Verifier> Verifier::fromText(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (!bytes.startsWith(kPrefix))
        return std::nullopt;
    // Exactly one '$' must follow the prefix, separating iterations:salt from StoredKey:ServerKey.
    const QList<QByteArray> halves = bytes.mid(kPrefix.size()).split('$');
    if (halves.size() != 2)
        return std::nullopt;
    const QList<QByteArray> first = halves[0].split(':'), second = halves[1].split(':');
    if (first.size() != 2 || second.size() != 2)
        return std::nullopt;
    Verifier v;
    bool ok = false;
    v.iterations = first[0].toInt(&ok);
    v.salt = fromBase64(first[1]);
    v.storedKey = fromBase64(second[0]);
    v.serverKey = fromBase64(second[1]);
    // Rejects a non-numeric or non-positive count, an empty or undecodable salt, and keys that are
    // not 32 bytes, so a damaged stored text never reaches the exchange.
    if (!ok || v.iterations < 1 || v.salt.isEmpty() || v.storedKey.size() != kKeyBytes
        || v.serverKey.size() != kKeyBytes)
        return std::nullopt;
    return v;
}

Verifier Verifier::make(const QString &password, const QByteArray &salt, int iterations)
{
    Verifier v;
    v.iterations = iterations;
    v.salt = salt;
    if (v.salt.isEmpty()) {
        // kSaltBytes is 16, filled as four 32-bit words from the system generator.
        v.salt.resize(kSaltBytes);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(v.salt.data()),
                                              kSaltBytes / 4);
    }
    const QByteArray salted = saltedPassword(password, v.salt, iterations);
    // StoredKey = SHA-256(ClientKey) and ServerKey = HMAC(salted, "Server Key"); neither is the
    // salted password or ClientKey itself.
    v.storedKey = sha256(clientKeyOf(salted));
    v.serverKey = hmac(salted, "Server Key");
    return v;
}

bool isVerifier(const QString &stored)
{
    return Verifier::fromText(stored).has_value();
}

QByteArray saltedPassword(const QString &password, const QByteArray &salt, int iterations)
{
    // The password as the login takes it, in its one case rule.
    const QByteArray secret = SessionProof::loginCase(password).toUtf8();
    // PBKDF2-HMAC-SHA256 with 32 bytes of output; an empty array comes back when OpenSSL reports
    // failure. Client and server both derive keys through this function, so both apply loginCase
    // to the password.
    QByteArray out(kKeyBytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char *>(out.data()))
        != 1)
        return QByteArray();
    return out;
}

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray randomNonce()
{
    // 18 random bytes give 24 base64 characters with no padding. fillRange covers the first 16
    // bytes as four words, and the loop fills the last two one at a time.
    QByteArray raw(18, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), 18 / 4);
    for (int i = 16; i < 18; ++i)
        raw[i] = char(QRandomGenerator::system()->bounded(256));
    return raw.toBase64();  // printable, never a comma
}

QString saslName(const QString &user)
{
    QString out = user;
    // '=' is escaped before ',' so the '=' introduced by "=2C" is not escaped again: "a,b" becomes
    // "a=2Cb".
    out.replace(u'=', QStringLiteral("=3D"));
    out.replace(u',', QStringLiteral("=2C"));
    return out;
}

std::optional<QString> clientFirstUser(const QByteArray &clientFirstBare)
{
    const auto name = attribute(clientFirstBare, 'n');
    // Rejects a missing or empty name and a message without a nonce.
    if (!name || name->isEmpty() || !attribute(clientFirstBare, 'r'))
        return std::nullopt;
    QString user = QString::fromUtf8(*name);
    // Decodes =2C before =3D. User "a=2C" travels as "a=3D2C"; this order gives back "a=2C", where
    // the opposite order would give "a,".
    user.replace(QStringLiteral("=2C"), QStringLiteral(","));
    user.replace(QStringLiteral("=3D"), QStringLiteral("="));
    return user;
}

// m_nonce is declared before m_clientFirstBare, so it is already set when the initialiser of
// m_clientFirstBare reads it. The user name is upper-cased by loginCase before it is escaped.
ClientExchange::ClientExchange(const QString &user, QByteArray nonce)
    : m_nonce(std::move(nonce)),
      m_clientFirstBare("n=" + saslName(SessionProof::loginCase(user)).toUtf8() + ",r=" + m_nonce)
{
}

QByteArray ClientExchange::clientFinal(const QByteArray &serverFirst, const QString &password)
{
    const auto nonce = attribute(serverFirst, 'r');
    const auto salt = attribute(serverFirst, 's');
    const auto iterations = attribute(serverFirst, 'i');
    bool ok = false;
    // ok stays false when the 'i' attribute is missing, so that case is refused below.
    const int count = iterations ? iterations->toInt(&ok) : 0;
    // The server's nonce extends ours; a bounded count keeps a hostile server from
    // making the client spin.
    if (!nonce || !salt || !ok || count < 1 || count > 1000000 || !nonce->startsWith(m_nonce)
        || nonce->size() == m_nonce.size())
        return QByteArray();
    const QByteArray saltBytes = fromBase64(*salt);
    if (saltBytes.isEmpty())
        return QByteArray();
    const QByteArray salted = saltedPassword(password, saltBytes, count);
    const QByteArray clientKey = clientKeyOf(salted);
    const QByteArray withoutProof = finalWithoutProof(*nonce);
    // AuthMessage joins client-first-bare, server-first and client-final without its proof: the
    // same bytes that verifyClientFinal rebuilds.
    const QByteArray authMessage = m_clientFirstBare + ',' + serverFirst + ',' + withoutProof;
    const QByteArray signature = hmac(sha256(clientKey), authMessage);
    // Proof = ClientKey XOR HMAC(StoredKey, AuthMessage). The server signature expected back is
    // kept for serverVerified.
    m_serverSignature = hmac(hmac(salted, "Server Key"), authMessage);
    return withoutProof + ",p=" + xorBytes(clientKey, signature).toBase64();
}

bool ClientExchange::serverVerified(const QByteArray &serverFinal) const
{
    const auto v = attribute(serverFinal, 'v');
    // Stays false until clientFinal has succeeded, because m_serverSignature is empty before that.
    // The base64 texts are compared through SessionProof::matches.
    return v && !m_serverSignature.isEmpty()
           && SessionProof::matches(QString::fromLatin1(m_serverSignature.toBase64()),
                                    QString::fromLatin1(*v));
}

QByteArray serverFirst(const QByteArray &clientFirstBare, const Verifier &verifier,
                       const QByteArray &serverNonce)
{
    // A missing client nonce becomes empty, so the combined nonce is then only the server's part.
    const QByteArray clientNonce = attribute(clientFirstBare, 'r').value_or(QByteArray());
    return "r=" + clientNonce + serverNonce + ",s=" + verifier.salt.toBase64()
           + ",i=" + QByteArray::number(verifier.iterations);
}

std::optional<QByteArray> verifyClientFinal(const QByteArray &clientFirstBare,
                                            const QByteArray &serverFirst,
                                            const QByteArray &clientFinal,
                                            const Verifier &verifier)
{
    const auto nonce = attribute(serverFirst, 'r');
    const auto proof = attribute(clientFinal, 'p');
    const QByteArray withoutProof = nonce ? finalWithoutProof(*nonce) : QByteArray();
    // The client's final message must equal the expected unproved part plus its proof, byte for
    // byte. A different nonce, an added attribute or a changed order is refused before any key
    // work.
    if (!nonce || !proof || clientFinal != withoutProof + ",p=" + *proof)
        return std::nullopt;
    const QByteArray authMessage = clientFirstBare + ',' + serverFirst + ',' + withoutProof;
    const QByteArray signature = hmac(verifier.storedKey, authMessage);
    // Undoes the client's XOR: proof XOR HMAC(StoredKey, AuthMessage) gives back ClientKey, and
    // only the right password makes its SHA-256 equal StoredKey.
    const QByteArray clientKey = xorBytes(fromBase64(*proof), signature);
    if (clientKey.size() != verifier.storedKey.size()
        || !SessionProof::matches(QString::fromLatin1(sha256(clientKey).toHex()),
                                  QString::fromLatin1(verifier.storedKey.toHex())))
        return std::nullopt;
    // ServerSignature = HMAC(ServerKey, AuthMessage), which the client compares with the value it
    // computed in clientFinal.
    return "v=" + hmac(verifier.serverKey, authMessage).toBase64();
}

}  // namespace Scram
