/*
 * Answers small questions about a service from its raw set-up entry: whether a proof is present
 * and how its flags read. An absent flag stays absent, so the caller picks its own default.
 */
#include "ServiceModel.h"

#include "DictionaryValues.h"

namespace NimbraPro {

bool ServiceModel::hasProof() const
{
    if (!rawDataObject)
        return false;
    // Proofs the kit stores are bytes (data URIs); a service's own entry may hold a text.
    const QVariant proof = rawDataObject->value(QStringLiteral("proof"));
    if (proof.typeId() == QMetaType::QByteArray)
        return !proof.toByteArray().isEmpty();
    return !DictionaryValues::text(proof).isEmpty();
}

bool ServiceModel::isKnownService() const
{
    return service.has_value();
}

std::optional<bool> ServiceModel::backsideProofRequired(const QVariantMap &entry)
{
    return readServiceFlag(entry, QStringLiteral("backside_proof_required"));
}

// An empty text also reads true, since only the exact text "0" gives false. Callers add value_or()
// for the none case.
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
