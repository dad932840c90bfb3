#include "ServiceModel.h"

#include "DictionaryValues.h"

namespace NimbraPro {

bool ServiceModel::hasProof() const
{
    return rawDataObject && !DictionaryValues::text(rawDataObject->value(QStringLiteral("proof"))).isEmpty();
}

bool ServiceModel::isKnownService() const
{
    return service.has_value();
}

std::optional<bool> ServiceModel::backsideProofRequired(const QVariantMap &entry)
{
    return readServiceFlag(entry, QStringLiteral("backside_proof_required"));
}

std::optional<bool> readServiceFlag(const QVariantMap &entry, const QString &key)
{
    const QVariant value = entry.value(key);
    if (DictionaryValues::isText(value))
        return value.toString() != QLatin1String("0");
    if (DictionaryValues::isBoolean(value))
        return value.toBool();
    return std::nullopt;
}

} // namespace NimbraPro
