#include "CoreState.h"

#include "AppAssetsConfiguration.h"
#include "AppConfigAppearence.h"
#include "AppSettings.h"
#include "CompletionConfiguration.h"
#include "CountryTables.h"
#include "EntryGlobals.h"
#include "FlowState.h"
#include "LanguageModel.h"
#include "PhraseManager.h"
#include "RequestObjectConfiguration.h"
#include "ServicesConfiguration.h"
#include "StoredRequestObject.h"

namespace NimbraPro {

namespace {

void resetRequestGlobals()
{
    clientId.clear();
    secretKey.clear();
    accessToken.clear();
    requestReference.clear();
    isDemoApp = false;
    requestBacksideRequired = false;
    showConsent = true;
    requestVerificationMode.reset();
    showPrivacyPolicy = false;
    showResults = true;
    isManualReview = false;
    allowOffline = true;
    allowOnline = true;
    showResultScreen = false;
    selectedCountryCode.clear();
    hasRequestCountry = false;
    languageCode.clear();
    allowNAOCRInputs = false;
    requestShowOCRForm = true;
    ekycRedirect.clear();
    redirectURL.clear();
    selectedCountry.reset();
    storedRequestObject.clear();
}

void resetAppSettings()
{
    isVideoKYC = false;
    isDravenkGlobal = false;
    quorvantaCustomisation = false;
    nimbraProLightIcon = false;
    showRequirementPage = false;
    altovelCustomisation = false;
    configuredBackgroundColor.reset();
    configuredStrokeColor.reset();
    appCornerRadius = 50.0;
    configuredCardBackgroundColor.reset();
    configuredIconColor.reset();
    configuredThemeColor.reset();
    configuredThemeLightColor.reset();
    configuredThemeBackgroundColor.reset();
    configuredLoaderColor.reset();
    configuredLoaderTextColor.reset();
    darkModeEnabled = false;
    isAsync = false;
    encryptRequestEnabled = false;
    allowPassportAdditionalPage = false;
    loadingText = QStringLiteral("Loading please wait...");
    consentAge = QStringLiteral("0");
    isVerificationDetailsRefetched = false;
    isReturningToDataLoading = false;
}

void resetPalette()
{
    for (std::optional<QColor> *color : {
             &configuredPrimaryButtonTextColor, &configuredPrimaryButtonBorderColor,
             &configuredPrimaryButtonBackgroundColor, &configuredSecondaryButtonTextColor,
             &configuredSecondaryButtonBorderColor, &configuredSecondaryButtonBackgroundColor,
             &configuredPrimaryHeadingColor, &configuredSecondaryHeadingColor, &configuredNormalTextColor,
             &configuredHeaderBackgroundColor, &configuredFooterBackgroundColor, &baseBackgroundColor, &iconColor,
             &strokeColor, &cardBackgroundColor, &themeColor, &themeLightColor, &themeBackgroundColor,
             &loaderTextColor, &primaryButtonTextColor, &primaryButtonBackgroundColor, &secondaryButtonTextColor,
             &secondaryButtonBorderColor, &secondaryButtonBackgroundColor, &primaryHeadingColor,
             &secondaryHeadingColor, &normalTextColor, &headerBackgroundColor, &footerBackgroundColor,
             &alertTextColor, &alertBackgroundColor, &errorTintColor, &checkboxCheckedBackgroundColor,
             &checkboxUncheckedBackgroundColor, &buttonTitleColor, &feedbackBorderColor, &feedbackHintTextColor,
             &resultTextColor, &captureAccentColor, &plainWhiteColor, &plainBlackColor, &captureGreenColor,
             &captureYellowColor}) {
        color->reset();
    }
}

void resetImages()
{
    for (ImageSlot *slot : {&logoImage,
                            &logoWhiteImage,
                            &userIconImage,
                            &docNumberImage,
                            &dobIconImage,
                            &checkBoxImage,
                            &checkDarkImage,
                            &languageWorldIconImage,
                            &dropDownLanguageImage,
                            &cameraIconImage,
                            &uploadCloudIconImage,
                            &recordVideoIconImage,
                            &pdfIconImage,
                            &videoIconImage,
                            &photoIconImage,
                            &backChevronImage,
                            &radioOnImage,
                            &radioOffImage,
                            &flashEnabledImage,
                            &flashDisabledImage,
                            &removeImage,
                            &calenderImage,
                            &downArrowImage,
                            &phoneServiceIconImage,
                            &emailServiceIconImage,
                            &mailIconImage,
                            &otpIconImage,
                            &infoWarningImage,
                            &retryReasonArrowImage,
                            &hintImage}) {
        slot->reset();
    }
    for (ImageSlots *group : {&faceInstImages, &faceInstructionImages, &addressImages, &consentImages, &docInstImages,
                              &drivingLicenseImages, &creditCardImages, &passportImages, &addressPassportImages,
                              &addressIdImages, &addressDrivingLicenseImages}) {
        group->clear();
    }
    customLogoSVG.reset();
    customLogoImage.reset();
}

} // namespace

void resetCoreGlobalsForTesting()
{
    resetRequestGlobals();
    resetAppSettings();
    resetPalette();
    resetImages();

    PhraseManager::shared().phrasesArray.clear();
    supportedLanguages.clear();
    selectedLanguage.reset();
    allowedCountries.clear();
    dialCodeCountries.clear();
    kybCountries.clear();

    ServicesConfiguration &services = ServicesConfiguration::shared();
    services.allServices.clear();
    services.currentService.reset();
    services.selectedProofModel.reset();

    CompletionConfiguration::shared().completionDictionaryData.clear();
    resetEntryGlobals();
    resetFlowState();
}

} // namespace NimbraPro
