/*
 * Maps field keys to the kinds of the OCR form's fields through one fixed table.
 */
#include "OCRFieldModel.h"

#include <QHash>

namespace NimbraPro {

InputTypeOCR inputTypeOCRFromKey(const QString &key)
{
    // Built on the first call and only read after that. A new kind of field needs a row here as
    // well as its enum value, or its key falls to the default below.
    static const QHash<QString, InputTypeOCR> types {
        { QStringLiteral("full_name"), InputTypeOCR::fullName },
        { QStringLiteral("first_name"), InputTypeOCR::firstName },
        { QStringLiteral("middle_name"), InputTypeOCR::middleName },
        { QStringLiteral("last_name"), InputTypeOCR::lastName },
        { QStringLiteral("dob"), InputTypeOCR::dod },
        { QStringLiteral("expiry_date"), InputTypeOCR::expiryDate },
        { QStringLiteral("issue_date"), InputTypeOCR::issueData },
        { QStringLiteral("document_number"), InputTypeOCR::docNumber },
        { QStringLiteral("gender"), InputTypeOCR::gender },
        { QStringLiteral("address"), InputTypeOCR::address },
        { QStringLiteral("nationality"), InputTypeOCR::nationality },
        { QStringLiteral("business_name"), InputTypeOCR::businessName },
        { QStringLiteral("business_incorporation_date"), InputTypeOCR::incorporationDate },
        { QStringLiteral("company_registration_number"), InputTypeOCR::companyRegistrationNumber },
        { QStringLiteral("company_name"), InputTypeOCR::companyName },
    };
    // An unknown key and "first_name" give the same result, so a caller cannot tell them apart:
    // "full_address" is not in the table and comes out as firstName.
    return types.value(key, InputTypeOCR::firstName);
}

} // namespace NimbraPro
