/*
 * Encrypts and decrypts payloads laid out as an initialisation vector followed by AES-256-CBC
 * ciphertext. The encrypt overloads lead to encryptInPlace, and decrypt wraps decryptToUtf8, so
 * each direction has one place that does the work. Failures come back as Error values. The
 * settings are public fields that can change after construction, so the methods doing the work
 * check them on each call.
 */
#include "AES.h"

#include "JsonSerialization.h"
#include "NimbraPro/platform/Crypto.h"

#include <algorithm>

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

std::variant<QByteArray, AES::Error> AES::encrypt(const QByteArray &utf8) const
{
    if (ivSize != Crypto::AesIvSize || options != PKCS7Padding)
        return Error::encryptionFailed;
    // Room for the IV, then the plaintext, enciphered where it is.
    QByteArray buffer;
    // Padding adds 1 to 16 bytes, so one spare block avoids a reallocation: 20 bytes of text
    // reserve 16 + 20 + 16 = 52 and end up using 48.
    buffer.reserve(ivSize + utf8.size() + Crypto::AesBlockSize);
    buffer.resize(ivSize);
    buffer.append(utf8);
    if (const std::optional<Error> error = encryptInPlace(buffer))
        return *error;
    return buffer;
}

std::optional<AES::Error> AES::encryptInPlace(QByteArray &buffer) const
{
    // A buffer of exactly ivSize bytes is accepted: it stands for empty text, which becomes one
    // block of padding.
    if (ivSize != Crypto::AesIvSize || options != PKCS7Padding || buffer.size() < ivSize)
        return Error::encryptionFailed;
    const std::optional<QByteArray> iv = Crypto::randomBytes(ivSize);
    if (!iv)
        return Error::generateRandomIVFailed;
    // The vector travels in front in the clear because decryption needs it.
    std::copy(iv->cbegin(), iv->cend(), buffer.begin());
    if (Crypto::aes256CbcEncryptInPlace(buffer, key, *iv, ivSize) != Crypto::Error::None)
        return Error::encryptionFailed;
    return std::nullopt;
}

std::variant<QByteArray, AES::Error> AES::decryptToUtf8(QByteArray data) const
{
    // Padded ciphertext is never empty, so data no longer than the vector can't be valid.
    if (ivSize != Crypto::AesIvSize || options != PKCS7Padding || data.size() <= ivSize)
        return Error::decryptionFailed;
    // A copy of its own, as the buffer is handed over next and deciphered in place.
    const QByteArray iv = data.first(ivSize);
    Crypto::Result plain = Crypto::aes256CbcDecrypt(std::move(data), key, iv, ivSize);
    if (!plain.ok())
        return Error::decryptionFailed;
    // Checked here because QString::fromUtf8 would silently replace malformed bytes.
    if (!isValidUtf8(plain.data))
        return Error::dataToStringFailed;
    return std::move(plain.data);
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
