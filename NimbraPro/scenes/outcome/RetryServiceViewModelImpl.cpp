/*
 * Runs the retry from the tap to the next open step. startRetry restores the current service's
 * settings and asks for the services to be reopened. After an accepted reply, a scene without a
 * polled status routes straight to the current service, while one with a polled status first drops
 * the service list, loads the verification data and rebuilds the list. The service list and
 * current service live in the shared configuration, so they must be in place before the routing
 * runs. Steps that fail report failed or deadEnd, which unlock the screen.
 */
#include "RetryServiceViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/PhraseManager.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/NavigationController.h"
#include "NimbraPro/scenes/NextServiceRouting.h"
#include "NimbraPro/scenes/flowstart/SetupParser.h"
#include "NimbraPro/scenes/outcome/StatusRoutes.h"
#include "NimbraPro/server/PollingManager.h"
#include "NimbraPro/server/RequestLog.h"
#include "NimbraPro/server/ServiceEndpoints.h"
#include "NimbraPro/server/ServiceReply.h"

#include <QPointer>

namespace NimbraPro {

// The parameters carry the members' names, so code added to the body would read the moved-from
// parameters, not the members.
RetryServiceViewModelImpl::RetryServiceViewModelImpl(std::unique_ptr<RetryServiceRouter> router,
    std::optional<QStringList> retryReasons, VerificationStatusModelPtr verificationStatusRetry, QString fProof,
    QString bProof, bool isMLRetry)
    : router(std::move(router))
    , retryReasons(std::move(retryReasons))
    , verificationStatusRetry(std::move(verificationStatusRetry))
    , fProof(std::move(fProof))
    , bProof(std::move(bProof))
    , isMLRetry(isMLRetry)
{ }

RetryServiceViewModelImpl::~RetryServiceViewModelImpl() = default;

// Leaves retryService empty when the builder passed no reasons, and the cards then come from the
// polled status. Otherwise the model pairs the current service's key with the texts.
void RetryServiceViewModelImpl::start()
{
    const ServiceModelPtr &current = ServicesConfiguration::shared().currentService;
    if (!retryReasons || !current)
        return;
    retryService = RetryServiceModel { current->key, *retryReasons };
    emitOutput(RetryServiceOutput::reloadTableView);
}

// For a polled status that names face and address the request carries the list of both; without
// one, and with face as the current service, it carries that single text.
QVariant RetryServiceViewModelImpl::serviceName(const VerificationStatusModelPtr &status, const QString &currentKey)
{
    if (status)
        return status->retryServices;
    return currentKey;
}

void RetryServiceViewModelImpl::startRetry()
{
    resetSelectedCountry();
    // The service starts again from its settings as the set-up delivered them.
    if (const ServiceModelPtr &current = ServicesConfiguration::shared().currentService)
        current->rawDataObject = current->originalDataObject;
    RequestLog::shared().sendLog(
        requestReference, QStringLiteral("KQMOB75"), QString(), QStringLiteral("Retry ViewController"));
    sendServiceRetry();
}

void RetryServiceViewModelImpl::sendServiceRetry()
{
    const ServiceModelPtr &current = ServicesConfiguration::shared().currentService;
    if (!current) {
        deadEnd();
        return;
    }
    QPointer<RetryServiceViewModelImpl> self = this;
    ServiceEndpoints::retryService(serviceName(verificationStatusRetry, current->key), [self](const QVariant &reply) {
        if (self)
            self->handleServiceRetryReply(reply);
    });
}

void RetryServiceViewModelImpl::handleServiceRetryReply(const QVariant &reply)
{
    // A reply that is no dictionary cannot be read at all and ends with the alert; a readable
    // refusal just frees the button for another try.
    const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply);
    if (!map) {
        deadEnd();
        return;
    }
    RequestLog::shared().sendLog(QStringLiteral("KQMOB57"), *map);
    // Only a reply whose "error" is false reopened the services; "error": true is a refusal.
    if (ServiceReply::succeeded(*map))
        MainQueue::async(this, [this] { continueAfterRetry(); });
    else
        emitOutput(RetryServiceOutput::failed);
}

