#include "AES.h"

#include "JsonSerialization.h"
#include "NimbraPro/platform/Crypto.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

namespace NimbraPro {

AES::AES(QByteArray key, int ivSize, quint32 options)
    : key(std::move(key))
    , ivSize(ivSize)
    , options(options)
{ }

std::variant<QByteArray, AES::Error> AES::encrypt(const QString &text) const
{
    return encrypt(text.toUtf8());
}

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// EVP takes int lengths; larger inputs go through in pieces.
constexpr qsizetype maxChunk = 1 << 30;

// Runs AES-256-CBC with PKCS#7 padding from `in` to `out` (which may be the same place);
// `out` has room for the input plus one block. Returns the bytes written, or -1.
qsizetype runCipher(bool encrypt, const QByteArray &key, const unsigned char *iv, const unsigned char *in,
    qsizetype length, unsigned char *out)
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || key.size() != Crypto::Aes256KeySize)
        return -1;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, iv, encrypt ? 1 : 0) != 1)
        return -1;
    EVP_CIPHER_CTX_set_padding(context.get(), 1);
    qsizetype written = 0;
    for (qsizetype offset = 0; offset < length; offset += maxChunk) {
        int produced = 0;
        const int piece = int(std::min(maxChunk, length - offset));
        if (EVP_CipherUpdate(context.get(), out + written, &produced, in + offset, piece) != 1)
            return -1;
        written += produced;
    }
    int last = 0;
    // Decrypting, this is where a wrong key or damaged data shows up as bad padding.
    if (EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        return -1;
    return written + last;
}

} // namespace

std::variant<QByteArray, AES::Error> AES::encrypt(const QByteArray &utf8) const
{
    if (ivSize != Crypto::AesIvSize || options != PKCS7Padding)
        return Error::encryptionFailed;
    const std::optional<QByteArray> iv = Crypto::randomBytes(ivSize);
    if (!iv)
        return Error::generateRandomIVFailed;
    // IV, then the ciphertext written straight behind it.
    QByteArray sealed(ivSize + utf8.size() + Crypto::AesBlockSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(sealed.data());
    std::memcpy(out, iv->constData(), size_t(ivSize));
    const qsizetype written = runCipher(
        true, key, out, reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size(), out + ivSize);
    if (written < 0)
        return Error::encryptionFailed;
    sealed.truncate(ivSize + written);
    return sealed;
}

std::variant<QByteArray, AES::Error> AES::decryptToUtf8(QByteArray data) const
{
    const qsizetype length = data.size() - ivSize;
    if (ivSize != Crypto::AesIvSize || options != PKCS7Padding || length <= 0 || length % Crypto::AesBlockSize != 0)
        return Error::decryptionFailed;
    // Deciphered in place, over the ciphertext.
    QByteArray plain = std::move(data);
    auto *bytes = reinterpret_cast<unsigned char *>(plain.data());
    unsigned char iv[Crypto::AesIvSize];
    std::memcpy(iv, bytes, sizeof iv);
    const qsizetype written = runCipher(false, key, iv, bytes + ivSize, length, bytes + ivSize);
    if (written < 0)
        return Error::decryptionFailed;
    plain.remove(0, ivSize);
    plain.truncate(written);
    if (!isValidUtf8(plain))
        return Error::dataToStringFailed;
    return plain;
}

std::variant<QString, AES::Error> AES::decrypt(const QByteArray &data) const
{
    std::variant<QByteArray, Error> bytes = decryptToUtf8(data);
    if (const Error *error = std::get_if<Error>(&bytes))
        return *error;
    return QString::fromUtf8(std::get<QByteArray>(bytes));
}

QString AES::errorText(Error error)
{
    switch (error) {
    case Error::invalidKeySize:
        return QStringLiteral("invalid key size");
    case Error::generateRandomIVFailed:
        return QStringLiteral("the random generator failed");
    case Error::encryptionFailed:
        return QStringLiteral("encryption failed");
    case Error::decryptionFailed:
        return QStringLiteral("decryption failed");
    case Error::dataToStringFailed:
        return QStringLiteral("the decrypted bytes are not UTF-8 text");
    }
    return QString();
}

bool AES::isValidUtf8(const QByteArray &bytes)
{
    return JsonSerialization::isValidUtf8(bytes);
}

} // namespace NimbraPro
