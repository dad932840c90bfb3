/*
 * Moves a verification from the finished service to the one after it and opens the scene that
 * service needs. `goToNextService` completes the current service, finds its successor in the
 * shared `ServicesConfiguration`, makes it current and routes by its kind; past the last service
 * it opens the end instead. The differences between callers sit in one table, `rulesFor`, while
 * the steps themselves are common. Scenes come from `RoutingSceneBuilders`, whose calls fall back
 * from an installed object to the defaults. A step runs at once or on a later turn, so steps read
 * the current service again when they run.
 */
#include "NextServiceRouting.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/NavigationHelpers.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/scenes/selection/ProofRoute.h"
#include "NimbraPro/server/RequestLog.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace NimbraPro {

// --- the scene builders ------------------------------------------------------------------

namespace {
// Neither object is owned or deleted here, so each must outlive its installation or be replaced
// with null first.
RoutingSceneBuilders *installedBuilders = nullptr;
RoutingSceneBuilders *defaultBuilders = nullptr;

// Where a call that is not overridden goes: the defaults, unless they are the caller.
RoutingSceneBuilders *defaultsFor(const RoutingSceneBuilders *builders)
{
    return defaultBuilders != builders ? defaultBuilders : nullptr;
}
} // namespace

// An installed object wins over the defaults. With neither there is an empty one, so callers get a
// valid reference whose builders return null, which `push` ignores.
RoutingSceneBuilders &RoutingSceneBuilders::current()
{
    static RoutingSceneBuilders none;
    if (installedBuilders)
        return *installedBuilders;
    return defaultBuilders ? *defaultBuilders : none;
}

// Passing null goes back to the defaults.
void RoutingSceneBuilders::install(RoutingSceneBuilders *builders)
{
    installedBuilders = builders;
}

void RoutingSceneBuilders::installDefaults(RoutingSceneBuilders *builders)
{
    defaultBuilders = builders;
}

// This and the builders below share one pattern: the base version forwards to the defaults, so an
// installed object needs to override just the scenes it changes. If the defaults object itself has
// not overridden a builder, `defaultsFor` returns null for it and the result is null; without that
// check the call would recurse endlessly.
ViewController *RoutingSceneBuilders::supportedDocumentsList(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->supportedDocumentsList(navigationController, delegate) : nullptr;
}

ViewController *RoutingSceneBuilders::selectCountry(NavigationController *navigationController,
    CountrySelectionDelegate *delegate, const std::optional<CountryModel> &currentCountry,
    LanguageSelectionDelegate *delegateLanguage, bool isForNationality)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults
        ? defaults->selectCountry(navigationController, delegate, currentCountry, delegateLanguage, isForNationality)
        : nullptr;
}

ViewController *RoutingSceneBuilders::proofSubmitOptions(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->proofSubmitOptions(navigationController, delegate) : nullptr;
}

ViewController *RoutingSceneBuilders::proofCapturing(NavigationController *navigationController,
    VerificationModeType proofSelectionMode, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->proofCapturing(navigationController, proofSelectionMode, delegate) : nullptr;
}

ViewController *RoutingSceneBuilders::uploadProof(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->uploadProof(navigationController, delegate) : nullptr;
}

ViewController *RoutingSceneBuilders::phoneEmailInput(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->phoneEmailInput(navigationController, delegate) : nullptr;
}

ViewController *RoutingSceneBuilders::verifyCode(
    NavigationController *navigationController, const QString &inputData, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->verifyCode(navigationController, inputData, delegate) : nullptr;
}

ViewController *RoutingSceneBuilders::kybCountry(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->kybCountry(navigationController, delegate) : nullptr;
}

ViewController *RoutingSceneBuilders::ekyc(NavigationController *navigationController)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->ekyc(navigationController) : nullptr;
}

ViewController *RoutingSceneBuilders::ocrDataInput(NavigationController *navigationController,
    const std::vector<OCRFieldModelPtr> &fieldsArray, LanguageSelectionDelegate *delegate, bool isCreditDebitDoc)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->ocrDataInput(navigationController, fieldsArray, delegate, isCreditDebitDoc) : nullptr;
}

