/*
 * Carries the user on from a list of saved profiles, either with a chosen one or back into the
 * standard flow. A choice is checked against the list, locks the screen and, in a later main-queue
 * turn, completes the current service and opens the result. The skip is a chain of two requests:
 * the reply to the first starts a read of the set-up, and that reply rebuilds the service list in
 * the shared ServicesConfiguration before the router is called. A missing current service, an
 * unusable reply or an empty rebuilt list ends in showFailure instead.
 */
#include "PersistentProfilesViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/DictionaryValues.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/platform/Scheduler.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/ServiceReply.h"
#include "NimbraPro/server/ServiceURLs.h"

namespace NimbraPro {

using namespace DictionaryValues;

namespace {

// Walks down nested dictionaries one key at a time. A step that does not read as a dictionary ends
// the walk with no value, and this holds for the last key too; an empty path gives back the root.
std::optional<QVariantMap> valueAt(const QVariantMap &root, const QStringList &path)
{
    std::optional<QVariantMap> current = root;
    for (const QString &key : path) {
        if (!current)
            return std::nullopt;
        current = dictionary(current->value(key));
    }
    return current;
}

} // namespace

PersistentProfilesViewModelImpl::PersistentProfilesViewModelImpl(std::unique_ptr<PersistentProfilesRouter> router,
    std::optional<std::vector<PersistentProfileModel>> persistentProfiles)
    : router(std::move(router))
    , persistentProfiles(std::move(persistentProfiles))
{ }

void PersistentProfilesViewModelImpl::loadProfiles()
{
    // The list is fixed at construction, so loading fetches nothing and only tells the screen to
    // draw it.
    emitOutput(PersistentProfilesOutput::reloadTableview);
}

void PersistentProfilesViewModelImpl::didSelectProfile(int row)
{
    // A row outside the list is ignored before the lock is emitted. With three profiles, rows 0 to
    // 2 pass, while -1 and 3 return here.
    if (!persistentProfiles || row < 0 || size_t(row) >= persistentProfiles->size())
        return;
    emitOutput(PersistentProfilesOutput::disableUserInteraction);
    // The closure holds its own copy of the profile, since it runs after this method has returned.
    MainQueue::async(this, [this, profile = persistentProfiles->at(size_t(row))] { continueWithProfile(profile); });
}

void PersistentProfilesViewModelImpl::continueWithProfile(const PersistentProfileModel &profile)
{
    if (!ServicesConfiguration::shared().currentService) {
        emitOutput(PersistentProfilesOutput::showFailure);
        return;
    }
    ServicesConfiguration::shared().completeCurrentService();
    // The result scene reports the profile and carries the flow on, also after the last service.
    router->showResult(std::make_shared<PersistentProfileModel>(profile));
}

void PersistentProfilesViewModelImpl::skipPersistentFlow()
{
    if (!ServicesConfiguration::shared().currentService) {
        emitOutput(PersistentProfilesOutput::showFailure);
        return;
    }
    const QVariantMap parameters { { QStringLiteral("encrypted_id"), encryptedId },
        { QStringLiteral("source"), QStringLiteral("user") } };
    // The reply can come after the scene has closed. The QPointer is null by then, so a late reply
    // is dropped.
    QPointer<PersistentProfilesViewModelImpl> self = this;
    // No client id or secret: the request carries the bearer token.
    CallApi(CallApi::Answer::Always)
        .postRequest(QString(), QString(), ServiceURLs::endPersistentWaitURL(), false, parameters,
            [self](const QVariant &reply) {
                if (self)
                    self->handleEndWaitResponse(reply);
            });
}

void PersistentProfilesViewModelImpl::handleEndWaitResponse(const QVariant &reply)
{
    // Any dictionary, an error reply too, ends the wait for the kit.
    if (!dictionary(reply)) {
        emitOutput(PersistentProfilesOutput::showFailure);
        return;
    }
    // The second request of the skip starts in its own main-queue turn, not inside the reply
    // handler of the first.
    MainQueue::async(this, [this] { fetchVerificationData(); });
}

void PersistentProfilesViewModelImpl::fetchVerificationData()
{
    const QString url = ServiceURLs::verificationDataURL();
    if (url.isEmpty()) {
        emitOutput(PersistentProfilesOutput::showFailure);
        return;
    }
    QPointer<PersistentProfilesViewModelImpl> self = this;
    CallApi(CallApi::Answer::Always).getRequest(url, "GET", [self](const QVariant &reply) {
        if (self)
            self->handleVerificationData(reply);
    });
}

std::optional<QVariantMap> PersistentProfilesViewModelImpl::usableSetupData(const QVariant &reply)
{
    const std::optional<QVariantMap> root = dictionary(reply);
    if (!root || !ServiceReply::succeeded(*root))
        return std::nullopt;
    const std::optional<QVariantMap> data = dictionary(root->value(QStringLiteral("data")));
    if (!data)
        return std::nullopt;
    // handleVerificationData dereferences these same four conversions without testing them again.
    // Removing a check here would let it dereference an empty optional.
    if (!dictionary(data->value(QStringLiteral("pending_steps"))) || !textList(data->value(QStringLiteral("services")))
        || !dictionary(data->value(QStringLiteral("request")))
        || !dictionaryList(data->value(QStringLiteral("allowed_countries"))))
        return std::nullopt;
    return data;
}

void PersistentProfilesViewModelImpl::handleVerificationData(const QVariant &reply)
{
    const std::optional<QVariantMap> data = usableSetupData(reply);
    if (!data) {
        emitOutput(PersistentProfilesOutput::showFailure);
        return;
    }
    const QVariantMap pendingSteps = *dictionary(data->value(QStringLiteral("pending_steps")));
    const QStringList services = *textList(data->value(QStringLiteral("services")));
    const QVariantMap request = *dictionary(data->value(QStringLiteral("request")));
    // The order is optional: if it is absent or not a list of texts, an empty list is passed on
    // and the reply still counts as usable.
    const QStringList servicesOrder = textList(request.value(QStringLiteral("services_order"))).value_or(QStringList());

    ServicesConfiguration &configuration = ServicesConfiguration::shared();
    // Kept for the roll-back below. Building writes into the shared configuration, so whether any
    // service is left shows only afterwards.
    const std::vector<ServiceModelPtr> previousServices = configuration.allServices;
    const ServiceModelPtr previousCurrent = configuration.currentService;

    configuration.buildServices(pendingSteps, servicesOrder);
    if (services.contains(QStringLiteral("background_checks"))) {
        if (const auto steps = valueAt(*data, { "ocr_inputs", "steps", "background_checks" }))
            configuration.addBackgroundChecksService(*steps, servicesOrder);
    }
    if (services.contains(QStringLiteral("aml_for_businesses"))) {
        // The steps can stand in two places. The first one wins when both are present, and if
        // neither holds a dictionary the service is left out without a failure.
        std::optional<QVariantMap> steps = valueAt(*data, { "aml_ocr_inputs", "steps", "aml_for_businesses" });
        if (!steps)
            steps = valueAt(*data, { "ocr_inputs", "steps", "aml_for_businesses" });
        if (steps)
            configuration.addAmlForBusinessesService(*steps, servicesOrder);
    }
    if (configuration.allServices.empty()) {
        // Nothing to go on with: the services stay as they were.
        configuration.allServices = previousServices;
        configuration.currentService = previousCurrent;
        emitOutput(PersistentProfilesOutput::showFailure);
        return;
    }
    configuration.currentService = configuration.allServices.front();
    // Cleared before the new countries are parsed, so an earlier choice does not carry over into
    // the new set-up.
    selectedCountry.reset();
    parseAllowedCountries(*dictionaryList(data->value(QStringLiteral("allowed_countries"))));
    readRequestSettings(request);

    // Routing comes last because showCurrentService takes no argument: the current service,
    // countries and request settings have to be in place by then.
    MainQueue::asyncAfter(RoutingDelaySeconds, this, [this] { router->showCurrentService(); });
}

} // namespace NimbraPro