void RetryServiceViewModelImpl::continueAfterRetry()
{
    if (verificationStatusRetry)
        fetchVerificationData();
    else
        routeToCurrentService();
}

// The old services, the current service and the country are emptied before the request, so the
// services built from the answer do not join earlier ones. This also runs for each repeated
// request.
void RetryServiceViewModelImpl::fetchVerificationData()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    configuration.allServices.clear();
    configuration.currentService.reset();
    selectedCountry.reset();
    QPointer<RetryServiceViewModelImpl> self = this;
    ServiceEndpoints::fetchVerificationData(false, [self](const QVariant &reply) {
        if (self)
            self->handleVerificationData(reply);
    });
}

void RetryServiceViewModelImpl::handleVerificationData(const QVariant &reply)
{
    const std::optional<QVariantMap> map = DictionaryValues::dictionary(reply);
    if (!map) {
        deadEnd();
        return;
    }
    if (ServiceReply::isTransportFailure(*map)) {
        // Asked again after a pause, for a while, and only while the screen is there.
        const qint64 now = Clock::nowMs();
        // The clock starts at the first failure. A failure 119,999 ms after it still queues
        // another request one second later, while one at 120,000 ms gives up.
        if (!m_firstFailureMs)
            m_firstFailureMs = now;
        if (now - *m_firstFailureMs >= qint64(RefetchLimitSeconds * 1000)) {
            m_firstFailureMs.reset();
            deadEnd();
            return;
        }
        MainQueue::asyncAfter(RefetchDelaySeconds, this, [this] { fetchVerificationData(); });
        return;
    }
    // A dictionary that is no transport failure ends the run of failures, so a later one gets the
    // full time again.
    m_firstFailureMs.reset();
    const std::optional<QVariantMap> data = DictionaryValues::dictionary(map->value(QStringLiteral("data")));
    const std::optional<QVariantMap> pendingSteps
        = data ? DictionaryValues::dictionary(data->value(QStringLiteral("pending_steps"))) : std::nullopt;
    const std::optional<QStringList> services
        = data ? DictionaryValues::textList(data->value(QStringLiteral("services"))) : std::nullopt;
    const std::optional<QVariantMap> request
        = data ? DictionaryValues::dictionary(data->value(QStringLiteral("request"))) : std::nullopt;
    // Checked before the shared configuration is filled, so a refused or incomplete reply adds no
    // services.
    if (!ServiceReply::succeeded(*map) || !data || data->isEmpty() || !pendingSteps || !services || !request) {
        deadEnd();
        return;
    }
    // The order is optional: without services_order an empty list is passed on.
    const QStringList servicesOrder
        = DictionaryValues::textList(request->value(QStringLiteral("services_order"))).value_or(QStringList());
    const std::optional<QList<QVariantMap>> allowed
        = DictionaryValues::dictionaryList(data->value(QStringLiteral("allowed_countries")));

    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    configuration.buildServices(*pendingSteps, servicesOrder);
    // A missing ocr_inputs or steps becomes an empty map. The two services below then find no
    // entry and are left out, even if the services list names them.
    const QVariantMap steps
        = DictionaryValues::dictionary(DictionaryValues::dictionary(data->value(QStringLiteral("ocr_inputs")))
                                           .value_or(QVariantMap())
                                           .value(QStringLiteral("steps")))
              .value_or(QVariantMap());
    if (services->contains(QStringLiteral("background_checks"))) {
        if (const auto checks = DictionaryValues::dictionary(steps.value(QStringLiteral("background_checks"))))
            configuration.addBackgroundChecksService(*checks, servicesOrder);
    }
    if (services->contains(QStringLiteral("aml_for_businesses"))) {
        if (const auto aml = DictionaryValues::dictionary(steps.value(QStringLiteral("aml_for_businesses"))))
            configuration.addAmlForBusinessesService(*aml, servicesOrder);
    }
    if (!allowed) {
        deadEnd();
        return;
    }
    parseAllowedCountries(*allowed);
    readRequestSettings(*request);
    PollingManager::shared().startPolling(10);
    // Countries, request settings and polling are set up before this timer fires, so the first
    // service is opened against the new data.
    MainQueue::asyncAfter(0.4, this, [this] { resumeWithFirstService(); });
}

