#pragma once

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <optional>

namespace NimbraPro::Crypto {

constexpr int Sha256Size = 32;
constexpr int Aes256KeySize = 32;
constexpr int AesIvSize = 16;
constexpr int AesBlockSize = 16;

enum class Error {
    None,
    InvalidKeySize, // the key is not 32 bytes
    InvalidIvSize, // the initialisation vector is not 16 bytes
    EncryptionFailed,
    DecryptionFailed, // bad length, wrong key or bad padding
};

// Outcome of a cipher operation: the bytes, or why there are none.
struct Result
{
    QByteArray data;
    Error error = Error::None;

    bool ok() const { return error == Error::None; }
    QString errorText() const;
};

QString errorText(Error error);

// SHA-256 digest: 32 bytes, or 64 lower-case hexadecimal characters.
QByteArray sha256(const QByteArray &data);
QString sha256Hex(const QByteArray &data);
// The digest of the parts one after another, without joining them.
QByteArray sha256Parts(std::initializer_list<QByteArrayView> parts);

// AES-256 in CBC mode with PKCS#7 padding, the kit's one cipher (OpenSSL EVP). The ciphertext
// carries no initialisation vector; a caller that wants one in front passes it as `prefix`,
// which is written before the ciphertext in the same buffer.
Result aes256CbcEncrypt(
    const QByteArray &plaintext, const QByteArray &key, const QByteArray &iv, const QByteArray &prefix = {});
// Enciphers the bytes of `buffer` from `offset` on where they are (those before it, room for an
// initialisation vector say, stay as they are); the buffer grows by the padding, within its
// capacity when the caller reserved a block more. Error::None on success; after a failure the
// bytes from `offset` on are no longer the plaintext.
Error aes256CbcEncryptInPlace(QByteArray &buffer, const QByteArray &key, const QByteArray &iv, qsizetype offset = 0);
// Deciphers the bytes from `offset` on (those before it, an initialisation vector say, are
// dropped). Works in the buffer it is given: a caller that hands its buffer over (std::move)
// saves a copy of a large body.
Result aes256CbcDecrypt(QByteArray ciphertext, const QByteArray &key, const QByteArray &iv, qsizetype offset = 0);

// Bytes from the system's cryptographically secure generator; none when it fails.
std::optional<QByteArray> randomBytes(int count);
// A uniformly distributed integer in [0, bound), without modulo bias. None when `bound` is 0
// or the generator fails.
std::optional<quint64> randomBelow(quint64 bound);

} // namespace NimbraPro::Crypto
