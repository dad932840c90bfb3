#pragma once

#include <QString>

namespace NimbraPro {

// Document kinds, with the raw strings the service uses.
enum class DocumentType {
    idCard,
    passport,
    drivingLicense,
    creditOrDebitCard,
    utilityBill,
    bankStatement,
    rentAgreement,
    employerLetter,
    insuranceAgreement,
    taxBill,
    envelope,
    cprSmartCardReaderCopy,
    propertyTax,
    leaseAgreement,
    insuranceCard,
    permanentResidencePermit,
    creditCardStatement,
    insurancePolicy,
    eCommerceReceipt,
    bankLetterReceipt,
    birthCertificate,
    salarySlip,
    handwritten,
    printed,
    nationalProofOfAddress,
    workPermit,
    any,
};

// The case whose raw string equals the lower-cased text; `any` for every other text.
DocumentType documentTypeFromString(const QString &text);
// The raw string of a case ("id_card", "passport", ...).
QString documentTypeRawValue(DocumentType type);
// Phrase id of the display name of a case.
QString documentTypePhraseId(DocumentType type);
// Phrase id of the display name for a raw string (an unknown text gives that of `any`).
QString documentPhraseId(const QString &rawString);

} // namespace NimbraPro
