/*
 * Declares the concrete scene factory that the routing calls through its abstract base. Keeping
 * the builders behind virtual methods lets the routing open scenes without including their
 * headers. The class adds no data of its own, so one shared instance can serve every navigation
 * controller, which is passed in on each call.
 */
#pragma once

#include "NimbraPro/scenes/NextServiceRouting.h"

namespace NimbraPro {

// The routing's scenes, built by the scene builders. The entry installs them as the routing's
// defaults when a Nimbra is made.
class SceneBuilders : public RoutingSceneBuilders
{
public:
    // Each method is marked override, so a signature changed in the base class stops the build
    // instead of leaving an unrelated overload behind.
    ViewController *supportedDocumentsList(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate) override;
    // An empty currentCountry means that no country is given as the current one.
    ViewController *selectCountry(NavigationController *navigationController, CountrySelectionDelegate *delegate,
        const std::optional<CountryModel> &currentCountry, LanguageSelectionDelegate *delegateLanguage,
        bool isForNationality) override;
    ViewController *proofSubmitOptions(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate) override;
    ViewController *proofCapturing(NavigationController *navigationController, VerificationModeType proofSelectionMode,
        LanguageSelectionDelegate *delegate) override;
    ViewController *uploadProof(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate) override;
    ViewController *phoneEmailInput(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate) override;
    ViewController *verifyCode(NavigationController *navigationController, const QString &inputData,
        LanguageSelectionDelegate *delegate) override;
    ViewController *kybCountry(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate) override;
    ViewController *ekyc(NavigationController *navigationController) override;
    // The fields come by const reference: the vector cannot be changed here, but the models it
    // points to are shared with the caller.
    ViewController *ocrDataInput(NavigationController *navigationController,
        const std::vector<OCRFieldModelPtr> &fieldsArray, LanguageSelectionDelegate *delegate,
        bool isCreditDebitDoc) override;
    ViewController *eddService(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate) override;
    // The status and profile are shared pointers passed by reference, so the call itself takes no
    // ownership; a builder that needs them later has to copy the pointer.
    ViewController *result(NavigationController *navigationController, const QString &messageString,
        const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
        const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
        const std::shared_ptr<PersistentProfileModel> &selectedPersistentProfile) override;

    // Makes the scene builders the routing's defaults; repeated calls change nothing.
    static void installAsDefaults();
};

} // namespace NimbraPro
