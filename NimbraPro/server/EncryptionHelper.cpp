#include "EncryptionHelper.h"

#include "AES.h"
#include "JsonSerialization.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/platform/Base64.h"
#include "NimbraPro/platform/Crypto.h"
#include "RequestLog.h"

namespace NimbraPro {

namespace {
constexpr int keyLength = 32;
} // namespace

QString EncryptionHelper::derivedKeyText(const QString &key)
{
    QString text = sha256(key.toUtf8()).left(keyLength);
    while (text.size() < keyLength)
        text += QLatin1Char('0');
    return text;
}

namespace {

// IV + ciphertext of the parameters' JSON; an empty array when they cannot be written as JSON.
// One buffer sized once: room for the IV, the JSON written behind it and enciphered where it
// is, and a block for the padding, so a multi-megabyte proof is neither copied nor grown.
std::optional<QByteArray> sealedBytes(const QVariantMap &parameters, const QString &keyText)
{
    const AES aes(keyText.toUtf8());
    QByteArray buffer;
    buffer.reserve(aes.ivSize + JsonSerialization::estimatedSize(parameters) + Crypto::AesBlockSize);
    buffer.resize(aes.ivSize);
    if (!JsonSerialization::append(parameters, buffer))
        return QByteArray();
    if (aes.encryptInPlace(buffer))
        return std::nullopt;
    return buffer;
}

} // namespace

std::optional<QByteArray> EncryptionHelper::seal(const QVariantMap &parameters, const QString &key)
{
    const QString keyText = derivedKeyText(key);
    if (keyText.size() != keyLength)
        return std::nullopt;
    const std::optional<QByteArray> sealed = sealedBytes(parameters, keyText);
    if (!sealed)
        return std::nullopt;
    if (sealed->isEmpty())
        return QByteArrayLiteral("{}");
    // What the JSON writer makes of {"e_data": ..., "e_method": "sha256"}: Base64 needs no escapes.
    static constexpr char head[] = R"({"e_data":")";
    static constexpr char tail[] = R"(","e_method":"sha256"})";
    QByteArray body;
    body.reserve(qsizetype(sizeof head - 1) + Base64::encodedSize(sealed->size()) + qsizetype(sizeof tail - 1));
    body.append(head);
    Base64::appendEncoded(*sealed, body);
    body.append(tail);
    return body;
}

std::optional<QVariantMap> EncryptionHelper::encrypt(const QVariantMap &parameters, const QString &key)
{
    const QString keyText = derivedKeyText(key);
    if (keyText.size() != keyLength)
        return std::nullopt;
    const std::optional<QByteArray> sealed = sealedBytes(parameters, keyText);
    if (!sealed)
        return std::nullopt;
    if (sealed->isEmpty())
        return QVariantMap();
    return QVariantMap {
        { QStringLiteral("e_data"), QString::fromLatin1(Base64::encode(*sealed)) },
        { QStringLiteral("e_method"), QStringLiteral("sha256") },
    };
}

std::optional<QVariantMap> EncryptionHelper::decrypt(const QString &eData)
{
    return decrypt(eData, secretKey);
}

namespace {

// `bytes` are decoded with room for the JSON reader after them, so the plaintext deciphered in
// their buffer is read where it is.
std::optional<QVariantMap> open(std::optional<QByteArray> bytes, const QString &keyText)
{
    if (!bytes)
        return std::nullopt;
    const AES aes(keyText.toUtf8());
    const std::variant<QByteArray, AES::Error> plain = aes.decryptToUtf8(std::move(*bytes));
    if (!std::holds_alternative<QByteArray>(plain))
        return std::nullopt;
    return JsonSerialization::parseObject(std::get<QByteArray>(plain));
}

} // namespace

std::optional<QVariantMap> EncryptionHelper::decrypt(const QString &eData, const QString &key)
{
    const QString keyText = derivedKeyText(key);
    if (keyText.size() != keyLength)
        return std::nullopt;
    return open(Base64::decode(QStringView(eData), JsonSerialization::ReadPadding), keyText);
}

std::optional<QVariantMap> EncryptionHelper::decrypt(const QByteArray &eData, const QString &key)
{
    const QString keyText = derivedKeyText(key);
    if (keyText.size() != keyLength)
        return std::nullopt;
    return open(Base64::decode(eData, JsonSerialization::ReadPadding), keyText);
}

std::optional<QVariantMap> EncryptionHelper::decrypt(QByteArray &&eData, const QString &key)
{
    const QString keyText = derivedKeyText(key);
    if (keyText.size() != keyLength)
        return std::nullopt;
    return open(Base64::decode(std::move(eData), JsonSerialization::ReadPadding), keyText);
}

std::optional<QByteArray> EncryptionHelper::decodeBase64(const QString &text)
{
    return Base64::decode(QStringView(text));
}

} // namespace NimbraPro
