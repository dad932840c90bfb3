#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace NimbraPro {

// The payload envelope: a JSON body enciphered with AES-256-CBC and sent as
// {"e_data": Base64 of IV + ciphertext, "e_method": "sha256"}.
//
// The cipher key is derived on every call from a key text: the first 32 characters of the
// SHA-256 hex digest of its UTF-8 bytes, taken as 32 bytes. No key is stored in the kit.
class EncryptionHelper
{
public:
    // The envelope of the parameters as the request body, compact UTF-8 JSON; "{}" when they
    // cannot be written as JSON; none when the key cannot be derived or the cipher step fails.
    // The sealed text stays bytes all the way, so a multi-megabyte proof costs little more
    // than the body itself.
    static std::optional<QByteArray> seal(const QVariantMap &parameters, const QString &key);
    // The same as a dictionary, "e_data" as text; an empty dictionary when the parameters
    // cannot be written as JSON.
    static std::optional<QVariantMap> encrypt(const QVariantMap &parameters, const QString &key);

    // The JSON object inside an "e_data" text, opened with the stored secret key; none on any
    // failure (invalid Base64, fewer than 16 bytes, wrong key, bad padding, not UTF-8, not a
    // JSON object).
    static std::optional<QVariantMap> decrypt(const QString &eData);
    // The same with a given key text.
    static std::optional<QVariantMap> decrypt(const QString &eData, const QString &key);
    // The same for an "e_data" text held as bytes.
    static std::optional<QVariantMap> decrypt(const QByteArray &eData, const QString &key);
    // The same in the text's own buffer (decoded, deciphered and read where it is) when the
    // caller hands it over and no other array shares it.
    static std::optional<QVariantMap> decrypt(QByteArray &&eData, const QString &key);

    // The 32-character key text derived from a key text.
    static QString derivedKeyText(const QString &key);
    // Strict standard Base64: length a multiple of 4, "=" only as the last one or two
    // characters, nothing outside the alphabet (no white space, no line breaks).
    static std::optional<QByteArray> decodeBase64(const QString &text);
};

} // namespace NimbraPro