ViewController *RoutingSceneBuilders::eddService(
    NavigationController *navigationController, LanguageSelectionDelegate *delegate)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->eddService(navigationController, delegate) : nullptr;
}

ViewController *RoutingSceneBuilders::result(NavigationController *navigationController, const QString &messageString,
    const VerificationStatusModelPtr &verificationStatus, bool isWaitForStatus,
    const std::optional<QVariantMap> &resultDict, LanguageSelectionDelegate *delegate,
    const std::shared_ptr<PersistentProfileModel> &selectedPersistentProfile)
{
    RoutingSceneBuilders *defaults = defaultsFor(this);
    return defaults ? defaults->result(navigationController, messageString, verificationStatus, isWaitForStatus,
               resultDict, delegate, selectedPersistentProfile)
                    : nullptr;
}

// --- what each caller does differently ---------------------------------------------------

namespace {

// `OCR` and `OCRBeforeReset` open the same form; the second also keeps the selected country,
// because `advance` then skips the reset. `SameScene` hands over to the caller's callback.
enum class CheckScene { Nothing, OCR, OCRBeforeReset, SameScene };
// How an eKYC step opens its scene; `Nothing` leaves it unopened for that caller.
enum class WebScene { Nothing, WithoutAnimation, WithAnimation, PostedWithAnimation };
// The kinds of next service before which the selected country is cleared.
enum class CountryReset { None, All, AllButPhone, AllButChecksAndKYB };
// `ResultPosted` differs from `Result` in timing alone. `Outcome` opens no result scene here and
// leaves the end to the caller's callback.
enum class EndOfList { Result, ResultPosted, ResultUnlessOnlyWebVerification, Outcome };

// The rows in `rulesFor` are filled by position. A field that is added or moved means changing
// every row, and neighbours of the same type, such as the two check scenes or the three
// questionnaire and KYB flags, can be swapped without the compiler noticing.
struct CallerRules
{
    CheckScene backgroundCheck;
    CheckScene aml;
    bool questionnaireOpens;
    // Comes on top of `postsRouting`: when both are true, the questionnaire is pushed two turns
    // later, once for the routing and once for this flag.
    bool questionnairePosted;
    bool kybPosted;
    WebScene web;
    CountryReset reset;
    bool postsRouting; // the routing of the next-service step runs on a later turn
    EndOfList end;
};

// One row per caller, so a change in behaviour for one caller need not touch the routing steps.
CallerRules rulesFor(RoutingCaller caller)
{
    switch (caller) {
    case RoutingCaller::DataLoading:
        return { CheckScene::OCR, CheckScene::OCR, true, true, true, WebScene::PostedWithAnimation, CountryReset::None,
            false, EndOfList::Result };
    case RoutingCaller::VerificationRequirements:
        // An AML check or a questionnaire opens its scene here too (never a dead end).
        return { CheckScene::OCR, CheckScene::OCR, true, false, false, WebScene::WithoutAnimation, CountryReset::None,
            false, EndOfList::Result };
    // Example: with a document next, the selected country is cleared; with a phone step or a check
    // next, it is kept.
    case RoutingCaller::EKYC:
        return { CheckScene::OCRBeforeReset, CheckScene::OCRBeforeReset, true, true, true, WebScene::Nothing,
            CountryReset::AllButPhone, true, EndOfList::ResultUnlessOnlyWebVerification };
    case RoutingCaller::PersistentProfiles:
        return { CheckScene::OCR, CheckScene::OCR, true, false, false, WebScene::WithoutAnimation, CountryReset::None,
            false, EndOfList::Result };
    case RoutingCaller::Result:
        return { CheckScene::OCR, CheckScene::OCR, true, true, true, WebScene::PostedWithAnimation, CountryReset::All,
            true, EndOfList::Outcome };
    case RoutingCaller::RetryService:
        // A check first after the rebuild opens its form too (never a dead end).
        return { CheckScene::OCR, CheckScene::OCR, true, true, false, WebScene::WithoutAnimation, CountryReset::None,
            false, EndOfList::Result };
    case RoutingCaller::EDDService:
        return { CheckScene::OCR, CheckScene::OCR, true, false, false, WebScene::WithoutAnimation, CountryReset::All,
            false, EndOfList::ResultPosted };
    // The OCR form can show the next form itself, so checks, and a KYB service that has its
    // country, stay in the same scene and keep the selected country.
    case RoutingCaller::OCRDataInput:
        return { CheckScene::SameScene, CheckScene::SameScene, true, true, false, WebScene::PostedWithAnimation,
            CountryReset::AllButChecksAndKYB, false, EndOfList::Result };
    case RoutingCaller::VerifyCode:
        return { CheckScene::OCRBeforeReset, CheckScene::OCRBeforeReset, true, true, false, WebScene::WithAnimation,
            CountryReset::AllButPhone, true, EndOfList::Result };
    }
    // For a value outside the cases every field is zero: false, or the first enumerator of its
    // type. The order of the enumerators above therefore sets this fallback.
    return {};
}

// A service without a kind is not a check, since an empty optional equals no value.
bool isCheck(const std::optional<ServiceType> &kind)
{
    return kind == ServiceType::backGroundCheck || kind == ServiceType::amlForBusiness;
}

// A KYB service whose raw data names its country goes to the form; one without goes to the
// country choice. JSON null counts as no country.
bool kybHasCountry(const ServiceModel &service)
{
    if (!service.rawDataObject)
        return false;
    const auto entry = service.rawDataObject->constFind(QStringLiteral("kyb_country"));
    if (entry == service.rawDataObject->constEnd())
        return false;
    // The value itself is not looked at, so an empty string still counts as a country.
    return entry->isValid() && entry->typeId() != QMetaType::Nullptr;
}

} // namespace

