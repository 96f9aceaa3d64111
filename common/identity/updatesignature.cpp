/*
 * Signs and checks update packages with Ed25519 through OpenSSL's EVP interface. Keys pass in and
 * out as PEM text through memory BIOs. Every OpenSSL object sits in a unique_ptr with its matching
 * free function, so each early return releases it. sign and verify first parse the PEM and refuse
 * any key that is not Ed25519, then sign or verify the whole package in one call. Failures report
 * a fixed text instead of OpenSSL's own, and the error queue is cleared on the way out.
 */
#include "updatesignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace {

// Deleters that call OpenSSL's own free functions, so the unique_ptr aliases below release keys,
// BIOs and contexts on every return path.
struct PkeyFree { void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); } };
struct BioFree { void operator()(BIO *b) const { BIO_free(b); } };
struct MdCtxFree { void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bio = std::unique_ptr<BIO, BioFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// A read-only memory BIO over the PEM bytes; it reads `pem` in place, so it must not outlive that
// array.
Bio readBio(const QByteArray &pem)
{
    return Bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
}

// BIO_get_mem_data only points into the BIO's buffer; building the QByteArray copies it before the
// BIO is freed.
QByteArray bioText(BIO *bio)
{
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

bool isEd25519(const Pkey &key)
{
    // Also false for a null key, so a failed PEM parse and a key of another algorithm take the
    // same error path.
    return key && EVP_PKEY_is_a(key.get(), "ED25519");
}

// OpenSSL's queue would otherwise carry one caller's failures into the next caller's text.
void fail(QString *error, const QString &text)
{
    ERR_clear_error();
    if (error)
        *error = text;
}

}  // namespace

namespace UpdateSignature {

KeyPair makeKeyPair(QString *error)
{
    // An empty key or BIO from any allocation is caught by the combined check below.
    const Pkey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    const Bio priv(BIO_new(BIO_s_mem()));
    const Bio pub(BIO_new(BIO_s_mem()));
    if (!key || !priv || !pub
        || !PEM_write_bio_PrivateKey(priv.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)
        || !PEM_write_bio_PUBKEY(pub.get(), key.get())) {
        fail(error, QStringLiteral("Anahtar oluşturulamadı (OpenSSL)"));
        return {};
    }
    return {bioText(priv.get()), bioText(pub.get())};
}

QByteArray sign(const QByteArray &package, const QByteArray &privatePem, QString *error)
{
    const Bio in = readBio(privatePem);
    // When the BIO could not be made, parsing is skipped and the null key fails the Ed25519 check.
    const Pkey key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!isEd25519(key)) {
        fail(error, QStringLiteral("Anahtar dosyası bir Ed25519 özel anahtarı değil"));
        return {};
    }
    // Ed25519 takes no separate digest, so the digest argument is null and the whole package is
    // signed in one EVP_DigestSign call rather than streamed.
    const MdCtx ctx(EVP_MD_CTX_new());
    QByteArray signature(kSignatureBytes, '\0');
    // In: the buffer's capacity of 64 bytes; out: the length OpenSSL wrote, checked against 64
    // below.
    size_t length = size_t(signature.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          reinterpret_cast<const unsigned char *>(package.constData()),
                          size_t(package.size()))
               != 1
        || length != size_t(kSignatureBytes)) {
        fail(error, QStringLiteral("Paket imzalanamadı (OpenSSL)"));
        return {};
    }
    return signature;
}

QString verify(const QByteArray &package, const QByteArray &signature,
               const QByteArray &publicPem)
{
    const Bio in = readBio(publicPem);
    const Pkey key(in ? PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!isEd25519(key)) {
        ERR_clear_error();
        return QStringLiteral("programdaki güncelleme anahtarı okunamadı");
    }
    // Checked before OpenSSL sees the signature, so a wrong length gets its own message with both
    // sizes.
    if (signature.size() != kSignatureBytes)
        return QStringLiteral("imza geçersiz (%1 bayt olmalı, %2 bayt geldi)")
            .arg(kSignatureBytes)
            .arg(signature.size());
    const MdCtx ctx(EVP_MD_CTX_new());
    const bool good
        = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1
          && EVP_DigestVerify(ctx.get(),
                              reinterpret_cast<const unsigned char *>(signature.constData()),
                              size_t(signature.size()),
                              reinterpret_cast<const unsigned char *>(package.constData()),
                              size_t(package.size()))
                 == 1;
    // A signature that does not match leaves entries in the queue, so it is cleared on success and
    // on failure alike.
    ERR_clear_error();
    return good ? QString() : QStringLiteral("imza paketle uyuşmuyor");
}

}  // namespace UpdateSignature
