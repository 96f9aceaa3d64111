#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures over whole update packages: the operator's key pair signs a package
// when it is published, and the client installs only a package whose detached signature
// its built-in public key accepts. Errors are Turkish, for the operator or the dealer.
namespace UpdateSignature {

constexpr int kSignatureBytes = 64;

struct KeyPair
{
    QByteArray privatePem;  // PKCS#8
    QByteArray publicPem;   // SubjectPublicKeyInfo
};

// A new key pair; empty PEMs with `error` set when OpenSSL fails.
KeyPair makeKeyPair(QString *error);

// The raw 64-byte signature of `package`; empty with `error` set when the key is no
// Ed25519 private key.
QByteArray sign(const QByteArray &package, const QByteArray &privatePem, QString *error);

// Empty when `signature` is `package`'s under `publicPem`; otherwise why it is not.
QString verify(const QByteArray &package, const QByteArray &signature,
               const QByteArray &publicPem);

}  // namespace UpdateSignature
