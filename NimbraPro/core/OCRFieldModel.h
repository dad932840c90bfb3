#pragma once

#include <QString>
#include <memory>

namespace NimbraPro {

// Kinds of the OCR form's fields, in this order.
enum class InputTypeOCR {
    fullName,
    firstName,
    middleName,
    lastName,
    dod,
    expiryDate,
    issueData,
    docNumber,
    gender,
    address,
    nationality,
    businessName,
    incorporationDate,
    companyRegistrationNumber,
    companyName,
};

// One field of the OCR form; shared between a service and the form that edits it.
class OCRFieldModel
{
public:
    InputTypeOCR type = InputTypeOCR::fullName;
    QString value;
};

using OCRFieldModelPtr = std::shared_ptr<OCRFieldModel>;

} // namespace NimbraPro
