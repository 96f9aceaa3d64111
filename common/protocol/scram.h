#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// SCRAM-SHA-256 (RFC 5802, RFC 7677) as the sign-in uses it (docs/protocol.md, "Signing
// in"): the server keeps a salted verifier instead of the password, the client proves the
// password without sending it, and the server proves it holds the verifier.
namespace Scram {

inline constexpr int kIterations = 4096;
inline constexpr int kSaltBytes = 16;

// What the server stores: "SCRAM-SHA-256$<iterations>:<salt>$<StoredKey>:<ServerKey>",
// base64 parts, the form PostgreSQL uses for the same mechanism.
struct Verifier
{
    QByteArray salt;
    int iterations = kIterations;
    QByteArray storedKey, serverKey;

    QString toText() const;
    static std::optional<Verifier> fromText(const QString &text);
    // A fresh random salt unless one is given.
    static Verifier make(const QString &password, const QByteArray &salt = {},
                         int iterations = kIterations);
};

bool isVerifier(const QString &stored);

QByteArray saltedPassword(const QString &password, const QByteArray &salt, int iterations);
QByteArray hmac(const QByteArray &key, const QByteArray &message);
QByteArray randomNonce();  // printable, no commas

// A user name as SCRAM carries it: ',' and '=' escaped.
QString saslName(const QString &user);
// The user a client's first message ("n=<user>,r=<nonce>") names; nothing when malformed.
std::optional<QString> clientFirstUser(const QByteArray &clientFirstBare);

// The client's side of one exchange.
class ClientExchange
{
public:
    explicit ClientExchange(const QString &user, QByteArray nonce = randomNonce());
    // "n=<user>,r=<nonce>"
    QByteArray clientFirstBare() const { return m_clientFirstBare; }
    // The final message with its proof for the server's first message; empty when that
    // message is malformed or does not extend this client's nonce.
    QByteArray clientFinal(const QByteArray &serverFirst, const QString &password);
    // True when the server's final message carries the signature only the holder of the
    // verifier can make.
    bool serverVerified(const QByteArray &serverFinal) const;

private:
    QByteArray m_nonce, m_clientFirstBare, m_serverSignature;
};

// The server's side: the first message for a client's first one, and the check of the
// client's final message. `serverFirst` is what the server answered before.
QByteArray serverFirst(const QByteArray &clientFirstBare, const Verifier &verifier,
                       const QByteArray &serverNonce = randomNonce());
// The server's final message ("v=<signature>") when the proof is right; nothing otherwise.
std::optional<QByteArray> verifyClientFinal(const QByteArray &clientFirstBare,
                                            const QByteArray &serverFirst,
                                            const QByteArray &clientFinal,
                                            const Verifier &verifier);

}  // namespace Scram