void RetryServiceViewModelImpl::resumeWithFirstService()
{
    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    if (configuration.allServices.empty()) {
        deadEnd();
        return;
    }
    configuration.currentService = configuration.allServices.front();
    // The questionnaire is loaded wherever it stands in the list: with face first and
    // questionnaire second, its content is fetched before face opens.
    const bool questionnaire = std::any_of(configuration.allServices.begin(), configuration.allServices.end(),
        [](const ServiceModelPtr &service) { return service && service->key == QLatin1String("questionnaire"); });
    if (questionnaire)
        fetchQuestionnaire();
    else
        routeToCurrentServiceOnMain();
}

void RetryServiceViewModelImpl::fetchQuestionnaire()
{
    QPointer<RetryServiceViewModelImpl> self = this;
    ServiceEndpoints::questionnaireData(
        [self](const QVariant &reply) {
            if (self)
                self->handleQuestionnaire(reply);
        },
        SetupParser::decodeQuestionnaireReply);
}

// A questionnaire that cannot be stored stops the retry, even when another service would open
// first.
void RetryServiceViewModelImpl::handleQuestionnaire(const QVariant &reply)
{
    if (SetupParser::storeQuestionnaireReply(reply))
        routeToCurrentServiceOnMain();
    else
        deadEnd();
}

void RetryServiceViewModelImpl::routeToCurrentServiceOnMain()
{
    MainQueue::async(this, [this] { routeToCurrentService(); });
}

// The shared routing opens the step; when it opens nothing (no scene fits, or a country is
// needed that the device region does not give), the screen must not stay busy.
void RetryServiceViewModelImpl::routeToCurrentService()
{
    NavigationController *navigation = router->navigationController;
    if (!navigation) {
        deadEnd();
        return;
    }
    // The stack and the presented controller are noted before routing and compared one turn later.
    // With three controllers before and four after, a scene has opened and nothing is sent; the
    // same three and the same presented controller mean a dead end.
    const QList<ViewController *> before = navigation->viewControllers();
    const QPointer<ViewController> presented = navigation->presentedViewController();
    NextServiceRouting routing(RoutingCaller::RetryService, navigation);
    routing.routeToCurrentService();
    // Routings that post their push have done so by the next turn.
    MainQueue::async(this, [this, before, presented] {
        NavigationController *navigation = router->navigationController;
        if (!navigation)
            return;
        if (navigation->viewControllers() == before && navigation->presentedViewController() == presented.data())
            deadEnd();
    });
}

void RetryServiceViewModelImpl::deadEnd()
{
    emitOutput(RetryServiceOutput::deadEnd);
}

// Gives the caption over the front proof; without a current service, or for a type not listed
// here, it is empty.
QString RetryServiceViewModelImpl::instructionsText() const
{
    const ServiceModelPtr &current = ServicesConfiguration::shared().currentService;
    if (!current || !current->service)
        return QString();
    switch (*current->service) {
    case ServiceType::document:
    case ServiceType::documentTwo:
    case ServiceType::address:
        return phraseText(QStringLiteral("1110"));
    case ServiceType::face:
    case ServiceType::consent:
        return phraseText(QStringLiteral("7629"));
    default:
        return QString();
    }
}

void RetryServiceViewModelImpl::openProofZoom(const QString &imageBase64)
{
    router->showImageZoom(imageBase64);
}

void RetryServiceViewModelImpl::didReceiveVerificationStatus(const VerificationStatusModelPtr &status)
{
    // A status that was routed already is dropped, so its scene is not opened twice.
    if (m_statusRouting.hasRouted(status))
        return;
    // The routes are made from the router's present navigation controller and must be set before
    // route() uses them.
    m_statusRouting.setRoutes(defaultVerificationStatusRoutes(router->navigationController));
    m_statusRouting.route(status);
}

} // namespace NimbraPro
