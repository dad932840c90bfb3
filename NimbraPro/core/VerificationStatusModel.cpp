/*
 * Builds a status model from the reply's dictionary. The "reason" value is read twice, once as a
 * text and once as a dictionary of reasons per service, so both forms fit the same model.
 */
#include "VerificationStatusModel.h"

#include "DictionaryValues.h"

namespace NimbraPro {

VerificationStatusModelPtr VerificationStatusModel::fromData(const QVariantMap &data)
{
    auto model = std::make_shared<VerificationStatusModel>();
    const QVariant reason = data.value(QStringLiteral("reason"));
    model->reason = DictionaryValues::text(reason);
    model->status = DictionaryValues::text(data.value(QStringLiteral("status")));
    // A boolean is taken as it stands; for anything else the flag is set just when the whole
    // number read from it is 1.
    const QVariant hasRetry = data.value(QStringLiteral("has_retry"));
    if (DictionaryValues::isBoolean(hasRetry))
        model->hasRetry = hasRetry.toBool();
    else
        model->hasRetry = DictionaryValues::wholeNumber(hasRetry) == 1;
    model->retryServices
        = DictionaryValues::textList(data.value(QStringLiteral("retry_services"))).value_or(QStringList());
    if (const std::optional<QVariantMap> reasons = DictionaryValues::dictionary(reason))
        model->retryServicesWithReason = readRetryReasons(*reasons);
    if (model->status.isEmpty())
        return nullptr;
    return model;
}

std::vector<RetryServiceModel> VerificationStatusModel::readRetryReasons(const QVariantMap &reasons)
{
    // A service key that is not listed here is skipped even when the reply holds it.
    static const char *const keys[] = { "document", "document_two", "face", "address", "consent", "background", "phone",
        "email_verify", "background_checks", "ekyc" };
    std::vector<RetryServiceModel> records;
    for (const char *key : keys) {
        const QVariant value = reasons.value(QLatin1String(key));
        RetryServiceModel record;
        record.key = QLatin1String(key);
        // A list of texts is copied; from a list of dictionaries the decline phrases are
        // collected, and an entry whose phrase is no text adds nothing.
        if (const std::optional<QStringList> texts = DictionaryValues::textList(value)) {
            record.reasons = *texts;
        } else if (const std::optional<QList<QVariantMap>> entries = DictionaryValues::dictionaryList(value)) {
            for (const QVariantMap &entry : *entries) {
                const QVariant phrase = entry.value(QStringLiteral("decline_phrase"));
                if (DictionaryValues::isText(phrase))
                    record.reasons.append(phrase.toString());
            }
        } else {
            continue;
        }
        // A record is kept even when no phrase was collected, so its reasons may be empty.
        records.push_back(record);
    }
    return records;
}

} // namespace NimbraPro