// The time of the entry goes under `time` and the keys, in the order given, under `data`.
QVariantMap nextServiceLogDetails(const QStringList &keys)
{
    return { { QStringLiteral("time"), logTimeText() }, { QStringLiteral("data"), keys } };
}

// --- the routing ---------------------------------------------------------------------------

NextServiceRouting::NextServiceRouting(
    RoutingCaller caller, NavigationController *navigationController, LanguageSelectionDelegate *delegate)
    : m_caller(caller)
    , m_navigationController(navigationController)
    , m_delegate(delegate)
{ }

// `advance` reads the finished service's key, so it must not run without a current service.
void NextServiceRouting::goToNextService()
{
    if (!ServicesConfiguration::shared().currentService)
        return;
    advance();
}

// Completes the current service, then picks, logs and opens its successor. The order matters: the
// successor must be current before routing, which reads it from the configuration.
void NextServiceRouting::advance()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    // Taken before the completion, because the search below still needs the finished key.
    const ServiceModelPtr finished = configuration.currentService;
    configuration.completeCurrentService();

    const std::vector<ServiceModelPtr> &services = configuration.allServices;
    // Becomes the index after the last entry with the finished key. With keys A, B, C and B
    // finished, the match at 1 gives 2, so C is next; with C finished it is 3, past the end. If no
    // entry has the key it stays 0 and the list begins at its first service.
    size_t position = 0;
    for (size_t index = 0; index < services.size(); ++index) {
        if (services[index] && services[index]->key == finished->key)
            position = index + 1;
    }

    const CallerRules rules = rulesFor(m_caller);
    // A null entry or an unknown service ends the list just as running out of entries does; what
    // follows it is not tried. The successor is not made current in this case.
    if (position >= services.size() || !services[position] || !services[position]->isKnownService()) {
        // Callers whose routing is posted also get their end posted.
        const bool later = rules.end == EndOfList::ResultPosted || rules.postsRouting;
        run(later ? Posting::Later : Posting::Now, [](NextServiceRouting &routing) { routing.openEnd(); });
        return;
    }

    const ServiceModelPtr next = services[position];
    configuration.currentService = next;
    // Lists the next service and all that follow it; a null entry adds an empty string, so the
    // positions still match.
    QStringList keys;
    for (size_t index = position; index < services.size(); ++index)
        keys << (services[index] ? services[index]->key : QString());
    RequestLog::shared().sendLog(QStringLiteral("KQMOB62"), nextServiceLogDetails(keys));

    const std::optional<ServiceType> kind = next->service;
    // A check marked `OCRBeforeReset` opens its form with the selected country still in place.
    // Without this test `AllButPhone` would clear it, as a check is not a phone step.
    const bool checkBeforeReset
        = (kind == ServiceType::backGroundCheck && rules.backgroundCheck == CheckScene::OCRBeforeReset)
        || (kind == ServiceType::amlForBusiness && rules.aml == CheckScene::OCRBeforeReset);
    // The country is cleared at once even when the routing is posted, so the later step already
    // sees it empty and a document may ask for it again.
    if (!checkBeforeReset && resetsCountryFor(kind))
        resetSelectedCountry();

    run(rules.postsRouting ? Posting::Later : Posting::Now, [](NextServiceRouting &routing) { routing.routeByKind(); });
}

