#include "Crypto.h"

#include <QCryptographicHash>
#include <algorithm>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace NimbraPro::Crypto {

namespace {
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes int lengths; larger inputs go through in pieces.
constexpr qsizetype maxChunk = 1 << 30;

Result failure(Error error)
{
    return Result{QByteArray(), error};
}

Result runCipher(bool encrypt, const QByteArray &input, const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != Aes256KeySize)
        return failure(Error::InvalidKeySize);
    if (iv.size() != AesIvSize)
        return failure(Error::InvalidIvSize);
    const Error cipherError = encrypt ? Error::EncryptionFailed : Error::DecryptionFailed;
    if (!encrypt && (input.isEmpty() || input.size() % AesBlockSize != 0))
        return failure(Error::DecryptionFailed);

    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return failure(cipherError);
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return failure(cipherError);
    EVP_CIPHER_CTX_set_padding(context.get(), 1);

    QByteArray output(input.size() + AesBlockSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    qsizetype written = 0;
    for (qsizetype offset = 0; offset < input.size(); offset += maxChunk) {
        const int length = int(std::min(maxChunk, input.size() - offset));
        int produced = 0;
        const auto *in = reinterpret_cast<const unsigned char *>(input.constData()) + offset;
        if (EVP_CipherUpdate(context.get(), out + written, &produced, in, length) != 1)
            return failure(cipherError);
        written += produced;
    }
    int finalLength = 0;
    // Decrypting, this is where a wrong key or damaged data shows up as bad padding.
    if (EVP_CipherFinal_ex(context.get(), out + written, &finalLength) != 1)
        return failure(cipherError);
    written += finalLength;
    output.truncate(written);
    return Result{output, Error::None};
}
} // namespace

QString errorText(Error error)
{
    switch (error) {
    case Error::None:
        return QString();
    case Error::InvalidKeySize:
        return QStringLiteral("the AES-256 key must be %1 bytes").arg(Aes256KeySize);
    case Error::InvalidIvSize:
        return QStringLiteral("the initialisation vector must be %1 bytes").arg(AesIvSize);
    case Error::EncryptionFailed:
        return QStringLiteral("encryption failed");
    case Error::DecryptionFailed:
        return QStringLiteral("decryption failed: wrong key, damaged data or bad padding");
    }
    return QString();
}

QString Result::errorText() const
{
    return Crypto::errorText(error);
}

QByteArray sha256(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

Result aes256CbcEncrypt(const QByteArray &plaintext, const QByteArray &key, const QByteArray &iv)
{
    return runCipher(true, plaintext, key, iv);
}

Result aes256CbcDecrypt(const QByteArray &ciphertext, const QByteArray &key, const QByteArray &iv)
{
    return runCipher(false, ciphertext, key, iv);
}

std::optional<QByteArray> randomBytes(int count)
{
    if (count < 0)
        return std::nullopt;
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), count) != 1)
        return std::nullopt;
    return bytes;
}

std::optional<quint64> randomBelow(quint64 bound)
{
    if (bound == 0)
        return std::nullopt;
    // Values below `threshold` would make the low results more likely; draw again for them.
    // threshold = 2^64 mod bound.
    const quint64 threshold = (0 - bound) % bound;
    for (;;) {
        quint64 value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), int(sizeof value)) != 1)
            return std::nullopt;
        if (value >= threshold)
            return value % bound;
    }
}

} // namespace NimbraPro::Crypto
