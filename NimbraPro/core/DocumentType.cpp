/*
 * Maps document kinds to their raw strings and phrase ids through one table, searched from the
 * front in both directions. Whatever finds no row ends at `any`, so lookups have no failure result
 * for callers to handle.
 */
#include "DocumentType.h"

#include <array>

namespace NimbraPro {

namespace {

// A new kind needs both an enum case and a row, and the array size must grow with it. A size
// larger than the number of rows would leave rows with null strings at the end, which is where
// rowOf falls back.
struct DocumentTypeRow
{
    DocumentType type;
    const char *rawString;
    const char *phraseId;
};

// Declaration order; `any` stays last.
constexpr std::array<DocumentTypeRow, 27> documentTypeRows { {
    { DocumentType::idCard, "id_card", "17" },
    { DocumentType::passport, "passport", "16" },
    { DocumentType::drivingLicense, "driving_license", "675" },
    { DocumentType::creditOrDebitCard, "credit_or_debit_card", "466" },
    { DocumentType::utilityBill, "utility_bill", "29" },
    { DocumentType::bankStatement, "bank_statement", "28" },
    { DocumentType::rentAgreement, "rent_agreement", "161" },
    { DocumentType::employerLetter, "employer_letter", "162" },
    { DocumentType::insuranceAgreement, "insurance_agreement", "163" },
    { DocumentType::taxBill, "tax_bill", "164" },
    { DocumentType::envelope, "envelope", "160" },
    { DocumentType::cprSmartCardReaderCopy, "cpr_smart_card_reader_copy", "1131" },
    { DocumentType::propertyTax, "property_tax", "2093" },
    { DocumentType::leaseAgreement, "lease_agreement", "2094" },
    { DocumentType::insuranceCard, "insurance_card", "2095" },
    { DocumentType::permanentResidencePermit, "permanent_residence_permit", "1452" },
    { DocumentType::creditCardStatement, "credit_card_statement", "2096" },
    { DocumentType::insurancePolicy, "insurance_policy", "2097" },
    { DocumentType::eCommerceReceipt, "e_commerce_receipt", "2098" },
    { DocumentType::bankLetterReceipt, "bank_letter_receipt", "2099" },
    { DocumentType::birthCertificate, "birth_certificate", "2101" },
    { DocumentType::salarySlip, "salary_slip", "2100" },
    { DocumentType::handwritten, "handwritten", "97" },
    { DocumentType::printed, "printed", "96" },
    { DocumentType::nationalProofOfAddress, "national_proof_of_address", "1699" },
    { DocumentType::workPermit, "work_permit", "1465" },
    { DocumentType::any, "any", "1290" },
} };

// The reference points into the constant table and so stays valid for the whole run.
const DocumentTypeRow &rowOf(DocumentType type)
{
    for (const DocumentTypeRow &row : documentTypeRows) {
        if (row.type == type)
            return row;
    }
    // A type without a row gets the last one, which is why the order of the table matters here.
    return documentTypeRows.back();
}

} // namespace

DocumentType documentTypeFromString(const QString &text)
{
    // Case is ignored but spaces are not: "Passport" finds passport, while " passport" gives
    // `any`. Raw strings in the table must therefore be lower case to be reachable.
    const QString lowered = text.toLower();
    for (const DocumentTypeRow &row : documentTypeRows) {
        if (lowered == QLatin1String(row.rawString))
            return row.type;
    }
    return DocumentType::any;
}

QString documentTypeRawValue(DocumentType type)
{
    return QString::fromLatin1(rowOf(type).rawString);
}

QString documentTypePhraseId(DocumentType type)
{
    return QString::fromLatin1(rowOf(type).phraseId);
}

QString documentPhraseId(const QString &rawString)
{
    // "passport" goes through its case to "16"; an unlisted text goes through `any` to "1290".
    return documentTypePhraseId(documentTypeFromString(rawString));
}

} // namespace NimbraPro