// An empty kind differs from each kind named here, so it resets the country under every rule but
// `None`.
bool NextServiceRouting::resetsCountryFor(const std::optional<ServiceType> &kind) const
{
    switch (rulesFor(m_caller).reset) {
    case CountryReset::None:
        return false;
    case CountryReset::All:
        return true;
    case CountryReset::AllButPhone:
        return kind != ServiceType::phone;
    case CountryReset::AllButChecksAndKYB:
        return !isCheck(kind) && kind != ServiceType::KYB;
    }
    return false;
}

// Opens the scene of the service that is already current: nothing is completed or logged, and the
// country is not reset.
void NextServiceRouting::routeToCurrentService()
{
    if (!ServicesConfiguration::shared().currentService)
        return;
    routeByKind();
}

// Reads the service from the configuration instead of taking it as a parameter, since this may run
// a turn after `advance`. If there is none by then, or it has no kind, nothing opens.
void NextServiceRouting::routeByKind()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service || !service->service)
        return;
    const CallerRules rules = rulesFor(m_caller);

    switch (*service->service) {
    // A face step skips the document and country choices.
    case ServiceType::face:
        routeToProofScene();
        return;
    case ServiceType::document:
    case ServiceType::documentTwo:
    case ServiceType::consent:
    case ServiceType::address:
        routeDocumentLike();
        return;
    case ServiceType::phone:
    case ServiceType::emailVerify:
        // With no data to show, the user is asked for a phone number or email first; otherwise the
        // code scene opens directly. A caller that is the code scene already is reused through its
        // callback.
        if (service->dataToShow.isEmpty()) {
            push(RoutingSceneBuilders::current().phoneEmailInput(m_navigationController, sceneDelegate()), false);
        } else if (m_caller == RoutingCaller::VerifyCode) {
            openInSameScene();
        } else {
            push(RoutingSceneBuilders::current().verifyCode(m_navigationController, QString(), sceneDelegate()), true);
        }
        return;
    case ServiceType::EDD:
        if (!rules.questionnaireOpens)
            return;
        // The step uses the `routing` it is given and captures nothing, because a posted step runs
        // on a copy after this object may be gone.
        run(rules.questionnairePosted ? Posting::Later : Posting::Now, [](NextServiceRouting &routing) {
            routing.push(
                RoutingSceneBuilders::current().eddService(routing.m_navigationController, routing.sceneDelegate()),
                true);
        });
        return;
    case ServiceType::KYB:
        // From the OCR form, a service that knows its country is shown in that same form; one
        // without still goes to the country choice below.
        if (kybHasCountry(*service) && m_caller == RoutingCaller::OCRDataInput) {
            openInSameScene();
            return;
        }
        run(rules.kybPosted ? Posting::Later : Posting::Now, [](NextServiceRouting &routing) {
            // Read again, as the current service may have changed or gone if the step was posted.
            const ServiceModelPtr current = ServicesConfiguration::shared().currentService;
            if (!current)
                return;
            if (kybHasCountry(*current))
                routing.openOCRDataInput();
            else
                routing.push(
                    RoutingSceneBuilders::current().kybCountry(routing.m_navigationController, routing.sceneDelegate()),
                    true);
        });
        return;
    case ServiceType::EKYC:
        switch (rules.web) {
        case WebScene::Nothing:
            return;
        case WebScene::WithoutAnimation:
        case WebScene::WithAnimation:
            push(RoutingSceneBuilders::current().ekyc(m_navigationController), rules.web == WebScene::WithAnimation);
            return;
        case WebScene::PostedWithAnimation:
            // Posted so that the scene is built and pushed on a later turn, after the present call
            // has returned.
            run(Posting::Later, [](NextServiceRouting &routing) {
                routing.push(RoutingSceneBuilders::current().ekyc(routing.m_navigationController), true);
            });
            return;
        }
        return;
    case ServiceType::backGroundCheck:
    case ServiceType::amlForBusiness: {
        // Each of the two checks has its own rule, though they share the handling below.
        const CheckScene scene = *service->service == ServiceType::backGroundCheck ? rules.backgroundCheck : rules.aml;
        if (scene == CheckScene::SameScene)
            openInSameScene();
        else if (scene != CheckScene::Nothing)
            openOCRDataInput();
        return;
    }
    }
}

