/*
 * Connects the routing's abstract scene factory to the concrete builder of each scene. The routing
 * asks for a scene through the base class, and the override passes its arguments on, in the same
 * order, to one static build function and returns the resulting view controller. No override
 * checks, changes or stores anything, so null pointers and empty optionals reach the builder as
 * they came. The routing can use these overrides by default once installAsDefaults has run.
 */
#include "SceneBuilders.h"

#include "NimbraPro/questionnaire/screen/EDDServiceBuilder.h"
#include "NimbraPro/scenes/capture/ProofCapturingBuilder.h"
#include "NimbraPro/scenes/contact/PhoneEmailInputBuilder.h"
#include "NimbraPro/scenes/contact/VerifyCodeBuilder.h"
#include "NimbraPro/scenes/flowstart/EKYCBuilder.h"
#include "NimbraPro/scenes/ocr/OCRDataInputBuilder.h"
#include "NimbraPro/scenes/outcome/ResultBuilder.h"
#include "NimbraPro/scenes/review/UploadProofBuilder.h"
#include "NimbraPro/scenes/selection/KYBCountryBuilder.h"
#include "NimbraPro/scenes/selection/ProofSubmitOptionsBuilder.h"
#include "NimbraPro/scenes/selection/SelectCountryBuilder.h"
#include "NimbraPro/scenes/selection/SupportedDocumentsListBuilder.h"

namespace NimbraPro {

void SceneBuilders::installAsDefaults()
{
    // A function-local static is made on the first call and lives until the process ends, so the
    // pointer handed to the routing does not dangle while the kit runs. Later calls pass the same
    // address again.
    static SceneBuilders builders;
    RoutingSceneBuilders::installDefaults(&builders);
}

ViewController *SceneBuilders::supportedDocumentsList(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    return SupportedDocumentsListBuilder::build(navigationController, delegate);
}

// Two separate delegates travel through here, one for the chosen country and one for the language;
// swapping them would not compile, as their types differ.
ViewController *SceneBuilders::selectCountry(NavigationController *navigationController,
    CountrySelectionDelegate *delegate, const std::optional<CountryModel> &currentCountry,
    LanguageSelectionDelegate *delegateLanguage, bool isForNationality)
{
    return SelectCountryBuilder::build(
        navigationController, delegate, currentCountry, delegateLanguage, isForNationality);
}

ViewController *SceneBuilders::proofSubmitOptions(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    return ProofSubmitOptionsBuilder::build(navigationController, delegate);
}

ViewController *SceneBuilders::proofCapturing(NavigationController *navigationController,
    VerificationModeType proofSelectionMode, LanguageSelectionDelegate *delegate)
{
    // The selection mode is passed on unread; what differs between modes is left to the builder.
    return ProofCapturingBuilder::build(navigationController, proofSelectionMode, delegate);
}

ViewController *SceneBuilders::uploadProof(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    return UploadProofBuilder::build(navigationController, delegate);
}

ViewController *SceneBuilders::phoneEmailInput(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    return PhoneEmailInputBuilder::build(navigationController, delegate);
}

ViewController *SceneBuilders::verifyCode(
    NavigationController *navigationController, const QString &inputData, LanguageSelectionDelegate *delegate)
{
    // The input data goes to the builder exactly as given, with no trimming or format check on the
    // way.
    return VerifyCodeBuilder::build(navigationController, inputData, delegate);
}

ViewController *SceneBuilders::kybCountry(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    return KYBCountryBuilder::build(navigationController, delegate);
}

ViewController *SceneBuilders::ekyc(NavigationController *navigationController)
{
    // This scene takes no language delegate, unlike the others here.
    return EKYCBuilder::build(navigationController);
}

ViewController *SceneBuilders::ocrDataInput(NavigationController *navigationController,
    const std::vector<OCRFieldModelPtr> &fieldsArray, LanguageSelectionDelegate *delegate, bool isCreditDebitDoc)
{
    // The field models are shared pointers, so the scene works on the same model objects as the
    // caller, not on copies of them.
    return OCRDataInputBuilder::build(navigationController, fieldsArray, delegate, isCreditDebitDoc);
}

ViewController *SceneBuilders::eddService(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    return EDDServiceBuilder::build(navigationController, delegate);
}

ViewController *SceneBuilders::result(NavigationController *navigationController, const QString &messageString,
    const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
    const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
    const std::shared_ptr<PersistentProfileModel> &selectedPersistentProfile)
{
    // The optional dictionary is forwarded as an optional, which keeps "no result" distinct from
    // an empty result.
    return ResultBuilder::build(navigationController, messageString, verificationStatus, isWaitForStatus, resultDict,
        delegate, selectedPersistentProfile);
}

} // namespace NimbraPro
