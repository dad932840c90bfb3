#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

namespace NimbraPro {

// The cipher step of the payload envelope: AES in CBC mode with PKCS#7 padding, a fresh
// random initialisation vector in front of the ciphertext.
class AES
{
public:
    enum class Error {
        invalidKeySize,
        generateRandomIVFailed,
        encryptionFailed,
        decryptionFailed,
        dataToStringFailed,
    };

    // The only mode the envelope uses: PKCS#7 padding, CBC (no ECB flag).
    static constexpr quint32 PKCS7Padding = 1;

    QByteArray key; // 32 bytes for AES-256
    int ivSize = 16;
    quint32 options = PKCS7Padding;

    explicit AES(QByteArray key, int ivSize = 16, quint32 options = PKCS7Padding);

    // Initialisation vector followed by the ciphertext of the text's UTF-8 bytes.
    std::variant<QByteArray, Error> encrypt(const QString &text) const;
    std::variant<QByteArray, Error> encrypt(const QByteArray &utf8) const;
    // The same in the caller's buffer: its first ivSize bytes are room for the initialisation
    // vector, the plaintext follows, and both are replaced where they are (the buffer grows by
    // the padding, within its capacity when a block more was reserved). None on success.
    std::optional<Error> encryptInPlace(QByteArray &buffer) const;
    // The plaintext of initialisation vector + ciphertext, as text.
    std::variant<QString, Error> decrypt(const QByteArray &data) const;
    // The same, as UTF-8 bytes already checked to be valid UTF-8. Deciphers in the buffer it is
    // given, so a caller that hands its buffer over (std::move) saves a copy.
    std::variant<QByteArray, Error> decryptToUtf8(QByteArray data) const;

    static QString errorText(Error error);
    // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
    static bool isValidUtf8(const QByteArray &bytes);
};

} // namespace NimbraPro