// Goes through up to three stages: the document list, then the country choice, then the proof
// scene. A stage is skipped when its answer is already known.
void NextServiceRouting::routeDocumentLike()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service)
        return;
    // The first scene of the flow appears without a transition.
    const bool animated = !firstStep();
    // Exactly one type leaves nothing to choose. None at all opens the list too, as do two or
    // more.
    if (service->supportedTypes.size() != 1) {
        push(RoutingSceneBuilders::current().supportedDocumentsList(m_navigationController, sceneDelegate()), animated);
        return;
    }
    // Consent needs no country. For the other kinds a country chosen earlier is reused, unless
    // `advance` has cleared it.
    if (service->service == ServiceType::consent || !selectedCountryCode.isEmpty()) {
        routeToProofScene();
        return;
    }
    // The country of the device's region, preselected when the allowed countries have it;
    // without one the choice opens with none, so the step never opens nothing.
    const QLocale locale;
    // A locale of `de_DE` gives `DE`, which is then looked up. A locale without a territory gives
    // an empty code and skips the lookup.
    const QString region
        = locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
    const std::optional<CountryModel> country = region.isEmpty() ? std::nullopt : findCountry(region);
    push(
        RoutingSceneBuilders::current().selectCountry(m_navigationController, nullptr, country, sceneDelegate(), false),
        animated);
}

// The first step has its own choice of scene, pushed without animation; later steps use the common
// proof route.
void NextServiceRouting::routeToProofScene()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    if (!service)
        return;
    if (firstStep()) {
        routeFirstStepProofScene();
        return;
    }
    // The same way on as a document or country choice takes.
    push(buildProofRouteScene(m_navigationController, proofRouteFor(*service), sceneDelegate()), true);
}

// Expects a current service, which `routeToProofScene` has checked; it is used here without
// another test.
void NextServiceRouting::routeFirstStepProofScene()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    const std::optional<VerificationModeType> ownMode = service->verificationMode;
    // The service's own mode wins, then the request's, then `imageOnly`. With no own mode and
    // `any` from the request, `captureMode` is `any`.
    const std::optional<VerificationModeType> effective = ownMode ? ownMode : requestVerificationMode;
    const VerificationModeType captureMode = effective.value_or(VerificationModeType::imageOnly);
    RoutingSceneBuilders &builders = RoutingSceneBuilders::current();
    const bool online = service->isOnline;
    const bool offline = service->isOffline;
    // Looks at the service's own mode alone; an `any` that comes from the request does not count.
    const bool ownModeIsAny = ownMode == VerificationModeType::any;

    // Capturing online only: the user chooses between ways when the service's own mode is `any`,
    // and otherwise goes straight to the capture.
    if (online && !offline) {
        if (ownModeIsAny)
            push(builders.proofSubmitOptions(m_navigationController, sceneDelegate()), false);
        else
            push(builders.proofCapturing(m_navigationController, captureMode, sceneDelegate()), false);
    } else if (online && offline) {
        // With both ways allowed the options open, except for an address whose own mode is not
        // `any`: it goes to the upload. A document with the same settings gets the options.
        if (ownModeIsAny || service->service != ServiceType::address)
            push(builders.proofSubmitOptions(m_navigationController, sceneDelegate()), false);
        else
            push(builders.uploadProof(m_navigationController, sceneDelegate()), false);
    } else if (offline) {
        push(builders.uploadProof(m_navigationController, sceneDelegate()), false);
    } else {
        // With neither flag set the step falls back to capturing, so a scene is still asked for.
        push(builders.proofCapturing(m_navigationController, captureMode, sceneDelegate()), false);
    }
}

