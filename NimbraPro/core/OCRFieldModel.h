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

// The field a key names ("first_name", "dob", "address", ...), compared exactly; any other
// text, the empty one included, is the first name. The address is "address" here, although
// the service's lists and the submission call it "full_address".
InputTypeOCR inputTypeOCRFromKey(const QString &key);

// One field of the OCR form; shared between a service and the form that edits it.
class OCRFieldModel
{
public:
    InputTypeOCR type = InputTypeOCR::firstName;
    QString value;
};

using OCRFieldModelPtr = std::shared_ptr<OCRFieldModel>;

} // namespace NimbraPro
