// Next: the field checks, the values read back and the submission.
#include "OCRDataInputViewController.h"

#include "OCRDateField.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/FlowState.h"
#include "NimbraPro/core/HostLocalization.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Reachability.h"
#include "NimbraPro/platform/TextField.h"
#include "NimbraPro/uikit/NimbraExtendedUITextView.h"

namespace NimbraPro {

// Each result is joined with `&=`, which evaluates its right side even when `ok` is already false;
// `&&` would skip the later checks and leave their rows unmarked.
bool OCRDataInputViewController::validateFields()
{
    // Every check runs, so every wrong field shows at once; hidden rows pass.
    bool ok = validateNameFields();
    if (!companyNameView->isHidden())
        ok &= validateLength(3, 120, companyNameTxt, false, companyNameError);
    if (!companyRegistrationNoView->isHidden())
        ok &= validateLength(3, 60, companyRegistNoTxt, false, companyRegistNoError);

    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    // With no current service this is false, so a visible date of birth is then checked like the
    // other dates.
    const bool backgroundCheck = service && service->service == ServiceType::backGroundCheck;
    // A background check may go without the date of birth.
    if (!dobView->isHidden() && !backgroundCheck) {
        ok &= isDateFilled(dobTxt, isNotApplicable(dobTag));
        showDateFieldState(dobTxt, dobBorderView, dobDateError);
    }
    if (!expiryDateView->isHidden()) {
        ok &= isDateFilled(expiryDateTxt, isNotApplicable(expiryDateTag));
        showDateFieldState(expiryDateTxt, expiryDataBorderView, expiryDateError);
    }
    if (!issueDateView->isHidden()) {
        ok &= isDateFilled(issueDateTxt, isNotApplicable(issueDateTag));
        showDateFieldState(issueDateTxt, issueDataBorderView, issueDateError);
    }
    if (!addressView->isHidden())
        ok &= validateAddress(6, 1000, isNotApplicable(addressTag), true);
    ok &= validateDocumentNumber();
    if (!nationalityView->isHidden())
        ok &= validateRequired(nationalityTxt, isNotApplicable(nationalityTag), nationalityError);
    if (!genderView->isHidden())
        ok &= validateRequired(genderTxt, isNotApplicable(genderTag), genderError);
    // This compares dates with one another, so it runs after the single-field checks have had
    // their turn. It runs even when `ok` is already false, and a failure here makes the whole
    // result false whatever the rows said.
    if (!crossDateChecksPass())
        return false;
    return ok;
}

QString OCRDataInputViewController::shownText(const QString &text)
{
    return hostLocalizedString(text);
}

// Undoes shownText(): each known text is translated again and compared with what is on screen, and
// the match is returned in its fixed form. If the host shows "Male" as "Homme", "Homme" comes back
// as "Male", from which genderCode() takes "M"; without this step it would take "H".
QString OCRDataInputViewController::readBack(const QString &shown)
{
    for (const QString &text : { naFieldTxt, OCRFormRules::genderShownText(QStringLiteral("M")),
             OCRFormRules::genderShownText(QStringLiteral("F")), OCRFormRules::genderShownText(QStringLiteral("O")) }) {
        if (shown == shownText(text))
            return text;
    }
    for (const char *gender : genderItems) {
        if (shown == fixedText(gender))
            return QLatin1String(gender);
    }
    // Anything else, such as a typed name or number, goes on unchanged.
    return shown;
}

// Copies the form into one FormTexts, builds the request body from it and submits it. Nothing is
// validated here; that is the work of validateFields().
void OCRDataInputViewController::collectFieldValues()
{
    OCRFormRules::FormTexts texts;
    texts.fullName = readBack(fullNameTxt->text());
    texts.firstName = readBack(firstNameTxt->text());
    texts.middleName = readBack(middleNameTxt->text());
    texts.lastName = readBack(lastNameTxt->text());
    // Dates come from value(), which holds the text for the service, and not from text(), which
    // holds the locale's wording. That is why they need no readBack().
    texts.dateOfBirth = dobTxt->value();
    texts.issueDate = issueDateTxt->value();
    texts.expiryDate = expiryDateTxt->value();
    texts.incorporationDate = incorporationDateTxt->value();
    texts.gender = readBack(genderTxt->text());
    // Tells submissionBody() which inputs to use: the three card parts when true, idNumberTxt when
    // false. Both sets are copied below, and the unused one is ignored.
    texts.cardNumberInParts = m_viewModel->isCreditDebitDoc() && !allowNAOCRInputs;
    texts.documentNumber = readBack(idNumberTxt->text());
    texts.cardFirstFour = firstFourTextField->text();
    texts.cardAsterisks = asteriskTextField->text();
    texts.cardLastTwo = lastTwoTextField->text();
    texts.nationality = readBack(nationalityTxt->text());
    if (const std::optional<CountryModel> country = m_viewModel->nationalCountry())
        texts.nationalityCode = country->isoCode.value_or(QString());
    texts.address = readBack(addressText());
    texts.businessName = businessNameTxt->text();
    texts.companyName = companyNameTxt->text();
    texts.companyRegistrationNumber = companyRegistNoTxt->text();
    texts.country = kybCountryCode;

    // Has to be settled before the body is built, because the flag switches off the added
    // background checks in the last argument below.
    if (OCRFormRules::namesOrBirthNotApplicable(texts))
        isFirstLastDOBNA = true;
    const ServiceModelPtr &service = ServicesConfiguration::shared().currentService;
    // A missing service gives an empty key, and the body then carries only the request id and the
    // source.
    const OCRFormRules::SubmissionBody body = OCRFormRules::submissionBody(service ? service->key : QString(),
        encryptedId, m_viewModel->fieldsArray(), texts, autoBackgroundChecks && !isFirstLastDOBNA);
    // Offline the press does nothing: the screen's internet alert tells the user.
    if (!Reachability::shared().isReachable())
        return;
    // The loading state and the kept copy come after the offline return, so an offline press
    // leaves both as they were.
    showNextButtonLoading();
    m_lastSubmission = body;
    m_viewModel->submitOCRData(body);
}

} // namespace NimbraPro
