#pragma once

#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/core/OCRFieldModel.h"

#include <QString>
#include <optional>
#include <vector>

namespace NimbraPro {

namespace OCRFormRules {
struct SubmissionBody;
}

// What the OCR form screen asks of its view model.
class OCRDataInputViewModel
{
public:
    virtual ~OCRDataInputViewModel() = default;

    // Once, when the screen has loaded: the form's fields and its look for the service.
    virtual void start() = 0;
    // The form's fields; an empty list is first refilled from the current service's.
    virtual std::vector<OCRFieldModelPtr> getFieldsArray() = 0;
    // Replaces every field of `type` by one holding `value`, at the end of the list.
    virtual void updateField(const QString &value, InputTypeOCR type) = 0;
    // The nationality shown; none falls back to the country of the device's region.
    virtual void setNationalCountry(const std::optional<CountryModel> &country) = 0;
    virtual std::optional<CountryModel> nationalCountry() const = 0;
    virtual bool isCreditDebitDoc() const = 0;
    // The country picker for the nationality.
    virtual void openNationalityPicker() = 0;
    // The line under the heading: it explains the N/A switches when they are offered.
    virtual QString subHeadingText() const = 0;
    // Posts the form's body; the screen shows its loading state meanwhile.
    virtual void submitOCRData(const OCRFormRules::SubmissionBody &body) = 0;
};

} // namespace NimbraPro