// Opens the form with an empty field list and the credit or debit document flag off.
void NextServiceRouting::openOCRDataInput()
{
    push(RoutingSceneBuilders::current().ocrDataInput(m_navigationController, {}, sceneDelegate(), false), false);
}

// Leaves the next form to the scene that made this call; nothing happens if it set no callback.
void NextServiceRouting::openInSameScene()
{
    if (m_sameScene)
        m_sameScene();
}

// Closes the flow in the way the caller's rule says. `advance` has already chosen the turn it runs
// on, which is why `Result` and `ResultPosted` are alike here.
void NextServiceRouting::openEnd()
{
    const std::vector<ServiceModelPtr> &services = ServicesConfiguration::shared().allServices;
    switch (rulesFor(m_caller).end) {
    case EndOfList::Outcome:
        RequestLog::shared().sendLog(requestReference, QStringLiteral("KQMOB63"), QString(), QString());
        RequestLog::shared().sendLog(requestReference, QStringLiteral("KQMOB64"), QString(), QString());
        if (m_endOfList)
            m_endOfList();
        return;
    case EndOfList::ResultUnlessOnlyWebVerification:
        // With eKYC as the sole service the caller's callback takes over. With a document and eKYC
        // in the list, the break below leads to the result scene.
        if (services.size() == 1 && services.front() && services.front()->service == ServiceType::EKYC) {
            if (m_endOfList)
                m_endOfList();
            return;
        }
        break;
    case EndOfList::Result:
    case EndOfList::ResultPosted:
        break;
    }
    openResult();
}

// Opens the result scene with no status and `isWaitForStatus` true. It gets no delegate, even on
// the first step.
void NextServiceRouting::openResult()
{
    ViewController *result = RoutingSceneBuilders::current().result(
        m_navigationController, QString(), nullptr, true, std::nullopt, nullptr, nullptr);
    presentAfterDismissingAlert(m_navigationController, result, false);
}

// Takes over a freshly built scene. Null, from a builder that has none, is ignored.
void NextServiceRouting::push(ViewController *controller, bool animated)
{
    if (!controller)
        return;
    if (!m_navigationController) {
        // Nothing else would take the scene, so it is deleted here, once control is back in the
        // event loop.
        controller->deleteLater();
        return;
    }
    m_navigationController->pushViewController(controller, animated);
}

// `Now` runs the step on this object before returning. `Later` runs it on a copy, so what the step
// changes in its routing does not reach this object.
void NextServiceRouting::run(Posting posting, std::function<void(NextServiceRouting &)> step)
{
    if (posting == Posting::Now) {
        step(*this);
        return;
    }
    // A copy: the caller's routing object may be gone by the next turn. Nothing runs once the
    // navigation it routes on is gone (the verification's teardown).
    auto next = [routing = *this, step = std::move(step)]() mutable { step(routing); };
    if (m_navigationController)
        MainQueue::async(m_navigationController, std::move(next));
    else
        MainQueue::async(std::move(next));
}

// Scenes after the first get no language delegate.
LanguageSelectionDelegate *NextServiceRouting::sceneDelegate() const
{
    return firstStep() ? m_delegate : nullptr;
}

} // namespace NimbraPro
