// A saved profile chosen for the current service, and the set-up read again after it.
#include "ResultViewModelImpl.h"

#include "NimbraPro/core/CountryTables.h"
#include "NimbraPro/core/EntryGlobals.h"
#include "NimbraPro/core/RequestObjectConfiguration.h"
#include "NimbraPro/core/ServicesConfiguration.h"
#include "NimbraPro/scenes/profiles/PersistentProfilesViewModelImpl.h"
#include "NimbraPro/server/CallApi.h"
#include "NimbraPro/server/ServiceReply.h"
#include "NimbraPro/server/ServiceURLs.h"

#include <QPointer>

namespace NimbraPro {

// Tells the server which saved profile was chosen, polls until the service's wait has ended, then
// rebuilds the services from set-up data read again and routes to the first of them. Each stage
// starts the next one only from a usable reply; an empty URL, an unusable set-up or a wait that
// lasts too long ends in errorShow. The service list and the current service are shared
// configuration, so the rebuild is undone if it yields no services. Replies reach the view model
// through a QPointer and are dropped once it is destroyed.
void ResultViewModelImpl::setPersistentProfile(const QString &profileId)
{
    const QString url = ServiceURLs::persistentProfileURL();
    if (!ServicesConfiguration::shared().currentService || url.isEmpty()) {
        emitOnDisplay({ Case::errorShow, {}, {}, false });
        return;
    }
    const QVariantMap body { { QStringLiteral("encrypted_id"), encryptedId },
        { QStringLiteral("profile_id"), profileId }, { QStringLiteral("source"), QStringLiteral("user") } };
    QPointer<ResultViewModelImpl> self = this;
    CallApi(CallApi::Answer::Always).postRequest(QString(), QString(), url, false, body, [self](const QVariant &reply) {
        if (!self)
            return;
        if (ServiceReply::succeeded(reply))
            MainQueue::async(self, [self] { self->callPersistentServiceStatus(); });
        else
            self->emitOnDisplay({ Case::errorShow, {}, {}, false });
    });
}

void ResultViewModelImpl::callPersistentServiceStatus()
{
    const ServiceModelPtr service = ServicesConfiguration::shared().currentService;
    const QString url = ServiceURLs::persistentServiceStatusURL();
    if (!service || url.isEmpty()) {
        emitOnDisplay({ Case::errorShow, {}, {}, false });
        return;
    }
    // Set only when no start time is held, so repeated polls are measured from the first request
    // and not from the latest one.
    if (!m_persistentResendSince)
        m_persistentResendSince = Clock::monotonicSeconds();
    const QVariantMap body { { QStringLiteral("current_retry_service"), service->key },
        { QStringLiteral("source"), QStringLiteral("user") } };
    QPointer<ResultViewModelImpl> self = this;
    CallApi(CallApi::Answer::Always).postRequest(QString(), QString(), url, false, body, [self](const QVariant &reply) {
        if (!self)
            return;
        const QVariantMap map = reply.toMap();
        // Success alone does not end the wait: end_persistent_wait_time must also be true. A
        // failed reply, or one that holds no map, counts as still waiting and is asked again
        // rather than reported at once.
        if (ServiceReply::succeeded(reply) && map.value(QStringLiteral("end_persistent_wait_time")) == QVariant(true)) {
            MainQueue::async(self, [self] {
                resetSelectedCountry();
                self->reloadVerificationData();
            });
            return;
        }
        // Asked again while the service still waits, for a bounded time.
        if (!mayResend(self->m_persistentResendSince)) {
            self->emitOnDisplay({ Case::errorShow, {}, {}, false });
            return;
        }
        // With two seconds between polls and a limit of 120 seconds, a wait makes about 60
        // requests at most. The flag is tested when the pause ends, so polling stops if
        // m_isinMemory was cleared meanwhile.
        MainQueue::asyncAfter(PersistentPollSeconds, self, [self] {
            if (self->m_isinMemory)
                self->callPersistentServiceStatus();
        });
    });
}

void ResultViewModelImpl::reloadVerificationData()
{
    const QString url = ServiceURLs::verificationDataURL();
    if (url.isEmpty()) {
        emitOnDisplay({ Case::errorShow, {}, {}, false });
        return;
    }
    QPointer<ResultViewModelImpl> self = this;
    CallApi(CallApi::Answer::Always).getRequest(url, "GET", [self](const QVariant &reply) {
        if (!self)
            return;
        const std::optional<QVariantMap> data = PersistentProfilesViewModelImpl::usableSetupData(reply);
        if (!data) {
            // The services stay as they were; the user gets the error outcome.
            self->emitOnDisplay({ Case::errorShow, {}, {}, false });
            return;
        }
        ServicesConfiguration &configuration = ServicesConfiguration::shared();
        const QVariantMap request = data->value(QStringLiteral("request")).toMap();
        QStringList servicesOrder;
        for (const QVariant &entry : request.value(QStringLiteral("services_order")).toList())
            servicesOrder << entry.toString();
        // buildServices works on the shared configuration itself, so the old list and the old
        // current service are kept here to be put back if the new list comes out empty.
        const std::vector<ServiceModelPtr> previous = configuration.allServices;
        const ServiceModelPtr previousCurrent = configuration.currentService;
        configuration.buildServices(data->value(QStringLiteral("pending_steps")).toMap(), servicesOrder);
        if (configuration.allServices.empty()) {
            configuration.allServices = previous;
            configuration.currentService = previousCurrent;
            self->emitOnDisplay({ Case::errorShow, {}, {}, false });
            return;
        }
        // The flow starts again at the front of the new list, whichever service was current
        // before. The list is known not to be empty at this point, which front() requires.
        configuration.currentService = configuration.allServices.front();
        QList<QVariantMap> countries;
        for (const QVariant &entry : data->value(QStringLiteral("allowed_countries")).toList())
            countries << entry.toMap();
        // Countries and request settings are read only after the new services were accepted, so a
        // set-up without services changes neither.
        parseAllowedCountries(countries);
        readRequestSettings(request);
        MainQueue::asyncAfter(0.3, self, [self] {
            // The screen is dismissed before the router is asked, the same order that
            // routeNextService keeps.
            self->emitCase(Case::dismissSelfView);
            self->m_router->routeToCurrentService();
        });
    });
}

} // namespace NimbraPro
