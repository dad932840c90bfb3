#pragma once

#include "OCRDataInputRouter.h"
#include "OCRDataInputViewModel.h"
#include "OCRFormRules.h"

#include "NimbraPro/platform/Scene.h"
#include "NimbraPro/scenes/selection/CountrySelectionDelegate.h"

#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

enum class OCRDataInputOutput {
    setFieldsData, // lay the form out from getFieldsArray()
    setScreenForBackground, // the next service, a background check, on this same screen
    updateViewBackgroundCheck,
    setScreenForAMLBusiness, // the next service, an AML check, on this same screen
    setScreenForKYB, // the next service, a KYB check with its country, on this same screen
    updateViewAMLBusiness,
    updateViewKYB,
    setNormalHeading,
    countryPicked, // a nationality was chosen in the picker
    failed, // the submission was not accepted: the form is usable again
    failedUnreadable, // the same for a reply that could not be read, with the standard alert
};

// The OCR data-entry scene: the form's fields, the nationality, the submission and the step to
// the next service, which stays on this screen for consecutive checks.
class OCRDataInputViewModelImpl :
    public SceneViewModel<OCRDataInputOutput>,
    public OCRDataInputViewModel,
    public CountrySelectionDelegate
{
public:
    OCRDataInputViewModelImpl(
        std::unique_ptr<OCRDataInputRouter> router, std::vector<OCRFieldModelPtr> fieldsArray, bool isCreditDebitDoc);
    ~OCRDataInputViewModelImpl() override;

    OCRDataInputRouter &router() { return *m_router; }
    const std::vector<OCRFieldModelPtr> &fieldsArray() const { return m_fieldsArray; }
    // Whether the form has a field of `type`.
    bool hasField(InputTypeOCR type) const;

    void start() override;
    std::vector<OCRFieldModelPtr> getFieldsArray() override;
    void updateField(const QString &value, InputTypeOCR type) override;
    void setNationalCountry(const std::optional<CountryModel> &country) override;
    std::optional<CountryModel> nationalCountry() const override { return m_nationalCountry; }
    bool isCreditDebitDoc() const override { return m_isCreditDebitDoc; }
    void openNationalityPicker() override;
    QString subHeadingText() const override;
    void submitOCRData(const OCRFormRules::SubmissionBody &body) override;

    void handleSubmitResponse(const QVariant &reply);
    // Completes the service and opens the next one, here for a following check.
    void goToNextService();

    // CountrySelectionDelegate
    void countrySelected(const CountryModel &country) override;

private:
    // The next service shown in this same scene.
    void runSameScene();
    std::unique_ptr<OCRDataInputRouter> m_router;
    std::vector<OCRFieldModelPtr> m_fieldsArray;
    std::optional<CountryModel> m_nationalCountry;
    bool m_isCreditDebitDoc = false;
    // The body in flight; what it carries is settled only once the service accepted it.
    std::optional<OCRFormRules::SubmissionBody> m_pending;
};

} // namespace NimbraPro
