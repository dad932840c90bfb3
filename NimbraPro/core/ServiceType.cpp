/*
 * Maps service kinds and service keys to each other and to the phrase ids shown or logged for
 * them, from one constant table. Lookups by kind index the table directly, while lookups by key
 * scan it without regard to letter case. The face title is the one answer that also depends on a
 * setting.
 */
#include "ServiceType.h"

#include "AppSettings.h"

#include <array>

namespace NimbraPro {

namespace {

struct ServiceTypeRow
{
    ServiceType type;
    const char *key;
    const char *titlePhraseId;
    const char *screenId;
    const char *screenIdForKey;
    const char *serviceName;
};

// Rows must stand in the declaration order of ServiceType, because rowOf() uses the enum value as
// the index. A new case needs its row at the same position and a larger array size. Keys must be
// lower-case, or rowOfKey() can't match them. The two screen id columns differ for face and phone,
// so they can't be merged.
constexpr std::array<ServiceTypeRow, 12> serviceTypeRows { {
    { ServiceType::face, "face", "7625", "1220", "7625", "face" },
    { ServiceType::document, "document", "12", "1215", "1215", "document" },
    { ServiceType::documentTwo, "document_two", "369", "1289", "1289", "document_two" },
    { ServiceType::consent, "consent", "15", "1292", "1292", "consent" },
    { ServiceType::address, "address", "14", "340", "340", "address" },
    { ServiceType::backGroundCheck, "background_checks", "1219", "1219", "1219", "1219" },
    { ServiceType::phone, "phone", "7623", "265", "7623", "265" },
    { ServiceType::emailVerify, "email_verify", "91", "3590", "3590", "3590" },
    { ServiceType::amlForBusiness, "aml_for_businesses", "3433", "3433", "3433", "3433" },
    { ServiceType::EDD, "questionnaire", "3897", "3897", "3897", "3897" },
    { ServiceType::KYB, "kyb", "3281", "3281", "3281", "3281" },
    { ServiceType::EKYC, "ekyc", "3194", "3194", "3194", "3194" },
} };

const ServiceTypeRow &rowOf(ServiceType type)
{
    // at() throws std::out_of_range for a value beyond the table.
    return serviceTypeRows.at(static_cast<std::size_t>(type));
}

const ServiceTypeRow *rowOfKey(const QString &key)
{
    // "Document_Two" is lowered to "document_two" and so finds the documentTwo row.
    const QString lowered = key.toLower();
    for (const ServiceTypeRow &row : serviceTypeRows) {
        if (lowered == QLatin1String(row.key))
            return &row;
    }
    return nullptr;
}

} // namespace

std::optional<ServiceType> serviceTypeFromKey(const QString &key)
{
    if (const ServiceTypeRow *row = rowOfKey(key))
        return row->type;
    return std::nullopt;
}

QString serviceKey(ServiceType type)
{
    return QString::fromLatin1(rowOf(type).key);
}

QString serviceTitlePhraseId(const QString &key)
{
    const ServiceTypeRow *row = rowOfKey(key);
    if (!row)
        return QString();
    if (row->type == ServiceType::face && quorvantaCustomisation)
        return QStringLiteral("7612");
    return QString::fromLatin1(row->titlePhraseId);
}

QString serviceScreenId(ServiceType type)
{
    return QString::fromLatin1(rowOf(type).screenId);
}

QString serviceScreenIdForKey(const QString &key)
{
    if (const ServiceTypeRow *row = rowOfKey(key))
        return QString::fromLatin1(row->screenIdForKey);
    return QString();
}

QString serviceName(ServiceType type)
{
    return QString::fromLatin1(rowOf(type).serviceName);
}

} // namespace NimbraPro
