#pragma once

#include "NimbraPro/core/CountryModel.h"
#include "NimbraPro/core/OCRFieldModel.h"
#include "NimbraPro/core/ServiceType.h"
#include "NimbraPro/core/VerificationModeType.h"
#include "NimbraPro/core/VerificationStatusModel.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace NimbraPro {

class CountrySelectionDelegate;
class LanguageSelectionDelegate;
class NavigationController;
class PersistentProfileModel;
class ViewController;

// The scenes the routing opens, one call per scene builder. The builders themselves sit above
// the core: the entry installs them as the defaults, and every call a subclass does not
// override goes to the defaults (nothing is built while none are installed). Tests install
// their own to see which scene is built with which arguments.
class RoutingSceneBuilders
{
public:
    virtual ~RoutingSceneBuilders() = default;

    virtual ViewController *supportedDocumentsList(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate);
    virtual ViewController *selectCountry(NavigationController *navigationController,
        CountrySelectionDelegate *delegate, const std::optional<CountryModel> &currentCountry,
        LanguageSelectionDelegate *delegateLanguage, bool isForNationality);
    virtual ViewController *proofSubmitOptions(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate);
    virtual ViewController *proofCapturing(NavigationController *navigationController,
        VerificationModeType proofSelectionMode, LanguageSelectionDelegate *delegate);
    virtual ViewController *uploadProof(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate);
    virtual ViewController *phoneEmailInput(
        NavigationController *navigationController, LanguageSelectionDelegate *delegate);
    virtual ViewController *verifyCode(
        NavigationController *navigationController, const QString &inputData, LanguageSelectionDelegate *delegate);
    virtual ViewController *kybCountry(NavigationController *navigationController, LanguageSelectionDelegate *delegate);
    virtual ViewController *ekyc(NavigationController *navigationController);
    virtual ViewController *ocrDataInput(NavigationController *navigationController,
        const std::vector<OCRFieldModelPtr> &fieldsArray, LanguageSelectionDelegate *delegate, bool isCreditDebitDoc);
    virtual ViewController *eddService(NavigationController *navigationController, LanguageSelectionDelegate *delegate);
    virtual ViewController *result(NavigationController *navigationController, const QString &messageString,
        const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
        const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
        const std::shared_ptr<PersistentProfileModel> &selectedPersistentProfile);

    // The builders in use.
    static RoutingSceneBuilders &current();
    // Installs builders (not owned); nullptr restores the defaults.
    static void install(RoutingSceneBuilders *builders);
    // Sets the defaults (not owned): the scene builders, set by the entry.
    static void installDefaults(RoutingSceneBuilders *builders);
};

// The scene that runs the next-service step or opens the current service's scene. The
// callers differ in small ways: which scene a background check, an AML check, a
// questionnaire, a KYB check or a web verification gets, whether those are opened on a later
// turn of the main queue, whether the chosen country is forgotten before the next service,
// and what happens after the last service.
enum class RoutingCaller {
    DataLoading,
    VerificationRequirements,
    EKYC,
    PersistentProfiles,
    Result,
    RetryService,
    EDDService,
    OCRDataInput,
    VerifyCode,
};

// Moves the flow through the services of ServicesConfiguration::shared() and opens the scene
// that serves the current one, on the kit's navigation controller. Main thread.
//
// Only the data-loading caller hands its language-selection delegate to the scenes it opens;
// every other caller opens them without one. Scenes are pushed; the result scene at the end
// of the list is presented (after an alert on show is dismissed) without animation.
class NextServiceRouting
{
public:
    NextServiceRouting(RoutingCaller caller, NavigationController *navigationController,
        LanguageSelectionDelegate *delegate = nullptr);

    // Completes the current service and makes the service after it (after the last entry with
    // its key; the first entry when its key is gone) current, logging "KQMOB62" with the keys
    // from there to the end, then opens its scene. After the last service, or before a service
    // of no known kind, the flow ends: the result scene (or what the caller does instead). No
    // current service: nothing.
    void goToNextService();
    // Opens the scene of the current service by its kind; nothing without a current service.
    // The data-loading caller sends a background check or AML check to the OCR form and
    // chooses the capture scene by the first-step rule.
    void routeToCurrentService();
    // Opens the capture, upload or choice scene for the current service from its verification
    // mode (else the request's) and whether it allows the camera and uploads.
    void routeToProofScene();

    // Replaces the caller's own end of the flow: the web-verification caller's end when its
    // service is the only one, and the result caller's outcome after "KQMOB63" and "KQMOB64".
    void setEndOfListHandler(std::function<void()> handler) { m_endOfList = std::move(handler); }
    // The OCR form and code-entry callers show some next services in their own scene (the OCR
    // form: background checks, AML checks and KYB checks that have a country; code entry:
    // phone and e-mail services that already have a number or address).
    void setSameSceneHandler(std::function<void()> handler) { m_sameScene = std::move(handler); }

    RoutingCaller caller() const { return m_caller; }

private:
    enum class Posting { Now, Later };

    void advance();
    void routeByKind();
    void routeDocumentLike();
    void routeFirstStepProofScene();
    void openOCRDataInput();
    void openInSameScene();
    void openEnd();
    void openResult();
    bool resetsCountryFor(const std::optional<ServiceType> &kind) const;

    void push(ViewController *controller, bool animated);
    void run(Posting posting, std::function<void(NextServiceRouting &)> step);
    LanguageSelectionDelegate *sceneDelegate() const;
    bool firstStep() const { return m_caller == RoutingCaller::DataLoading; }

    RoutingCaller m_caller;
    QPointer<NavigationController> m_navigationController;
    LanguageSelectionDelegate *m_delegate;
    std::function<void()> m_endOfList;
    std::function<void()> m_sameScene;
};

// The "KQMOB62" details: {"time": the medium date and time text, "data": the keys}.
QVariantMap nextServiceLogDetails(const QStringList &keys);

} // namespace NimbraPro
