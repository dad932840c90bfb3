/*
 * Hashes, enciphers and draws random numbers through OpenSSL. Both AES directions check the key
 * and vector sizes first, then share runCipher(), whose -1 each caller turns into its own error
 * code. The buffer is made large enough before the cipher runs and is cut afterwards to the byte
 * count that came back. Hashing has a second route through Qt for when OpenSSL reports a failure.
 * No state is kept between calls.
 */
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
    return Result { QByteArray(), error };
}

// Runs the cipher over `length` bytes at `in` into `out`, which may be the same place and has
// room for one block more than the input. Returns the bytes written, or -1.
qsizetype runCipher(bool encrypt, const QByteArray &key, const QByteArray &iv, const unsigned char *in,
    qsizetype length, unsigned char *out)
{
    // Freed on each return below, the early failures included.
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        return -1;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return -1;
    // With padding on, the final call adds it when enciphering, and checks and strips it when
    // deciphering.
    EVP_CIPHER_CTX_set_padding(context.get(), 1);
    qsizetype written = 0;
    // Empty input skips the loop. Enciphering still yields 16 bytes then, a block of padding from
    // the final call.
    for (qsizetype offset = 0; offset < length; offset += maxChunk) {
        const int chunk = int(std::min(maxChunk, length - offset));
        int produced = 0;
        if (EVP_CipherUpdate(context.get(), out + written, &produced, in + offset, chunk) != 1)
            return -1;
        // Advances by what EVP produced, not by the chunk: when deciphering, it holds the last
        // block back until the final call.
        written += produced;
    }
    int finalLength = 0;
    // Decrypting, this is where a wrong key or damaged data shows up as bad padding.
    if (EVP_CipherFinal_ex(context.get(), out + written, &finalLength) != 1)
        return -1;
    return written + finalLength;
}

// EVP reads 32 key bytes and 16 vector bytes from bare pointers without knowing the array sizes,
// so a shorter array would be read past its end. When both sizes are wrong, the key is the one
// reported.
std::optional<Error> checkKeyAndIv(const QByteArray &key, const QByteArray &iv)
{
    if (key.size() != Aes256KeySize)
        return Error::InvalidKeySize;
    if (iv.size() != AesIvSize)
        return Error::InvalidIvSize;
    return std::nullopt;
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

// The qualifier is needed because the member's own name hides the free function.
QString Result::errorText() const
{
    return Crypto::errorText(error);
}

QByteArray sha256(const QByteArray &data)
{
    return sha256Parts({ data });
}

QByteArray sha256Parts(std::initializer_list<QByteArrayView> parts)
{
    // OpenSSL's SHA-256 uses the processor's instructions for it: several times faster than
    // QCryptographicHash on the tens of megabytes of a picture answer.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool hashed = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
    // After one failed step the remaining parts are skipped and the digest is left to the fallback
    // below.
    for (const QByteArrayView part : parts)
        hashed = hashed && EVP_DigestUpdate(context.get(), part.data(), size_t(part.size())) == 1;
    QByteArray digest(Sha256Size, Qt::Uninitialized);
    if (hashed && EVP_DigestFinal_ex(context.get(), reinterpret_cast<unsigned char *>(digest.data()), nullptr) == 1)
        return digest;
    // Starts again from the first part, so nothing of a half-done OpenSSL digest gets into the
    // result.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArrayView part : parts)
        hash.addData(part);
    return hash.result();
}

QString sha256Hex(const QByteArray &data)
{
    return QString::fromLatin1(sha256(data).toHex());
}

Result aes256CbcEncrypt(
    const QByteArray &plaintext, const QByteArray &key, const QByteArray &iv, const QByteArray &prefix)
{
    if (const std::optional<Error> error = checkKeyAndIv(key, iv))
        return failure(*error);
    // Padding adds 1 to 16 bytes, so one extra block is enough. A 16-byte prefix and 20 bytes of
    // plaintext reserve 52 bytes; the ciphertext takes 32, and the result is cut to 48.
    QByteArray output(prefix.size() + plaintext.size() + AesBlockSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    std::copy(prefix.cbegin(), prefix.cend(), output.begin());
    const qsizetype written = runCipher(true, key, iv, reinterpret_cast<const unsigned char *>(plaintext.constData()),
        plaintext.size(), out + prefix.size());
    if (written < 0)
        return failure(Error::EncryptionFailed);
    output.truncate(prefix.size() + written);
    return Result { output, Error::None };
}

Error aes256CbcEncryptInPlace(QByteArray &buffer, const QByteArray &key, const QByteArray &iv, qsizetype offset)
{
    if (const std::optional<Error> error = checkKeyAndIv(key, iv))
        return *error;
    // An offset equal to the buffer size is valid and enciphers an empty text. One that is
    // negative or past the end is refused before the buffer changes.
    const qsizetype length = buffer.size() - offset;
    if (offset < 0 || length < 0)
        return Error::EncryptionFailed;
    // PKCS#7 always adds padding: up to a whole block.
    buffer.resize(offset + length + AesBlockSize);
    // Taken after the resize, which may move the bytes. For a 30-byte buffer and offset 16, 14
    // bytes become 16 and the buffer ends at 32.
    auto *bytes = reinterpret_cast<unsigned char *>(buffer.data()) + offset;
    const qsizetype written = runCipher(true, key, iv, bytes, length, bytes);
    if (written < 0)
        return Error::EncryptionFailed;
    buffer.truncate(offset + written);
    return Error::None;
}

Result aes256CbcDecrypt(QByteArray ciphertext, const QByteArray &key, const QByteArray &iv, qsizetype offset)
{
    if (const std::optional<Error> error = checkKeyAndIv(key, iv))
        return failure(*error);
    // Padded ciphertext is a whole number of blocks and has at least one. With offset 16, a
    // 48-byte input leaves 32 bytes and goes on; a 50-byte input leaves 34 and is refused.
    const qsizetype length = ciphertext.size() - offset;
    if (offset < 0 || length <= 0 || length % AesBlockSize != 0)
        return failure(Error::DecryptionFailed);
    // Deciphered over the ciphertext: the plaintext is never longer.
    auto *bytes = reinterpret_cast<unsigned char *>(ciphertext.data()) + offset;
    const qsizetype written = runCipher(false, key, iv, bytes, length, bytes);
    if (written < 0)
        return failure(Error::DecryptionFailed);
    // The tail goes first, while the offset still counts the bytes in front.
    ciphertext.truncate(offset + written);
    ciphertext.remove(0, offset);
    return Result { std::move(ciphertext), Error::None };
}

std::optional<QByteArray> randomBytes(int count)
{
    // A count of 0 gives an empty array, not a failure, and does not ask the generator.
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
    // For bound 10 the threshold is 6: draws of 0 to 5 are repeated, and the 2^64 - 6 values left
    // divide evenly among the ten results. A power of two has threshold 0 and takes the first
    // draw. Fewer than half of the possible values are rejected, so long runs are unlikely.
    for (;;) {
        quint64 value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char *>(&value), int(sizeof value)) != 1)
            return std::nullopt;
        if (value >= threshold)
            return value % bound;
    }
}

} // namespace NimbraPro::Crypto
