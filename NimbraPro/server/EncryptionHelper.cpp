#include "EncryptionHelper.h"

#include "AES.h"
#include "NimbraPro/platform/Base64.h"
#include "JsonSerialization.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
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

std::optional<QVariantMap> EncryptionHelper::encrypt(const QVariantMap &parameters, const QString &key)
{
    const QString keyText = derivedKeyText(key);
    if (keyText.size() != keyLength)
        return std::nullopt;
    const std::optional<QByteArray> json = JsonSerialization::data(parameters);
    if (!json)
        return QVariantMap();
    const AES aes(keyText.toUtf8());
    const std::variant<QByteArray, AES::Error> sealed = aes.encrypt(*json);
    if (!std::holds_alternative<QByteArray>(sealed))
        return std::nullopt;
    return QVariantMap {
        { QStringLiteral("e_data"), Base64::encode(std::get<QByteArray>(sealed)) },
        { QStringLiteral("e_method"), QStringLiteral("sha256") },
    };
}

std::optional<QVariantMap> EncryptionHelper::decrypt(const QString &eData)
{
    return decrypt(eData, secretKey);
}

std::optional<QVariantMap> EncryptionHelper::decrypt(const QString &eData, const QString &key)
{
    const QString keyText = derivedKeyText(key);
    if (keyText.size() != keyLength)
        return std::nullopt;
    std::optional<QByteArray> bytes = decodeBase64(eData);
    if (!bytes)
        return std::nullopt;
    const AES aes(keyText.toUtf8());
    const std::variant<QByteArray, AES::Error> plain = aes.decryptToUtf8(std::move(*bytes));
    if (!std::holds_alternative<QByteArray>(plain))
        return std::nullopt;
    return JsonSerialization::parseObjectFromValidUtf8(std::get<QByteArray>(plain));
}

std::optional<QByteArray> EncryptionHelper::decodeBase64(const QString &text)
{
    return Base64::decode(text);
}

} // namespace NimbraPro
